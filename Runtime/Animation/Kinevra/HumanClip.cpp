/*
 * Builds a humanoid clip's muscle pose from its curve values and re-expresses it relative to the
 * clip's motion transform, so that the root's travel leaves the pose and becomes a step delta.
 * SamplePreviousHumanX has to run first: it leaves the previous motion, root and foot transforms
 * in the MotionResult, which EvaluateHumanClipMotion then reads and partly overwrites. That
 * function corrects loops, mirrors, and fills in the match target, velocities and foot speeds.
 * EvaluateAdditiveHumanClip follows it for an additive clip, because it needs the motion transform
 * stored there.
 */
#include "Runtime/Animation/Kinevra/HumanClip.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime/Animation/Kinevra/RootMotion.h"
#include "Runtime/Animation/Kinevra/SkeletonPose.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"

namespace kinevra {

using namespace math;

namespace {

// Replaces a rotation's w of exactly 0 in the foot speeds, where w is a divisor.
constexpr float kZeroRotationW = 1.0015716e-6f;

/// Fills the pose from `value(curve index)`; a missing curve id reads as `missing(id)`.
template <class Value>
void PoseFromCurves(const ClipConstant& clip, MusclePose* pose, Value value) {
  auto v = [&](int id, float missing) {
    const int32_t curve = clip.m_CurveIds[id];
    return curve < 0 ? missing : value(uint32_t(curve));
  };
  // Seven consecutive ids make a transform: three for translation, four for rotation. The default
  // of 1 for w turns a rotation without curves into the identity instead of a zero quaternion.
  // Scale is not touched, which is why the body's is set separately below.
  auto transform = [&](int first, TransformX& x) {
    x.t = F4(v(first, 0), v(first + 1, 0), v(first + 2, 0), 0.0f);
    x.q = Normalize(F4(v(first + 3, 0), v(first + 4, 0), v(first + 5, 0), v(first + 6, 1)));
  };
  transform(kRootCurveId, pose->m_BodyX);
  pose->m_BodyX.s = F4(1, 1, 1, 1);
  for (int g = 0; g < kGoalCount; ++g) transform(kGoalCurveId + 7 * g, pose->m_Goals[g].m_GoalX);
  for (int m = 0; m < kMuscleCount; ++m) pose->m_MuscleValues[m] = v(kMuscleCurveId + m, 0);
  for (int f = 0; f < kFingerValueCount; ++f) {
    pose->m_LeftFingers.m_FingerValues[f] = v(kLeftFingerCurveId + f, 0);
    pose->m_RightFingers.m_FingerValues[f] = v(kRightFingerCurveId + f, 0);
  }
  for (int k = 0; k < kTranslationDoFCount; ++k) {
    const int first = kTranslationDoFCurveId + 3 * k;
    pose->m_TranslationDoF[k] = F4(v(first, 0), v(first + 1, 0), v(first + 2, 0), 0.0f);
  }
}

/// Applies `op(out, a, b)` to every value of the poses.
template <class Op>
void ForEachValue(MusclePose* out, const MusclePose* a, const MusclePose* b, Op op) {
  // op takes its inputs by value before it writes, so out may be the same pose as a or b.
  for (int m = 0; m < kMuscleCount; ++m) op(out->m_MuscleValues[m], a->m_MuscleValues[m], b->m_MuscleValues[m]);
  for (int f = 0; f < kFingerValueCount; ++f) {
    op(out->m_LeftFingers.m_FingerValues[f], a->m_LeftFingers.m_FingerValues[f], b->m_LeftFingers.m_FingerValues[f]);
    op(out->m_RightFingers.m_FingerValues[f], a->m_RightFingers.m_FingerValues[f], b->m_RightFingers.m_FingerValues[f]);
  }
  for (int k = 0; k < kTranslationDoFCount; ++k) {
    float* o = &out->m_TranslationDoF[k].x;
    const float* x = &a->m_TranslationDoF[k].x;
    const float* y = &b->m_TranslationDoF[k].x;
    for (int c = 0; c < 4; ++c) op(o[c], x[c], y[c]);
  }
}

/// X weighted by k: translation × k, rotation normalise(k·x, k·y, k·z, w), unit scale.
TransformX Weighted(const TransformX& x, float k) {
  TransformX r;
  r.t = x.t * k;
  // Scaling the axis part scales the tangent of the half angle, not the angle. A 90° turn at k =
  // 0.5 becomes about 53°, while k = 0 gives no rotation and k = 1 the full one.
  r.q = Normalize(F4(k * x.q.x, k * x.q.y, k * x.q.z, x.q.w));
  return r;
}

TransformX SubtractX(const TransformX& a, const TransformX& b) {
  TransformX r;
  const float4 c = QuatConj(b.q);
  // The inverse of composing with b at unit scale: b ∘ result gives a back.
  r.t = QuatRotate(c, a.t - b.t);
  r.q = Normalize(QuatMul(c, a.q));
  return r;
}

/// The left-right mirror of a transform: t.x negated, q = (x, −y, −z, w).
TransformX MirrorX(TransformX x) {
  x.t.x = -x.t.x;
  x.q = F4(x.q.x, -x.q.y, -x.q.z, x.q.w);
  return x;
}

/// A mirrored goal: foot goals (0, 1) turn by (0, 1, 0, 0), hand goals by (0, 0, 1, 0).
TransformX MirrorGoalX(const TransformX& x, int goal) {
  TransformX r = MirrorX(x);
  // The half turn is applied on the goal's own side, after mirroring. A second mirroring flips its
  // sign and multiplies by it again, so the two cancel and the goal returns to its first rotation.
  r.q = Normalize(QuatMul(r.q, goal < 2 ? F4(0, 1, 0, 0) : F4(0, 0, 1, 0)));
  return r;
}

TransformX WithHeading(TransformX x) {
  // The translation, height included, is kept, because the height options still have to work on
  // it.
  x.q = Heading(x.q);
  return x;
}

}  // namespace

void MusclePoseFromCurveValues(const ClipConstant& clip, const float* values, uint32_t count, MusclePose* pose) {
  // An index past the end, or a null array, reads as 0; the default for a missing curve applies
  // when the clip's id table holds a negative index.
  PoseFromCurves(clip, pose, [&](uint32_t curve) { return values && curve < count ? values[curve] : 0.0f; });
}

void MusclePoseFromStartValues(const ClipConstant& clip, MusclePose* pose) {
  const ValueDelta* d = clip.m_ValueDeltas.Get();
  PoseFromCurves(clip, pose,
                 [&](uint32_t curve) { return d && curve < clip.m_ValueDeltaCount ? d[curve].m_Start : 0.0f; });
}

void ReferencePoseFromReferenceValues(const ClipConstant& clip, MusclePose* pose) {
  MusclePoseFromCurveValues(clip, clip.m_ReferenceValues.Get(), clip.m_ReferenceValueCount, pose);
}

void ReferencePoseFromStartValues(const ClipConstant& clip, MusclePose* pose) { MusclePoseFromStartValues(clip, pose); }

void ComposeMusclePoses(MusclePose* out, const MusclePose* a, const MusclePose* b) {
  out->m_BodyX = Mul(a->m_BodyX, b->m_BodyX);
  for (int g = 0; g < kGoalCount; ++g) out->m_Goals[g].m_GoalX = Mul(a->m_Goals[g].m_GoalX, b->m_Goals[g].m_GoalX);
  ForEachValue(out, a, b, [](float& o, float x, float y) { o = x + y; });
}

void SubtractMusclePoses(MusclePose* out, const MusclePose* a, const MusclePose* b) {
  out->m_BodyX = SubtractX(a->m_BodyX, b->m_BodyX);
  for (int g = 0; g < kGoalCount; ++g)
    out->m_Goals[g].m_GoalX = SubtractX(a->m_Goals[g].m_GoalX, b->m_Goals[g].m_GoalX);
  ForEachValue(out, a, b, [](float& o, float x, float y) { o = x - y; });
}

void WeightMusclePose(MusclePose* out, const MusclePose* pose, float w) {
  out->m_BodyX = Weighted(pose->m_BodyX, w);
  for (int g = 0; g < kGoalCount; ++g) out->m_Goals[g].m_GoalX = Weighted(pose->m_Goals[g].m_GoalX, w);
  // The pose is passed twice because the helper expects two inputs; the second is ignored.
  ForEachValue(out, pose, pose, [w](float& o, float x, float) { o = x * w; });
}

void MirrorMusclePose(MusclePose* pose) {
  // The first 18 muscles have no left or right partner to trade with, so they mirror by sign
  // alone. The later ones trade places without a sign change: 18 to 25 with 26 to 33, and 34 to 42
  // with 43 to 51.
  static constexpr float kSigns[18] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
  float* m = pose->m_MuscleValues;
  for (int i = 0; i < 18; ++i) m[i] *= kSigns[i];
  std::swap_ranges(m + 34, m + 43, m + 43);  // left arm with right arm
  std::swap_ranges(m + 18, m + 26, m + 26);  // left leg with right leg
  std::swap(pose->m_Goals[0].m_GoalX, pose->m_Goals[1].m_GoalX);
  std::swap(pose->m_Goals[2].m_GoalX, pose->m_Goals[3].m_GoalX);
  // The goals were swapped within the pairs 0/1 and 2/3, so the index still selects the right half
  // turn for each.
  for (int g = 0; g < kGoalCount; ++g) pose->m_Goals[g].m_GoalX = MirrorGoalX(pose->m_Goals[g].m_GoalX, g);
  pose->m_BodyX = MirrorX(pose->m_BodyX);
  std::swap(pose->m_LeftFingers.m_FingerValues, pose->m_RightFingers.m_FingerValues);
  for (float4& t : pose->m_TranslationDoF) t.x = -t.x;
  std::swap(pose->m_TranslationDoF[3], pose->m_TranslationDoF[4]);
  std::swap(pose->m_TranslationDoF[5], pose->m_TranslationDoF[6]);
}

void SamplePreviousHumanX(const ClipConstant& clip, const ClipSampleInput& in, MotionResult& m,
                          StreamedKeyCache& cache) {
  float position = 0.0f, integral = 0.0f;
  // The sign of the current time, not of the previous one, is passed here, and
  // EvaluateHumanClipMotion does the same for its previous sample, so both calls describe the same
  // moment.
  const float time =
      ComputeClipTime(clip.m_Looping != 0, position, integral, in.m_Time < 0.0f, in.m_PreviousTime, clip.m_StartTime,
                      clip.m_StopTime, clip.m_CycleOffset + in.m_CycleOffset, in.m_Direction);
  m.m_PrevMotionX = SampleMotionX(clip, cache, time);
  m.m_PrevRootX = SampleRootX(clip, cache, time);
  // At this point the feet are relative to the body root; EvaluateHumanClipMotion moves them into
  // the previous motion frame.
  m.m_LeftFootX = SampleGoalX(clip, cache, time, 0);
  m.m_RightFootX = SampleGoalX(clip, cache, time, 1);
}

void EvaluateHumanClipMotion(const ClipConstant& clip, const ClipSampleInput& in, const CurveSampleBuffer& samples,
                             MotionResult& m, MusclePose* pose, StreamedKeyCache& cache) {
  const bool looping = clip.m_Looping != 0;
  const float offset = clip.m_CycleOffset + in.m_CycleOffset;
  // position weights the seamless loop's corrections, and integral serves as the cycle number when
  // whole loops are counted.
  auto clipTime = [&](float t, bool negative, float& position, float& integral) {
    return ComputeClipTime(looping, position, integral, negative, t, clip.m_StartTime, clip.m_StopTime, offset,
                           in.m_Direction);
  };
  // 1-2. Cycle positions and clip times; the pose from the curve samples.
  float p0, i0, p1, i1;
  clipTime(in.m_PreviousTime, in.m_Time < 0.0f, p0, i0);
  const float currentTime = clipTime(in.m_Time, in.m_Time < 0.0f, p1, i1);
  MusclePoseFromCurveValues(clip, samples.values, samples.count, pose);

  // 3-4. The body's stop transform and the four motion transforms.
  const TransformX& deltaPoseBody = clip.m_DeltaPose.m_BodyX;
  // The delta pose's body leads from the stop to the start, so the stop is the start with that
  // delta undone: stopX ∘ delta = m_StartX.
  const TransformX stopX = Mul(clip.m_StartX, Inverse(deltaPoseBody));
  const bool motionCurves = HasMotionCurves(clip);
  TransformX start, stop, previous, current;
  if (motionCurves) {
    start = MotionStartX(clip), stop = MotionStopX(clip);
    previous = m.m_PrevMotionX, current = SampleMotionX(clip, cache, currentTime);
  } else {
    // Without motion curves the body root stands in for the motion transform, reduced to its
    // heading so that tilt stays in the pose.
    start = WithHeading(clip.m_StartX), stop = WithHeading(stopX);
    previous = WithHeading(m.m_PrevRootX), current = WithHeading(pose->m_BodyX);
  }

  // The target sample: its body root, its feet, its motion transform and, for a goal target,
  // the goal there.
  const bool mirror = (clip.m_Mirror != 0) != in.m_Mirror;
  float pT, iT;
  const float sampledTargetTime = clipTime(in.m_TargetTime, in.m_TargetTime < 0.0f, pT, iT);
  // A target at exactly 1 means the end of the clip. It takes the stop time and stop transforms
  // directly, whatever time the cycle mapping returns for 1.
  const bool atStop = in.m_TargetTime == 1.0f;
  const float targetTime = atStop ? clip.m_StopTime : sampledTargetTime;
  auto stopFoot = [&](int g) {
    const TransformX& footStart = g == 0 ? clip.m_LeftFootStartX : clip.m_RightFootStartX;
    // Undoing the goal's delta gives the foot relative to the body at the stop, and stopX then
    // places it in the clip's space.
    return Mul(stopX, Mul(footStart, Inverse(clip.m_DeltaPose.m_Goals[g].m_GoalX)));
  };
  TransformX targetRoot, targetFeet[2];
  if (atStop) {
    targetRoot = stopX;
    targetFeet[0] = stopFoot(0), targetFeet[1] = stopFoot(1);
  } else {
    targetRoot = SampleRootX(clip, cache, targetTime);
    for (int g = 0; g < 2; ++g) targetFeet[g] = Mul(targetRoot, SampleGoalX(clip, cache, targetTime, g));
  }
  TransformX targetMotion = motionCurves ? SampleMotionX(clip, cache, targetTime) : WithHeading(targetRoot);
  // Target indices 2 to 5 name goals 0 to 3. Sampling happens before mirroring, so a mirrored clip
  // samples the opposite limb: index 2 reads goal 1, which the mirroring below turns into goal 0.
  const int32_t targetGoal =
      in.m_TargetIndex >= 2 && in.m_TargetIndex <= 5 ? (in.m_TargetIndex - 2) ^ (mirror ? 1 : 0) : -1;
  TransformX sampledGoal;
  if (targetGoal >= 0) sampledGoal = SampleGoalX(clip, cache, targetTime, targetGoal);

  // The clip's options, without motion curves only; heights may first drop to the feet.
  if (!motionCurves) {
    // All five transforms are lowered alike, before the options use them. A root at height 1.0
    // with feet at 0.1 and 0.05 drops to 0.05.
    if (clip.m_HeightFromFeet) {
      auto lower = [](TransformX& x, const TransformX& left, const TransformX& right) {
        x.t.y = std::min(x.t.y, std::min(left.t.y, right.t.y));
      };
      lower(start, Mul(clip.m_StartX, clip.m_LeftFootStartX), Mul(clip.m_StartX, clip.m_RightFootStartX));
      lower(stop, stopFoot(0), stopFoot(1));
      lower(previous, Mul(m.m_PrevRootX, m.m_LeftFootX), Mul(m.m_PrevRootX, m.m_RightFootX));
      lower(current, Mul(pose->m_BodyX, pose->m_Goals[0].m_GoalX), Mul(pose->m_BodyX, pose->m_Goals[1].m_GoalX));
      lower(targetMotion, targetFeet[0], targetFeet[1]);
    }
    TransformX* const others[] = {&stop, &previous, &current, &targetMotion};
    ApplyRootCurveOptions(clip, start, others, 4);
    // A factor of 0 switches off the pivot correction in ComputeRootDeltaAndPivot and holds its
    // pivot weight at 0.5.
    m.m_PlanarMotionFactor = clip.m_HoldPlanar ? 0.0f : 1.0f;
  }

  // The body in the current motion frame, the previous root in the previous one and the
  // target body in the target's.
  TransformX B = InverseMul(current, pose->m_BodyX);
  B.s = F4(1, 1, 1, 1);
  TransformX R = InverseMul(previous, m.m_PrevRootX);
  TransformX T = InverseMul(targetMotion, targetRoot);

  // The seamless loop's corrections, each weighted by its cycle position.
  if (looping && clip.m_SeamlessLoop) {
    MusclePose weighted = clip.m_DeltaPose;
    // The correction grows with the cycle position: a muscle delta of -0.3 adds nothing at 0,
    // -0.15 halfway and the full -0.3 at the end, where the pose meets the next loop's start.
    WeightMusclePose(&weighted, &clip.m_DeltaPose, p1);
    // This also changes the pose's body, but B was taken beforehand and replaces it below, so the
    // body is not corrected twice.
    ComposeMusclePoses(pose, pose, &weighted);
    const TransformX Os = InverseMul(start, clip.m_StartX);
    const TransformX Oe = InverseMul(stop, stopX);
    // O leads from the body's offset at the stop to its offset at the start (Oe ∘ O = Os), so at
    // full weight the stop offset becomes the start offset.
    const TransformX O = InverseMul(Oe, Os);
    B = Mul(B, Weighted(O, p1));
    R = Mul(R, Weighted(O, p0));
    T = Mul(T, Weighted(O, pT));
    m.m_LeftFootX = Mul(m.m_LeftFootX, Weighted(clip.m_DeltaPose.m_Goals[0].m_GoalX, p0));
    m.m_RightFootX = Mul(m.m_RightFootX, Weighted(clip.m_DeltaPose.m_Goals[1].m_GoalX, p0));
    if (targetGoal >= 0) sampledGoal = Mul(sampledGoal, Weighted(clip.m_DeltaPose.m_Goals[targetGoal].m_GoalX, pT));
    // A target in another cycle is moved by the clip's start-to-stop transform once per cycle
    // between: iT = 3 and i1 = 2 give one repeat.
    targetMotion = Mul(targetMotion, RepeatTransformX(InverseMul(start, stop), int32_t(iT - i1)));
  }
  pose->m_BodyX = B;
  // Goals were relative to the body. They now share its motion frame, as the previous feet do
  // after the next two lines, so the foot speeds can compare them through D.
  for (LimbGoal& goal : pose->m_Goals) goal.m_GoalX = Mul(B, goal.m_GoalX);
  m.m_LeftFootX = Mul(R, m.m_LeftFootX);
  m.m_RightFootX = Mul(R, m.m_RightFootX);

  // 9-10. The step's delta and the match target in the current motion frame.
  TransformX D = ClipMotionDelta(clip, in, i0, i1, start, stop, previous, current, !motionCurves, !motionCurves);
  m.m_TargetX = InverseMul(current, targetMotion);

  // Mirroring when the clip's flag and the input's differ.
  if (mirror) {
    MirrorMusclePose(pose);
    D = MirrorX(D);
    // The copy keeps the old left foot, which the next line overwrites. Passing goal 0 for both
    // feet is enough, since goals 0 and 1 take the same half turn.
    const TransformX left = m.m_LeftFootX;
    m.m_LeftFootX = MirrorGoalX(m.m_RightFootX, 0);
    m.m_RightFootX = MirrorGoalX(left, 0);
    m.m_TargetX = MirrorX(m.m_TargetX);
    T = MirrorX(T);
    if (targetGoal >= 0) sampledGoal = MirrorGoalX(sampledGoal, in.m_TargetIndex - 2);
  }

  // 12-13. The match target refined to the body or the goal; the motion outputs.
  if (in.m_TargetIndex >= 1) m.m_TargetX = Mul(m.m_TargetX, T);
  // The target builds up in steps: index 0 stops at the motion transform, 1 adds the body, and 2
  // to 5 add the goal relative to the body.
  if (in.m_TargetIndex >= 2 && targetGoal >= 0) m.m_TargetX = Mul(m.m_TargetX, sampledGoal);
  m.m_MotionX = current;
  SetClipMotionVelocity(clip, in, D, m);

  // Foot speeds: each foot's move from its previous transform through the step's delta.
  m.m_LeftFootSpeedT = m.m_LeftFootSpeedQ = m.m_RightFootSpeedT = m.m_RightFootSpeedQ = 0.0f;
  if (m.m_DeltaTime == 0.0f) return;
  auto speeds = [&](const TransformX& previousFoot, const TransformX& goal, float& speedT, float& speedQ) {
    // If the delta exactly offsets the foot's own movement, F is the identity and both speeds are
    // 0.
    const TransformX F = InverseMul(previousFoot, Mul(D, goal));
    const float w = F.q.w == 0.0f ? kZeroRotationW : F.q.w;
    // Twice the arctangent gives radians per axis. A quarter turn about y has y/w = 1, so v.y is
    // about 1.571, and a step of 0.5 s makes the speed about 3.14.
    const float4 v = F4(std::atan(F.q.x / w), std::atan(F.q.y / w), std::atan(F.q.z / w), 0.0f) * 2.0f;
    speedT = Length3(F.t) / m.m_DeltaTime;
    speedQ = Length3(v) / m.m_DeltaTime;
  };
  speeds(m.m_LeftFootX, pose->m_Goals[0].m_GoalX, m.m_LeftFootSpeedT, m.m_LeftFootSpeedQ);
  speeds(m.m_RightFootX, pose->m_Goals[1].m_GoalX, m.m_RightFootSpeedT, m.m_RightFootSpeedQ);
}

void EvaluateAdditiveHumanClip(const ClipConstant& clip, MotionResult& m, MusclePose* pose) {
  MusclePose reference;
  // The curve readers leave some fields alone, so the reference needs defined values first.
  InitMusclePose(&reference);
  if (clip.m_ReferenceValueCount > 0 && clip.m_ReferenceValues.Get())
    ReferencePoseFromReferenceValues(clip, &reference);
  else
    ReferencePoseFromStartValues(clip, &reference);
  if (clip.m_Mirror) MirrorMusclePose(&reference);
  // The pose's body is relative to the motion transform, while the reference's comes straight from
  // the curves, so the body is composed back before the subtraction.
  pose->m_BodyX = Mul(m.m_MotionX, pose->m_BodyX);
  SubtractMusclePoses(pose, pose, &reference);
  for (LimbGoal& goal : pose->m_Goals) goal.m_GoalX = TransformX{};
  ClearMotion(&m);
}

}  // namespace kinevra
