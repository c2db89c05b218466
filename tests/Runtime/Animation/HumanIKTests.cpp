// The humanoid's frame motion and pivot, the IK step (limb solvers, hints, rotation goals and
// look-at), the twist distribution and the avatar output pose.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Kinevra/AvatarOutputPose.h"
#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Kinevra/FrameMotion.h"
#include "Runtime/Animation/Kinevra/HumanIK.h"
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

// Checks x, y and z and leaves w out, so a position can be compared with an F4 whose fourth
// component is just filler. Rotations need the w check that the next helper adds.
void ExpectNear3(float4 a, float4 b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}
// The quaternions q and -q stand for one rotation, so b is first brought to the sign of a. Without
// that step two equal rotations of opposite sign would fail in each component that isn't near
// zero.
void ExpectSameRotation(float4 a, float4 b, float tolerance, const std::string& what) {
  const float4 c = math::QuatAlign(a, b);
  ExpectNear3(a, c, tolerance, what);
  EXPECT_NEAR(a.w, c.w, tolerance) << what;
}

// A humanoid avatar: the avatar skeleton is a scene root (id 1) holding the human skeleton's
// nodes (ids 100..124) and a prop under the head (id 999).
struct Avatar {
  Avatar() {
    fixtures::AvatarDesc d;
    d.skeleton = fixtures::HumanoidAvatarSkeleton();
    // The parent index counts one node for the scene root and one for the human skeleton's own
    // root, then the bone number of the head. The new node goes to the end, so no existing index
    // shifts.
    d.skeleton.parents.push_back(1 + 1 + human::kHead);
    d.skeleton.ids.push_back(999);
    d.human = true;
    d.riggedHuman = true;
    fixtures::BlobBuilder b;
    fixtures::WriteAvatar(b, d);
    // The blob is kept as a member because constant and human point into its memory and are used
    // for the whole life of the fixture.
    blob = b.Finish();
    constant = blob.Root<AvatarConstant>();
    human = constant->m_Human.Get();
    propNode = int32_t(d.skeleton.parents.size()) - 1;
    // Gives the prop a default translation that differs from zero on each axis, so a later check
    // can tell a kept default from a node that was merely reset.
    constant->m_AvatarSkeletonPose->m_X[size_t(propNode)].t = F4(0.1f, 0.2f, 0.3f, 0);
    input = CreateAvatarInput(alloc);
    memory = CreateAvatarMemory(alloc);
    workspace = CreateAvatarWorkspace(constant, alloc);
    output = CreateAvatarOutput(constant, true, true, alloc);
    InitMusclePose(output->m_HumanPoseBaseOutput.Get());
    InitMusclePose(output->m_HumanPoseOutput.Get());
  }
  // Releases the four records in the reverse order of their creation. The allocator and the blob
  // are members, so they are still alive while this body runs.
  ~Avatar() {
    DestroyAvatarOutput(output, alloc);
    DestroyAvatarWorkspace(workspace, alloc);
    DestroyAvatarMemory(memory, alloc);
    DestroyAvatarInput(input, alloc);
  }
  const SkeletonConstant* Skeleton() const { return human->m_HumanSkeleton.Get(); }
  // Returns the pose that the retarget, IK and twist steps edit in place. The global pose below is
  // derived from it and goes stale with each edit until SkeletonPoseComputeGlobal runs again.
  SkeletonPose* Local() const { return workspace->m_BodySkeletonPoseWs.Get(); }
  SkeletonPose* Global() const { return workspace->m_BodySkeletonPoseWsA.Get(); }
  // This pose carries the goals, look-at values and body transform the tests work with. Muscle
  // values that drive the retarget go into the base output pose instead, as the twist test does.
  MusclePose* PoseB() const { return output->m_HumanPoseOutput.Get(); }
  // Gives an index into the human skeleton, not into the avatar skeleton. To reach an avatar node
  // it must still go through m_HumanSkeletonIndexArray.
  int32_t Node(int32_t bone) const { return human->m_BoneToNode[bone]; }
  // Retargets the zero pose into the workspace and makes its global pose.
  void Retarget() {
    RetargetMusclePose(constant, input, output, memory, workspace, false);
    SkeletonPoseComputeGlobal(Skeleton(), Local(), Global());
  }

  memory::KinevraAllocator alloc;
  fixtures::Blob blob;
  AvatarConstant* constant;
  const HumanoidConstant* human;
  int32_t propNode;
  AvatarInput* input;
  AvatarMemory* memory;
  AvatarWorkspace* workspace;
  AvatarOutput* output;
};

// --- Frame motion and pivot ----------------------------------------------------------------------

TEST(FrameMotion, ThePivotMovesTowardTheSlowerFoot) {
  struct Case {
    const char* what;
    float dt;
    float planar;
    float rightFootMoves;  // the right foot's motion frame lags by this much
    // Expected share of the right foot: 0 puts the pivot on the left foot at x = -0.1, 0.5 halfway
    // at 0, and 1 on the right foot at 0.1.
    float weight;
  };
  const Case cases[] = {
      {"no time step: the midpoint", 0.0f, 1.0f, 0.5f, 0.5f},
      {"planar factor 0: the midpoint whatever the speeds", 0.1f, 0.0f, 0.5f, 0.5f},
      {"a still left foot takes the pivot", 0.1f, 1.0f, 0.5f, 0.0f},
      {"equal speeds: the midpoint", 0.1f, 1.0f, 0.0f, 0.5f},
  };
  for (const Case& c : cases) {
    // Each case gets a new avatar, since the pivot and its weight are stored in the memory record
    // and would otherwise carry over into the next case.
    Avatar a;
    MotionResult& motion = *a.output->m_MotionOutput.Get();
    motion.m_DeltaTime = c.dt;
    motion.m_PlanarMotionFactor = c.planar;
    MusclePose& pose = *a.PoseB();
    pose.m_Goals[0].m_GoalX.t = F4(-0.1f, 0, 0, 0);
    pose.m_Goals[1].m_GoalX.t = F4(0.1f, 0, 0, 0);
    motion.m_LeftFootX.t = F4(-0.1f, 0, 0, 0);
    // With a lag of 0.5 the right foot's frame is at -0.4 while its goal is at 0.1, so that foot
    // moved 0.5 in the step. The left frame equals its goal, so the left foot stands still and the
    // weight becomes 0.
    motion.m_RightFootX.t = F4(0.1f - c.rightFootMoves, 0, 0, 0);
    // Here the frames are at -0.2 and 0.0 and the goals at -0.1 and 0.1, so both feet move 0.1.
    // The case thus covers equal speeds that are not zero.
    if (c.rightFootMoves == 0.0f) {  // both feet move by the same amount
      motion.m_LeftFootX.t = F4(-0.2f, 0, 0, 0);
      motion.m_RightFootX.t = F4(0.0f, 0, 0, 0);
    }
    ComputeRootDeltaAndPivot(a.constant, a.input, a.memory, a.workspace, a.output);
    EXPECT_FLOAT_EQ(a.memory->m_PivotWeight, c.weight) << c.what;
    EXPECT_NEAR(a.memory->m_Pivot.x, -0.1f + 0.2f * c.weight, 1e-6f) << c.what;
  }
}

TEST(FrameMotion, OnlyTheHorizontalDriftOfThePivotIsCorrected) {
  Avatar a;
  MotionResult& motion = *a.output->m_MotionOutput.Get();
  motion.m_DeltaTime = 0.5f;
  motion.m_PlanarMotionFactor = 1.0f;
  // Marks the memory as filled by an earlier evaluation, so that the pivot set below counts as the
  // previous one.
  a.memory->m_FirstEval = 0;
  a.memory->m_Pivot = F4(0.2f, 0.3f, -0.4f, 0);
  a.memory->m_PivotWeight = 0.5f;
  ComputeRootDeltaAndPivot(a.constant, a.input, a.memory, a.workspace, a.output);
  // The feet frames sit at the origin: the whole drift is the remembered pivot.
  ExpectNear3(motion.m_Velocity, F4(0.4f, 0.0f, -0.8f, 0), 1e-6f, "velocity");
}

TEST(FrameMotion, DeltasFromVelocities) {
  MotionResult m;
  m.m_DeltaTime = 0.5f;
  m.m_Velocity = F4(2, 0, 0, 0);
  m.m_AngularVelocity = F4(0, 3.1415927f, 0, 0);
  // The velocity 2 over 0.5 gives a move of 1, and pi over 0.5 gives a quarter turn about y. Its
  // half angle is 45 degrees, hence the square root of one half in both y and w.
  const TransformX d = MotionDeltaX(m);
  ExpectNear3(d.t, F4(1, 0, 0, 0), 0.0f, "translation");
  ExpectSameRotation(d.q, F4(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)), 1e-4f, "a quarter turn");
  m.m_DeltaTime = 0.0f;
  // The velocity still holds 2 from above, so a result of zero shows that the call overwrites it
  // when the time step is 0 and does not divide by that step.
  SetMotionVelocity(m, d);
  ExpectNear3(m.m_Velocity, F4(0, 0, 0, 0), 0.0f, "no time step");
}

// --- Limbs ---------------------------------------------------------------------------------------

struct Limb {
  // Looks up the three joints of one goal and retargets the avatar, so positions can be read at
  // once. The goal numbers used here are 0 for the left foot, 2 for the left hand and 3 for the
  // right hand. The avatar is held by reference and must outlive the limb.
  explicit Limb(Avatar& a, int32_t goal)
      : a(a),
        t(a.Node(human::kGoals[goal].top)),
        m(a.Node(human::kGoals[goal].middle)),
        e(a.Node(human::kGoals[goal].end)) {
    a.Retarget();
  }
  float4 Position(int32_t node) const { return math::Xyz(a.Global()->m_X[size_t(node)].t); }
  // Has to run after a solver or a direct edit of the local pose and before Position, which reads
  // the global pose.
  void Global() { SkeletonPoseComputeGlobal(a.Skeleton(), a.Local(), a.Global()); }
  Avatar& a;
  int32_t t, m, e;
};

TEST(HumanIK, AReachableGoalIsReachedAndAnUnreachableOneStraightensTheLimb) {
  Avatar a;
  Limb limb(a, 2);  // the left arm
  const float4 T = limb.Position(limb.t);
  const float upper = math::Length3(limb.Position(limb.m) - T);
  const float lower = math::Length3(limb.Position(limb.e) - limb.Position(limb.m));
  // Reachable: 80 % of the arm's length, in front of the shoulder.
  const float4 reachable = T + F4(0, -0.3f, 0.8f * (upper + lower), 0) *
                                   (1.0f / std::sqrt(1.0f + 0.09f / (0.64f * (upper + lower) * (upper + lower))));
  SolveTwoBoneLimb(a.Skeleton(), limb.t, limb.m, limb.e, reachable, 1.0f, a.Local(), a.Global());
  limb.Global();
  EXPECT_LT(math::Length3(limb.Position(limb.e) - reachable), 2e-3f) << "the hand on the goal";
  // Beyond reach without stretch: straight toward the goal, no longer than before.
  const float4 far = T + F4(0, 0, 5.0f, 0);
  // This solve starts from the bent arm the first one left behind, with its global pose already
  // refreshed, so it also shows that the limb can open again.
  SolveTwoBoneLimb(a.Skeleton(), limb.t, limb.m, limb.e, far, 1.0f, a.Local(), a.Global());
  limb.Global();
  const float4 toEnd = limb.Position(limb.e) - T;
  // The tolerance scales with the arm's length. A limb that stretched toward the goal would come
  // out near 5 instead of the summed bone lengths.
  EXPECT_NEAR(math::Length3(toEnd), upper + lower, 2e-3f * (upper + lower));
  ExpectNear3(math::Normalize3(toEnd), F4(0, 0, 1, 0), 2e-2f, "pointing at the goal");
}

TEST(HumanIK, TheTopJointFollowsTheWeightAsOneMinusItsFourthPowerFalloff) {
  // The expected values are (1 - w) to the fourth power: w = 0.5 gives 0.5^4 = 0.0625 and w = 0.75
  // gives 0.25^4 = 0.00390625. At full weight nothing is left.
  const struct { float w, falloff; } cases[] = {{0.0f, 1.0f}, {0.5f, 0.0625f}, {0.75f, 0.00390625f}, {1.0f, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(WeightFalloff4(c.w), c.falloff, 4e-3f) << "w " << c.w;
}

TEST(HumanIK, ANearlyStraightLimbIgnoresItsHint) {
  Avatar a;
  Limb limb(a, 2);
  // Straighten the arm exactly, then hint: nothing turns.
  a.Local()->m_X[size_t(limb.m)].q = F4(0, 0, 0, 1);
  a.Local()->m_X[size_t(limb.e)].q = F4(0, 0, 0, 1);
  // The hint position below is built from the elbow's global position, so the global pose must
  // first reflect the straightened arm.
  limb.Global();
  const float4 before = a.Local()->m_X[size_t(limb.t)].q;
  SolveLimbHint(a.Skeleton(), limb.t, limb.m, limb.e, limb.Position(limb.m) + F4(0, 0, 1, 0), 1.0f, a.Local(),
                a.Global());
  // A straight limb has its middle joint on the line from top to end, so no bend plane exists that
  // a hint could turn. The tolerance of 0 demands that the top joint is left exactly as it was.
  ExpectSameRotation(a.Local()->m_X[size_t(limb.t)].q, before, 0.0f, "unchanged");
}

TEST(HumanIK, WithoutWeightsThePoseIsKeptButTheFeetGoalsAreRemembered) {
  Avatar a;
  a.Retarget();
  MusclePose& pose = *a.PoseB();
  pose.m_Goals[0].m_GoalX.t = F4(-0.1f, 0.05f, 0.2f, 0);
  const SkeletonPose* local = a.Local();
  // The IK step writes into the same local pose, so the values are copied out first. Comparing
  // through the pointer alone would compare the pose with itself.
  std::vector<TransformX> before(local->m_X.Get(), local->m_X.Get() + local->m_Count);
  SolveHumanIK(a.constant, a.input, a.output, a.memory, a.workspace, false);
  for (uint32_t i = 1; i < local->m_Count; ++i)
    ExpectSameRotation(local->m_X[i].q, before[i].q, 0.0f, "node " + std::to_string(i));
  // The memory must take the goal even with nothing to solve, because foot stabilisation starts
  // from this remembered frame in the next evaluation.
  ExpectNear3(a.memory->m_LeftFootX.t, pose.m_Goals[0].m_GoalX.t, 0.0f, "left foot remembered");
}

TEST(HumanIK, ARotationGoalTurnsTheEndBonesJointFrame) {
  Avatar a;
  a.Retarget();
  MusclePose& pose = *a.PoseB();
  // Clears the weights of all limbs so that the one rotation weight set below is the sole goal
  // acting on the pose.
  for (LimbGoal& g : pose.m_Goals) g.m_PositionWeight = g.m_RotationWeight = g.m_HintWeight = 0.0f;
  const float4 wanted = math::Normalize(F4(0.2f, 0.3f, -0.1f, 0.9f));
  pose.m_Goals[3].m_GoalX.q = wanted;
  pose.m_Goals[3].m_RotationWeight = 1.0f;
  SolveHumanIK(a.constant, a.input, a.output, a.memory, a.workspace, false);
  SkeletonPoseComputeGlobal(a.Skeleton(), a.Local(), a.Global());
  const int32_t hand = a.Node(human::kRightHand);
  // The goal rotation is given in the joint frame, which is the bone's global rotation times its
  // post rotation. Comparing the bone rotation itself would be off by that post rotation.
  const float4 frame =
      math::Normalize(math::QuatMul(a.Global()->m_X[size_t(hand)].q, NodeAxes(a.Skeleton(), hand)->m_PostRotation));
  ExpectSameRotation(frame, wanted, 1e-4f, "the hand's joint frame");
}

TEST(LookAt, TheClampPullsTheTargetTowardTheHeadsForwardAxis) {
  // With the head weight only, a clamp of 1 turns the head less than a clamp of 0.
  auto headTurn = [](float clamp) {
    Avatar a;
    a.Retarget();
    MusclePose& pose = *a.PoseB();
    const int32_t head = a.Node(human::kHead);
    const float4 before = a.Global()->m_X[size_t(head)].q;
    pose.m_LookAtTarget = a.Global()->m_X[size_t(head)].t + F4(1.0f, 0.0f, 0.5f, 0);
    // The first component is the clamp and the third the head weight. The other two stay 0, so the
    // whole turn comes from the head.
    pose.m_LookAtWeights = F4(clamp, 0.0f, 1.0f, 0.0f);
    SolveLookAt(a.human, &pose, a.Local(), a.Global());
    SkeletonPoseComputeGlobal(a.Skeleton(), a.Local(), a.Global());
    const float4 after = a.Global()->m_X[size_t(head)].q;
    return std::fabs(math::Dot(before, after));
  };
  EXPECT_GT(headTurn(1.0f), headTurn(0.0f)) << "closer to no turn";
  EXPECT_NEAR(LookAtRotation(F4(0, 0, 0, 0), F4(0, 0, 0, 0), F4(0, 0, 0, 1), F4(0, 0, 0, 0), 1.0f).w, 1.0f, 1e-6f)
      << "a target at the origin gives no turn";
  // Opposite directions turn half way round instead of collapsing to a zero quaternion.
  const float4 half = math::ShortestArc(F4(0, 1, 0, 0), F4(0, -1, 0, 0));
  // Checks unit length on its own, since the cross product and the scalar part both vanish for
  // opposite directions and would leave nothing to normalise.
  EXPECT_NEAR(math::Dot(half, half), 1.0f, 1e-6f);
  ExpectNear3(math::QuatRotate(half, F4(0, 1, 0, 0)), F4(0, -1, 0, 0), 1e-6f, "half turn");
}

// --- Twist and the avatar output -----------------------------------------------------------------

TEST(Twist, FactorOneKeepsThePairAndZeroMovesTheTwistIntoTheChild) {
  for (float factor : {1.0f, 0.0f}) {
    Avatar a;
    MusclePose& poseA = *a.output->m_HumanPoseBaseOutput.Get();
    // Set before Retarget, which turns the muscle value into the lower arm's rotation. Without a
    // twist to move, both factors would give the same result.
    poseA.m_MuscleValues[human::kBoneMuscles[human::kLeftLowerArm][0]] = 0.6f;  // lower arm twist
    a.Retarget();
    // A third workspace pose serves as scratch, because the local pose is being edited and the
    // global one is needed for the comparison afterwards.
    SkeletonPose* scratch = a.workspace->m_BodySkeletonPoseWsB.Get();
    const int32_t lower = a.Node(human::kLeftLowerArm), hand = a.Node(human::kLeftHand);
    const float4 lowerBefore = a.Local()->m_X[size_t(lower)].q;
    const float4 handGlobal = a.Global()->m_X[size_t(hand)].q;
    DistributeTwist(a.human, a.Local(), scratch, human::kLeftLowerArm, human::kLeftHand, factor);
    SkeletonPoseComputeGlobal(a.Skeleton(), a.Local(), a.Global());
    // Holds for both factors: twist taken from the lower arm has to reappear in the hand's local
    // rotation, or the hand would visibly turn with it.
    ExpectSameRotation(a.Global()->m_X[size_t(hand)].q, handGlobal, 1e-5f, "the hand keeps its global rotation");
    if (factor == 1.0f) {
      ExpectSameRotation(a.Local()->m_X[size_t(lower)].q, lowerBefore, 1e-5f, "unchanged");
    } else {
      // The x component is the twist muscle. It was 0.6 before the call and must be 0 once the
      // factor 0 has passed all of it to the hand.
      EXPECT_NEAR(RotationToMuscles(a.Skeleton(), a.Local(), lower).x, 0.0f, 1e-3f) << "no twist left";
    }
  }
}

TEST(AvatarOutput, HumanNodesReachTheAvatarAndOthersKeepTheirDefault) {
  Avatar a;
  a.memory->m_AvatarX.t = F4(2, 0, 0, 0);
  a.Retarget();
  FinishAvatarPose(a.constant, a.input, a.output, a.memory, a.workspace);
  const SkeletonPose* out = a.output->m_SkeletonPoseOutput.Get();
  // Stops the test here if there is no output pose, since the next lines dereference it.
  ASSERT_NE(out, nullptr);
  ExpectNear3(out->m_X[size_t(a.propNode)].t, F4(0.1f, 0.2f, 0.3f, 0), 0.0f, "the prop keeps its default");
  ExpectNear3(out->m_X[0].t, F4(2, 0, 0, 0), 0.0f, "the avatar root takes the avatar transform");
  // The hips keep their global placement under the avatar's root and the human root's node.
  SkeletonPose* global = CreateSkeletonPose(a.constant->m_AvatarSkeleton.Get(), a.alloc);
  SkeletonPoseComputeGlobal(a.constant->m_AvatarSkeleton.Get(), out, global);
  const int32_t hipsHuman = a.Node(human::kHips);
  // The expected place is the body transform times the hips' local transform. The avatar root
  // already adds 2 on x, so the human root below it must hold the body relative to the avatar; the
  // unchanged body transform would put the hips 2 too far.
  const float4 hipsGlobal = Mul(a.PoseB()->m_BodyX, a.Local()->m_X[size_t(hipsHuman)]).t;
  ExpectNear3(global->m_X[size_t(a.constant->m_HumanSkeletonIndexArray[size_t(hipsHuman)])].t, hipsGlobal, 1e-5f,
              "hips");
  DestroySkeletonPose(global, a.alloc);
}

TEST(AvatarOutput, ADegenerateMatrixDecomposesWithIdentityAxes) {
  // The braces zero the whole matrix and the next line fills just the translation and the last
  // element. The three axes therefore have length 0 and no direction, and the decomposition must
  // fall back to the identity rotation.
  Matrix44 m{};
  m.m[12] = 1, m.m[13] = 2, m.m[14] = 3, m.m[15] = 1;
  const TransformX x = DecomposeMatrix(m);
  ExpectNear3(x.t, F4(1, 2, 3, 0), 0.0f, "translation");
  ExpectSameRotation(x.q, F4(0, 0, 0, 1), 0.0f, "identity");
  TransformX y;
  y.t = F4(1, 2, 3, 0);
  y.q = math::Normalize(F4(0.1f, 0.2f, 0.3f, 0.9f));
  // Three different scales make swapped axes show up in the round trip.
  y.s = F4(2, 3, 4, 1);
  const TransformX back = DecomposeMatrix(TransformToMatrix(y));
  ExpectSameRotation(back.q, y.q, 1e-5f, "rotation");
  ExpectNear3(back.s, y.s, 1e-4f, "scale");
}

}  // namespace
}  // namespace kinevra
