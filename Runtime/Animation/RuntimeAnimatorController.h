#pragma once
// The abstract asset class of animation controllers (class 93): the animator and its controller
// playable know a controller only through these operations. No concrete controller class is
// registered in this build; code (and tests) subclass it to hand animators their constants.

#include <cstdint>

#include "Runtime/Animation/Kinevra/ClipOverride.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"

class AnimationClip;
struct SkeletonMask;
namespace kinevra {
struct ControllerConstant;
}  // namespace kinevra

/// The controller's animation data: its clips (by clip index) and, per parameter of the
/// controller's layout, the index of the animated value that drives it (-1: none).
struct ControllerAnimationSet {
  AnimationClip* const* clips = nullptr;
  uint32_t clipCount = 0;
  const int32_t* parameterMap = nullptr;
  uint32_t parameterCount = 0;
};

/// One sorted entry of the behaviour lookup table: (state or state machine hash, layer) to a
/// range of the index array, whose entries index the behaviour list.
struct BehaviourIndexEntry {
  uint32_t hash;
  int32_t layer;
  uint32_t first;
  uint32_t count;
};
struct BehaviourIndexRange {
  const BehaviourIndexEntry* entries = nullptr;
  uint32_t entryCount = 0;
  const uint32_t* indices = nullptr;
  uint32_t indexCount = 0;
};

class RuntimeAnimatorController : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS(RuntimeAnimatorController, NamedObject)

 public:
  RuntimeAnimatorController(MemoryLabel label, ObjectCreationMode mode);
  ~RuntimeAnimatorController() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  virtual const kinevra::ControllerConstant* GetControllerConstant() = 0;
  virtual const ControllerAnimationSet* GetAnimationSet() = 0;
  virtual void GetClipReferences(dynamic_array<int32_t>& out) = 0;
  // Provided by concrete controllers; the abstract class has nothing to give.
  virtual void GetBehaviourTemplates(dynamic_array<int32_t>& out) { (void)out; }
  virtual BehaviourIndexRange GetBehaviourIndexRange() { return {}; }
  virtual void GetClipOverrides(dynamic_array<kinevra::ClipOverride>& out) { (void)out; }
  /// The skeleton masks the animator's bindings take (`count` of them); none by default.
  virtual const SkeletonMask* GetSkeletonMasks(uint32_t& count) {
    count = 0;
    return nullptr;
  }
};

void RegisterRuntimeAnimatorControllerClass();
