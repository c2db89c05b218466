// The Animator component over a test controller and a clip that moves a child: name hashes,
// parameter calls and their failure texts, binding and rebinding with the game object's state,
// culling modes and visibility, the director phases of each update mode, the prepare and
// evaluate steps, GotoState through Play, the recorder, and older stored data.
//
// Sections: The test doubles and the fixture; Hashes, parameters and binding; Updates, culling and
// the director phases; Playing, recording and stored data; Avatars and humanoids; The animation
// interface.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <zlib.h>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Bindings/AnimatorBindings.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Kinevra/HumanTables.h"
#include "Runtime/Animation/Kinevra/KinevraMath.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Objects/SerializationTestHelpers.h"
#include "tests/TestSupport/LogCapture.h"

// --- The test doubles and the fixture ------------------------------------------------------------

namespace animator_tests {

using namespace kinevra;
namespace fx = kinevra::fixtures;

constexpr uint32_t kSpeed = kFixtureSpeed, kJump = kFixtureJump, kDriven = kFixtureDriven;

/// The stored layout of version 2: "m_AnimatePhysics" in place of the update mode.
class OldAnimator : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(OldAnimator, Behaviour, 1095)

 public:
  OldAnimator(MemoryLabel label = kMemBaseObject, ObjectCreationMode mode = kCreateObjectDefault)
      : Behaviour(label, mode) {}
  void AddToManager() override {}
  void RemoveFromManager() override {}
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
    transfer.Align();
    transfer.SetVersion(2);
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
  }
  int32_t m_CullingMode = 1;
  bool m_AnimatePhysics = true;
};

}  // namespace animator_tests

VELTO_IMPLEMENT_TRANSFER_SLOTS(animator_tests::OldAnimator)

namespace animator_tests {

class AnimatorTest : public HierarchyTest {
 protected:
  void SetUp() override {
    CreateDirectorManager();
    RegisterAnimatorTestClasses();
    RegisterClassCallbacks(
        OldAnimator::kClassID, [] { RegisterClassTypeInfo<OldAnimator>(); }, nullptr, nullptr, nullptr);
    HierarchyTest::SetUp();
    CreateGenericAnimationBindingCache();
    world = std::make_unique<AnimatorFixtureWorld>();
  }
  void TearDown() override {
    HierarchyTest::TearDown();
    DestroyGenericAnimationBindingCache();
    DestroyDirectorManager();
  }
  TestController* Controller() { return world->MakeController(); }
  Animator* MakeAnimator(TestController* controller, int32_t cullingMode = 0) {
    Animator* a = world->MakeAnimator(controller, &childTransform);
    a->SetCullingMode(cullingMode);
    return a;
  }
  /// One frame of the director's two steps for the animator.
  void Frame(Animator& a, float dt) {
    DirectorBinding binding;
    DirectorBinding::Init(binding);
    DirectorBinding::AdvanceTime(binding, dt);
    dynamic_array<DirectorPlayerEntry> entries(kMemTempAlloc);
    entries.push_back({&binding, &a, -1, a.GetBoundPlayable(), 0});
    Animator::PrepareAnimators(entries);
    Animator::EvaluateAnimators(entries);
  }
  float ChildX() const { return childTransform->GetLocalPosition().x; }

  std::unique_ptr<AnimatorFixtureWorld> world;
  Transform* childTransform = nullptr;
};

// --- Hashes, parameters and binding --------------------------------------------------------------

TEST(AnimatorHashes, StringToHashIsTheZlibChecksumAndZeroForEmptyNames) {
  EXPECT_EQ(Animator::StringToHash(nullptr), 0u);
  EXPECT_EQ(Animator::StringToHash(""), 0u);
  for (const char* name : {"Idle", "Base Layer.Run", "Speed"})
    EXPECT_EQ(Animator::StringToHash(name),
              uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name)))));
}

TEST_F(AnimatorTest, WithoutAControllerTriggersAnswer64AndLogNothing) {
  Animator* a = MakeAnimator(nullptr);
  LogCapture log;
  EXPECT_EQ(a->SetTrigger("Jump"), 64);
  EXPECT_EQ(a->ResetTriggerByHash(kJump), 64);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_FALSE(a->IsBound()) << "no controller and no playable: never bound";
  AnimatorStateInfo info = a->GetCurrentStateInfo(0);
  EXPECT_EQ(info.m_FullPathHash, 0u);
}

TEST_F(AnimatorTest, ParameterFailuresAreWarnedWithTheAnimatorsInstanceID) {
  Animator* a = MakeAnimator(Controller());
  ASSERT_TRUE(a->Bind());
  LogCapture log;
  EXPECT_EQ(a->SetFloatByHash(kDriven, 1.0f), 16);
  EXPECT_EQ(a->SetTriggerByHash(kJump), 1);
  EXPECT_EQ(a->SetBoolByHash(999, true), 4);
  EXPECT_EQ(a->SetFloat("Missing", 1.0f), 4);
  EXPECT_EQ(a->SetTriggerByHash(kSpeed), 2);
  EXPECT_TRUE(log.Contains("Parameter 'Missing' does not exist."));
  EXPECT_EQ(log.Lines().size(), 1u) << "only the by-name form reports";
  float v = 0.0f;
  EXPECT_EQ(a->GetFloatByHash(kSpeed, v), 1);
  EXPECT_FLOAT_EQ(v, 0.5f);
}

TEST_F(AnimatorTest, AnInactiveGameObjectStaysUnboundUntilActivated) {
  Animator* a = MakeAnimator(Controller());
  a->GetGameObjectPtr()->SetActive(false);
  a->ClearBindings();
  EXPECT_FALSE(a->Bind());
  a->GetGameObjectPtr()->SetActive(true);
  EXPECT_TRUE(a->Bind());
  ASSERT_NE(a->GetControllerPlayable(), nullptr);
  EXPECT_EQ(a->GetBoundPlayable(), a->GetControllerPlayable());
}

// --- Updates, culling and the director phases ----------------------------------------------------

TEST_F(AnimatorTest, UpdateImmediateEvaluatesAndWritesThePose) {
  Animator* a = MakeAnimator(Controller());
  a->UpdateImmediate(0.1f);
  EXPECT_FLOAT_EQ(ChildX(), 1.0f);
  EXPECT_FLOAT_EQ(childTransform->GetLocalPosition().z, 3.0f);
  // Disabled animators still evaluate when forced.
  childTransform->SetLocalPosition(Vector3f(0, 0, 0));
  a->SetEnabled(false);
  a->UpdateImmediate(0.1f);
  EXPECT_FLOAT_EQ(ChildX(), 1.0f);
}

TEST_F(AnimatorTest, CullingModesWithoutVisibleRenderers) {
  struct Case {
    int32_t mode;
    bool visible;
    bool stateAdvances;
    bool poseWritten;
  };
  const Case cases[] = {
      {0, true, true, true},
      {1, false, true, false},
      {2, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "culling mode " << c.mode);
    Animator* a = MakeAnimator(Controller(), c.mode);
    EXPECT_EQ(a->IsVisible(), c.visible);
    ASSERT_TRUE(a->Bind());
    Frame(*a, 0.1f);  // a new animator prepares once whatever its culling
    const float t0 = a->GetControllerPlayable()->GetStateMachineMemory(0)->m_CurrentStatePreviousTime;
    Frame(*a, 0.1f);
    const float t1 = a->GetControllerPlayable()->GetStateMachineMemory(0)->m_CurrentStatePreviousTime;
    EXPECT_EQ(t1 > t0, c.stateAdvances);
    EXPECT_EQ(ChildX() == 1.0f, c.poseWritten);
  }
}

TEST_F(AnimatorTest, TheFirstEvaluationFlagSurvivesZeroSteps) {
  Animator* a = MakeAnimator(Controller());
  ASSERT_TRUE(a->Bind());
  Frame(*a, 0.0f);
  EXPECT_TRUE(a->GetAvatarMemory()->m_FirstEval);
  Frame(*a, 0.1f);
  EXPECT_FALSE(a->GetAvatarMemory()->m_FirstEval);
}

TEST_F(AnimatorTest, UpdateModesChooseTheirDirectorPhases) {
  struct Case {
    int32_t updateMode;
    int32_t prepare, evaluate;
    uint32_t timeMode;
  };
  for (const Case& c : {Case{0, 3, 4, 1}, Case{1, 0, 1, 1}, Case{2, 3, 4, 2}}) {
    SCOPED_TRACE(testing::Message() << "update mode " << c.updateMode);
    Animator* a = MakeAnimator(Controller());
    a->SetUpdateMode(c.updateMode);
    dynamic_array<DirectorPhaseRequest> requests(kMemTempAlloc);
    a->RegisterPhaseCallbacks(requests);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].phase, c.prepare);
    EXPECT_EQ(requests[1].phase, c.evaluate);
    EXPECT_EQ(a->GetTimeUpdateMode(), c.timeMode);
    a->Stop();
  }
  // A bound animator of update mode 1 is called in the fixed step's phases.
  Animator* a = MakeAnimator(Controller());
  a->SetUpdateMode(1);
  ASSERT_TRUE(a->Bind());
  a->AddToManager();
  ASSERT_NE(a->GetBinding(), nullptr);
  GetDirectorManager()->ExecutePhase(0);
  bool inPhase0 = false, inPhase1 = false;
  for (const DirectorPhaseCallback& cb : GetDirectorManager()->GetPhaseCallbacks(0))
    inPhase0 = inPhase0 || (cb.function == &Animator::PrepareAnimators && !cb.entries.empty());
  for (const DirectorPhaseCallback& cb : GetDirectorManager()->GetPhaseCallbacks(1))
    inPhase1 = inPhase1 || (cb.function == &Animator::EvaluateAnimators && !cb.entries.empty());
  EXPECT_TRUE(inPhase0);
  EXPECT_TRUE(inPhase1);
}

TEST_F(AnimatorTest, TriggersFireTransitionsThroughTheFrameSteps) {
  Animator* a = MakeAnimator(Controller());
  ASSERT_TRUE(a->Bind());
  Frame(*a, 0.1f);
  EXPECT_EQ(a->SetTriggerByHash(kJump), 1);
  Frame(*a, 0.1f);
  EXPECT_TRUE(a->IsInTransition(0));
  Frame(*a, 0.1f);
  EXPECT_EQ(a->GetCurrentStateInfo(0).m_NameHash, 20u);
}

// Many animators in one batch on four workers: each job touches only its own animator, so every
// animator ends where it would alone.
TEST_F(AnimatorTest, ABatchOnWorkersStepsEachAnimatorAsAlone) {
  CreateJobQueue(4);
  TestController* controller = Controller();
  std::vector<Animator*> animators;
  std::vector<Transform*> children;
  DirectorBinding binding;
  DirectorBinding::Init(binding);
  dynamic_array<DirectorPlayerEntry> entries(kMemTempAlloc);
  for (int i = 0; i < 24; ++i) {
    Transform* child = nullptr;
    Animator* a = world->MakeAnimator(controller, &child);
    ASSERT_TRUE(a->Bind());
    animators.push_back(a);
    children.push_back(child);
    entries.push_back({&binding, a, -1, a->GetBoundPlayable(), 0});
  }
  for (int frame = 0; frame < 4; ++frame) {
    if (frame == 1)
      for (size_t i = 0; i < animators.size(); i += 2) animators[i]->SetTriggerByHash(kJump);
    DirectorBinding::AdvanceTime(binding, 0.1f);
    Animator::PrepareAnimators(entries);
    Animator::EvaluateAnimators(entries);
  }
  DestroyJobQueue();
  for (size_t i = 0; i < animators.size(); ++i) {
    EXPECT_EQ(animators[i]->GetCurrentStateInfo(0).m_NameHash, i % 2 == 0 ? 20u : 10u) << i;
    // Idle's clip holds the child at y 2; run has no motion, so its child takes the default.
    EXPECT_FLOAT_EQ(children[i]->GetLocalPosition().y, i % 2 == 0 ? 0.0f : 2.0f) << i;
  }
}

// --- Playing, recording and stored data ----------------------------------------------------------

TEST_F(AnimatorTest, PlayWithAnUnknownStateWarnsTwice) {
  Animator* a = MakeAnimator(Controller());
  ASSERT_TRUE(a->Bind());
  LogCapture log;
  a->Play(Animator::StringToHash("Nowhere"), -1, 0.0f);
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_NE(log.Lines()[0].find("Animator.GotoState: State could not be found"), std::string::npos);
  EXPECT_NE(log.Lines()[1].find("Invalid Layer Index '-1'"), std::string::npos);
  log.Clear();
  a->Play(20, 0, 0.0f);
  Frame(*a, 0.1f);
  EXPECT_TRUE(a->IsInTransition(0));
}

TEST_F(AnimatorTest, RecordingWithoutACapacityWarnsAndARecordingPlaysBack) {
  Animator* a = MakeAnimator(Controller());
  ASSERT_TRUE(a->Bind());
  a->SetRecorderMode(2);
  {
    LogCapture log;
    Frame(*a, 0.1f);
    EXPECT_EQ(log.Count("Could not record Animator. Frame allocation has failed."), 1u);
  }
  a->GetRecorder().SetCapacity(0);
  for (int i = 0; i < 3; ++i) Frame(*a, 0.1f);
  EXPECT_EQ(a->GetRecorder().GetFrames().size(), 3u);
  EXPECT_NEAR(a->GetRecorder().EndTime(), 0.2f, 1e-5f);
  // Playing back restores a recorded frame and freezes the controller.
  ASSERT_TRUE(a->RestoreRecordedFrame(0.1f));
  EXPECT_TRUE(a->GetControllerPlayable()->GetControllerMemory()->m_InPlayback);
  EXPECT_NEAR(a->GetRecorderTime(), 0.1f, 1e-6f);
  a->SetRecorderMode(1);
  Frame(*a, 0.1f);
  EXPECT_FLOAT_EQ(ChildX(), 1.0f) << "the restored graph evaluates again";
  // Recording with a negative speed plays back instead: each frame seeks from the cursor by the
  // step and records nothing.
  ASSERT_TRUE(a->RestoreRecordedFrame(0.0f));
  a->SetRecorderMode(2);
  a->SetSpeed(-1.0f);
  Frame(*a, 0.1f);
  EXPECT_NEAR(a->GetRecorderTime(), 0.1f, 1e-5f);
  EXPECT_EQ(a->GetRecorder().GetFrames().size(), 3u);
}

TEST_F(AnimatorTest, Version2DataWithAnimatePhysicsLoadsUpdateMode1) {
  auto* old = static_cast<OldAnimator*>(
      CreateObjectFromClassID(OldAnimator::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* a = static_cast<Animator*>(CreateObjectFromClassID(kAnimatorClassID, 0, kMemBaseObject, kCreateObjectDefault));
  SafeReadFrom(*old, *a);
  EXPECT_EQ(a->GetUpdateMode(), 1);
  EXPECT_EQ(a->GetCullingMode(), 1);
  old->m_AnimatePhysics = false;
  SafeReadFrom(*old, *a);
  EXPECT_EQ(a->GetUpdateMode(), 0);
}

// --- Avatars and humanoids -----------------------------------------------------------------------

TEST_F(AnimatorTest, AnAvatarObjectGivesTheAnimatorItsConstant) {
  auto* avatar =
      static_cast<TestAvatar*>(CreateObjectFromClassID(TestAvatar::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  avatar->Build({fx::ThreeNodeRig()});
  Animator* a = MakeAnimator(Controller());
  a->SetAvatarObject(avatar);
  ASSERT_TRUE(a->Bind());
  EXPECT_EQ(a->GetAvatarConstant(), avatar->constant);
  a->SetAvatarObject(nullptr);
  ASSERT_TRUE(a->Bind());
  const AvatarConstant* fallback = a->GetAvatarConstant();
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->m_RootMotionBoneIndex, -1) << "the default constant";
  // Only compiled data with a human description of bones is a human avatar.
  EXPECT_FALSE(avatar->IsHuman());
  auto* human =
      static_cast<TestAvatar*>(CreateObjectFromClassID(TestAvatar::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  EXPECT_FALSE(human->IsHuman()) << "no compiled data";
  human->Build({fx::HumanoidSkeleton(), true});
  EXPECT_TRUE(human->IsHuman());
  // A clip's compiled data is what the animator samples; a clip made without any has none.
  auto* bare = static_cast<AnimationClip*>(
      CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  EXPECT_EQ(bare->GetCompiledClip(), nullptr);
  EXPECT_NE(world->Clip()->GetCompiledClip(), nullptr);
}

// A rigged humanoid under a scene root (node 0) with a prop (id 999) under its head.
TestAvatar* RiggedHumanoid() {
  fx::AvatarDesc d;
  d.skeleton = fx::HumanoidAvatarSkeleton();
  d.skeleton.parents.push_back(1 + 1 + kinevra::human::kHead);
  d.skeleton.ids.push_back(999);
  d.human = d.riggedHuman = true;
  auto* avatar =
      static_cast<TestAvatar*>(CreateObjectFromClassID(TestAvatar::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  avatar->Build(d);
  return avatar;
}

TEST_F(AnimatorTest, AHumanoidFrameRetargetsSolvesAndWritesTheWholeMatrixPose) {
  // Played without a transform hierarchy: the human nodes come from the retarget and IK steps,
  // the prop from the default pose, and the written pose is global.
  TestAvatar* avatar = RiggedHumanoid();
  const uint32_t prop = avatar->constant->m_AvatarSkeleton->m_NodeCount - 1;
  avatar->constant->m_DefaultPose->m_X[prop].t = math::F4(0.1f, 0.2f, 0.3f, 0.0f);
  Animator* a = MakeAnimator(Controller());
  a->SetHasTransformHierarchy(false);
  a->SetAvatarObject(avatar);
  ASSERT_TRUE(a->Bind());
  Frame(*a, 0.1f);
  const kinevra::MatrixPose* pose = a->GetAvatarOutput()->m_MatrixPoseOutput.Get();
  ASSERT_NE(pose, nullptr);
  ASSERT_EQ(a->GetAvatarMemory()->m_SkeletonPoseOutputReady, 1);
  auto at = [&](uint32_t node) {
    const float* m = pose->m_X[node].m;
    return math::F4(m[12], m[13], m[14], 0.0f);
  };
  auto bone = [&](int32_t b) { return at(uint32_t(1 + b + 1)); };
  auto distance = [](math::float4 p, math::float4 q) { return math::Length3(p - q); };
  using namespace kinevra::human;
  for (int32_t side = 0; side < 2; ++side) {
    EXPECT_NEAR(distance(bone(kLeftUpperLeg + side), bone(kLeftLowerLeg + side)), 0.45f, 1e-3f) << side;
    EXPECT_NEAR(distance(bone(kLeftLowerLeg + side), bone(kLeftFoot + side)), 0.45f, 1e-3f) << side;
    EXPECT_LT(bone(kLeftFoot + side).y, bone(kHips).y - 0.5f) << side;
  }
  EXPECT_GT(bone(kHead).y, bone(kHips).y + 0.3f);
  EXPECT_NEAR(distance(at(prop), bone(kHead)), math::Length3(math::F4(0.1f, 0.2f, 0.3f, 0.0f)), 1e-4f)
      << "the prop hangs from the solved head";
}

TEST_F(AnimatorTest, ATargetMatchBringsTheRootOntoTheTargetByItsTime) {
  // The idle state's clip lasts a second; the root is to reach (1, 0, 2) turned a quarter about
  // y at half of it, corrected in shares of the remaining time; the transform takes the motion.
  TestAvatar* avatar = RiggedHumanoid();
  Animator* a = MakeAnimator(Controller());
  a->SetHasTransformHierarchy(false);
  a->SetApplyRootMotion(true);
  a->SetAvatarObject(avatar);
  ASSERT_TRUE(a->Bind());
  Frame(*a, 0.0f);
  const float position[3] = {1, 0, 2}, rotation[4] = {0, 0.70710677f, 0, 0.70710677f}, weights[3] = {1, 1, 1};
  a->MatchTarget(position, rotation, 0, weights, 1.0f, 0.0f, 0.5f);
  ASSERT_TRUE(a->IsMatchingTarget());
  Frame(*a, 0.1f);
  const TransformX& x = a->GetAvatarMemory()->m_AvatarX;
  EXPECT_GT(x.t.x, 0.1f) << "a first share of the way";
  EXPECT_LT(x.t.x, 0.9f);
  for (int i = 0; i < 4 && a->IsMatchingTarget(); ++i) Frame(*a, 0.1f);
  EXPECT_FALSE(a->IsMatchingTarget()) << "the match ends at its time";
  EXPECT_NEAR(x.t.x, 1.0f, 1e-4f);
  EXPECT_NEAR(x.t.z, 2.0f, 1e-4f);
  // The rotation passes through the angular velocity's arcsine polynomial.
  EXPECT_NEAR(std::fabs(x.q.y), 0.70710677f, 2e-3f);
  EXPECT_NEAR(a->GetPredictedTargetPosition()[0], 1.0f, 1e-4f) << "the root target is the avatar's root";
  // Without a controller state to match in, nothing starts.
  Animator* bare = MakeAnimator(nullptr);
  bare->MatchTarget(position, rotation, 0, weights, 1.0f, 0.0f, 0.5f);
  EXPECT_FALSE(bare->IsMatchingTarget());
}

TEST_F(AnimatorTest, TheAvatarRootIsTheTransformHoldingTheMostOfItsSkeleton) {
  // animated -> child, and animated -> rig (at height 5) -> hips -> spine; the skeleton's nodes
  // below its root are "hips" and "hips/spine", so the rig is the root the avatar starts from.
  struct Case {
    const char* hips;
    float height;
  };
  for (const Case& k : {Case{"hips", 5.0f}, Case{"unknown", 0.0f}}) {
    Animator* a = MakeAnimator(Controller());
    Transform* top = a->GetGameObject().GetTransform();
    Transform* parent = top;
    for (const char* name : {"rig", k.hips, "spine"}) {
      GameObject* go = MakeGameObjectWithComponents(name, "Transform", nullptr);
      go->GetTransform()->SetParent(parent);
      parent = go->GetTransform();
    }
    top->GetChild(1)->SetLocalPosition(Vector3f(0, 5, 0));
    auto* avatar = static_cast<TestAvatar*>(
        CreateObjectFromClassID(TestAvatar::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    avatar->Build({fx::SkeletonDesc{{-1, 0, 1}, {0, AnimationPathHash("hips"), AnimationPathHash("hips/spine")}}});
    a->SetAvatarObject(avatar);
    ASSERT_TRUE(a->Bind());
    EXPECT_FLOAT_EQ(a->GetAvatarMemory()->m_AvatarX.t.y, k.height) << k.hips;
  }
}

TEST_F(AnimatorTest, WithoutAHierarchyTheExposedTransformsTakeTheirNodesPoses) {
  // "prop" stays a scene object on skeleton node 1, whose default pose lifts it by 2 and turns
  // it a quarter about z; the write step puts that on it, relative to the avatar's root node.
  Animator* a = MakeAnimator(Controller());
  GameObject* prop = MakeGameObjectWithComponents("prop", "Transform", nullptr);
  prop->GetTransform()->SetParent(a->GetGameObject().GetTransform());
  auto* avatar =
      static_cast<TestAvatar*>(CreateObjectFromClassID(TestAvatar::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  avatar->Build({fx::SkeletonDesc{{-1, 0}, {0, AnimationPathHash("prop")}}});
  const float h = 0.70710677f;
  avatar->constant->m_DefaultPose->m_X[1].t = math::F4(0, 2, 0, 0);
  avatar->constant->m_DefaultPose->m_X[1].q = math::F4(0, 0, h, h);
  a->SetHasTransformHierarchy(false);
  a->SetAvatarObject(avatar);
  ASSERT_TRUE(a->Bind());
  Frame(*a, 0.1f);
  const Vector3f p = prop->GetTransform()->GetLocalPosition();
  const Quaternionf q = prop->GetTransform()->GetLocalRotation();
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(q.z), h, 1e-4f);
  EXPECT_NEAR(std::fabs(q.w), h, 1e-4f);
  // A destroyed exposed transform is left out of the next write.
  DestroyGameObjectHierarchy(*prop);
  Frame(*a, 0.1f);
}

TEST_F(AnimatorTest, TheControllersSkeletonMasksReachTheBindings) {
  TestController* c = Controller();
  const SkeletonMaskElement rootOff{0, 0.0f};
  c->masks = {SkeletonMask{}, SkeletonMask{&rootOff, 1}};
  Animator* a = MakeAnimator(c);
  ASSERT_TRUE(a->Bind());
  const AnimatorGenericBindings* g = a->GetGenericBindings();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->maskCount, 2u);
  EXPECT_EQ(g->masksIncludeRoot[0], 1);
  EXPECT_EQ(g->masksIncludeRoot[1], 0);
}

}  // namespace animator_tests

// --- The animation interface ---------------------------------------------------------------------

namespace animator_tests {

class AnimationInterfaceTest : public AnimatorTest {
 protected:
  void SetUp() override {
    AnimatorTest::SetUp();
    AnimationModule::Create();
    avatar = static_cast<TestAvatar*>(
        CreateObjectFromClassID(TestAvatar::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    avatar->Build({fx::ThreeNodeRig()});  // node ids 10, 20, 30
  }
  void TearDown() override {
    AnimationModule::Destroy();
    AnimatorTest::TearDown();
  }
  Animator* Optimized() {
    Animator* a = MakeAnimator(Controller());
    a->SetHasTransformHierarchy(false);
    a->SetAvatarObject(avatar);
    return a;
  }
  TestAvatar* avatar = nullptr;
};

TEST_F(AnimationInterfaceTest, BindSkeletonMapsBoneIdsToAvatarNodes) {
  IAnimation* animation = GetAnimationInterface();
  ASSERT_NE(animation, nullptr);
  Animator* withHierarchy = MakeAnimator(Controller());
  const uint32_t ids[] = {30, 10};
  uint16_t nodes[2] = {99, 99};
  LogCapture log;
  EXPECT_FALSE(animation->BindSkeleton(*withHierarchy, ids, 2, nodes));
  EXPECT_TRUE(log.Lines().empty()) << "an animator with a hierarchy refuses silently";
  Animator* a = Optimized();
  ASSERT_TRUE(animation->BindSkeleton(*a, ids, 2, nodes));
  EXPECT_EQ(nodes[0], 2);
  EXPECT_EQ(nodes[1], 0);
  EXPECT_TRUE(animation->BindSkeleton(*a, ids, 0, nodes));
  const uint32_t missing[] = {20, 77, 30};
  EXPECT_FALSE(animation->BindSkeleton(*a, missing, 3, nodes));
  EXPECT_EQ(log.Count("The input bones do not match the skeleton of the Avatar("), 1u);
  EXPECT_EQ(animation->GetAnimatorJobFence(*a), &a->GetPoseJobFence());
}

TEST_F(AnimationInterfaceTest, PoseJobsGiveGlobalMatricesOrIdentitiesWithoutAPose) {
  EvaluateAnimatedPoseFunc evaluate = GetEvaluateAnimatedPoseCallback();
  ASSERT_NE(evaluate, nullptr);
  Matrix4x4f out[2];
  const uint16_t map[2] = {0, 2};
  AnimatorPoseJob job{nullptr, map, 0, 2, nullptr, 1, out};
  {
    Animator* withoutSkeleton = MakeAnimator(Controller());
    withoutSkeleton->SetHasTransformHierarchy(false);
    ASSERT_TRUE(withoutSkeleton->Bind());
    job.animator = withoutSkeleton;
    LogCapture log;
    out[0].Get(0, 3) = 5.0f;
    evaluate(job);
    EXPECT_TRUE(log.Contains("no animated pose. thread failure."));
    EXPECT_EQ(out[0].Get(0, 3), 0.0f);
    EXPECT_EQ(out[1].Get(1, 1), 1.0f);
  }
  Animator* a = Optimized();
  ASSERT_TRUE(a->Bind());
  job.animator = a;
  evaluate(job);  // raw: the global matrices with a clean last row
  EXPECT_EQ(out[1].Get(3, 3), 1.0f);
  EXPECT_EQ(out[1].Get(3, 0), 0.0f);
  EXPECT_EQ(out[0].Get(0, 0), 1.0f);
}

}  // namespace animator_tests
