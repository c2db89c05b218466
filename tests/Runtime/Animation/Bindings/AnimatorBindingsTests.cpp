// The animator's binding set over its clips (constant transform bindings found across clips and
// sorted last, the kinds' order and index tables), the set bound to a hierarchy (path hashes,
// constants already in the scene left out, root indices, the change mask, defaults), destroyed
// targets dropped from the record, and the writers' change notifications.
//
// Sections: The fixture; Bindings over the clips; The set bound to a hierarchy; Avatars and masks.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Bindings/AnimatorBindings.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Kinevra/AnimationNames.h"
#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Kinevra/KinevraMemory.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"

// --- The fixture ---------------------------------------------------------------------------------

namespace {

namespace fx = kinevra::fixtures;

// Builds small clips, merges their bindings into a sorted set, ties the set to a transform
// hierarchy and checks what is then written to the scene. Binding lists pass through MakeClip and
// Set into index tables, and through Bind to targets, default values and value indices; the
// setters then apply a value array through those indices. The fixture owns the sets, bindings and
// arrays it hands out and frees them in TearDown, bindings first. The avatar tests add a humanoid
// skeleton whose node ids have to equal the hierarchy's path hashes, because that is how nodes
// find their transforms.
GenericBinding TransformBinding(const char* path, uint32_t attribute, uint8_t customType = 0) {
  GenericBinding b;
  b.path = AnimationPathHash(path);
  b.attribute = attribute;
  b.classID = kTransformClassID;
  b.customType = customType;
  return b;
}

/// A clip whose first curves are sampled (animated) and whose last ones are constants.
struct TestClip {
  std::vector<GenericBinding> bindings;
  fx::Blob blob;
  // The result points into this clip, so the clip must outlive its use and its bindings must not
  // be resized meanwhile.
  AnimatorClipInput Input() const {
    return {blob.Root<kinevra::ClipConstant>(), bindings.data(), uint32_t(bindings.size()), false};
  }
};

// Counts are in curves, not bindings: a position, scale or Euler takes 3, a rotation 4 and a
// single float 1. Curves are numbered through the bindings in order, sampled ones first, so
// animated bindings must be listed before constant ones. For example, 3 sampled curves and 7
// constants fit a position, a second position and a rotation at curves 0, 3 and 6.
TestClip MakeClip(std::vector<GenericBinding> bindings, uint32_t sampledCurves, std::vector<float> constants) {
  fx::ClipDesc d;
  d.sampledCurves = sampledCurves;
  d.sampled.assign(size_t(sampledCurves) * 2, 0.5f);  // two rows
  d.constants = std::move(constants);
  fx::BlobBuilder builder;
  fx::WriteClip(builder, d);
  return {std::move(bindings), builder.Finish()};
}

class AnimatorBindingsTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    CreateGenericAnimationBindingCache();
  }
  void TearDown() override {
    // Bound records go first, while the sets they were made from and the scene objects they point
    // at still exist. The base class removes the hierarchy last.
    for (AnimatorGenericBindings* b : m_Bound) DestroyAnimatorGenericBindings(b, alloc);
    for (AnimationSetBindings* s : m_Sets) DestroyAnimationSetBindings(s, alloc);
    for (kinevra::ValueArray* v : m_Values) kinevra::DestroyValueArray(v, alloc);
    DestroyGenericAnimationBindingCache();
    HierarchyTest::TearDown();
  }
  // Clips keep their order, so clips[0] of the result belongs to the first one given. The same
  // clip may be listed twice.
  AnimationSetBindings* Set(const std::vector<const TestClip*>& clips) {
    std::vector<AnimatorClipInput> inputs;
    for (const TestClip* c : clips) inputs.push_back(c->Input());
    m_Sets.push_back(CreateAnimationSetBindings(inputs.data(), uint32_t(inputs.size()), alloc));
    return m_Sets.back();
  }
  // Binds without an avatar. One set can be bound several times, for instance with and without
  // skipped constants, and each result is kept for TearDown.
  AnimatorGenericBindings* Bind(const AnimationSetBindings& set, Transform& root, bool skipConstants) {
    m_Bound.push_back(CreateAnimatorGenericBindings(set, root, nullptr, skipConstants, alloc));
    return m_Bound.back();
  }
  // The layout is the whole set's, not that of a binding, which can be shorter when constants are
  // skipped. The tests that use this array have no constants, so the bindings' value indices fit
  // it.
  kinevra::ValueArray* Values(const AnimationSetBindings& set) {
    m_Values.push_back(kinevra::CreateValueArray(set.set->valueConstant, alloc));
    return m_Values.back();
  }
  /// Root with children Arm and Leg, Arm with a child Hand.
  Transform* MakeRig() {
    // The behaviour on the root is the target of the m_Enabled binding in the float test.
    Transform* root = Make("Root", {TestBehaviour::kClassID})->GetTransform();
    arm = Make("Arm")->GetTransform();
    leg = Make("Leg")->GetTransform();
    hand = Make("Hand")->GetTransform();
    // The order of these calls fixes the order of siblings: a depth-first walk gives Root, Arm,
    // Hand, Leg.
    arm->SetParent(root, 0);
    leg->SetParent(root, 0);
    hand->SetParent(arm, 0);
    return root;
  }

  kinevra::memory::KinevraAllocator alloc;
  Transform* arm = nullptr;
  Transform* leg = nullptr;
  Transform* hand = nullptr;

 private:
  std::vector<AnimationSetBindings*> m_Sets;
  std::vector<AnimatorGenericBindings*> m_Bound;
  std::vector<kinevra::ValueArray*> m_Values;
};

// --- Bindings over the clips ---------------------------------------------------------------------

TEST_F(AnimatorBindingsTest, ConstantsEqualInEveryClipSortAfterTheAnimatedTransformBindings) {
  // Leg's position is the same constant in both clips; Head's rotation is constant in each but
  // differs between them, so it is animated.
  const TestClip a = MakeClip({TransformBinding("Arm", kAnimatorPosition), TransformBinding("Leg", kAnimatorPosition),
                               TransformBinding("Head", kAnimatorRotation)},
                              3, {1, 2, 3, 0, 0, 0, 1});
  const TestClip b = MakeClip({TransformBinding("Arm", kAnimatorScale), TransformBinding("Leg", kAnimatorPosition),
                               TransformBinding("Head", kAnimatorRotation)},
                              3, {1, 2, 3, 0, 0, 0.6f, 0.8f});
  const AnimationSetBindings& set = *Set({&a, &b});
  ASSERT_EQ(set.transformCount, 4u);
  // Arm's position and scale are sampled, and Head's rotation ends in 0, 1 in one clip and in 0.6,
  // 0.8 in the other. That leaves Leg's position as the one constant.
  EXPECT_EQ(set.animatedTransformCount, 3u);
  // Animated bindings run position, rotation, scale. Leg's position comes after the scale because
  // constants form their own block at the end.
  const uint32_t expectedPaths[] = {AnimationPathHash("Arm"), AnimationPathHash("Head"), AnimationPathHash("Arm"),
                                    AnimationPathHash("Leg")};
  const uint32_t expectedAttributes[] = {kAnimatorPosition, kAnimatorRotation, kAnimatorScale, kAnimatorPosition};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(set.transforms[i].path, expectedPaths[i]) << i;
    EXPECT_EQ(set.transforms[i].attribute, expectedAttributes[i]) << i;
  }
  // Only the constant block stores values here: one position, so three floats.
  ASSERT_EQ(set.constantValueCount, 3u);
  EXPECT_EQ(set.constantValues[0], 1.0f);
  EXPECT_EQ(set.constantValues[2], 3.0f);

  // Kind indices follow the sorted order; each clip's tables point at its own curves.
  const AnimationSet& s = *set.set;
  EXPECT_EQ(s.positionCount, 2u);
  EXPECT_EQ(s.rotationCount, 1u);
  EXPECT_EQ(s.scaleCount, 1u);
  const AnimationSetClip& ca = s.clips[0];
  const AnimationSetClip& cb = s.clips[1];
  // Clip a has Arm's position at curves 0 to 2, Leg's at 3 to 5 and Head's rotation at 6 to 9. The
  // tables hold the first curve of each.
  EXPECT_EQ(ca.positions[0], 0);
  EXPECT_EQ(ca.positions[1], 3);
  EXPECT_EQ(ca.rotations[0], 6);
  // -1 says that this clip has no curve for a binding of the set. Clip a lacks Arm's scale, and
  // clip b lacks Arm's position.
  EXPECT_EQ(ca.scales[0], -1);
  EXPECT_EQ(cb.positions[0], -1);
  EXPECT_EQ(cb.scales[0], 0);
  EXPECT_EQ(cb.rotations[0], 6);
  // The buffer reaches the last animated curve (the rotation's four).
  EXPECT_EQ(ca.curveBufferSize, 10u);
  // Head's rotation starts at curve 6 and takes 4, which gives 10, although just 3 curves are
  // sampled. Animated here means animated across the set, so a clip's constants can count too.
  EXPECT_EQ(cb.curveBufferSize, 10u);
}

TEST_F(AnimatorBindingsTest, AConstantThatDiffersInOneValueIsAnimated) {
  const TestClip a = MakeClip({TransformBinding("Leg", kAnimatorPosition)}, 0, {1, 2, 3});
  // With no sampled curves both clips hold constants alone. A difference of 0.0001 in z is enough
  // to make the binding animated.
  const TestClip b = MakeClip({TransformBinding("Leg", kAnimatorPosition)}, 0, {1, 2, 3.0001f});
  EXPECT_EQ(Set({&a, &b})->animatedTransformCount, 1u);
  EXPECT_EQ(Set({&a, &a})->animatedTransformCount, 0u);
  EXPECT_EQ(Set({&a})->constantValueCount, 3u);
}

TEST_F(AnimatorBindingsTest, RotationsAndEulersShareAGroupOrderedByPathBetweenPositionsAndScales) {
  const char* paths[] = {"a", "b", "c", "d", "e", "f"};
  std::vector<GenericBinding> bindings;
  for (const char* p : paths) {
    bindings.push_back(TransformBinding(p, kAnimatorScale));
    // Paths a to c get Euler curves and d to f quaternions, so the shared group has three of each.
    bindings.push_back(TransformBinding(p, std::string(p) < "d" ? kAnimatorEuler : kAnimatorRotation, 14));
    bindings.push_back(TransformBinding(p, kAnimatorPosition));
  }
  uint32_t curves = 0;
  // Every curve is sampled, so no binding can fall into the constant block: 6 positions and 6
  // scales at 3 curves, 3 Eulers at 3 and 3 rotations at 4 make 57.
  for (const GenericBinding& b : bindings) curves += b.attribute == kAnimatorRotation ? 4 : 3;
  const TestClip clip = MakeClip(bindings, curves, {});
  // The same bindings in reverse must give the same order, so the sort may not depend on the order
  // of input.
  std::vector<GenericBinding> reversed(bindings.rbegin(), bindings.rend());
  const TestClip clipReversed = MakeClip(reversed, curves, {});
  const AnimationSetBindings& set = *Set({&clip});
  const AnimationSetBindings& setReversed = *Set({&clipReversed});
  ASSERT_EQ(set.transformCount, 18u);
  ASSERT_EQ(set.animatedTransformCount, 18u);
  const auto group = [](uint32_t attribute) {
    return attribute == kAnimatorPosition ? 0 : attribute == kAnimatorScale ? 2 : 1;
  };
  for (uint32_t i = 0; i < 18; ++i) {
    // Each group has six entries, so i / 6 is the expected group: 0 to 5 positions, 6 to 11
    // rotations and Eulers, 12 to 17 scales.
    EXPECT_EQ(group(set.transforms[i].attribute), int(i / 6)) << i;
    // Hashes rise within a group and start over at indices 6 and 12, where the check is skipped.
    // Strictly less holds because a path occurs once in each group.
    if (i % 6 != 0) {
      EXPECT_LT(set.transforms[i - 1].path, set.transforms[i].path) << i;
    }
    EXPECT_EQ(set.transforms[i].path, setReversed.transforms[i].path) << i;
    EXPECT_EQ(set.transforms[i].attribute, setReversed.transforms[i].attribute) << i;
  }
  // Eulers take rotation indices and keep their order from the binding's type.
  const AnimationSetClip& c = set.set->clips[0];
  int eulers = 0;
  for (uint32_t r = 0; r < set.set->rotationCount; ++r) {
    // A rotation index is either a quaternion or an Euler in this clip, so exactly one of the two
    // tables has a curve for it.
    EXPECT_NE(c.rotations[r] >= 0, c.eulers[r] >= 0) << r;
    if (c.eulers[r] >= 0) {
      ++eulers;
      // The customType 14 given to the binding comes out as order 4.
      EXPECT_EQ(c.eulerOrders[r], 4) << r;
    }
  }
  EXPECT_EQ(eulers, 3);
}

// --- The set bound to a hierarchy ----------------------------------------------------------------

TEST_F(AnimatorBindingsTest, BoundTransformsCarryTheirPathHashes) {
  Transform* root = MakeRig();
  std::vector<BoundTransform> out(CountBoundTransforms(*root));
  ASSERT_EQ(out.size(), 4u);
  uint32_t count = 0;
  CollectBoundTransforms(*root, nullptr, out.data(), count, uint32_t(out.size()));
  ASSERT_EQ(count, 4u);
  // The root comes first and has hash 0; the hashes of the others are built from paths relative to
  // it.
  EXPECT_EQ(out[0].pathHash, 0u);
  EXPECT_EQ(out[0].transform, root);
  EXPECT_EQ(out[1].pathHash, AnimationPathHash("Arm"));
  EXPECT_EQ(out[2].pathHash, AnimationPathHash("Arm/Hand"));
  EXPECT_EQ(out[2].transform, hand);
  EXPECT_EQ(out[3].pathHash, AnimationPathHash("Leg"));
  // Without an avatar there is no skeleton to look the hashes up in, so every index is -1.
  for (const BoundTransform& t : out) EXPECT_EQ(t.skeletonIndex, -1);
  // A short buffer takes what fits.
  CollectBoundTransforms(*root, nullptr, out.data(), count, 2);
  EXPECT_EQ(count, 2u);
}

TEST_F(AnimatorBindingsTest, ConstantsAlreadyInTheSceneAreNotWritten) {
  Transform* root = MakeRig();
  // This equals the clip's constant and must be set before binding, because the comparison with
  // the scene is made when the set is bound.
  leg->SetLocalPosition(Vector3f(1, 2, 3));
  const TestClip clip = MakeClip({TransformBinding("", kAnimatorPosition), TransformBinding("Arm", kAnimatorScale),
                                  TransformBinding("Leg", kAnimatorPosition)},
                                 6, {1, 2, 3});
  const AnimationSetBindings& set = *Set({&clip});
  ASSERT_EQ(set.animatedTransformCount, 2u);

  // With skipping on, Leg's constant is left out as the scene already holds it, so 2 of 3
  // transforms are bound. With skipping off all 3 are.
  const AnimatorGenericBindings& skipped = *Bind(set, *root, true);
  EXPECT_EQ(skipped.transformBoundCount, 2u);
  EXPECT_TRUE(skipped.constantsMatchDefaults);
  const AnimatorGenericBindings& all = *Bind(set, *root, false);
  EXPECT_EQ(all.transformBoundCount, 3u);
  // The layout and the defaults leave the values that are not written out.
  EXPECT_EQ(skipped.valueConstant->m_Count, 2u);
  EXPECT_EQ(skipped.defaultValues->m_PositionCount, 1u);
  EXPECT_EQ(skipped.defaultValues->m_ScaleCount, 1u);
  EXPECT_EQ(all.valueConstant->m_Count, 3u);
  EXPECT_EQ(all.defaultValues->m_PositionCount, 2u);

  // The scene now has z = 4 against the constant 3, so the same set bound again has to write Leg.
  // The earlier records keep their own result.
  leg->SetLocalPosition(Vector3f(1, 2, 4));
  const AnimatorGenericBindings& differing = *Bind(set, *root, true);
  EXPECT_EQ(differing.transformBoundCount, 3u);
  EXPECT_FALSE(differing.constantsMatchDefaults);
  // Constants follow the animated entries, so Leg is at index 2, after the two animated ones.
  EXPECT_EQ(differing.transforms[2].target, leg);

  // The root's own position has a root index; the scale adds to the change mask.
  EXPECT_EQ(skipped.rootPositionIndex, 0);
  EXPECT_EQ(skipped.rootRotationIndex, -1);
  EXPECT_EQ(skipped.rootScaleIndex, -1);
  // The flags 1, 2 and 8 add up to 11. A mask without scale is 3, as the avatar bindings further
  // down show.
  EXPECT_EQ(skipped.transformChangeMask, 1u | 2u | 8u);
  EXPECT_FALSE(skipped.setterMode);
  EXPECT_TRUE(HasRootTransformValues(skipped, false));
  EXPECT_FALSE(HasRootTransformValues(skipped, true));
}

TEST_F(AnimatorBindingsTest, DefaultsAreReadFromTheSceneAndWritesReachTheTargets) {
  Transform* root = MakeRig();
  arm->SetLocalPosition(Vector3f(5, 6, 7));
  const TestClip clip =
      MakeClip({TransformBinding("Arm", kAnimatorPosition), TransformBinding("Leg", kAnimatorPosition)}, 6, {});
  const AnimationSetBindings& set = *Set({&clip});
  const AnimatorGenericBindings& bound = *Bind(set, *root, true);
  ASSERT_EQ(bound.transformBoundCount, 2u);
  // Entries are sorted by path hash, so whether Arm or Leg comes first is not assumed but looked
  // up.
  const auto indexOf = [&](Transform* t) {
    for (uint32_t i = 0; i < bound.transformBoundCount; ++i)
      if (bound.transforms[i].target == t) return size_t(bound.transforms[i].valueIndex);
    ADD_FAILURE() << "not bound";
    // ADD_FAILURE does not stop the test, so a usable index has to be returned.
    return size_t(0);
  };
  const size_t armIndex = indexOf(arm), legIndex = indexOf(leg);
  EXPECT_NE(armIndex, legIndex);
  ASSERT_NE(bound.defaultValues, nullptr);
  EXPECT_EQ(bound.defaultValues->m_PositionValues[armIndex].x, 5.0f);
  EXPECT_EQ(bound.defaultValues->m_PositionValues[armIndex].z, 7.0f);
  // Leg was never moved, so its default is the position it was created with.
  EXPECT_EQ(bound.defaultValues->m_PositionValues[legIndex].x, 0.0f);

  kinevra::ValueArray& values = *Values(set);
  values.m_PositionValues[armIndex] = {1, 1, 1, 0};
  values.m_PositionValues[legIndex] = {2, 2, 2, 0};
  SetTransformPropertyValues(bound, values, nullptr);
  EXPECT_EQ(arm->GetLocalPosition(), Vector3f(1, 1, 1));
  EXPECT_EQ(leg->GetLocalPosition(), Vector3f(2, 2, 2));
  // The skipped transform is left alone.
  values.m_PositionValues[armIndex] = {3, 3, 3, 0};
  values.m_PositionValues[legIndex] = {4, 4, 4, 0};
  // The last argument names one transform to leave out. Arm takes the new 3 while Leg still has
  // the 2 from the call before.
  SetTransformPropertyValues(bound, values, leg);
  EXPECT_EQ(arm->GetLocalPosition(), Vector3f(3, 3, 3));
  EXPECT_EQ(leg->GetLocalPosition(), Vector3f(2, 2, 2));
}

TEST_F(AnimatorBindingsTest, ADestroyedTargetIsDroppedFromTheRecord) {
  Transform* root = MakeRig();
  GameObject& legObject = leg->GetGameObject();
  const TestClip clip =
      MakeClip({TransformBinding("Arm", kAnimatorPosition), TransformBinding("Leg", kAnimatorPosition)}, 6, {});
  const AnimationSetBindings& set = *Set({&clip});
  const AnimatorGenericBindings& bound = *Bind(set, *root, true);
  ASSERT_EQ(bound.transformBoundCount, 2u);
  ASSERT_EQ(bound.targetCount, 2u);
  // The entry order depends on the hashes, so Leg's slot is found first. With two entries, 1 -
  // legEntry is Arm's.
  const uint32_t legEntry = bound.transforms[0].target == leg ? 0 : 1;
  const AnimatorTransformEntry& armEntry = bound.transforms[1 - legEntry];
  ASSERT_EQ(bound.transforms[legEntry].target, leg);

  DestroyObjectChecked(&legObject, false);
  // The record was not touched by the test: destroying the object clears the entry. It is emptied
  // in place and not removed, so Arm keeps its slot and its value index.
  EXPECT_EQ(bound.transforms[legEntry].target, nullptr);
  EXPECT_EQ(bound.transforms[legEntry].bindType, 0u);
  EXPECT_EQ(armEntry.target, arm);
  kinevra::ValueArray& values = *Values(set);
  // Both slots get the same value, so it does not matter which of them belongs to Arm.
  values.m_PositionValues[0] = {8, 8, 8, 0};
  values.m_PositionValues[1] = {8, 8, 8, 0};
  SetTransformPropertyValues(bound, values, nullptr);  // the gone target is not touched
  EXPECT_EQ(arm->GetLocalPosition(), Vector3f(8, 8, 8));
}

TEST_F(AnimatorBindingsTest, ChangedFloatsNotifyTheirTargetOnceAndUnchangedOnesNotAtAll) {
  Transform* root = MakeRig();
  GenericBinding enabled;
  GetGenericAnimationBindingCache()->CreateGenericBinding("", TestBehaviour::kClassID, 0, "m_Enabled", false, enabled);
  GenericBinding armX;
  // One component of the position is bound as a plain float, so it lands among the set's floats
  // and takes a single curve.
  GetGenericAnimationBindingCache()->CreateGenericBinding("Arm", kTransformClassID, 0, "m_LocalPosition.x", false,
                                                          armX);
  const TestClip clip = MakeClip({enabled, armX}, 2, {});
  const AnimationSetBindings& set = *Set({&clip});
  ASSERT_EQ(set.floatCount, 2u);
  // Floats are ordered by class: the transform's first.
  EXPECT_EQ(set.floats[0].classID, kTransformClassID);
  const AnimatorGenericBindings& bound = *Bind(set, *root, true);
  // The clip lists the behaviour first, but sorting by class puts Arm's x at index 0 and the
  // enabled flag at 1. The values below use this order.
  ASSERT_EQ(bound.floats[0].bindType, kBindFloat);
  ASSERT_EQ(bound.floats[1].bindType, kBindBool);
  // A bool is carried as a float, so the enabled behaviour reads as 1.
  EXPECT_EQ(bound.defaultValues->m_FloatValues[1], 1.0f);
  EXPECT_EQ(bound.targetCount, 2u);

  kinevra::ValueArray& values = *Values(set);
  values.m_FloatValues[0] = 0.0f;  // already at 0
  values.m_FloatValues[1] = 1.0f;  // already enabled
  // Setting up the scene may have logged events; clearing makes the journal show the setter's
  // effect alone.
  Journal().clear();
  SetGenericFloatPropertyValues(bound, values);
  EXPECT_EQ(JournalText(), "");

  values.m_FloatValues[0] = 2.5f;
  values.m_FloatValues[1] = 0.0f;
  SetGenericFloatPropertyValues(bound, values);
  // Both floats changed, but the journal shows just the behaviour's single notification; Arm's
  // move leaves no entry in it.
  EXPECT_EQ(JournalText(), "B.Awake16");
  EXPECT_EQ(arm->GetLocalPosition().x, 2.5f);
  EXPECT_FALSE(static_cast<Behaviour*>(bound.floats[1].targetObject)->GetEnabled());
}

// --- Avatars and masks ---------------------------------------------------------------------------

/// A humanoid avatar over Root, Root/Hips, Root/Hips/Leg and Root/Prop: Hips is human bone 0
/// and Leg bone 1; Prop is no bone. Node ids are the nodes' path hashes.
fx::Blob HumanAvatar() {
  fx::AvatarDesc d;
  // Parents are node indices: node 2 (Leg) hangs below node 1 (Hips), and node 3 (Prop) below the
  // root.
  d.skeleton.parents = {-1, 0, 1, 0};
  d.skeleton.ids = {100, 101, 102, 999};  // the humanoid skeleton's ids: the human nodes map by them
  d.human = true;
  fx::BlobBuilder builder;
  fx::WriteAvatar(builder, d);
  fx::Blob blob = builder.Finish();
  // The ids are replaced only after WriteAvatar has used the old ones to map human nodes. That map
  // holds node indices, so it stays valid, while the new hashes let the nodes match transforms.
  uint32_t* ids = blob.Root<kinevra::AvatarConstant>()->m_AvatarSkeleton->m_NodeIds.Get();
  const uint32_t paths[] = {0, AnimationPathHash("Hips"), AnimationPathHash("Hips/Leg"), AnimationPathHash("Prop")};
  for (uint32_t n = 0; n < 4; ++n) ids[n] = paths[n];
  return blob;
}

// Adds a rig that fits HumanAvatar and a slot for one record bound with an avatar, which Bind
// cannot make because it passes none.
class AvatarBindingsTest : public AnimatorBindingsTest {
 protected:
  Transform* MakeHumanRig() {
    Transform* root = Make("Root")->GetTransform();
    hips = Make("Hips")->GetTransform();
    legT = Make("Leg")->GetTransform();
    prop = Make("Prop")->GetTransform();
    // These parents and their order give Root, Hips, Leg, Prop depth first, the same order as the
    // skeleton's nodes 0 to 3.
    hips->SetParent(root, 0);
    legT->SetParent(hips, 0);
    prop->SetParent(root, 0);
    return root;
  }
  void TearDown() override {
    // Some tests leave this null, so destroying must accept null. It runs before the base class
    // frees the sets and the hierarchy.
    DestroyAnimatorGenericBindings(m_Human, alloc);
    AnimatorBindingsTest::TearDown();
  }
  Transform* hips = nullptr;
  Transform* legT = nullptr;
  Transform* prop = nullptr;
  AnimatorGenericBindings* m_Human = nullptr;
};

TEST_F(AvatarBindingsTest, HumanBonesAreLeftToTheHumanoidEvaluation) {
  Transform* root = MakeHumanRig();
  const fx::Blob avatarBlob = HumanAvatar();
  const auto* avatar = avatarBlob.Root<kinevra::AvatarConstant>();
  ASSERT_TRUE(kinevra::IsHumanoid(avatar));
  std::vector<BoundTransform> out(CountBoundTransforms(*root));
  uint32_t count = 0;
  CollectBoundTransforms(*root, avatar, out.data(), count, uint32_t(out.size()));
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(out[1].transform, hips);
  // Hips matches node 1 because the hash of its path equals that node's id.
  EXPECT_EQ(out[1].skeletonIndex, 1);
  EXPECT_EQ(out[3].transform, prop);
  EXPECT_EQ(out[3].skeletonIndex, 3);

  const TestClip clip = MakeClip({TransformBinding("Hips", kAnimatorPosition),
                                  TransformBinding("Prop", kAnimatorPosition), TransformBinding("", kAnimatorRotation)},
                                 10, {});
  const AnimationSetBindings& set = *Set({&clip});
  m_Human = CreateAnimatorGenericBindings(set, *root, avatar, true, alloc);
  const AnimatorGenericBindings& bound = *m_Human;
  // Hips keeps its entry with a null target. That is why 3 entries are bound while targetCount is
  // 2.
  ASSERT_EQ(bound.transformBoundCount, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    const AnimatorTransformEntry& e = bound.transforms[i];
    // The expected target is chosen by path hash, since the position of an entry depends on the
    // sort.
    Transform* expected = e.pathHash == AnimationPathHash("Prop") ? prop : e.pathHash == 0 ? root : nullptr;
    EXPECT_EQ(e.target, expected) << i << " (a human bone stays unbound)";
  }
  EXPECT_EQ(bound.rootRotationIndex, 0);
  EXPECT_EQ(bound.targetCount, 2u);
  // Skeleton nodes map to the value indices of their bound transforms.
  ASSERT_EQ(bound.skeletonNodeCount, 4u);
  // The table has three slots per node: position at +0, rotation at +1 and scale at +2. Node 3's
  // position is thus at index 9, and -1 means that the node gets no value.
  const int32_t* nodes = bound.skeletonNodeValues;
  EXPECT_EQ(nodes[0 * 3 + 1], 0);  // the root's rotation
  EXPECT_EQ(nodes[0 * 3 + 0], -1);
  EXPECT_EQ(nodes[1 * 3 + 0], -1);  // Hips: left to the humanoid
  const int32_t propIndex = nodes[3 * 3 + 0];
  ASSERT_GE(propIndex, 0);
  for (uint32_t i = 0; i < 3; ++i) {
    if (bound.transforms[i].target == prop) {
      // Both routes to Prop's position, by skeleton node and by transform entry, must lead to the
      // same slot of the value array.
      EXPECT_EQ(bound.transforms[i].valueIndex, propIndex);
    }
  }
}

TEST_F(AvatarBindingsTest, TheAvatarsTransformsAreTheHumanBonesAndTheFirstOnesAncestors) {
  Transform* root = MakeHumanRig();
  hips->SetLocalPosition(Vector3f(0, 1, 0));
  const fx::Blob avatarBlob = HumanAvatar();
  const auto* avatar = avatarBlob.Root<kinevra::AvatarConstant>();
  AvatarTransformBindings* b = CreateAvatarTransformBindings(*root, avatar, alloc);
  // Every skeleton node has a slot, also when no transform is bound to it, so node indices can be
  // used directly.
  ASSERT_EQ(b->nodeCount, 4u);
  EXPECT_EQ(b->transforms[0], root);
  EXPECT_EQ(b->transforms[1], hips);
  EXPECT_EQ(b->transforms[2], legT);
  EXPECT_EQ(b->transforms[3], nullptr);  // not a bone, not an ancestor of one
  EXPECT_EQ(b->transformChangeMask, 3u);
  EXPECT_EQ(b->gameObjectInstanceID, root->GetGameObject().GetInstanceID());
  EXPECT_EQ(b->pose[1].t.y, 1.0f);
  // A node without a transform still gets an identity pose instead of unset memory.
  EXPECT_EQ(b->pose[3].q.w, 1.0f);
  EXPECT_EQ(b->pose[3].s.x, 1.0f);

  // The skeleton writer stores from the first node on, rotations normalised, flags raised.
  fx::BlobBuilder builder;
  std::vector<kinevra::TransformX> x(4);
  for (kinevra::TransformX& t : x) t.t = {5, 5, 5, 0};
  // This rotation has length 2, so it must be divided by 2 before it is stored; z then reads 1.
  x[2].q = {0, 0, 2, 0};
  kinevra::SkeletonPose* pose = fx::WritePose(builder, 4, x);
  // Changes left from building the rig are sent off first, so the flags seen later come from the
  // skeleton writer alone.
  SendTransformChanges(*root);
  ASSERT_EQ(legT->GetPendingChanges(), 0u);
  // Starting at node 1 leaves the root where it was. Prop stays too, as its node has no transform.
  SetSkeletonTransforms(*b, *pose, 1);
  EXPECT_EQ(root->GetLocalPosition(), Vector3f(0, 0, 0));
  EXPECT_EQ(hips->GetLocalPosition(), Vector3f(5, 5, 5));
  EXPECT_EQ(legT->GetLocalRotation().z, 1.0f);
  EXPECT_EQ(legT->GetPendingChanges(), 3u);
  EXPECT_EQ(prop->GetLocalPosition(), Vector3f(0, 0, 0));

  // A destroyed bone's node is skipped from then on.
  DestroyObjectChecked(&legT->GetGameObject(), false);
  EXPECT_EQ(b->transforms[2], nullptr);
  // Starting at node 0 now moves the root, and the empty slot of the destroyed Leg must not stop
  // the loop.
  SetSkeletonTransforms(*b, *pose, 0);
  EXPECT_EQ(root->GetLocalPosition(), Vector3f(5, 5, 5));
  // The fixture does not track this record, so the test has to destroy it while the hierarchy
  // still exists.
  DestroyAvatarTransformBindings(b, alloc);
}

TEST_F(AvatarBindingsTest, TheOptimisedHierarchyBindsCurvesOnExposedTransformsAgainstTheDefaultPose) {
  Transform* root = MakeHumanRig();
  fx::Blob avatarBlob = HumanAvatar();
  auto* avatar = avatarBlob.Root<kinevra::AvatarConstant>();
  kinevra::TransformX* pose = avatar->m_DefaultPose->m_X.Get();
  // Node 3 is Prop. Its default position is set to the clip's constant, so there is nothing to
  // write for it in the first binding.
  pose[3].t = {1, 2, 3, 0};
  GenericBinding propX;
  GetGenericAnimationBindingCache()->CreateGenericBinding("Prop", kTransformClassID, 0, "m_LocalPosition.x", false,
                                                          propX);
  // The root's scale is animated; Prop's position is a constant equal to the default pose.
  const TestClip clip = MakeClip(
      {TransformBinding("", kAnimatorScale), propX, TransformBinding("Prop", kAnimatorPosition)}, 4, {1, 2, 3});
  const AnimationSetBindings& set = *Set({&clip});
  // The four sampled curves are the root's three scale values and the float. Prop's position is
  // the constant, so one transform binding is animated.
  ASSERT_EQ(set.animatedTransformCount, 1u);
  // Each entry pairs a transform with its skeleton node. The list is not in node order, and the
  // scale flags below follow the list and not the nodes.
  const ExposedTransform exposed[] = {{root, 0}, {prop, 3}, {legT, 2}};
  m_Human = CreateAnimatorGenericBindingsOptimized(set, *root, avatar, exposed, 3, true, alloc);
  const AnimatorGenericBindings& b = *m_Human;
  // No transform entries are made in this mode: transform values are reached through the skeleton
  // node table.
  EXPECT_EQ(b.transformBoundCount, 0u);
  EXPECT_TRUE(b.constantsMatchDefaults);
  EXPECT_EQ(b.valueConstant->m_Count, 2u);  // the float and the root's scale
  EXPECT_EQ(b.skeletonNodeValues[0 * 3 + 2], 0);
  // Prop's constant equals the default pose, so it gets no value slot.
  EXPECT_EQ(b.skeletonNodeValues[3 * 3 + 0], -1);
  // The float binds on the exposed transform of its path's node.
  ASSERT_EQ(b.floatCount, 1u);
  EXPECT_EQ(b.floats[0].targetObject, prop);
  EXPECT_EQ(b.targetCount, 1u);
  // Scale flags: the scaled root and the node below it that is no human bone.
  ASSERT_EQ(b.exposedCount, 3u);
  EXPECT_EQ(b.exposedScaleFlags[0], 1);
  EXPECT_EQ(b.exposedScaleFlags[1], 1);
  EXPECT_EQ(b.exposedScaleFlags[2], 0);

  // A default pose that differs from the constant makes it written, with the pose as default.
  pose[3].t = {1, 2, 4, 0};
  AnimatorGenericBindings* differing =
      CreateAnimatorGenericBindingsOptimized(set, *root, avatar, exposed, 3, true, alloc);
  EXPECT_FALSE(differing->constantsMatchDefaults);
  // Prop's position joins the float and the root's scale, so the layout grows from 2 values to 3.
  EXPECT_EQ(differing->valueConstant->m_Count, 3u);
  const int32_t propIndex = differing->skeletonNodeValues[3 * 3 + 0];
  ASSERT_GE(propIndex, 0);
  // The default is the pose's 4 and not the clip's 3.
  EXPECT_EQ(differing->defaultValues->m_PositionValues[propIndex].z, 4.0f);
  EXPECT_EQ(differing->defaultValues->m_ScaleValues[0].w, 1.0f);
  // The fixture's slot holds the first record, so this second one is destroyed here.
  DestroyAnimatorGenericBindings(differing, alloc);
}

}  // namespace

TEST_F(AvatarBindingsTest, EachMaskOfTheListRecordsWhetherItIncludesTheAvatarRoot) {
  const fx::Blob avatarBlob = HumanAvatar();
  fx::AvatarDesc rootless;
  // This skeleton's root has id 77 and not 0, which shows that the root is found by the id of the
  // skeleton's first node.
  rootless.skeleton.parents = {-1, 0};
  rootless.skeleton.ids = {77, 78};
  fx::BlobBuilder builder;
  fx::WriteAvatar(builder, rootless);
  const fx::Blob otherRoot = builder.Finish();
  const kinevra::AvatarConstant* human = avatarBlob.Root<kinevra::AvatarConstant>();
  const uint32_t hips = AnimationPathHash("Hips");
  // The root's entry comes second in one list, so it has to be searched for. A weight of 0.5
  // counts as included and 0 does not.
  const std::vector<SkeletonMaskElement> rootOn{{0, 1.0f}, {hips, 0.0f}}, rootOff{{hips, 1.0f}, {0, 0.0f}},
      noRoot{{hips, 1.0f}}, otherRootOn{{77, 0.5f}};
  const struct {
    const char* name;
    const std::vector<SkeletonMaskElement>* elements;
    const kinevra::AvatarConstant* avatar;
    bool includesRoot;
  } cases[] = {
      {"empty mask", nullptr, human, true},
      {"root weighted 1", &rootOn, human, true},
      {"root weighted 0", &rootOff, human, false},
      {"no entry for the root", &noRoot, human, false},
      {"root of another skeleton", &otherRootOn, otherRoot.Root<kinevra::AvatarConstant>(), true},
      {"without a skeleton the root is path 0", &rootOn, nullptr, true},
      {"path 0 is not another skeleton's root", &rootOn, otherRoot.Root<kinevra::AvatarConstant>(), false},
  };
  Transform* root = MakeHumanRig();
  const TestClip clip = MakeClip({TransformBinding("Prop", kAnimatorPosition)}, 3, {});
  AnimatorGenericBindings* b = Bind(*Set({&clip}), *root, false);
  std::vector<SkeletonMask> list;
  for (const auto& c : cases) {
    // The empty mask is a null pointer with count 0 and includes everything. A mask with entries
    // but none for the root leaves the root out.
    const SkeletonMask mask{c.elements ? c.elements->data() : nullptr, c.elements ? uint32_t(c.elements->size()) : 0u};
    EXPECT_EQ(SkeletonMaskIncludesRoot(mask, c.avatar), c.includesRoot) << c.name;
    // A list is read against a single avatar, so only the four cases for the human one go in.
    // Their results in order give the flags 1, 1, 0, 0 checked below.
    if (c.avatar == human) list.push_back(mask);
  }
  // The list given to the bindings keeps one flag per mask, in order.
  SetBindingMasks(*b, list.data(), uint32_t(list.size()), human, alloc);
  ASSERT_EQ(b->maskCount, 4u);
  EXPECT_EQ(std::vector<uint8_t>(b->masksIncludeRoot, b->masksIncludeRoot + 4), (std::vector<uint8_t>{1, 1, 0, 0}));
  // A second call replaces the list instead of adding to it: the count is 1, not 5.
  SetBindingMasks(*b, list.data(), 1, human, alloc);
  EXPECT_EQ(b->maskCount, 1u);
}
