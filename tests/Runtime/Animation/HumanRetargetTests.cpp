// Muscle values and joint rotations, and the retarget step from a muscle pose to the humanoid's
// skeleton pose: round trips per rotation mode, limits, missing bones folding their muscles, the
// body placement, goals and foot stabilisation.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Kinevra/HumanRetarget.h"
#include "Runtime/Animation/Kinevra/HumanTables.h"
#include "Runtime/Animation/Kinevra/MuscleRotation.h"
#include "Runtime/Animation/Kinevra/SkeletonPose.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"

namespace kinevra {
namespace {

using math::F4;
using math::float4;

// Unlike a position check this includes w, so it serves quaternions as well as vectors whose w is
// 0 on both sides.
void ExpectNear4(float4 a, float4 b, float tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
  EXPECT_NEAR(a.w, b.w, tolerance) << what;
}
// q and -q are the same rotation.
void ExpectSameRotation(float4 a, float4 b, float tolerance, const char* what) {
  ExpectNear4(a, math::QuatAlign(a, b), tolerance, what);
}

// A humanoid with its local and global poses of the human skeleton.
struct Rig {
  explicit Rig(const fixtures::HumanoidDesc& d = {}) {
    fixtures::BlobBuilder b;
    fixtures::WriteHumanoid(b, d);
    // The rig keeps the blob because human and skeleton point into it. The two poses come from the
    // allocator instead and are released in the destructor.
    blob = b.Finish();
    human = blob.Root<HumanoidConstant>();
    skeleton = human->m_HumanSkeleton.Get();
    local = CreateSkeletonPose(skeleton, alloc);
    global = CreateSkeletonPose(skeleton, alloc);
    InitMusclePose(&poseA);
    InitMusclePose(&poseB);
  }
  ~Rig() {
    DestroySkeletonPose(local, alloc);
    DestroySkeletonPose(global, alloc);
  }
  // Valid for nodes that have axes. An index of -1 means none, so tests that set it read the axes
  // before the change or not at all.
  const SkeletonAxes& Axes(int32_t node) const {
    return skeleton->m_AxesArray[size_t(skeleton->m_Nodes[size_t(node)].m_AxesIndex)];
  }
  // Reads poseA, writes the result to poseB and the local pose, then refreshes the global pose.
  // Tests therefore set inputs on poseA and look for folded muscles and moved goals on poseB.
  void Retarget(const MusclePose* source = nullptr, const TransformX& avatarX = TransformX()) {
    MuscleToSkeletonPose(human, &poseA, source, avatarX, &poseB, local, global);
    SkeletonPoseComputeGlobal(skeleton, local, global);
  }

  memory::KinevraAllocator alloc;
  fixtures::Blob blob;
  const HumanoidConstant* human;
  const SkeletonConstant* skeleton;
  SkeletonPose* local;
  SkeletonPose* global;
  MusclePose poseA, poseB;
};

// --- Muscles and rotations -----------------------------------------------------------------------

TEST(MuscleRotation, ValuesComeBackInEveryRotationMode) {
  // The triples mix signs, include a zero and come close to 1 and -1, so both sides of the joint
  // limits are used.
  const float4 values[] = {F4(0.3f, -0.4f, 0.5f, 0), F4(-0.9f, 0.7f, -0.2f, 0), F4(0.05f, 0.0f, -0.95f, 0)};
  for (int mode = 0; mode <= 3; ++mode) {
    Rig rig({.rotationMode = mode});
    const int32_t node = rig.human->m_BoneToNode[human::kLeftUpperArm];
    for (float4 m : values) {
      MusclesToRotation(rig.skeleton, rig.local, m, node);
      const float4 back = RotationToMuscles(rig.skeleton, rig.local, node);
      const std::string what = "mode " + std::to_string(mode);
      // Mode 3 reads its Euler angles back through the arcsine and arctangent polynomials,
      // whose error (a few thousandths of a radian) bounds the round trip.
      const float tolerance = mode == 3 ? 1.2e-2f : 2e-3f;
      EXPECT_NEAR(back.x, m.x, tolerance) << what;
      EXPECT_NEAR(back.y, m.y, tolerance) << what;
      EXPECT_NEAR(back.z, m.z, tolerance) << what;
    }
  }
}

TEST(MuscleRotation, ZeroMusclesGiveThePreRotationTimesTheConjugatePostRotation) {
  for (int mode = 0; mode <= 2; ++mode) {
    Rig rig({.rotationMode = mode});
    const int32_t node = rig.human->m_BoneToNode[human::kRightLowerLeg];
    MusclesToRotation(rig.skeleton, rig.local, F4(0, 0, 0, 0), node);
    const SkeletonAxes& a = rig.Axes(node);
    // With all muscles at 0 the joint itself adds no turn, so the pre rotation and the inverse
    // post rotation are all that remains, whichever of these modes is set.
    ExpectSameRotation(rig.local->m_X[size_t(node)].q,
                       math::Normalize(math::QuatMul(a.m_PreRotation, math::QuatConj(a.m_PostRotation))), 1e-6f,
                       "zero muscles");
  }
}

TEST(MuscleRotation, AZeroLimitFreezesItsDirection) {
  fixtures::BlobBuilder b;
  fixtures::WriteHumanoid(b, {});
  fixtures::Blob blob = b.Finish();
  // This is a copy, so changing the limits below leaves the axes in the blob as they were.
  SkeletonAxes axes = blob.Root<HumanoidConstant>()->m_HumanSkeleton->m_AxesArray[3];
  // Both limits must be 0 to close the range. The x values 0.7 and -0.4 then give the same
  // rotation.
  axes.m_AngleMax.x = 0.0f;
  axes.m_AngleMin.x = 0.0f;
  const float4 frozen = AxesMusclesToRotation(axes, F4(0.7f, 0.2f, 0.1f, 0));
  ExpectSameRotation(frozen, AxesMusclesToRotation(axes, F4(-0.4f, 0.2f, 0.1f, 0)), 1e-6f, "x has no effect");
  // Reading back maps an angle to a share of the limit, and here that limit is 0. The result must
  // be exactly 0, not the outcome of a division by zero.
  EXPECT_EQ(AxesRotationToMuscles(axes, frozen).x, 0.0f);
}

TEST(MuscleRotation, ANodeWithoutAxesUsesPlainHalfAngleTangents) {
  Rig rig;
  // The rig exposes the skeleton as const, but the memory belongs to this test's own blob, so the
  // change reaches no other test.
  SkeletonNode* nodes = const_cast<SkeletonNode*>(rig.skeleton->m_Nodes.Get());
  nodes[5].m_AxesIndex = -1;
  MusclesToRotation(rig.skeleton, rig.local, F4(0.2f, 0.0f, 0.0f, 0), 5);
  // Without axes a muscle value is the tangent of the half angle, which is x over w. The
  // quaternion (0.2, 0, 0, 1) has that ratio, and normalising it doesn't change the ratio.
  ExpectNear4(rig.local->m_X[5].q, math::Normalize(F4(0.2f, 0, 0, 1)), 1e-6f, "written");
  EXPECT_NEAR(RotationToMuscles(rig.skeleton, rig.local, 5).x, 0.2f, 1e-5f);
  // A half turn (w = 0) is read with w = 1e-6, never a division by zero.
  rig.local->m_X[5].q = F4(1, 0, 0, 0);
  EXPECT_FLOAT_EQ(RotationToMuscles(rig.skeleton, rig.local, 5).x, 1e6f);
}

TEST(MuscleRotation, KeepTwistAxisPointsTheAxisWhereTheOldRotationHadIt) {
  Rig rig;
  const int32_t node = 4;
  const float4 post = rig.Axes(node).m_PostRotation;
  const float4 was = math::Normalize(F4(0.1f, 0.3f, -0.2f, 0.9f));
  float4 now = math::Normalize(F4(-0.4f, 0.1f, 0.3f, 0.8f));
  // Changes now in place. The rotation about the axis may still differ from the old one, so the
  // check below compares where the joint's x axis points and not the whole quaternions.
  KeepTwistAxis(rig.skeleton, was, now, node);
  const float4 xAxis{1, 0, 0, 0};
  // The twist axis belongs to the joint frame, so each rotation is multiplied by the post rotation
  // before the x axis is turned by it.
  ExpectNear4(math::QuatRotate(math::QuatMul(now, post), xAxis), math::QuatRotate(math::QuatMul(was, post), xAxis),
              1e-5f, "the joint x axis");
  SkeletonNode* nodes = const_cast<SkeletonNode*>(rig.skeleton->m_Nodes.Get());
  nodes[node].m_AxesIndex = -1;
  const float4 before = now;
  KeepTwistAxis(rig.skeleton, was, now, node);
  ExpectNear4(now, before, 0.0f, "no axes: unchanged");
}

// --- The retarget step ---------------------------------------------------------------------------

TEST(HumanRetarget, ZeroMusclesKeepTheReferenceTranslationsAndPlaceTheBodyAtTheRoot) {
  Rig rig;
  rig.poseA.m_BodyX.t = F4(0.2f, 0.9f, -0.1f, 0);
  rig.poseA.m_BodyX.q = math::Normalize(F4(0, 0.2f, 0, 1));
  rig.Retarget();
  const SkeletonPose* reference = rig.human->m_ReferencePose.Get();
  for (int32_t bone = 1; bone < kHumanBoneCount; ++bone) {
    const int32_t node = rig.human->m_BoneToNode[bone];
    const SkeletonAxes& a = rig.Axes(node);
    ExpectSameRotation(rig.local->m_X[size_t(node)].q,
                       math::Normalize(math::QuatMul(a.m_PreRotation, math::QuatConj(a.m_PostRotation))), 1e-6f,
                       "bone rotation");
    // The tolerance of 0 shows that posing the bones changes their rotations and leaves the
    // reference translations untouched.
    ExpectNear4(rig.local->m_X[size_t(node)].t, reference->m_X[size_t(node)].t, 0.0f, "reference translation");
  }
  // The computed body of the final pose is the muscle pose's body (the trunk frame is not
  // orthonormalised, so its rotation follows the placement only closely).
  const TransformX body = BodyXFromPose(rig.human, rig.global);
  ExpectNear4(body.t, rig.poseB.m_BodyX.t, 1e-5f, "body position");
  ExpectSameRotation(body.q, rig.poseB.m_BodyX.q, 5e-3f, "body rotation");
  ExpectNear4(rig.local->m_X[0].t, rig.poseB.m_BodyX.t, 0.0f, "the root takes the body");
}

TEST(HumanRetarget, MissingBonesPassTheirMusclesOn) {
  {
    // Without a Chest, "Chest Front-Back" (muscle 3) bends the spine.
    Rig rig({.chest = false});
    rig.poseA.m_MuscleValues[3] = 0.5f;
    rig.Retarget();
    EXPECT_EQ(rig.poseB.m_MuscleValues[0], 0.5f);
    // The muscle must be cleared once it has been passed on, or its bend could be counted a second
    // time.
    EXPECT_EQ(rig.poseB.m_MuscleValues[3], 0.0f);
    // The second rig has a chest and gets the same 0.5 directly on the spine muscle. Equal spine
    // rotations show that folding amounts to setting that muscle by hand.
    Rig bent;
    bent.poseA.m_MuscleValues[0] = 0.5f;
    bent.Retarget();
    const int32_t spine = rig.human->m_BoneToNode[human::kSpine];
    ExpectSameRotation(rig.local->m_X[size_t(spine)].q, bent.local->m_X[size_t(spine)].q, 1e-6f, "spine");
  }
  {
    // A missing shoulder passes 15 % of down-up and 28.125 % of front-back to the upper arm.
    Rig rig({.shoulders = false});
    float* m = rig.poseA.m_MuscleValues;
    m[34] = 1.0f, m[35] = 1.0f, m[36] = 0.1f, m[37] = 0.2f;
    m[43] = -1.0f, m[44] = 0.5f;
    // Folds in place on poseA. On the left, 0.1 + 0.15 * 1 = 0.25 and 0.2 + 0.28125 * 1 = 0.48125,
    // so the share is added to what the arm already has. On the right, where the arm starts at 0,
    // the results are -0.15 and 0.5 * 0.28125 = 0.140625.
    FoldMissingBoneMuscles(rig.human, &rig.poseA);
    EXPECT_FLOAT_EQ(m[36], 0.25f);
    EXPECT_FLOAT_EQ(m[37], 0.48125f);
    EXPECT_FLOAT_EQ(m[45], -0.15f);
    EXPECT_FLOAT_EQ(m[46], 0.140625f);
    EXPECT_EQ(m[34], 0.0f);
    EXPECT_EQ(m[43], 0.0f);
  }
  {
    // Without a Neck the head takes the neck's nod, tilt and turn.
    Rig rig({.neck = false});
    float* m = rig.poseA.m_MuscleValues;
    m[6] = 0.3f, m[9] = 0.1f;
    FoldMissingBoneMuscles(rig.human, &rig.poseA);
    // The neck's 0.3 is added in full to the head's own 0.1, unlike the partial shares of the
    // shoulder.
    EXPECT_FLOAT_EQ(m[9], 0.4f);
    EXPECT_EQ(m[6], 0.0f);
  }
}

TEST(HumanRetarget, GoalsMoveIntoAvatarSpaceAndTheSourceKeepsPoseBsGoals) {
  Rig rig;
  TransformX avatar;
  avatar.t = F4(1, 0, 2, 0);
  rig.poseA.m_Goals[2].m_GoalX.t = F4(0.5f, 1.0f, 0.0f, 0);
  MusclePose source;
  InitMusclePose(&source);
  source.m_Goals[2].m_GoalX.t = F4(-0.5f, 1.2f, 0.0f, 0);
  rig.Retarget(&source, avatar);
  // The source goal (-0.5, 1.2, 0) plus the avatar's (1, 0, 2) gives (0.5, 1.2, 2). Had poseA's
  // goal been used, x would be 1.5 and y 1.0.
  ExpectNear4(rig.poseB.m_Goals[2].m_GoalX.t, F4(0.5f, 1.2f, 2.0f, 0), 1e-6f, "the source's hand goal");
  // A foot goal is moved back along its own x axis by the foot joint's length.
  source.m_Goals[0].m_GoalX.t = F4(0, 0.1f, 0, 0);
  rig.Retarget(&source, avatar);
  // The source x of 0 plus the avatar's 1, less the foot joint's length of 0.05, gives 0.95. The
  // goal has no rotation here, so its own x axis is the avatar's x axis.
  ExpectNear4(rig.poseB.m_Goals[0].m_GoalX.t, F4(1.0f - 0.05f, 0.1f, 2.0f, 0), 1e-6f, "foot goal");
}

TEST(HumanRetarget, ABodyWithoutMassIsPlacedAtTheHips) {
  Rig rig;
  HumanoidConstant* human = const_cast<HumanoidConstant*>(rig.human);
  // A centre of mass divides by the total mass, which is 0 after this loop. The body must then
  // come from the hips and not turn into NaN.
  for (float& mass : human->m_BoneMass) mass = 0.0f;
  rig.Retarget();
  const TransformX body = BodyXFromPose(rig.human, rig.global);
  EXPECT_FALSE(std::isnan(body.t.x));
  ExpectNear4(body.t, rig.global->m_X[size_t(rig.human->m_BoneToNode[human::kHips])].t, 0.0f, "at the hips");
}

TEST(HumanRetarget, FingersFollowTheirValues) {
  Rig rig({.fingers = true});
  // Each finger has four values, so finger 1 starts at index 4. The bone array used below holds
  // three bones per finger, so its entry 3 is the first bone of that same finger.
  rig.poseA.m_LeftFingers.m_FingerValues[4 * 1 + 0] = 0.8f;  // index "1 Stretched"
  rig.Retarget();
  const int32_t proximal = rig.human->m_LeftFingerBones.Get()[3];
  const float4 m = RotationToMuscles(rig.skeleton, rig.local, proximal);
  EXPECT_NEAR(m.z, 0.8f, 2e-3f);
  // The stretch acts on z alone. A value here would mean it had leaked into the y muscle.
  EXPECT_NEAR(m.y, 0.0f, 2e-3f);
}

// --- Foot goal stabilisation ---------------------------------------------------------------------

struct FootFixture {
  FootFixture() {
    fixtures::BlobBuilder b;
    AvatarConstant* c = b.New<AvatarConstant>();
    c->m_Human = fixtures::WriteHumanoid(b, fixtures::HumanoidDesc{});
    blob = b.Finish();
    constant = blob.Root<AvatarConstant>();
    InitMusclePose(&pose);
    // The output refers to the pose and motion members of this same fixture, so a test can set
    // speeds and read goals on them directly.
    output.m_HumanPoseOutput = &pose;
    output.m_MotionOutput = &motion;
    memory.m_FirstEval = 0;
    input.m_StabilizeFeet = 1;
    input.m_DeltaTime = 0.1f;
    // The remembered foot is at the origin and the animated goal 0.5 away on x, so the resulting x
    // is simply how far the goal was allowed to move.
    memory.m_LeftFootX.t = F4(0, 0, 0, 0);
    pose.m_Goals[kLeftFootGoal].m_GoalX.t = F4(0.5f, 0, 0, 0);
  }
  void Run() { StabilizeFootGoal(kLeftFootGoal, constant, &input, &memory, &workspace, &output); }
  fixtures::Blob blob;
  const AvatarConstant* constant;
  AvatarInput input;
  AvatarMemory memory;
  AvatarWorkspace workspace;
  AvatarOutput output;
  MusclePose pose;
  MotionResult motion;
};

TEST(FootGoal, AStillBodyFreezesTheGoalAndASpeedAllowanceMovesIt) {
  struct Case {
    const char* what;
    float footSpeed;
    float dt;
    uint8_t stabilize;
    float expectedX;
  };
  // The allowance is speed times time step: 0.5 * 0.1 = 0.05. Above a speed of 1 it doubles, so 2
  // * 0.1 * 2 = 0.4. A speed of 10 allows 2, more than the 0.5 to the goal, and the goal is
  // reached without overshoot. A speed of exactly 0.1 still counts as frozen.
  const Case cases[] = {
      {"slower than 0.1 per second: frozen", 0.1f, 0.1f, 1, 0.0f},
      {"0.5 per second for 0.1 s", 0.5f, 0.1f, 1, 0.05f},
      {"above 1 per second the allowance doubles", 2.0f, 0.1f, 1, 0.4f},
      {"a goal within the allowance is reached", 10.0f, 0.1f, 1, 0.5f},
      {"not stabilised: as animated", 0.0f, 0.1f, 0, 0.5f},
      {"no time step: as animated", 0.0f, 0.0f, 1, 0.5f},
  };
  for (const Case& c : cases) {
    FootFixture f;
    f.motion.m_LeftFootSpeedT = c.footSpeed;
    f.input.m_DeltaTime = c.dt;
    f.input.m_StabilizeFeet = c.stabilize;
    f.Run();
    const LimbGoal& goal = f.pose.m_Goals[kLeftFootGoal];
    EXPECT_NEAR(goal.m_GoalX.t.x, c.expectedX, 1e-6f) << c.what;
    // Both weights end at 1 in each case, also when stabilisation is off or the time step is 0, so
    // the foot goals always reach the IK step at full strength.
    EXPECT_EQ(goal.m_PositionWeight, 1.0f) << c.what;
    EXPECT_EQ(goal.m_RotationWeight, 1.0f) << c.what;
  }
}

TEST(FootGoal, TheLateralOffsetPushesEachFootOutward) {
  FootFixture f;
  const_cast<HumanoidConstant*>(f.constant->m_Human.Get())->m_FootLateralOffset = 0.1f;
  // With stabilisation on, the remembered foot could hold the goal back and mix with the offset
  // that is measured here.
  f.input.m_StabilizeFeet = 0;
  f.Run();
  EXPECT_NEAR(f.pose.m_Goals[kLeftFootGoal].m_GoalX.t.z, -0.1f, 1e-6f);
  // Run is fixed to the left foot, so the right one is called directly. The same offset of 0.1
  // gets the opposite sign on z for this foot.
  StabilizeFootGoal(kRightFootGoal, f.constant, &f.input, &f.memory, &f.workspace, &f.output);
  EXPECT_NEAR(f.pose.m_Goals[kRightFootGoal].m_GoalX.t.z, 0.1f, 1e-6f);
}

}  // namespace
}  // namespace kinevra
