/*
 * Turns the velocities in a MotionResult into the frame's transform delta and back, and uses that
 * delta to move the avatar. ComputeRootDeltaAndPivot corrects the delta by the drift of the pivot
 * held in AvatarMemory, writes the corrected velocity back, then stores the new pivot and weight
 * for the next frame. ApplyRootDeltaToAvatarX rebuilds the delta from the same MotionResult, so it
 * picks up the correction when it runs afterwards.
 */
#include "Runtime/Animation/Kinevra/FrameMotion.h"

#include <cmath>

#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Kinevra/RootMotion.h"
#include "Runtime/Animation/Kinevra/SkeletonPose.h"

namespace kinevra {

using namespace math;

namespace {

// d · p for a point: d.t + rotate(d.q, d.s ∘ p).
float4 TransformPoint(const TransformX& d, float4 p) { return Xyz(d.t + QuatRotate(d.q, Xyz(d.s * p))); }
}  // namespace

float4 MotionDeltaPosition(const MotionResult& m) { return Xyz(m.m_Velocity * m.m_DeltaTime); }

float4 MotionDeltaRotation(const MotionResult& m) {
  const float4 r = Xyz(m.m_AngularVelocity * m.m_DeltaTime);
  const float theta = Length3(r);
  if (theta == 0.0f) return QuatIdentity();
  // r has length theta, so dividing by it here also normalises the axis: r = (0, π, 0) gives s =
  // 1/π and the half turn (0, 1, 0, 0).
  const float s = Sin(0.5f * theta) / theta;
  return F4(r.x * s, r.y * s, r.z * s, Cos(0.5f * theta));
}

TransformX MotionDeltaX(const MotionResult& m) {
  TransformX d;
  d.t = MotionDeltaPosition(m);
  d.q = MotionDeltaRotation(m);
  d.s = F4(1.0f, 1.0f, 1.0f, 1.0f);
  return d;
}

void SetMotionVelocity(MotionResult& m, const TransformX& delta) {
  m.m_Velocity = m.m_DeltaTime != 0.0f ? Xyz(delta.t * (1.0f / m.m_DeltaTime)) : F4(0, 0, 0, 0);
}

void SetMotionFromDelta(MotionResult& m, const TransformX& delta) {
  SetMotionVelocity(m, delta);
  ComputeAngularVelocity(m, delta.q);
}

float4 GoalAxisRotation(int32_t goal) {
  static const float4 kAxes[kGoalCount] = {{0.5f, -0.5f, 0.5f, 0.5f},
                                           {0.5f, -0.5f, 0.5f, 0.5f},
                                           {0.70710701f, 0.0f, 0.70710701f, 0.0f},
                                           {0.0f, 0.70710701f, 0.0f, 0.70710701f}};
  return goal >= 0 && goal < kGoalCount ? kAxes[goal] : QuatIdentity();
}

void ComputeRootDeltaAndPivot(const AvatarConstant* constant, const AvatarInput* input, AvatarMemory* memory,
                              AvatarWorkspace* workspace, AvatarOutput* output) {
  if (!IsHumanoid(constant)) return;
  MotionResult* motion = output->m_MotionOutput.Get();
  const MusclePose* pose = output->m_HumanPoseOutput.Get();
  if (!motion || !pose) return;
  const HumanoidConstant* human = constant->m_Human.Get();
  const float4 L = Xyz(pose->m_Goals[0].m_GoalX.t), R = Xyz(pose->m_Goals[1].m_GoalX.t);
  const TransformX& FL = motion->m_LeftFootX;
  const TransformX& FR = motion->m_RightFootX;
  const float dt = motion->m_DeltaTime;
  TransformX d = MotionDeltaX(*motion);
  // How fast each foot moves against where the motion would carry it.
  auto footSpeed = [&](const TransformX& F, float4 goal) {
    if (dt == 0.0f) return 0.0f;
    // The goal is carried by the delta and then read in the previous foot's frame, so a planted
    // foot lands on its old place and gives 0.
    const float4 local = QuatRotate(QuatConj(F.q), TransformPoint(d, goal) - Xyz(F.t));
    return Length3(Xyz(local / F.s)) / dt;
  };
  const float speedL = footSpeed(FL, L), speedR = footSpeed(FR, R);
  // The first evaluation has no earlier pivot to compare with.
  if (!memory->m_FirstEval) {
    // Only the horizontal drift of the pivot is corrected.
    const float4 e = memory->m_Pivot - (Xyz(FL.t) + (Xyz(FR.t) - Xyz(FL.t)) * memory->m_PivotWeight);
    const float k = input->m_PivotScale * motion->m_PlanarMotionFactor;
    d.t = Xyz(d.t + QuatRotate(d.q, Xyz(d.s * F4(k * e.x, 0.0f, k * e.z, 0.0f))));
    SetMotionVelocity(*motion, d);
  }
  // The pivot moves toward the slower (planted) foot.
  const float sum = speedL + speedR;
  float x = sum > 0.0f ? speedL / sum : 0.0f;
  if (x < 0.0f) x = 0.0f;
  // Equal or zero speeds give weight 0.5. With speedL 3, speedR 1 and a planar factor of 1, x is
  // 0.75 - 0.5 = 0.25 and the weight 0.75, three quarters of the way to the right foot.
  x = sum > 0.0f ? (x < 1.0f ? x : 1.0f) - 0.5f : 0.0f;
  memory->m_PivotWeight = 0.5f + x * motion->m_PlanarMotionFactor;
  memory->m_Pivot = L + (R - L) * memory->m_PivotWeight;
  TransformX scaled = d;
  scaled.t = d.t * human->m_HumanScale;
  // The result goes to the workspace; the transform in memory is not advanced here.
  workspace->m_AvatarX = Mul(memory->m_AvatarX, scaled);
}

void ApplyRootDeltaToAvatarX(const AvatarConstant* constant, const AvatarOutput* output, AvatarMemory* memory) {
  const MotionResult* motion = output->m_MotionOutput.Get();
  if (!motion) return;
  TransformX d = MotionDeltaX(*motion);
  if (IsHumanoid(constant)) d.t = d.t * constant->m_Human->m_HumanScale;
  memory->m_AvatarX = Mul(memory->m_AvatarX, d);
}

}  // namespace kinevra
