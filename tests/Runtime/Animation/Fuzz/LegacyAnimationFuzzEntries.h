#pragma once
// Fuzz inputs of the legacy Animation component's remote and stored data: the network records
// the legacy network hands in (a record count and bytes from a peer), and the component's binary
// read from stored bytes. Each must end without a crash or a read outside its bytes, and leave
// the component in a usable state.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/TransferFlags.h"

namespace legacy_animation_fuzz {

/// Byte 0 is the record count the caller claims; the rest are the records (exact-size copy).
inline bool FuzzNetworkState(Animation& animation, const uint8_t* data, size_t size) {
  if (size < 1) return true;
  IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
  if (!provider) return false;
  std::vector<uint8_t> records(data + 1, data + size);
  provider->ApplyNetworkState(animation, records.empty() ? nullptr : records.data(), records.size(), int32_t(data[0]));
  const int32_t count = provider->GetNetworkStateCount(animation);
  std::vector<uint8_t> out(size_t(count) * 12 + 1);
  provider->RetrieveNetworkState(animation, out.data(), count);
  for (int32_t i = 0; i < count; ++i)
    if (out[size_t(i) * 12] > 1) return false;
  return true;
}

/// The component's binary read over the bytes, then the operations that look at what it read.
inline bool FuzzAnimationRead(Animation& animation, const uint8_t* data, size_t size) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  buffer.assign(data, data + size);
  // The component's own fields: the hierarchy link is the loader's, not part of this input.
  ReadObjectFromBuffer(animation, buffer, kTransferSkipHierarchy);
  const int32_t culling = animation.GetCullingType();
  if (culling == 2 || culling == 3) return false;  // older values read as 1
  animation.GetStateCount();
  animation.PlayDefaultAnimation(kPlayStopAll);
  animation.StopAll();
  return true;
}

/// A seed: the written form of a component with the given settings.
inline std::vector<uint8_t> SeedAnimationBytes(Animation& animation) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  WriteObjectToBuffer(animation, buffer, kTransferSkipHierarchy);
  return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

}  // namespace legacy_animation_fuzz
