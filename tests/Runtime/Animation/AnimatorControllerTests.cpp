// The stored animation controller and the clips it plays: a controller constant comes back
// through the reader and runs its exit-time transition in an animator that moves a child along
// the read clips' compiled curves; a damaged constant is refused with an error and plays
// nothing; a clip read for the animator samples its transform curves at its sample rate and its
// muscle and root curves under their fixed curve ids, a legacy one does not, nor one too long
// to sample. A stored avatar's constant comes back
// through the reader with its skeleton's node ids; a damaged one is refused with an error and
// its animator plays the generic curves.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AvatarAsset.h"
#include "Runtime/Animation/Bindings/AnimatorBindings.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Kinevra/AnimationNames.h"
#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Kinevra/ClipCurves.h"
#include "Runtime/Animation/Kinevra/ControllerRecords.h"
#include "Runtime/Animation/Kinevra/HumanClip.h"
#include "Runtime/Animation/Kinevra/RootMotion.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace animator_controller_tests {

namespace fx = kinevra::fixtures;

class StoredControllerTest : public HierarchyTest {
 protected:
  void SetUp() override {
    CreateDirectorManager();
    HierarchyTest::SetUp();
    CreateGenericAnimationBindingCache();
  }
  // The hierarchy's tear-down destroys the animators first, then every object made here.
  void TearDown() override {
    HierarchyTest::TearDown();
    DestroyGenericAnimationBindingCache();
    DestroyDirectorManager();
  }
  template <class T>
  T* New() {
    return static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  }
  /// A clip for the animator, as stored and read: "Box" from `from` to `to` in a second.
  AnimationClip* ReadClip(const Vector3f& from, const Vector3f& to, bool legacy = false, float stop = 1.0f) {
    auto* written = New<AnimationClip>();
    written->SetLegacy(legacy);
    written->SetSampleRate(10.0f);
    Vector3Curve curve;
    curve.path = CoreString("Box");
    const Vector3f slope = (to - from) / stop;
    const KeyframeTpl<Vector3f> keys[2] = {{0.0f, from, slope, slope}, {stop, to, slope, slope}};
    curve.curve.Assign(keys, keys + 2);
    written->GetPositionCurves().push_back(curve);
    written->NotifyChanged();
    auto* read = New<AnimationClip>();
    TransferTest::Read(*read, TransferTest::WriteNative(*written));
    return read;
  }
  /// "Wait" (clip 0, hash 10) goes to "Slide" (clip 1, hash 20) at exit time 1, without a blend.
  static std::vector<uint8_t> TwoStateBlob() {
    fx::ControllerDesc d;
    fx::BlendNodeDesc hold, slide;
    hold.clip = 0;
    slide.clip = 1;
    const fx::TransitionDesc toSlide{1, 0.0f, 1.0f, true};
    d.stateMachines = {{0, 1, {{10, 1.0f, {{hold}}, {toSlide}}, {20, 1.0f, {{slide}}, {}}}, {}, {}}};
    d.layers = {{}};
    fx::BlobBuilder builder;
    fx::WriteController(builder, d);
    return builder.Bytes();
  }
  /// A controller written with the blob and clips, read back.
  AnimatorController* ReadController(const std::vector<uint8_t>& blob, const std::vector<AnimationClip*>& clips) {
    auto* written = New<AnimatorController>();
    written->SetName("Two States");
    dynamic_array<PPtr<AnimationClip>> references(kMemAnimation);
    for (AnimationClip* clip : clips) references.push_back(PPtr<AnimationClip>(clip));
    written->SetClips(references);
    written->SetControllerBlob(blob.data(), blob.size());
    auto* read = New<AnimatorController>();
    TransferTest::Read(*read, TransferTest::WriteNative(*written));
    read->OnLoadComplete(0);
    return read;
  }
  Animator* MakeAnimator(AnimatorController* controller) {
    GameObject* root = MakeGameObjectWithComponents("Animated", "Transform", nullptr);
    GameObject* box = MakeGameObjectWithComponents("Box", "Transform", nullptr);
    box->GetTransform()->SetParent(root->GetTransform());
    m_Box = box->GetTransform();
    auto* animator = static_cast<Animator*>(AddComponentByClass(*root, kAnimatorClassID, nullptr, nullptr));
    animator->SetController(controller);
    return animator;
  }

  Transform* m_Box = nullptr;
};

TEST_F(StoredControllerTest, AReadControllerRunsItsExitTimeTransitionOverTheReadClips) {
  AnimationClip* hold = ReadClip(Vector3f(-2, 3.5f, 0), Vector3f(-2, 3.5f, 0));
  AnimationClip* slide = ReadClip(Vector3f(-2, 1, 0), Vector3f(2, 1, 0));
  AnimatorController* controller = ReadController(TwoStateBlob(), {hold, slide});
  const kinevra::ControllerConstant* constant = controller->GetControllerConstant();
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant->m_StateMachineArray[0]->m_StateCount, 2u);
  dynamic_array<int32_t> references(kMemTempAlloc);
  controller->GetClipReferences(references);
  EXPECT_EQ((std::vector<int32_t>(references.begin(), references.end())),
            (std::vector<int32_t>{hold->GetInstanceID(), slide->GetInstanceID()}));
  const ControllerAnimationSet* set = controller->GetAnimationSet();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->clipCount, 2u);
  EXPECT_EQ(set->clips[1], slide);

  Animator* animator = MakeAnimator(controller);
  animator->UpdateImmediate(0.5f);
  EXPECT_EQ(animator->GetCurrentStateInfo(0).m_NameHash, 10u);
  EXPECT_EQ(m_Box->GetLocalPosition(), Vector3f(-2, 3.5f, 0));
  // At 1 second the exit time passes; half a second into the slide the box is half way.
  animator->UpdateImmediate(0.5f);
  animator->UpdateImmediate(0.5f);
  EXPECT_EQ(animator->GetCurrentStateInfo(0).m_NameHash, 20u);
  EXPECT_GT(m_Box->GetLocalPosition().x, -2.0f);
  EXPECT_LT(m_Box->GetLocalPosition().x, 2.0f);
  for (int i = 0; i < 4; ++i) animator->UpdateImmediate(0.5f);
  EXPECT_EQ(animator->GetCurrentStateInfo(0).m_NameHash, 20u);
  EXPECT_NEAR(m_Box->GetLocalPosition().x, 2.0f, 1e-5f) << "held at the end of the slide";
  EXPECT_NEAR(m_Box->GetLocalPosition().y, 1.0f, 1e-5f);
}

TEST_F(StoredControllerTest, ADamagedConstantIsRefusedWithAnErrorAndPlaysNothing) {
  std::vector<uint8_t> blob = TwoStateBlob();
  AnimatorController* written = New<AnimatorController>();
  written->SetName("Broken");
  EXPECT_TRUE(written->SetControllerBlob(blob.data(), blob.size()));
  // A layer pointer that lands past the end of the blob.
  reinterpret_cast<kinevra::ControllerConstant*>(blob.data())
      ->m_LayerArray.Set(reinterpret_cast<kinevra::OffsetPtr<kinevra::LayerConstant>*>(blob.data() + blob.size() + 64));
  EXPECT_FALSE(written->SetControllerBlob(blob.data(), blob.size()));
  EXPECT_EQ(written->GetControllerConstant(), nullptr);

  auto* read = New<AnimatorController>();
  LogCapture log;
  TransferTest::Read(*read, TransferTest::WriteNative(*written));
  EXPECT_TRUE(
      log.Contains("The animator controller 'Broken' holds damaged state machine data; its animators play nothing"));
  EXPECT_EQ(read->GetControllerConstant(), nullptr);
  EXPECT_EQ(read->GetAnimationSet(), nullptr);
  Animator* animator = MakeAnimator(read);
  animator->UpdateImmediate(0.5f);
  EXPECT_FALSE(animator->IsBound());
  EXPECT_EQ(animator->GetCurrentStateInfo(0).m_NameHash, 0u);

  auto* empty = New<AnimatorController>();
  LogCapture quiet;
  TransferTest::Read(*empty, TransferTest::WriteNative(*New<AnimatorController>()));
  EXPECT_TRUE(quiet.Lines().empty()) << "a controller stored without a constant is no damage";
  EXPECT_EQ(empty->GetControllerConstant(), nullptr);
}

TEST_F(StoredControllerTest, AClipReadForTheAnimatorSamplesItsTransformCurves) {
  AnimationClip* clip = ReadClip(Vector3f(0, 0, 0), Vector3f(4, 2, 0));
  const kinevra::ClipConstant* compiled = clip->GetCompiledClip();
  ASSERT_NE(compiled, nullptr);
  ASSERT_EQ(clip->GetCompiledBindingCount(), 1u);
  const GenericBinding& binding = clip->GetCompiledBindings()[0];
  EXPECT_EQ(binding.path, AnimationPathHash("Box"));
  EXPECT_EQ(binding.attribute, uint32_t(kAnimatorPosition));
  EXPECT_EQ(binding.classID, kTransformClassID);
  const kinevra::ClipCurveData& data = *compiled->m_CurveData;
  EXPECT_EQ(data.m_SampledCurveCount, 3u);
  EXPECT_EQ(data.m_FrameCount, 11) << "a second at 10 frames a second, both ends";
  EXPECT_FLOAT_EQ(compiled->m_StopTime, 1.0f);
  EXPECT_EQ(compiled->m_Looping, 0);
  float values[3];
  kinevra::EvaluateSampledCurves(data, 0.25f, values);
  EXPECT_NEAR(values[0], 1.0f, 1e-5f);
  EXPECT_NEAR(values[1], 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(clip->GetLength(), 1.0f);

  EXPECT_EQ(ReadClip(Vector3f(0, 0, 0), Vector3f(4, 2, 0), true)->GetCompiledClip(), nullptr)
      << "legacy clips are sampled by the legacy animation";
  LogCapture log;
  EXPECT_EQ(ReadClip(Vector3f(0, 0, 0), Vector3f(4, 2, 0), false, 1e6f)->GetCompiledClip(), nullptr);
  EXPECT_EQ(log.Count("is too long to sample for the animator; it plays without motion"), 1u);
}

/// A float curve of the animator's class at the animated root, straight from `from` at 0 to `to`
/// at 1.
FloatCurve AnimatorCurve(const char* attribute, float from, float to) {
  FloatCurve c;
  c.attribute = CoreString(attribute);
  c.classID = kAnimatorClassID;
  const float slope = to - from;
  const KeyframeTpl<float> keys[2] = {{0.0f, from, slope, slope}, {1.0f, to, slope, slope}};
  c.curve.Assign(keys, keys + 2);
  return c;
}

TEST_F(StoredControllerTest, AClipReadForTheAnimatorCompilesItsMuscleAndRootCurvesUnderTheirFixedIds) {
  // Sampled at 10 a second: the box's position (curves 0-2), then "Right Arm Down-Up" (muscle
  // 45, curve id 42 + 45 = 87) from 0 to 1 and "RootT.y" (id 8) from 0.5 to 1 (curves 3 and 4).
  // A second curve of the muscle's name, a name of no fixed curve and a curve of another class
  // are left out.
  auto* written = New<AnimationClip>();
  written->SetLegacy(false);
  written->SetSampleRate(10.0f);
  Vector3Curve box;
  box.path = CoreString("Box");
  const KeyframeTpl<Vector3f> keys[2] = {{0.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)},
                                         {1.0f, Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)}};
  box.curve.Assign(keys, keys + 2);
  written->GetPositionCurves().push_back(box);
  written->GetFloatCurves().push_back(AnimatorCurve("Right Arm Down-Up", 0.0f, 1.0f));
  written->GetFloatCurves().push_back(AnimatorCurve("Right Arm Down-Up", 5.0f, 5.0f));
  written->GetFloatCurves().push_back(AnimatorCurve("Not A Muscle", 1.0f, 1.0f));
  FloatCurve other = AnimatorCurve("RootT.x", 3.0f, 3.0f);
  other.classID = kTransformClassID;
  written->GetFloatCurves().push_back(other);
  written->GetFloatCurves().push_back(AnimatorCurve("RootT.y", 0.5f, 1.0f));
  written->NotifyChanged();
  auto* clip = New<AnimationClip>();
  TransferTest::Read(*clip, TransferTest::WriteNative(*written));

  const kinevra::ClipConstant* compiled = clip->GetCompiledClip();
  ASSERT_NE(compiled, nullptr);
  constexpr int kArm = kinevra::kMuscleCurveId + 45, kRootY = kinevra::kRootCurveId + 1;
  EXPECT_EQ(std::string(kinevra::GenericCurveName(kArm)), "Right Arm Down-Up");
  EXPECT_EQ(compiled->m_CurveIds[kArm], 3);
  EXPECT_EQ(compiled->m_CurveIds[kRootY], 4);
  int32_t named = 0;
  for (int32_t id : compiled->m_CurveIds) named += id >= 0 ? 1 : 0;
  EXPECT_EQ(named, 2) << "only the two named curves have fixed ids";
  ASSERT_EQ(clip->GetCompiledBindingCount(), 3u);
  const GenericBinding& arm = clip->GetCompiledBindings()[1];
  EXPECT_EQ(arm.classID, kAnimatorClassID);
  EXPECT_EQ(arm.customType, kAnimatorAttributeBindingType);
  EXPECT_EQ(arm.attribute, uint32_t(kArm));
  EXPECT_EQ(arm.path, 0u);
  EXPECT_TRUE(clip->HasRootMotionCurves()) << "a root curve moves the character";

  const kinevra::ClipCurveData& data = *compiled->m_CurveData;
  ASSERT_EQ(data.m_SampledCurveCount, 5u);
  EXPECT_EQ(data.m_FrameCount, 11);
  // The block passes the check of stored clip constants, and records each curve's ends.
  const size_t size = size_t(reinterpret_cast<const uint8_t*>(data.m_SampledValues.Get() + data.m_SampledArraySize) -
                             reinterpret_cast<const uint8_t*>(compiled));
  EXPECT_TRUE(kinevra::IsClipConstantBlobSound(compiled, size));
  ASSERT_EQ(compiled->m_ValueDeltaCount, 5u);
  EXPECT_FLOAT_EQ(compiled->m_ValueDeltas[3].m_Start, 0.0f);
  EXPECT_FLOAT_EQ(compiled->m_ValueDeltas[3].m_Stop, 1.0f);
  EXPECT_FLOAT_EQ(compiled->m_ValueDeltas[4].m_Start, 0.5f);

  // A quarter of the way the pose holds the muscle at 0.25 and the body at height 0.625.
  float values[5];
  kinevra::EvaluateSampledCurves(data, 0.25f, values);
  kinevra::MusclePose pose;
  kinevra::InitMusclePose(&pose);
  kinevra::MusclePoseFromCurveValues(*compiled, values, 5, &pose);
  EXPECT_NEAR(pose.m_BodyX.t.y, 0.625f, 1e-6f);
  EXPECT_FLOAT_EQ(pose.m_BodyX.q.w, 1.0f) << "a missing rotation curve reads as the identity";
  for (int m = 0; m < kinevra::kMuscleCount; ++m)
    EXPECT_NEAR(pose.m_MuscleValues[m], m == 45 ? 0.25f : 0.0f, 1e-6f) << "muscle " << m;
  // The start: the body at 0.5; the start relative to the stop: values start - stop, the body
  // stop⁻¹ ∘ start, half a unit down.
  EXPECT_FLOAT_EQ(compiled->m_StartX.t.y, 0.5f);
  EXPECT_FLOAT_EQ(compiled->m_DeltaPose.m_MuscleValues[45], -1.0f);
  EXPECT_NEAR(compiled->m_DeltaPose.m_BodyX.t.y, -0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(compiled->m_DeltaPose.m_BodyX.q.w, 1.0f);

  // The same curves in a legacy clip are not compiled.
  auto* legacy = New<AnimationClip>();
  legacy->GetFloatCurves().push_back(AnimatorCurve("Right Arm Down-Up", 0.0f, 1.0f));
  legacy->NotifyChanged();
  auto* readLegacy = New<AnimationClip>();
  TransferTest::Read(*readLegacy, TransferTest::WriteNative(*legacy));
  EXPECT_EQ(readLegacy->GetCompiledClip(), nullptr);
}

TEST_F(StoredControllerTest, AStoredMuscleClipRaisesTheArmOfAStoredHumanoidRig) {
  // The box figure's right upper arm sits at (0.3, 0.65) from the hips, which stay at the
  // animator's origin (the figure's centre of mass); the clip takes "Right Arm Down-Up" from 0
  // to 1 in a second, and the limit of a quarter turn makes a value u turn the upper arm by
  // u x 90 degrees about z (plain axes: the tangent of half the angle on the joint's z, no pre-
  // or post-rotation): elbow and wrist at (0.3, 0.65) + (0.4, 0.8) x (cos, sin) of the angle.
  const fx::HumanRigDesc rig = fx::BoxFigureRig();
  fx::BlobBuilder builder(1 << 16);
  fx::WriteRigAvatar(builder, rig);
  const std::vector<uint8_t> blob = builder.Bytes();
  auto* storedAvatar = New<AvatarAsset>();
  storedAvatar->SetName("Box Figure");
  ASSERT_TRUE(storedAvatar->SetAvatarBlob(blob.data(), blob.size()));
  auto* avatar = New<AvatarAsset>();
  TransferTest::Read(*avatar, TransferTest::WriteNative(*storedAvatar));
  ASSERT_TRUE(avatar->IsHuman());

  auto* written = New<AnimationClip>();
  written->SetLegacy(false);
  written->SetWrapMode(kWrapClampForever);
  written->GetFloatCurves().push_back(AnimatorCurve("Right Arm Down-Up", 0.0f, 1.0f));
  written->NotifyChanged();
  auto* raise = New<AnimationClip>();
  TransferTest::Read(*raise, TransferTest::WriteNative(*written));
  fx::ControllerDesc d;
  fx::BlendNodeDesc leaf;
  leaf.clip = 0;
  d.stateMachines = {{0, 1, {{30, 1.0f, {{leaf}}, {}}}, {}, {}}};
  d.layers = {{}};
  fx::BlobBuilder controllerBuilder;
  fx::WriteController(controllerBuilder, d);

  GameObject* figure = MakeGameObjectWithComponents("Figure", "Transform", nullptr);
  std::vector<Transform*> bones;
  for (size_t i = 0; i < rig.bones.size(); ++i) {
    GameObject* go = MakeGameObjectWithComponents(kinevra::HumanBoneName(rig.bones[i].bone), "Transform", nullptr);
    Transform* parent = figure->GetTransform();
    for (size_t k = 0; k < i; ++k)
      if (rig.bones[k].bone == rig.bones[i].parentBone) parent = bones[k];
    go->GetTransform()->SetParent(parent);
    go->GetTransform()->SetLocalPosition(Vector3f(rig.bones[i].offset[0], rig.bones[i].offset[1], 0));
    bones.push_back(go->GetTransform());
  }
  auto bone = [&](int32_t b) {
    for (size_t i = 0; i < rig.bones.size(); ++i)
      if (rig.bones[i].bone == b) return bones[i]->GetPosition();
    return Vector3f(99, 99, 99);
  };
  auto* animator = static_cast<Animator*>(AddComponentByClass(*figure, kAnimatorClassID, nullptr, nullptr));
  animator->SetController(ReadController(controllerBuilder.Bytes(), {raise}));
  animator->SetAvatarObject(avatar);

  using namespace kinevra::human;
  const auto near = [](const Vector3f& got, float x, float y) {
    return std::fabs(got.x - x) < 2e-3f && std::fabs(got.y - y) < 2e-3f && std::fabs(got.z) < 2e-3f;
  };
  animator->UpdateImmediate(0.5f);
  ASSERT_TRUE(kinevra::IsHumanoid(animator->GetAvatarConstant()));
  const float c = 0.70710677f;
  EXPECT_TRUE(near(bone(kRightLowerArm), 0.3f + 0.4f * c, 0.65f + 0.4f * c)) << "half way: 45 degrees";
  EXPECT_TRUE(near(bone(kRightHand), 0.3f + 0.8f * c, 0.65f + 0.8f * c));
  EXPECT_TRUE(near(bone(kHips), 0, 0));
  EXPECT_TRUE(near(bone(kLeftHand), -1.1f, 0.65f)) << "the other arm stays out";
  EXPECT_TRUE(near(bone(kRightFoot), 0.25f, -1.3f));
  EXPECT_TRUE(near(bone(kHead), 0, 0.8f));
  animator->UpdateImmediate(0.5f);
  EXPECT_TRUE(near(bone(kRightLowerArm), 0.3f, 1.05f)) << "straight up at the end";
  EXPECT_TRUE(near(bone(kRightHand), 0.3f, 1.45f));
  EXPECT_TRUE(near(bone(kLeftHand), -1.1f, 0.65f));
}

/// An avatar constant blob: the three-node rig, or the rigged humanoid.
std::vector<uint8_t> AvatarBlob(bool human) {
  fx::BlobBuilder builder(1 << 16);
  fx::AvatarDesc d;
  d.skeleton = human ? fx::HumanoidAvatarSkeleton() : fx::ThreeNodeRig();
  d.human = d.riggedHuman = human;
  fx::WriteAvatar(builder, d);
  return builder.Bytes();
}

std::vector<uint32_t> NodeIds(const kinevra::AvatarConstant& constant) {
  const kinevra::SkeletonConstant& skeleton = *constant.m_AvatarSkeleton;
  return std::vector<uint32_t>(&skeleton.m_NodeIds[0], &skeleton.m_NodeIds[0] + skeleton.m_NodeIdCount);
}

TEST_F(StoredControllerTest, AReadAvatarKeepsItsSkeletonAndHumanDescription) {
  for (const bool human : {false, true}) {
    SCOPED_TRACE(human ? "humanoid" : "generic rig");
    const std::vector<uint8_t> blob = AvatarBlob(human);
    auto* written = New<AvatarAsset>();
    written->SetName("Rig");
    ASSERT_TRUE(written->SetAvatarBlob(blob.data(), blob.size()));
    auto* read = New<AvatarAsset>();
    LogCapture log;
    TransferTest::Read(*read, TransferTest::WriteNative(*written));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(std::string(read->GetName()), "Rig");
    EXPECT_EQ((std::vector<uint8_t>(read->GetAvatarBlob().begin(), read->GetAvatarBlob().end())), blob);
    const kinevra::AvatarConstant* constant = read->GetConstant();
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(constant) % 16, 0u);
    EXPECT_EQ(NodeIds(*constant), NodeIds(*written->GetConstant()));
    EXPECT_EQ(read->IsHuman(), human);
    if (!human) {
      EXPECT_EQ(NodeIds(*constant), (std::vector<uint32_t>{10, 20, 30}));
      Animator* animator = MakeAnimator(ReadController(TwoStateBlob(), {}));
      animator->SetAvatarObject(read);
      ASSERT_TRUE(animator->Bind());
      EXPECT_EQ(animator->GetAvatarConstant(), constant) << "the animator binds the read avatar";
    }
  }
}

TEST_F(StoredControllerTest, ADamagedAvatarIsRefusedWithAnErrorAndTheAnimatorPlaysGenericCurves) {
  std::vector<uint8_t> blob = AvatarBlob(true);
  // The skeleton pointer lands past the end of the blob.
  reinterpret_cast<kinevra::AvatarConstant*>(blob.data())
      ->m_AvatarSkeleton.Set(reinterpret_cast<kinevra::SkeletonConstant*>(blob.data() + blob.size() + 64));
  auto* written = New<AvatarAsset>();
  written->SetName("Broken Rig");
  EXPECT_FALSE(written->SetAvatarBlob(blob.data(), blob.size()));
  EXPECT_EQ(written->GetConstant(), nullptr);
  const std::vector<uint8_t> shortBlob = AvatarBlob(false);
  EXPECT_FALSE(written->SetAvatarBlob(shortBlob.data(), sizeof(kinevra::AvatarConstant) - 1)) << "cut short";
  written->SetAvatarBlob(blob.data(), blob.size());

  auto* read = New<AvatarAsset>();
  LogCapture log;
  TransferTest::Read(*read, TransferTest::WriteNative(*written));
  EXPECT_EQ(log.Count("The avatar 'Broken Rig' holds damaged skeleton data; its animators play generic curves only"),
            1u);
  EXPECT_EQ(read->GetConstant(), nullptr);
  EXPECT_FALSE(read->IsHuman());

  AnimationClip* hold = ReadClip(Vector3f(-2, 3.5f, 0), Vector3f(-2, 3.5f, 0));
  AnimationClip* slide = ReadClip(Vector3f(-2, 1, 0), Vector3f(2, 1, 0));
  Animator* animator = MakeAnimator(ReadController(TwoStateBlob(), {hold, slide}));
  animator->SetAvatarObject(read);
  animator->UpdateImmediate(0.5f);
  EXPECT_EQ(animator->GetCurrentStateInfo(0).m_NameHash, 10u);
  EXPECT_EQ(m_Box->GetLocalPosition(), Vector3f(-2, 3.5f, 0)) << "the generic curves still play";
  ASSERT_NE(animator->GetAvatarConstant(), nullptr);
  EXPECT_FALSE(kinevra::IsHumanoid(animator->GetAvatarConstant()));

  auto* empty = New<AvatarAsset>();
  LogCapture quiet;
  TransferTest::Read(*empty, TransferTest::WriteNative(*New<AvatarAsset>()));
  EXPECT_TRUE(quiet.Lines().empty()) << "an avatar stored without a constant is no damage";
  EXPECT_EQ(empty->GetConstant(), nullptr);
}

}  // namespace animator_controller_tests
