/*
 * Turns muscle values into joint rotations on the humanoid's own skeleton and places the result in
 * avatar space. RetargetMusclePose drives the step: it picks the source of the muscles, has
 * MuscleToSkeletonPose build the local pose, clears the IK weights and, with foot IK on, lets
 * StabilizeFootGoal set up each foot. Pose B is both input and output, so its incoming content is
 * saved before it is overwritten. The foot transforms in the avatar memory carry over from one
 * evaluation to the next and are what the foot speed limits are measured against.
 */
#include "Runtime/Animation/Kinevra/HumanRetarget.h"

#include <cmath>

#include "Runtime/Animation/Kinevra/HumanTables.h"
#include "Runtime/Animation/Kinevra/MuscleRotation.h"
#include "Runtime/Animation/Kinevra/SkeletonPose.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"

namespace kinevra {

using namespace math;
using namespace human;

namespace {
int32_t NodeOf(const HumanoidConstant* human, int32_t bone) { return human->m_BoneToNode[bone]; }
bool Has(const HumanoidConstant* human, int32_t bone) { return NodeOf(human, bone) >= 0; }

// A missing bone reads as the hips position, so callers can average joints without testing each
// one. The fallback relies on the hips being mapped.
float4 Position(const HumanoidConstant* human, const SkeletonPose* global, int32_t bone) {
  const int32_t node = NodeOf(human, bone);
  return global->m_X[size_t(node >= 0 ? node : NodeOf(human, kHips))].t;
}
float4 Mid(float4 a, float4 b) { return (a + b) * 0.5f; }

TransformX ScaledTranslation(TransformX x, float scale) {
  x.t = x.t * scale;
  return x;
}

}  // namespace

// Each branch builds the quaternion around a component whose unnormalised value is at least 1 for
// finite input, so Normalize never gets a zero vector. The identity frame gives (0, 0, 0, 4),
// hence (0, 0, 0, 1); a half turn about y has X.x = -1, Y.y = 1, Z.z = -1 and gives (0, 4, 0, 0).
float4 FrameToQuaternion(float4 X, float4 Y, float4 Z) {
  float4 q;
  if (X.x >= 0.0f) {
    q = Y.y + Z.z >= 0.0f ? F4(Y.z - Z.y, Z.x - X.z, X.y - Y.x, 1.0f + X.x + Y.y + Z.z)
                          : F4(1.0f + X.x - Y.y - Z.z, X.y + Y.x, X.z + Z.x, Y.z - Z.y);
  } else {
    q = Y.y - Z.z >= 0.0f ? F4(X.y + Y.x, 1.0f - X.x + Y.y - Z.z, Y.z + Z.y, Z.x - X.z)
                          : F4(X.z + Z.x, Y.z + Z.y, 1.0f - X.x - Y.y + Z.z, X.y - Y.x);
  }
  return Normalize(q);
}

float4 SegmentCentre(const HumanoidConstant* h, const SkeletonPose* g, int32_t bone) {
  auto P = [&](int32_t b) { return Position(h, g, b); };
  switch (bone) {
    case kHips: return (P(kLeftUpperLeg) + P(kRightUpperLeg) + P(kSpine)) * (1.0f / 3.0f);
    case kLeftUpperLeg: return Mid(P(kLeftUpperLeg), P(kLeftLowerLeg));
    case kRightUpperLeg: return Mid(P(kRightUpperLeg), P(kRightLowerLeg));
    case kLeftLowerLeg: return Mid(P(kLeftLowerLeg), P(kLeftFoot));
    case kRightLowerLeg: return Mid(P(kRightLowerLeg), P(kRightFoot));
    // Without a chest the spine segment reaches up to the arms. The weights 0.1 + 2 * 0.45 sum to
    // 1: a spine at height 1.0 with both upper arms at 1.4 gives 1.36.
    case kSpine:
      return Has(h, kChest) ? Mid(P(kSpine), P(kChest))
                            : P(kSpine) * 0.1f + (P(kLeftUpperArm) + P(kRightUpperArm)) * 0.45f;
    case kChest:
      if (Has(h, kNeck) && Has(h, kLeftShoulder) && Has(h, kRightShoulder))
        return (P(kChest) + P(kNeck) + P(kLeftShoulder) + P(kRightShoulder)) * 0.25f;
      return (P(kChest) + P(kLeftUpperArm) + P(kRightUpperArm)) * (1.0f / 3.0f);
    case kNeck: return Mid(P(kNeck), P(kHead));
    case kLeftShoulder: return Mid(P(kLeftShoulder), P(kLeftUpperArm));
    case kRightShoulder: return Mid(P(kRightShoulder), P(kRightUpperArm));
    case kLeftUpperArm: return Mid(P(kLeftUpperArm), P(kLeftLowerArm));
    case kRightUpperArm: return Mid(P(kRightUpperArm), P(kRightLowerArm));
    case kLeftLowerArm: return Mid(P(kLeftUpperArm), P(kLeftHand));  // the upper arm, as the data expects
    case kRightLowerArm: return Mid(P(kRightLowerArm), P(kRightHand));
    default: return P(bone);
  }
}

// Up runs from the middle of the hip joints to the middle of the upper arm joints, and right
// averages the hip and arm lines. Up is kept as it is, while the two cross products make the
// sideways axis perpendicular to it. The result is relative to the reference body rotation, so a
// trunk frame equal to that reference gives the identity.
float4 TrunkRotation(const HumanoidConstant* h, const SkeletonPose* g) {
  const float4 leftLeg = Position(h, g, kLeftUpperLeg), rightLeg = Position(h, g, kRightUpperLeg);
  const float4 leftArm = Position(h, g, kLeftUpperArm), rightArm = Position(h, g, kRightUpperArm);
  const float4 up = Normalize3(Mid(leftArm, rightArm) - Mid(leftLeg, rightLeg));
  const float4 right = Normalize3((rightLeg - leftLeg) + (rightArm - leftArm));
  const float4 Z = Cross3(right, up);
  const float4 X = Cross3(up, Z);
  return Normalize(QuatMul(FrameToQuaternion(X, up, Z), QuatConj(h->m_ReferenceBodyX.q)));
}

TransformX BodyXFromPose(const HumanoidConstant* h, const SkeletonPose* g) {
  float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
  float mass = 0.0f;
  for (int32_t bone = 0; bone < kHumanBoneCount; ++bone) {
    // A missing bone adds neither position nor mass, so the result stays a weighted mean of the
    // bones present.
    if (!Has(h, bone)) continue;
    sum += SegmentCentre(h, g, bone) * h->m_BoneMass[bone];
    mass += h->m_BoneMass[bone];
  }
  TransformX body;
  body.t = mass > 0.0f ? sum * (1.0f / mass) : Position(h, g, kHips);
  body.t.w = 0.0f;
  body.q = TrunkRotation(h, g);
  body.s = F4(1.0f, 1.0f, 1.0f, 1.0f);
  return body;
}

// Each share is added to the same axis of the receiving bone: a left shoulder z muscle of 0.4 adds
// 0.06 to the upper arm's z. The source muscle is then zeroed, so folding the same pose twice
// changes nothing more.
void FoldMissingBoneMuscles(const HumanoidConstant* h, MusclePose* pose) {
  float* m = pose->m_MuscleValues;
  auto fold = [m](int to, int from, float share) {
    m[to] += share * m[from];
    m[from] = 0.0f;
  };
  if (!Has(h, kNeck)) fold(9, 6, 1.0f), fold(10, 7, 1.0f), fold(11, 8, 1.0f);
  if (!Has(h, kChest)) fold(0, 3, 1.0f), fold(1, 4, 1.0f), fold(2, 5, 1.0f);
  if (!Has(h, kLeftShoulder)) fold(36, 34, 0.15f), fold(37, 35, 0.28125f);
  if (!Has(h, kRightShoulder)) fold(45, 43, 0.15f), fold(46, 44, 0.28125f);
}

void ApplyBoneMuscles(const HumanoidConstant* h, const float* muscles, SkeletonPose* local, int32_t bone) {
  const int32_t node = NodeOf(h, bone);
  if (node < 0) return;
  float m[3];
  for (int i = 0; i < 3; ++i) m[i] = kBoneMuscles[bone][i] >= 0 ? muscles[kBoneMuscles[bone][i]] : 0.0f;
  MusclesToRotation(h->m_HumanSkeleton.Get(), local, F4(m[0], m[1], m[2], 0.0f), node);
}

// The bone list holds three nodes per finger and the value list four. Finger 1, distal phalanx (f
// = 1, p = 2) is bones[5], with its z angle from values[7].
void ApplyFingerMuscles(const int32_t* bones, const SkeletonConstant* skeleton, const float* values,
                        SkeletonPose* local) {
  for (int f = 0; f < 5; ++f) {
    for (int p = 0; p < 3; ++p) {
      const int32_t node = bones[3 * f + p];
      if (node < 0) continue;
      float m[3];
      for (int i = 0; i < 3; ++i) m[i] = kPhalanxValues[p][i] >= 0 ? values[4 * f + kPhalanxValues[p][i]] : 0.0f;
      MusclesToRotation(skeleton, local, F4(m[0], m[1], m[2], 0.0f), node);
    }
  }
}

void ApplyBodyMuscles(const HumanoidConstant* h, const MusclePose* pose, SkeletonPose* local) {
  // Starts after the hips, which have no muscles; MuscleToSkeletonPose derives their transform
  // from the body transform.
  for (int32_t bone = 1; bone < kHumanBoneCount; ++bone) ApplyBoneMuscles(h, pose->m_MuscleValues, local, bone);
  const SkeletonConstant* skeleton = h->m_HumanSkeleton.Get();
  if (h->m_LeftFingersPresent)
    ApplyFingerMuscles(h->m_LeftFingerBones.Get(), skeleton, pose->m_LeftFingers.m_FingerValues, local);
  if (h->m_RightFingersPresent)
    ApplyFingerMuscles(h->m_RightFingerBones.Get(), skeleton, pose->m_RightFingers.m_FingerValues, local);
}

void ApplyTranslationDoF(const HumanoidConstant* h, const MusclePose* pose, SkeletonPose* local, SkeletonPose* global) {
  const SkeletonConstant* skeleton = h->m_HumanSkeleton.Get();
  for (int i = 0; i < kTranslationDoFCount; ++i) {
    const int32_t a = NodeOf(h, kTranslationDoF[i].bone), b = NodeOf(h, kTranslationDoF[i].referenceParent);
    if (a < 0 || b < 0) continue;
    // The chain from a up to b, in the frame of b's parent.
    const int32_t parent = skeleton->m_Nodes[size_t(b)].m_Parent;
    // Resetting the parent makes this a frame local to b's parent, free of the rest of the
    // hierarchy. It overwrites entries of the global pose, which is therefore no longer a
    // consistent pose afterwards.
    if (parent >= 0) global->m_X[size_t(parent)] = TransformX();
    global->m_X[size_t(b)] = local->m_X[size_t(b)];
    SkeletonPoseComputeGlobalPath(skeleton, local, global, a, b);
    const TransformX& reference = global->m_X[size_t(b)];
    const float4 offset = reference.s * (pose->m_TranslationDoF[i] * h->m_HumanScale);
    const SkeletonAxes* axes = NodeAxes(skeleton, b);
    const float4 frame = Normalize(QuatMul(reference.q, axes ? axes->m_PostRotation : QuatIdentity()));
    const float4 moved = QuatRotate(frame, offset);
    TransformX& x = global->m_X[size_t(a)];
    x.t = F4(x.t.x + moved.x, x.t.y + moved.y, x.t.z + moved.z, x.t.w);
    // Only bone a's local transform is rebuilt; its children keep their local transforms and so
    // move along with it.
    SkeletonPoseComputeLocalPath(skeleton, global, local, a, a);
  }
}

void MuscleToSkeletonPose(const HumanoidConstant* h, const MusclePose* poseA, const MusclePose* source,
                          const TransformX& avatarX, MusclePose* poseB, SkeletonPose* local, SkeletonPose* global) {
  const float s = h->m_HumanScale;
  const SkeletonConstant* skeleton = h->m_HumanSkeleton.Get();
  CopyMusclePose(poseB, poseA, false);
  // Only the position is scaled by the human scale, and before the avatar transform applies: at
  // scale 0.9 a body height of 1.0 becomes 0.9.
  poseB->m_BodyX = Mul(avatarX, ScaledTranslation(poseA->m_BodyX, s));
  const MusclePose* goals = source ? source : poseA;
  for (int i = 0; i < kGoalCount; ++i) {
    TransformX& goal = poseB->m_Goals[i].m_GoalX;
    goal = Mul(avatarX, ScaledTranslation(goals->m_Goals[i].m_GoalX, s));
    if (i == kLeftFootGoal || i == kRightFootGoal) {
      // The goal is the foot joint's end: moved back along its own x axis by the joint's length.
      const SkeletonAxes* axes = NodeAxes(skeleton, NodeOf(h, kGoals[i].end));
      const float length = axes ? axes->m_AxisLength : 0.0f;
      const float4 back = QuatRotate(goal.q, F4(goal.s.x * length, 0.0f, 0.0f, 0.0f));
      goal.t = F4(goal.t.x - back.x, goal.t.y - back.y, goal.t.z - back.z, goal.t.w);
    }
  }
  CopySkeletonPose(h->m_ReferencePose.Get(), local);
  FoldMissingBoneMuscles(h, poseB);
  ApplyBodyMuscles(h, poseB, local);
  SkeletonPoseComputeGlobal(skeleton, local, global);
  // Measured with pose A's muscles, before any from the source are applied, so the source's limbs
  // do not shift the hips.
  const TransformX body = BodyXFromPose(h, global);
  const int32_t hips = NodeOf(h, kHips);
  if (hips >= 0) {
    const TransformX& g = global->m_X[size_t(hips)];
    TransformX& l = local->m_X[size_t(hips)];
    const float4 bodyConj = QuatConj(body.q);
    // The hips are stored relative to the body transform, as a direct child of node 0, which
    // receives that transform below. With no rotation, a body centre at height 1.0 and hips at
    // 0.95 give a local height of -0.05.
    l.t = QuatRotate(bodyConj, g.t - body.t);
    l.q = Normalize(QuatMul(bodyConj, g.q));
    l.s = g.s;
  }
  if (source) {
    CopyMusclePose(poseB, source, true);
    // The muscles just copied from the source are not folded yet, so the fold has to run again
    // before they are applied.
    FoldMissingBoneMuscles(h, poseB);
    ApplyBodyMuscles(h, poseB, local);
  }
  if (h->m_TranslationDoFEnabled) ApplyTranslationDoF(h, poseB, local, global);
  local->m_X[0] = poseB->m_BodyX;
}

void RetargetMusclePose(const AvatarConstant* constant, const AvatarInput* input, AvatarOutput* output,
                        AvatarMemory* memory, AvatarWorkspace* workspace, bool singlePose) {
  if (!constant || !constant->m_Human.Get() || !constant->m_Human->m_HumanSkeleton.Get()) return;
  const HumanoidConstant* h = constant->m_Human.Get();
  const TransformX avatarX = memory->m_AvatarX;
  MusclePose* poseA = output->m_HumanPoseBaseOutput.Get();
  MusclePose* poseB = output->m_HumanPoseOutput.Get();
  if (!poseA || !poseB || !workspace->m_BodySkeletonPoseWs.Get() || !workspace->m_BodySkeletonPoseWsA.Get()) return;
  // MuscleToSkeletonPose overwrites pose B first of all, so the muscles and goals it needs from
  // there are kept in this local copy. With a single pose, pose B is copied to pose A instead and
  // no separate source is needed.
  MusclePose source;
  const MusclePose* sourcePtr = nullptr;
  if (singlePose) {
    CopyMusclePose(poseA, poseB, false);
  } else {
    InitMusclePose(&source);
    CopyMusclePose(&source, poseB, false);
    sourcePtr = &source;
  }
  MuscleToSkeletonPose(h, poseA, sourcePtr, avatarX, poseB, workspace->m_BodySkeletonPoseWs.Get(),
                       workspace->m_BodySkeletonPoseWsA.Get());
  // Must come before the foot step, which raises the position and rotation weights of the feet to
  // 1. Without foot IK all goals leave here with zero weight.
  for (LimbGoal& goal : poseB->m_Goals) goal.m_PositionWeight = goal.m_RotationWeight = goal.m_HintWeight = 0.0f;
  poseB->m_LookAtWeights = F4(0.0f, 0.0f, 0.0f, 0.0f);
  if (input->m_FootIK) {
    StabilizeFootGoal(kLeftFootGoal, constant, input, memory, workspace, output);
    StabilizeFootGoal(kRightFootGoal, constant, input, memory, workspace, output);
  }
}

// --- Foot goal stabilisation ---------------------------------------------------------------------

namespace {
// The rotation vector 2·atan(q.xyz / q.w), a zero w read as 1e-6.
float4 RotationVector(float4 q) {
  // Using the ratio makes q and -q give the same angles. A quarter turn about y, (0, 0.7071, 0,
  // 0.7071), gives 2 * atan(1) = 1.5708 on y.
  const float w = q.w == 0.0f ? 1e-6f : q.w;
  return F4(2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w), 0.0f);
}
}  // namespace

void StabilizeFootGoal(FootGoal foot, const AvatarConstant* constant, const AvatarInput* input, AvatarMemory* memory,
                       const AvatarWorkspace* workspace, AvatarOutput* output) {
  const HumanoidConstant* h = constant->m_Human.Get();
  MusclePose* pose = output->m_HumanPoseOutput.Get();
  LimbGoal& limb = pose->m_Goals[foot];
  TransformX& goal = limb.m_GoalX;
  limb.m_PositionWeight = limb.m_RotationWeight = 1.0f;
  const TransformX& M = memory->m_AvatarX;
  const float dt = input->m_DeltaTime;
  // The speed limit needs a time step: with none the goal is taken as animated.
  if (input->m_StabilizeFeet && !memory->m_FirstEval && dt > 0.0f) {
    // Read as the previous foot and overwritten below with the new one, so a second call in the
    // same step would grant the foot another step's movement.
    TransformX& prev = foot == kLeftFootGoal ? memory->m_LeftFootX : memory->m_RightFootX;
    const MotionResult* motion = output->m_MotionOutput.Get();
    const float footSpeedT =
        motion ? (foot == kLeftFootGoal ? motion->m_LeftFootSpeedT : motion->m_RightFootSpeedT) : 0.0f;
    const float footSpeedQ =
        motion ? (foot == kLeftFootGoal ? motion->m_LeftFootSpeedQ : motion->m_RightFootSpeedQ) : 0.0f;
    const TransformX& W = workspace->m_AvatarX;
    const float4 prevConj = QuatConj(prev.q);
    float4 c = QuatRotate(prevConj, goal.t - prev.t);
    c.w = 0.0f;
    const float g = Length3(c);
    float4 j = Normalize(QuatMul(prevConj, goal.q));
    if (g > 0.0f) {
      // The allowed speed is the avatar's own movement between memory and workspace plus the
      // clip's foot speed. Up to 0.1 the foot is held still; above 1 the allowance doubles so that
      // it can catch up. With dt = 0.02 and a gap of 0.03, reach is 1.5: a speed of 0.75 covers
      // half the gap, while 1.2 becomes 2.4 and covers all of it.
      float speed = Length3(QuatRotate(QuatConj(M.q), W.t - M.t)) / dt + footSpeedT;
      if (speed <= 0.1f) speed = 0.0f;
      if (speed > 1.0f) speed *= 2.0f;
      const float reach = g / dt;
      c = c * ((speed < reach ? speed : reach) / reach);
    }
    float4 l = RotationVector(j);
    const float p = Length3(l);
    if (p > 0.0f) {
      const float4 d = Normalize(QuatMul(QuatConj(M.q), W.q));
      // The same scheme for rotation, in radians per second.
      float aspeed = Length3(RotationVector(d)) / dt + footSpeedQ;
      if (aspeed <= 0.17453292f) aspeed = 0.0f;
      if (aspeed > 1.7453293f) aspeed *= 2.0f;
      const float reach = p / dt;
      l = l * ((aspeed < reach ? aspeed : reach) / reach);
      // Turns the shortened angles back into a quaternion, the inverse of RotationVector:
      // half-angle tangents over a w of 1, then normalised.
      j = Normalize(F4(HalfAngleTangent(l.x), HalfAngleTangent(l.y), HalfAngleTangent(l.z), 1.0f));
    }
    const float4 step = QuatRotate(prev.q, c * prev.s);
    prev.t = F4(prev.t.x + step.x, prev.t.y + step.y, prev.t.z + step.z, prev.t.w);
    prev.q = Normalize(QuatMul(prev.q, j));
    goal.t = prev.t;
    goal.q = prev.q;
    goal.s = prev.s;
  }
  // The push changes only the goal, after the remembered foot was stored, so it does not build up
  // over frames. Left goes towards negative z of the goal and right towards positive z. Clearing y
  // keeps the foot's height, so a tilted foot is pushed less far sideways.
  const float side = (foot == kLeftFootGoal ? -1.0f : 1.0f) * h->m_HumanScale * h->m_FootLateralOffset;
  float4 v = QuatRotate(goal.q, F4(0.0f, 0.0f, side, 0.0f));
  v.y = 0.0f;
  const float4 pushed = M.s * v;
  goal.t = F4(goal.t.x + pushed.x, goal.t.y + pushed.y, goal.t.z + pushed.z, goal.t.w);
}

}  // namespace kinevra
