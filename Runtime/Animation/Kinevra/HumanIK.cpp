/*
 * Adjusts a humanoid's skeleton pose so that its gaze, hands and feet meet weighted targets.
 * SolveHumanIK takes the pose from the avatar's output, computes global transforms and runs
 * SolveHumanIKPass, which turns the spine, head and eyes first, then places the limbs, then
 * orients their ends. The local pose is the result; the global pose is a working copy that goes
 * stale below a joint once that joint changes, so the steps recompute the stretch they need before
 * reading it. A third pose is scratch space for moving twist between joints.
 */
#include "Runtime/Animation/Kinevra/HumanIK.h"

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Kinevra/HumanTables.h"
#include "Runtime/Animation/Kinevra/MuscleRotation.h"
#include "Runtime/Animation/Kinevra/SkeletonPose.h"

namespace kinevra {

using namespace math;
using namespace human;

namespace {
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

// A node without axes gets the identity, so callers can form its frame by the same product.
float4 PostRotation(const SkeletonConstant* s, int32_t node) {
  const SkeletonAxes* a = NodeAxes(s, node);
  return a ? a->m_PostRotation : QuatIdentity();
}
int32_t ParentOf(const SkeletonConstant* s, int32_t node) { return s->m_Nodes[size_t(node)].m_Parent; }

// g[b].q ← normalise(R ⊗ g[b].q), then b's local rotation from it.
void ApplyGlobalRotation(const SkeletonConstant* s, SkeletonPose* local, SkeletonPose* global, int32_t node, float4 r) {
  // r need not have unit length, as SolveLimbHint relies on. The node's descendants keep their old
  // global transforms until the caller recomputes them.
  global->m_X[size_t(node)].q = Normalize(QuatMul(r, global->m_X[size_t(node)].q));
  SkeletonPoseComputeLocalRotationPath(s, global, local, node, node);
}

float Log2Approx(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  // The exponent bits give the whole part, and a cubic in the mantissa fraction gives the rest.
  // The cubic runs from 0 to 1, so powers of two come out exact: 8 gives 3. The sign bit is
  // ignored, and 0 gives -127 instead of minus infinity.
  const float e = float(int32_t((bits >> 23) & 0xFF) - 127);
  const float m = float(bits & 0x7FFFFF) * (1.0f / 8388608.0f);
  return e + m * 1.4379071f + m * m * (0.19438113f * m - 0.6322882f);
}
float Exp2Approx(float f) {
  float whole = std::floor(f);
  if (whole < -127.0f) whole = -127.0f;
  const float frac = f - whole;
  // The quadratic goes from 1 to 2 as frac goes from 0 to 1, so the curve has no jump at whole
  // numbers.
  return std::ldexp(1.0f + 0.6822701f * frac + 0.31772992f * frac * frac, int(whole));
}
}  // namespace

// Approximates (1 - w)^4 for w in 0..1. For w = 0.5 the logarithm is -1, times 4 is -4, and the
// result 0.0625; w = 0 gives 1, and w = 1 a vanishingly small number.
float WeightFalloff4(float w) { return Exp2Approx(4.0f * Log2Approx(1.0f - w)); }

// --- Look-at -------------------------------------------------------------------------------------

float4 LookAtRotation(float4 bone, float4 origin, float4 frame, float4 target, float u) {
  const float d = Length3(Xyz(target - origin));
  // The gaze runs along the frame's -Y axis. The looked-at point is put at the target's distance,
  // and the arc that carries it to the target is measured around the bone, which may lie away from
  // the origin. u scales the arc's axis part, so 0 means no turn.
  const float4 look = Xyz(origin - QuatRotate(frame, F4(0.0f, d, 0.0f, 0.0f)));
  const float4 r = ShortestArc(Xyz(look - bone), Xyz(target - bone));
  return Normalize(F4(u * r.x, u * r.y, u * r.z, r.w));
}

// The four weights are, in order, the clamp, body, head and eyes. The global pose must be current
// on entry. The turns go from the spine outward, so each later joint corrects what the earlier
// ones left over.
void SolveLookAt(const HumanoidConstant* h, MusclePose* pose, SkeletonPose* local, SkeletonPose* global) {
  const SkeletonConstant* s = h->m_HumanSkeleton.Get();
  const float4 w{Clamp01(pose->m_LookAtWeights.x), Clamp01(pose->m_LookAtWeights.y), Clamp01(pose->m_LookAtWeights.z),
                 Clamp01(pose->m_LookAtWeights.w)};
  float4 T = Xyz(pose->m_LookAtTarget);
  const int32_t spine = h->m_BoneToNode[kSpine], chest = h->m_BoneToNode[kChest], neck = h->m_BoneToNode[kNeck];
  const int32_t head = h->m_BoneToNode[kHead];
  const int32_t eyes[2] = {h->m_BoneToNode[kLeftEye], h->m_BoneToNode[kRightEye]};
  // Head and spine are required; chest, neck and eyes are optional.
  if (head < 0 || spine < 0) return;
  auto frameOf = [&](int32_t node) { return Normalize(QuatMul(global->m_X[size_t(node)].q, PostRotation(s, node))); };
  auto origin = [&]() {
    const TransformX& g = global->m_X[size_t(head)];
    // The gaze starts midway between the eyes, using their reference positions carried by the
    // head's current transform. If an eye is missing, it starts at the head joint.
    if (eyes[0] < 0 || eyes[1] < 0) return Xyz(g.t);
    const SkeletonPose* ref = h->m_ReferencePose.Get();
    const float4 centre = Xyz((ref->m_X[size_t(eyes[0])].t + ref->m_X[size_t(eyes[1])].t) * 0.5f);
    return Xyz(g.t + QuatRotate(g.q, Xyz(g.s * centre)));
  };
  // Whatever joint turns, the direction comes from the head's frame: the spine or neck is rotated
  // to make the head look, not to face the target itself.
  auto rotate = [&](int32_t node, float4 from, float weight) {
    ApplyGlobalRotation(s, local, global, node,
                        LookAtRotation(Xyz(global->m_X[size_t(node)].t), from, frameOf(head), T, weight));
  };
  if (w.x > 0.0f) {
    // The target may lie at most (1 - clamp)·180° from the head's forward direction.
    const float4 O = origin();
    const float4 a = QuatRotate(frameOf(head), F4(0.0f, -1.0f, 0.0f, 0.0f));
    const float4 v = Xyz(T - O);
    float4 q = ShortestArc(a, v);
    // q and -q are the same rotation; with w not negative, w is the cosine of half the angle and
    // can be compared with c.
    if (q.w < 0.0f) q = -q;
    const float c = Cos((1.0f - w.x) * 180.0f * 0.017453292f * 0.5f);
    if (q.w < c) {
      // A target past the limit is pulled inward, further the more it exceeds it. With a clamp of
      // 0.5 the limit is 90° and c about 0.707; a target at 120° has w = 0.5 and f about 0.29, and
      // ends near 75°. One straight behind gets f = 1 and is moved straight ahead, so the head
      // does not snap from side to side.
      const float f = (c - q.w) / c;
      const float4 pulled{q.x * (1.0f - f), q.y * (1.0f - f), q.z * (1.0f - f), c + (1.0f - c) * f};
      T = Xyz(O + QuatRotate(pulled, a * Length3(v)));
    }
  }
  if (w.y > 0.0f) {
    const float4 headPosition = Xyz(global->m_X[size_t(head)].t);
    // With a chest, the spine takes half the weight and leaves the rest to the chest.
    rotate(spine, headPosition, chest >= 0 ? 0.5f * w.y : w.y);
    if (chest >= 0) {
      // The spine has carried the chest and head along, so their positions must be refreshed
      // before the chest is aimed.
      SkeletonPoseComputeGlobalPath(s, local, global, head, spine);
      rotate(chest, Xyz(global->m_X[size_t(head)].t), w.y);
    }
  }
  if (w.z > 0.0f) {
    SkeletonPoseComputeGlobalPath(s, local, global, head, spine);
    if (neck >= 0) rotate(neck, origin(), 0.5f * w.z);
    // Turning the head moves the point the gaze starts from, so the aim is repeated from the new
    // position. The squared weight keeps each pass partial: 0.5 applies 0.25 per pass.
    for (int pass = 0; pass < 3; ++pass) {
      rotate(head, origin(), w.z * w.z);
      SkeletonPoseComputeGlobalPath(s, local, global, head, head);
    }
  }
  if (w.w > 0.0f) {
    for (int32_t eye : eyes) {
      if (eye < 0) continue;
      // The earlier turns moved the eye, so its path is rebuilt from the spine. An eye then aims
      // from its own position and along its own frame.
      SkeletonPoseComputeGlobalPath(s, local, global, eye, spine);
      const float4 O = Xyz(global->m_X[size_t(eye)].t);
      ApplyGlobalRotation(s, local, global, eye, LookAtRotation(O, O, frameOf(eye), T, w.w));
    }
  }
}

// --- Limbs ---------------------------------------------------------------------------------------

void LimitLimbStretch(const SkeletonConstant*, int32_t t, int32_t m, int32_t e, float4 target, float g,
                      SkeletonPose* local, SkeletonPose* global) {
  const float4 T = Xyz(global->m_X[size_t(t)].t), M = Xyz(global->m_X[size_t(m)].t), E = Xyz(global->m_X[size_t(e)].t);
  const float length = Length3(M - T) + Length3(E - M);
  // Besides a limb without length, this stops a zero limit, which would be a divisor below.
  if (length <= 0.0f || g <= 0.0f) return;
  const float r = Length3(Xyz(target) - T) / length;
  if (r <= 1.0f - g) return;
  // Stretch sets in at a reach of 1 - g and eases up to a factor of 1 + g. With g = 0.1 and a
  // target at exactly the limb's length, sr is 0.1 / 0.2 = 0.5 and the factor 1.025.
  const float sr = Clamp((r - (1.0f - g)) / (2.0f * g), 0.0f, 1.0f);
  const float factor = 1.0f + g * sr * sr;
  // Local offsets change here, but the global pose does not; the caller recomputes it from the top
  // joint.
  local->m_X[size_t(m)].t = Xyz(local->m_X[size_t(m)].t * factor);
  local->m_X[size_t(e)].t = Xyz(local->m_X[size_t(e)].t * factor);
}

void SolveTwoBoneLimb(const SkeletonConstant* s, int32_t t, int32_t m, int32_t e, float4 goal, float w,
                      SkeletonPose* local, SkeletonPose* global) {
  // Both old rotations are kept because the solve runs at full strength first and is blended back
  // by weight afterwards.
  const float4 oldTop = local->m_X[size_t(t)].q, oldMiddle = local->m_X[size_t(m)].q;
  // Straighten the middle joint: the twist kept, the second swing dropped, 90 % of the bend.
  float4 muscles = RotationToMuscles(s, local, m);
  muscles = F4(muscles.x, 0.0f, muscles.z * 0.9f, 0.0f);
  MusclesToRotation(s, local, muscles, m);
  SkeletonPoseComputeGlobalPath(s, local, global, e, m);
  auto position = [&](int32_t node) { return Xyz(global->m_X[size_t(node)].t); };
  {
    const float4 T = position(t), M = position(m), E = position(e), G = Xyz(goal);
    const float a = Length3(M - T), b = Length3(E - M), c = Length3(E - T), d = Length3(G - T);
    if (a > 0.0f && b > 0.0f) {
      // The law of cosines gives the angle at the middle joint for the present span and for the
      // wanted one. The clamp handles a goal out of reach: with bones of 1 and 1 and a distance of
      // 3 the cosine would be -3.5, so the limb goes straight.
      const float current = Acos(Clamp((a * a + b * b - c * c) / (2.0f * a * b), -1.0f, 1.0f));
      const float wanted = Acos(Clamp((a * a + b * b - d * d) / (2.0f * a * b), -1.0f, 1.0f));
      // Halved because a quaternion holds half the angle. Going from 90° to 60° gives a delta of
      // 15° and a turn of 30°, and a positive delta closes the limb.
      const float delta = 0.5f * (current - wanted);
      const float4 axis = Normalize3(Cross3(M - T, E - M));
      const float sd = Sin(delta);
      const float4 bend{axis.x * sd, axis.y * sd, axis.z * sd, Cos(delta)};
      global->m_X[size_t(m)].q = Normalize(QuatMul(bend, global->m_X[size_t(m)].q));
      SkeletonPoseComputeLocalPath(s, global, local, m, m);
    }
  }
  // The middle joint follows the weight linearly.
  const float4 bent = QuatAlign(oldMiddle, local->m_X[size_t(m)].q);
  local->m_X[size_t(m)].q = Normalize(oldMiddle + (bent - oldMiddle) * w);
  // The aim below has to use the end's position after the weighted bend, not after the full one.
  SkeletonPoseComputeGlobalPath(s, local, global, e, m);
  // Aim the limb at the goal from its top joint.
  const float4 T = position(t);
  global->m_X[size_t(t)].q = Normalize(QuatMul(ShortestArc(position(e) - T, Xyz(goal) - T), global->m_X[size_t(t)].q));
  SkeletonPoseComputeLocalPath(s, global, local, t, t);
  // The top joint follows it as 1 - (1 - w)^4.
  const float4 aimed = local->m_X[size_t(t)].q;
  const float4 old = QuatAlign(aimed, oldTop);
  // At w = 0.5 the old rotation keeps a share of 0.0625, so the aim is nearly complete while the
  // bend is halfway. The global pose still holds the fully aimed rotation here, and later steps
  // recompute it.
  local->m_X[size_t(t)].q = Normalize(aimed + (old - aimed) * WeightFalloff4(w));
}

void SolveLimbHint(const SkeletonConstant* s, int32_t t, int32_t m, int32_t e, float4 hint, float w,
                   SkeletonPose* local, SkeletonPose* global, float k) {
  const float4 T = Xyz(global->m_X[size_t(t)].t), M = Xyz(global->m_X[size_t(m)].t), E = Xyz(global->m_X[size_t(e)].t);
  const float u = Length3(E - T);
  if (!(u > 0.0f)) return;
  const float4 A = (E - T) * (1.0f / u);
  // p is the middle joint's offset from the line between top and end, and q below is the hint's.
  // Both are perpendicular to that line, so turning p toward q spins the limb about it and leaves
  // the end in place.
  const float4 p = (M - T) - A * Dot3(A, M - T);
  const float lp = Length3(p);
  if (!(lp > 0.0f)) return;
  const float4 H = Xyz(hint) - T;
  const float4 q = H - A * Dot3(A, H);
  if (!(Length3(q) > 0.0f)) return;
  // A nearly straight limb has no direction to turn toward.
  const float limit = k * (Length3(M - T) + Length3(E - M));
  if (lp <= limit) return;
  // The weight fades in between one and two limits, so the joint does not jump at the threshold:
  // an offset of 1.5 limits gives half of w.
  const float weight = lp > 2.0f * limit ? w : w * (1.0f - (2.0f * limit - lp) / (2.0f * limit - limit));
  const float4 cross = Cross3(p, q);
  // The cross product with dot plus the product of lengths is an unnormalised half-angle rotation
  // from p to q, so no angle has to be computed.
  const float4 r{weight * cross.x, weight * cross.y, weight * cross.z, Dot3(p, q) + std::sqrt(Dot3(p, p) * Dot3(q, q))};
  if (!(math::Dot(r, r) > 1e-30f)) return;  // a hint exactly opposite the joint names no turning direction
  ApplyGlobalRotation(s, local, global, t, r);
}

// Moves twist from the end joint into the middle one while the end keeps its rotation relative to
// the middle joint's parent. Scratch is overwritten along the way.
void FixLimbTwist(const HumanoidConstant* h, SkeletonPose* local, SkeletonPose* scratch, int32_t middleBone,
                  int32_t endBone, int32_t iterations, float minimumDegrees) {
  const SkeletonConstant* s = h->m_HumanSkeleton.Get();
  const int32_t m = h->m_BoneToNode[middleBone], e = h->m_BoneToNode[endBone];
  const SkeletonAxes* axesE = NodeAxes(s, e);
  if (m < 0 || e < 0 || !axesE) return;
  const int32_t parent = ParentOf(s, m);
  // An identity parent makes the scratch rotations relative to the parent, so the global pose is
  // not needed.
  if (parent >= 0) scratch->m_X[size_t(parent)].q = QuatIdentity();
  SkeletonPoseComputeGlobalRotationPath(s, local, scratch, e, m);
  const float4 oldMiddle = local->m_X[size_t(m)].q;
  const float4 wanted = scratch->m_X[size_t(e)].q;
  // The rotations zero muscles give the two nodes.
  const float4 savedM = local->m_X[size_t(m)].q, savedE = local->m_X[size_t(e)].q;
  // MusclesToRotation writes into the local pose, so the current rotations are saved beforehand
  // and put back once the neutral ones are read.
  MusclesToRotation(s, local, F4(0, 0, 0, 0), m);
  MusclesToRotation(s, local, F4(0, 0, 0, 0), e);
  const float4 zeroM = local->m_X[size_t(m)].q, zeroE = local->m_X[size_t(e)].q;
  local->m_X[size_t(m)].q = savedM, local->m_X[size_t(e)].q = savedE;
  float previous = 360.0f;
  for (int32_t i = 0; i < iterations; ++i) {
    float4 r =
        Normalize(QuatMul(QuatMul(QuatConj(axesE->m_PreRotation), local->m_X[size_t(e)].q), axesE->m_PostRotation));
    const float rw = r.w == 0.0f ? 1e-6f : r.w;
    r = r * (1.0f / rw);
    // With w scaled to 1, x is the tangent of half the twist. The next line solves r = swing ∘
    // twist for a swing (0, y, z, 1).
    const float x = r.x;
    const float y = (r.y - r.z * x) / (1.0f + x * x), z = (r.z + r.y * x) / (1.0f + x * x);
    const float angle = std::fabs(2.0f * std::atan(x) * 57.29578f);
    // Stops once the remaining twist is small enough or, from the third round on, when it has
    // grown since the last one.
    if (angle < minimumDegrees || (i > 1 && previous < angle)) break;
    // The first round starts from neutral rotations, so its answer does not depend on the twist
    // already present; later rounds strip the twist from the end and keep its swing.
    if (i == 0) {
      local->m_X[size_t(m)].q = zeroM;
      local->m_X[size_t(e)].q = zeroE;
      SkeletonPoseComputeGlobalRotationPath(s, local, scratch, e, m);
    } else {
      local->m_X[size_t(e)].q = Normalize(
          QuatMul(QuatMul(axesE->m_PreRotation, Normalize(F4(0.0f, y, z, 1.0f))), QuatConj(axesE->m_PostRotation)));
      SkeletonPoseComputeGlobalRotationPath(s, local, scratch, e, e);
    }
    // The middle bone takes what brings the end to the wanted rotation, keeping only its twist.
    local->m_X[size_t(m)].q =
        Normalize(QuatMul(QuatMul(wanted, QuatConj(scratch->m_X[size_t(e)].q)), local->m_X[size_t(m)].q));
    KeepTwistAxis(s, oldMiddle, local->m_X[size_t(m)].q, m);
    SkeletonPoseComputeGlobalRotationPath(s, local, scratch, e, m);
    // Whatever twist the middle joint took, the end is set back to the wanted rotation and its
    // local rotation follows from that.
    scratch->m_X[size_t(e)].q = wanted;
    SkeletonPoseComputeLocalRotationPath(s, scratch, local, e, e);
    previous = angle;
  }
}

void SolveGoalRotation(const HumanoidConstant* h, float4 wanted, int32_t goal, SkeletonPose* local,
                       SkeletonPose* global, SkeletonPose* scratch) {
  const SkeletonConstant* s = h->m_HumanSkeleton.Get();
  const int32_t e = h->m_BoneToNode[kGoals[goal].end];
  const int32_t p = ParentOf(s, e);
  if (e < 0 || p < 0) return;
  // Needs the parent's global rotation to be current, which SolveHumanIKPass ensures just before
  // the call.
  local->m_X[size_t(e)].q = Normalize(QuatMul(QuatConj(global->m_X[size_t(p)].q), wanted));
  FixLimbTwist(h, local, scratch, kGoals[goal].middle, kGoals[goal].end, 1, 0.05f);
}

float4 ComputeGoalHint(const HumanoidConstant* h, const SkeletonPose* global, int32_t goal) {
  const int32_t middle = h->m_BoneToNode[kGoals[goal].middle];
  if (middle < 0) return F4(0, 0, 0, 0);
  const float4 knee = Xyz(global->m_X[size_t(middle)].t);
  if (goal >= 2) return knee;  // hands: the elbow
  const int32_t foot = h->m_BoneToNode[kGoals[goal].end];
  if (foot < 0) return knee;
  const float4 frame = QuatMul(global->m_X[size_t(foot)].q, PostRotation(h->m_HumanSkeleton.Get(), foot));
  // The knee's hint is moved a quarter of the human scale along the -Y axis of the foot's frame,
  // so the knee tends to point where the foot does.
  return Xyz(knee - QuatRotate(frame, F4(0.0f, 0.25f * h->m_HumanScale, 0.0f, 0.0f)));
}

// Limb positions are solved in one loop and end rotations in a second, because moving a limb would
// turn an end that was already oriented. Look-at comes first since turning the spine moves what
// hangs from it.
void SolveHumanIKPass(const HumanoidConstant* h, MusclePose* pose, SkeletonPose* local, SkeletonPose* global,
                      SkeletonPose* scratch) {
  const SkeletonConstant* s = h->m_HumanSkeleton.Get();
  SolveLookAt(h, pose, local, global);
  const int32_t hips = h->m_BoneToNode[kHips];
  for (int32_t i = 0; i < kGoalCount; ++i) {
    const LimbGoal& goal = pose->m_Goals[i];
    const int32_t t = h->m_BoneToNode[kGoals[i].top], m = h->m_BoneToNode[kGoals[i].middle];
    const int32_t e = h->m_BoneToNode[kGoals[i].end];
    if (t < 0 || m < 0 || e < 0) continue;
    if (goal.m_PositionWeight > 0.0f) {
      const float w = Clamp01(goal.m_PositionWeight);
      // Look-at may have changed joints above the limb, so the whole path from the hips is
      // refreshed.
      SkeletonPoseComputeGlobalPath(s, local, global, e, hips);
      const float4 end = Xyz(global->m_X[size_t(e)].t);
      // The weighted target decides just the stretch; the solver below gets the full goal and
      // applies the weight itself.
      const float4 target = end + (Xyz(goal.m_GoalX.t) - end) * w;
      const float stretch = w * (i < 2 ? h->m_LegStretchLimit : h->m_ArmStretchLimit);
      LimitLimbStretch(s, t, m, e, target, stretch, local, global);
      SkeletonPoseComputeGlobalPath(s, local, global, e, t);
      SolveTwoBoneLimb(s, t, m, e, goal.m_GoalX.t, w, local, global);
    }
    if (goal.m_HintWeight > 0.0f) {
      SkeletonPoseComputeGlobalPath(s, local, global, e, t);
      SolveLimbHint(s, t, m, e, goal.m_HintPosition, Clamp01(goal.m_HintWeight), local, global);
    }
  }
  for (int32_t i = 0; i < kGoalCount; ++i) {
    const LimbGoal& goal = pose->m_Goals[i];
    const int32_t e = h->m_BoneToNode[kGoals[i].end];
    if (!(goal.m_RotationWeight > 0.0f) || e < 0) continue;
    const float w = Clamp01(goal.m_RotationWeight);
    SkeletonPoseComputeGlobalPath(s, local, global, e, hips);
    const float4 P = PostRotation(s, e);
    // Goal rotations are given in the bone's axis frame, so the current rotation is brought into
    // it for the blend, and the post-rotation is removed again before solving.
    const float4 current = Normalize(QuatMul(global->m_X[size_t(e)].q, P));
    const float4 G = QuatAlign(current, goal.m_GoalX.q);
    const float4 frame = Normalize(current + (G - current) * w);
    SolveGoalRotation(h, Normalize(QuatMul(frame, QuatConj(P))), i, local, global, scratch);
  }
}

void SolveHumanIK(const AvatarConstant* constant, const AvatarInput*, AvatarOutput* output, AvatarMemory* memory,
                  AvatarWorkspace* workspace, bool firstPass) {
  if (!IsHumanoid(constant)) return;
  const HumanoidConstant* h = constant->m_Human.Get();
  MusclePose* pose = output->m_HumanPoseOutput.Get();
  SkeletonPose* local = workspace->m_BodySkeletonPoseWs.Get();
  SkeletonPose* global = workspace->m_BodySkeletonPoseWsA.Get();
  SkeletonPose* scratch = workspace->m_BodySkeletonPoseWsB.Get();
  if (!pose || !local || !global || !scratch) return;
  const float4 look = pose->m_LookAtWeights;
  bool needed = look.x > 0.0f || look.y > 0.0f || look.z > 0.0f || look.w > 0.0f;
  for (const LimbGoal& goal : pose->m_Goals)
    needed = needed || goal.m_PositionWeight > 0.0f || goal.m_RotationWeight > 0.0f || goal.m_HintWeight > 0.0f;
  // The root takes the body transform even when no target has a weight, and before the global pose
  // is derived from it.
  local->m_X[0] = pose->m_BodyX;
  if (needed || firstPass) {
    SkeletonPoseComputeGlobal(h->m_HumanSkeleton.Get(), local, global);
    // Hints are taken before solving, so they describe the animated limbs, and a hint weight set
    // for this pass already uses them.
    if (firstPass)
      for (int32_t i = 0; i < kGoalCount; ++i) pose->m_Goals[i].m_HintPosition = ComputeGoalHint(h, global, i);
    if (needed) SolveHumanIKPass(h, pose, local, global, scratch);
  }
  memory->m_LeftFootX = pose->m_Goals[0].m_GoalX;
  memory->m_RightFootX = pose->m_Goals[1].m_GoalX;
  // Clearing the weights consumes the targets: another call does no solving unless new weights
  // have been set.
  for (LimbGoal& goal : pose->m_Goals) goal.m_PositionWeight = goal.m_RotationWeight = goal.m_HintWeight = 0.0f;
  pose->m_LookAtWeights = F4(0, 0, 0, 0);
}

}  // namespace kinevra
