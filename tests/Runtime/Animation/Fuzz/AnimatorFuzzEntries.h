#pragma once
// Fuzz inputs of the Animator: its binary read from stored bytes (followed by binding and a
// frame), and the scripts' parameter, trigger and GotoState calls in any order with any ids,
// layers and times between frames. Each must end without a crash, a hang or a read outside its
// bytes, and leave the animator usable.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/TransferFlags.h"

namespace animator_fuzz {

/// The animator's own fields read from the bytes; then it binds and steps one frame.
inline bool FuzzAnimatorRead(Animator& animator, const uint8_t* data, size_t size) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  buffer.assign(data, data + size);
  ReadObjectFromBuffer(animator, buffer, kTransferSkipHierarchy);
  animator.ClearBindings();
  animator.Bind();
  animator.UpdateImmediate(0.02f);
  const int32_t prepare = animator.GetPreparePhase(), evaluate = animator.GetEvaluatePhase();
  return (prepare == 0 && evaluate == 1) || (prepare == 3 && evaluate == 4);
}

/// Each 6-byte command: an operation, a parameter or state selector, a layer (signed) and a
/// 3-byte value; ids come from `ids` (the controller's, then unknown ones) when the selector
/// is small, else from the bytes.
inline bool FuzzAnimatorCommands(Animator& animator, const std::vector<uint32_t>& ids, const uint8_t* data,
                                 size_t size) {
  for (size_t at = 0; at + 6 <= size; at += 6) {
    const uint8_t op = data[at] % 10;
    const uint32_t id =
        data[at + 1] < ids.size() * 16 ? ids[data[at + 1] % ids.size()] : uint32_t(data[at + 1]) * 2654435761u;
    const int32_t layer = int8_t(data[at + 2]);
    uint32_t raw = uint32_t(data[at + 3]) | uint32_t(data[at + 4]) << 8 | uint32_t(data[at + 5]) << 16;
    const float value = (float(raw) / 16777215.0f - 0.5f) * 8.0f;
    float f = 0.0f;
    int32_t i = 0;
    bool b = false;
    switch (op) {
      case 0: animator.SetFloatByHash(id, value); break;
      case 1: animator.SetIntegerByHash(id, int32_t(raw) - 8388608); break;
      case 2: animator.SetBoolByHash(id, (raw & 1) != 0); break;
      case 3: animator.SetTriggerByHash(id); break;
      case 4: animator.ResetTriggerByHash(id); break;
      case 5: animator.Play(id, layer, (raw & 7) == 7 ? -INFINITY : value); break;
      case 6: animator.CrossFade(id, std::fabs(value), layer, value); break;
      case 7: animator.UpdateImmediate(std::fabs(value) * 0.1f); break;
      case 8:
        animator.GetFloatByHash(id, f);
        animator.GetIntegerByHash(id, i);
        animator.GetBoolByHash(id, b);
        animator.GetCurrentStateInfo(layer);
        animator.GetNextStateInfo(layer);
        animator.IsInTransition(layer);
        break;
      default: animator.SetSpeed(value); break;
    }
    if (!std::isfinite(f)) return false;
  }
  animator.SetSpeed(1.0f);
  animator.UpdateImmediate(0.1f);
  return animator.GetLayerCount() >= 0;
}

/// A seed: the written form of an animator with its current settings.
inline std::vector<uint8_t> SeedAnimatorBytes(Animator& animator) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  WriteObjectToBuffer(animator, buffer, kTransferSkipHierarchy);
  return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

}  // namespace animator_fuzz
