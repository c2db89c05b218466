/*
 * Works out how far a clip moves its root during one step and stores it as velocities. Transforms
 * are read from groups of seven curves at the previous and current time, along with the clip's
 * stored start and stop values. Motion curves take precedence; root curves are first reduced to
 * their heading and adjusted by the clip's options. ClipMotionDelta then forms the step, adding
 * whole cycles when a loop was crossed, and SetClipMotionVelocity divides it by the elapsed time.
 */
#include "Runtime/Animation/Kinevra/RootMotion.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "Runtime/Animation/Kinevra/SkeletonPose.h"

namespace kinevra {

using namespace math;

namespace {

/// A transform from seven curve values (T.x, T.y, T.z, Q.x, Q.y, Q.z, Q.w).
template <class Value>
TransformX FromCurves(const ClipConstant& clip, int first, Value value) {
  float v[7];
  for (int k = 0; k < 7; ++k) {
    const int32_t id = clip.m_CurveIds[first + k];
    // A negative id marks an absent curve. Its default is 0, or 1 for Q.w, so a group with no
    // curves yields the identity.
    v[k] = id < 0 ? (k == 6 ? 1.0f : 0.0f) : value(uint32_t(id));
  }
  TransformX x;
  x.t = F4(v[0], v[1], v[2], 0.0f);
  x.q = Normalize(F4(v[3], v[4], v[5], v[6]));
  return x;
}

TransformX Sample(const ClipConstant& clip, StreamedKeyCache& cache, float time, int first) {
  const ClipCurveData* d = clip.m_CurveData.Get();
  return FromCurves(clip, first, [&](uint32_t id) { return d ? EvaluateCurve(*d, time, cache, id) : 0.0f; });
}

// Reads the stored first or last values by curve id instead of evaluating the curves, so it needs
// no key cache. Ids past the delta count read as 0.
TransformX Boundary(const ClipConstant& clip, int first, bool stop) {
  const ValueDelta* v = clip.m_ValueDeltas.Get();
  return FromCurves(clip, first, [&](uint32_t id) {
    if (!v || id >= clip.m_ValueDeltaCount) return 0.0f;
    return stop ? v[id].m_Stop : v[id].m_Start;
  });
}

// One mapped curve of the seven is enough, as FromCurves fills in the others.
bool HasCurves(const ClipConstant& clip, int first) {
  for (int k = 0; k < 7; ++k)
    if (clip.m_CurveIds[first + k] != -1) return true;
  return false;
}

TransformX Unit(TransformX x) {
  x.s = F4(1, 1, 1, 1);
  return x;
}

}  // namespace

TransformX SampleMotionX(const ClipConstant& c, StreamedKeyCache& k, float t) {
  return Sample(c, k, t, kMotionCurveId);
}
TransformX SampleRootX(const ClipConstant& c, StreamedKeyCache& k, float t) { return Sample(c, k, t, kRootCurveId); }
TransformX SampleGoalX(const ClipConstant& c, StreamedKeyCache& k, float t, int goal) {
  // Each goal takes seven consecutive slots, so goal 2 begins 14 after the first.
  return Sample(c, k, t, kGoalCurveId + 7 * goal);
}
TransformX MotionStartX(const ClipConstant& c) { return Boundary(c, kMotionCurveId, false); }
TransformX MotionStopX(const ClipConstant& c) { return Boundary(c, kMotionCurveId, true); }
TransformX RootStartX(const ClipConstant& c) { return Boundary(c, kRootCurveId, false); }
TransformX RootStopX(const ClipConstant& c) { return Boundary(c, kRootCurveId, true); }
bool HasMotionCurves(const ClipConstant& c) { return HasCurves(c, kMotionCurveId); }
bool HasRootCurves(const ClipConstant& c) { return HasCurves(c, kRootCurveId); }

TransformX RepeatTransformX(const TransformX& x, int32_t n) {
  if (n < 1) return TransformX{};
  TransformX r = x;
  // Multiplies n - 1 times, so the cost grows with the number of cycles; ClipMotionDelta caps that
  // count.
  for (int32_t i = 1; i < n; ++i) r = Mul(r, x);
  if (n > 1) r.s = F4(1, 1, 1, 1);
  return r;
}

TransformX ComputeLoopedDeltaX(const TransformX& current, const TransformX& previous, const TransformX& start,
                               const TransformX& stop, int32_t n) {
  // Without a crossed loop end the step is direct, and start and stop play no part.
  if (n <= 0) return Unit(InverseMul(previous, current));
  const TransformX startToCurrent = InverseMul(start, current);
  TransformX toStop = InverseMul(previous, stop);
  // The path runs from previous to stop, through n - 1 full cycles, then from start to current.
  // Along one axis with start 0, stop 10, previous 8 and current 3, one crossing gives 2 + 3 = 5
  // and two give 2 + 10 + 3 = 15.
  if (n >= 2) toStop = Mul(toStop, RepeatTransformX(InverseMul(start, stop), n - 1));
  return Unit(Mul(toStop, startToCurrent));
}

// Needs m_DeltaTime already set in m. The angle comes from the vector part alone, so q is expected
// with w not negative, as ClipMotionDelta returns it.
void ComputeAngularVelocity(MotionResult& m, float4 q) {
  q = Normalize(q);
  const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  // Normalisation can leave the length a hair above 1, which would make the square root below NaN.
  const float a = s > 1.0f ? 1.0f : s;
  const float asin = 1.57046f - std::sqrt(1.0f - a) * (1.57046f - 0.202755f * a + 0.0472596f * a * a);
  const float angle = 2.0f * asin;
  // Scales the axis to the angle's length. A quarter turn about y has s = 0.7071 and an angle near
  // 1.571; over a time step of 0.5 that becomes about 3.14.
  const float4 v = s > 0.0f ? F4(q.x, q.y, q.z, 0.0f) * (angle / s) : F4(0, 0, 0, 0);
  m.m_AngularVelocity = m.m_DeltaTime != 0.0f ? v * (1.0f / m.m_DeltaTime) : F4(0, 0, 0, 0);
}

float4 Heading(float4 q) { return Normalize(F4(0.0f, q.y, 0.0f, q.w)); }

float4 OrientationOffsetRotation(float degrees) {
  const float pi = 3.1415927f;
  float angle = degrees * 0.017453292f;
  // Wraps to within half a turn before halving: 270° becomes -90°, and the result is about (0,
  // -0.7071, 0, 0.7071).
  const float wrapped = std::fmod(std::fabs(angle) + pi, 2.0f * pi) - pi;
  angle = angle < 0.0f ? -wrapped : wrapped;
  const float half = Clamp(angle * 0.5f, -1.5707954f, 1.5707954f);
  return Normalize(F4(0.0f, Tan(half), 0.0f, 1.0f));
}

void ApplyRootCurveOptions(const ClipConstant& clip, TransformX& start, TransformX* const* others, int count) {
  float level = clip.m_Level;
  // With level 0.5 and a start height of 2 the offset is -1.5, which places the start at 0.5.
  if (clip.m_HeightFromStart) level -= start.t.y;
  float4 h = F4(0.0f, level, 0.0f, 0.0f);
  if (clip.m_PlanarFromStart) h.x = -start.t.x, h.z = -start.t.z;
  float4 r = OrientationOffsetRotation(clip.m_OrientationOffset);
  // Cancels the start's own rotation, so the start ends up at exactly the orientation offset. Both
  // offsets are computed before start is modified below.
  if (clip.m_RotationFromStart) r = QuatMul(r, QuatConj(start.q));
  auto offset = [&](TransformX& x) {
    x.t = x.t + h;
    x.q = Normalize(QuatMul(r, x.q));
  };
  offset(start);
  for (int i = 0; i < count; ++i) offset(*others[i]);
  // The holds run after the offsets because they copy from the start transform, which must already
  // be in its final place.
  for (int i = 0; i < count; ++i) {
    TransformX& x = *others[i];
    if (clip.m_HoldRotation) x.q = start.q;
    if (clip.m_HoldHeight) x.t.y = start.t.y;
    if (clip.m_HoldPlanar) x.t.x = start.t.x, x.t.z = start.t.z;
  }
}

TransformX ClipMotionDelta(const ClipConstant& clip, const ClipSampleInput& in, float previousIntegral,
                           float currentIntegral, TransformX start, TransformX stop, const TransformX& previous,
                           const TransformX& current, bool headingOnly, bool holds) {
  TransformX d;
  if (clip.m_Looping) {
    const float k = currentIntegral - previousIntegral;
    // The difference of the integrals counts the loop ends crossed. The cap keeps the conversion
    // to int32_t in range and bounds the multiplications in RepeatTransformX.
    const int32_t n = int32_t(Clamp(std::fabs(k), 0.0f, 1.0e6f));
    // When the crossing runs against the playback direction, the path leaves through start and
    // re-enters at stop. With start 0, stop 10, previous 1 and current 9, one such crossing gives
    // -1 - 1 = -2.
    if ((k < 0.0f) != (in.m_Direction < 0.0f)) std::swap(start, stop);
    d = ComputeLoopedDeltaX(current, previous, start, stop, n);
  } else {
    d = in.m_PreviousTime == in.m_Time ? TransformX{} : Unit(InverseMul(previous, current));
  }
  const float w = d.q.w == 0.0f ? 1.0015716e-6f : d.q.w;
  // As half-angle tangents, single axes can be dropped by zeroing them. Rebuilding with w = 1
  // below also makes w positive, which ComputeAngularVelocity relies on.
  float4 r = F4(d.q.x / w, d.q.y / w, d.q.z / w, 0.0f);
  if (headingOnly) r.x = r.z = 0.0f;
  if (holds) {
    if (clip.m_HoldHeight) d.t.y = 0.0f;
    if (clip.m_HoldPlanar) d.t.x = d.t.z = 0.0f;
    if (clip.m_HoldRotation) r = F4(0, 0, 0, 0);
  }
  d.q = Normalize(F4(r.x, r.y, r.z, 1.0f));
  return d;
}

void SetClipMotionVelocity(const ClipConstant& clip, const ClipSampleInput& in, const TransformX& d, MotionResult& m) {
  // Converts the step in clip time to elapsed time: from 0.25 to 0.5 in a clip of length 2 at
  // direction 2 gives 0.25 · 2 / 2 = 0.25. A direction of 0 gives no time and so zero velocities.
  const float dt = in.m_Direction == 0.0f ? 0.0f
                                          : (in.m_Time - in.m_PreviousTime) * (clip.m_StopTime - clip.m_StartTime) /
                                                std::fabs(in.m_Direction);
  // Must be stored before ComputeAngularVelocity, which divides by it.
  m.m_DeltaTime = dt;
  m.m_Velocity = dt != 0.0f ? d.t * (1.0f / dt) : F4(0, 0, 0, 0);
  ComputeAngularVelocity(m, d.q);
}

void EvaluateGenericRootMotion(const ClipConstant& clip, const ClipSampleInput& in, MotionResult& m,
                               StreamedKeyCache& cache) {
  // Cleared up front so that a clip with neither kind of curve returns with no motion.
  m.m_Velocity = F4(0, 0, 0, 0);
  m.m_AngularVelocity = F4(0, 0, 0, 0);
  m.m_MotionX = TransformX{};
  const bool motion = HasMotionCurves(clip);
  const bool root = HasRootCurves(clip);
  if (!motion && !root) return;

  const bool looping = clip.m_Looping != 0;
  const float offset = clip.m_CycleOffset + in.m_CycleOffset;
  // Taken from the current time and used for both conversions, so a step across zero treats its
  // two ends alike.
  const bool negative = in.m_Time < 0.0f;
  float p0, p1, i0, i1;
  const float previousTime = ComputeClipTime(looping, p0, i0, negative, in.m_PreviousTime, clip.m_StartTime,
                                             clip.m_StopTime, offset, in.m_Direction);
  const float currentTime =
      ComputeClipTime(looping, p1, i1, negative, in.m_Time, clip.m_StartTime, clip.m_StopTime, offset, in.m_Direction);

  TransformX start, stop, previous, current;
  if (motion) {
    start = MotionStartX(clip), stop = MotionStopX(clip);
    previous = SampleMotionX(clip, cache, previousTime), current = SampleMotionX(clip, cache, currentTime);
  } else {
    start = RootStartX(clip), stop = RootStopX(clip);
    previous = SampleRootX(clip, cache, previousTime), current = SampleRootX(clip, cache, currentTime);
    // Has to come before the options, which invert the start rotation and would otherwise bring
    // tilt into the others.
    for (TransformX* x : {&start, &stop, &previous, &current}) x->q = Heading(x->q);
    TransformX* const others[] = {&stop, &previous, &current};
    ApplyRootCurveOptions(clip, start, others, 3);
  }
  m.m_MotionX = current;
  m.m_MotionStartX = start;
  m.m_MotionStopX = stop;
  // Passing root as headingOnly drops tilt whenever the clip has root curves, even if the motion
  // curves supplied the samples.
  const TransformX d = ClipMotionDelta(clip, in, i0, i1, start, stop, previous, current, root, true);
  SetClipMotionVelocity(clip, in, d, m);
}

}  // namespace kinevra
