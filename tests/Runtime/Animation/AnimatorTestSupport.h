#pragma once
// A controller class and an avatar class for tests (no concrete ones are registered in the
// engine): the controller hands out a constant written by the fixture builder, its clips, its
// parameter map and its behaviour table; the avatar hands out a fixture avatar constant.

#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Bindings/AnimatorBindings.h"
#include "Runtime/Animation/Kinevra/StateMachine.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Objects/AnimationBinding.h"
#include "Runtime/Objects/NamedObject.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"

class TestController : public RuntimeAnimatorController {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(TestController, RuntimeAnimatorController, 1093)

 public:
  TestController(MemoryLabel label = kMemBaseObject, ObjectCreationMode mode = kCreateObjectDefault)
      : RuntimeAnimatorController(label, mode) {}
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
  }
  void Build(const kinevra::fixtures::ControllerDesc& d) {
    kinevra::fixtures::BlobBuilder b;
    kinevra::fixtures::WriteController(b, d);
    blob = b.Finish();
    constant = blob.Root<kinevra::ControllerConstant>();
    parameterMap.assign(d.parameters.size(), -1);
  }
  const kinevra::ControllerConstant* GetControllerConstant() override { return constant; }
  /// Refreshed only when the lists moved: evaluation jobs of several animators read it at once.
  const ControllerAnimationSet* GetAnimationSet() override {
    if (set.clips != clips.data() || set.clipCount != clips.size() || set.parameterMap != parameterMap.data() ||
        set.parameterCount != parameterMap.size()) {
      set.clips = clips.data();
      set.clipCount = uint32_t(clips.size());
      set.parameterMap = parameterMap.data();
      set.parameterCount = uint32_t(parameterMap.size());
    }
    return &set;
  }
  void GetClipReferences(dynamic_array<int32_t>& out) override {
    for (AnimationClip* c : clips) out.push_back(c ? c->GetInstanceID() : 0);
  }
  void GetBehaviourTemplates(dynamic_array<int32_t>& out) override {
    for (int32_t id : behaviours) out.push_back(id);
  }
  const SkeletonMask* GetSkeletonMasks(uint32_t& count) override {
    count = uint32_t(masks.size());
    return masks.data();
  }
  BehaviourIndexRange GetBehaviourIndexRange() override {
    return {behaviourEntries.data(), uint32_t(behaviourEntries.size()), behaviourIndices.data(),
            uint32_t(behaviourIndices.size())};
  }

  kinevra::fixtures::Blob blob;
  const kinevra::ControllerConstant* constant = nullptr;
  std::vector<AnimationClip*> clips;
  std::vector<int32_t> parameterMap;
  std::vector<int32_t> behaviours;
  std::vector<BehaviourIndexEntry> behaviourEntries;
  std::vector<uint32_t> behaviourIndices;
  std::vector<SkeletonMask> masks;
  ControllerAnimationSet set;
};

class TestAvatar : public NamedObject, public Avatar {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(TestAvatar, NamedObject, 1090)

 public:
  TestAvatar(MemoryLabel label = kMemBaseObject, ObjectCreationMode mode = kCreateObjectDefault)
      : NamedObject(label, mode) {}
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
  }
  const kinevra::AvatarConstant* GetConstant() const override { return constant; }
  void Build(const kinevra::fixtures::AvatarDesc& d) {
    kinevra::fixtures::BlobBuilder b;
    kinevra::fixtures::WriteAvatar(b, d);
    blob = b.Finish();
    constant = blob.Root<kinevra::AvatarConstant>();
  }

  kinevra::fixtures::Blob blob;
  const kinevra::AvatarConstant* constant = nullptr;
};

/// Parameter ids of the fixture controller.
constexpr uint32_t kFixtureSpeed = 1, kFixtureJump = 4, kFixtureDriven = 5;

/// A clip that puts the animator's child "child" at (1, 2, 3), a controller whose idle state (10)
/// plays it and goes to run (20) on the trigger, and animators over them. The class registry
/// must be up (with the test classes and the clip class registered).
class AnimatorFixtureWorld {
 public:
  AnimatorFixtureWorld();
  AnimatorFixtureWorld(const AnimatorFixtureWorld&) = delete;
  AnimatorFixtureWorld& operator=(const AnimatorFixtureWorld&) = delete;
  TestController* MakeController();
  /// A game object with the child and an Animator of the controller; `child` receives the child.
  Animator* MakeAnimator(TestController* controller, Transform** child = nullptr);
  /// The controller's parameter ids followed by ids it does not know.
  std::vector<uint32_t> Ids() const { return {kFixtureSpeed, kFixtureJump, kFixtureDriven, 10, 20, 0, 999}; }
  AnimationClip* Clip() const { return m_Clip; }

 private:
  kinevra::fixtures::Blob m_ClipBlob;
  GenericBinding m_ClipBinding;
  AnimationClip* m_Clip = nullptr;
};

/// Registers the test classes' type records for the next class registry build.
void RegisterAnimatorTestClasses();
/// A program's start (benchmarks, fuzzers): the runtime, the animation, director, animator and
/// test classes, the object model, the director and the binding cache.
void StartAnimatorProgram();
