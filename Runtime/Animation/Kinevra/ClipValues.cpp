/*
 * Turns a player's time into a clip time and moves curve samples into typed value slots.
 * BindClipValues writes the slots and marks them in the mask; the passes for boundary values,
 * reference subtraction and seamless looping then touch only marked slots. Ints and bools take no
 * part in those three passes. Arrays passed together are expected to share one shape, since
 * several loops test the counts of only some of them.
 */
#include "Runtime/Animation/Kinevra/ClipValues.h"

#include <cmath>
#include <cstring>

namespace kinevra {

using namespace math;

namespace {
// A turn about one axis gives the same quaternion in all six orders, because its terms have sign 1
// in each row; the signs flip only terms that mix axes.
const float4 kRotationOrderSigns[6][2] = {{{1, 1, 1, 1}, {-1, 1, -1, 1}}, {{1, 1, 1, 1}, {1, 1, -1, -1}},
                                          {{1, -1, 1, 1}, {-1, 1, 1, 1}}, {{1, 1, 1, 1}, {-1, 1, 1, -1}},
                                          {{1, -1, 1, 1}, {1, 1, -1, 1}}, {{1, -1, 1, 1}, {1, 1, 1, -1}}};

// Summed in 64 bits so it cannot wrap: with 10 samples, n = 3 fits at 7 but not at 8. An index of
// -1 fails, which is how an unbound slot is found.
bool Fits(const CurveSampleBuffer& s, int32_t i, int n) { return i >= 0 && uint64_t(i) + uint64_t(n) <= s.count; }
}  // namespace

// An order outside 0 to 5 falls back to row 0, so the table is not read past its ends.
const float4* RotationOrderSigns(int order) { return kRotationOrderSigns[order >= 0 && order < 6 ? order : 0]; }

float4 EulerToQuaternion(float4 deg, int order) {
  const float k = 0.017453292f;
  // Half angles, in turns, for CosTurns and SinTurns. For (90, 0, 0) degrees a is about (0.707, 0,
  // 0, 0.707) and b is about 0, which is the quarter turn about x.
  const float hx = deg.x * k * 0.5f * kTurnsPerRadian;
  const float hy = deg.y * k * 0.5f * kTurnsPerRadian;
  const float hz = deg.z * k * 0.5f * kTurnsPerRadian;
  const float cx = CosTurns(hx), sx = SinTurns(hx);
  const float cy = CosTurns(hy), sy = SinTurns(hy);
  const float cz = CosTurns(hz), sz = SinTurns(hz);
  const float4* sign = RotationOrderSigns(order);
  const float4 a = F4(sx * cz, sx * sz, cx * sz, cx * cz) * cy;
  const float4 b = F4(cx * sz, cx * cz, sx * cz, sx * sz) * sy;
  return sign[0] * a + sign[1] * b;
}

float ComputeClipTime(bool looping, float& p, float& integralPart, bool negative, float t, float start, float stop,
                      float cycleOffset, float direction) {
  integralPart = 0.0f;
  if (looping) {
    // A time of 2.25 with offset 0.5 gives 2.75: position 0.75, integral part 2. modf keeps the
    // sign, so -0.25 without an offset stays -0.25, and adding 1 makes it 0.75.
    p = std::modf(t + cycleOffset, &integralPart);
    if (negative) p = p + 1.0f;
  } else {
    // The offset reaches only the integral part here; the position is t itself held to 0..1, so
    // 1.5 stays at the clip's end.
    std::modf(t + cycleOffset, &integralPart);
    p = Clamp(t, 0.0f, 1.0f);
  }
  // signbit also counts -0.0 as reversed. With start 1 and stop 3, position 0.75 gives 2.5, and
  // its reverse 0.25 gives 1.5.
  if (std::signbit(direction)) p = 1.0f - p;
  return start + (stop - start) * p;
}

// d and mask need the slots that out and the binding share, as only those two counts bound the
// loops. Bool slots and their marks are left as they were.
void BindClipValues(const ValueArray* d, const ClipConstant&, const CurveSampleBuffer& s, const ClipValueBinding& b,
                    uint32_t stride, ValueArray* out, ValueArrayMask* mask, bool u) {
  const uint8_t unbound = u ? 1 : 0;
  for (uint32_t i = 0; i < out->m_PositionCount && i < b.m_PositionCount; ++i) {
    const int32_t c = b.m_PositionCurves[i];
    if (!Fits(s, c, 3)) {
      out->m_PositionValues[i] = d->m_PositionValues[i];
      mask->m_PositionValues[i] = unbound;
    } else {
      out->m_PositionValues[i] = F4(s.values[c], s.values[c + 1], s.values[c + 2], 0.0f);
      mask->m_PositionValues[i] = 1;
    }
  }
  for (uint32_t i = 0; i < out->m_QuaternionCount && i < b.m_QuaternionCount; ++i) {
    // Quaternion curves win over Euler curves; either table may be null, which counts as no curve.
    const int32_t r = b.m_RotationCurves ? b.m_RotationCurves[i] : -1;
    const int32_t e = b.m_EulerCurves ? b.m_EulerCurves[i] : -1;
    if (Fits(s, r, 4)) {
      out->m_QuaternionValues[i] = F4(s.values[r], s.values[r + 1], s.values[r + 2], s.values[r + 3]);
      mask->m_QuaternionValues[i] = 1;
    } else if (Fits(s, e, 3)) {
      const int order = b.m_RotationOrders ? b.m_RotationOrders[i] : 0;
      out->m_QuaternionValues[i] = EulerToQuaternion(F4(s.values[e], s.values[e + 1], s.values[e + 2], 0.0f), order);
      mask->m_QuaternionValues[i] = 1;
    } else {
      out->m_QuaternionValues[i] = d->m_QuaternionValues[i];
      mask->m_QuaternionValues[i] = unbound;
    }
  }
  for (uint32_t i = 0; i < out->m_ScaleCount && i < b.m_ScaleCount; ++i) {
    const int32_t c = b.m_ScaleCurves[i];
    if (!Fits(s, c, 3)) {
      out->m_ScaleValues[i] = d->m_ScaleValues[i];
      mask->m_ScaleValues[i] = unbound;
    } else {
      out->m_ScaleValues[i] = F4(s.values[c], s.values[c + 1], s.values[c + 2], 1.0f);
      mask->m_ScaleValues[i] = 1;
    }
  }
  for (uint32_t i = 0; i < out->m_FloatCount && i < b.m_FloatCount; ++i) {
    const int32_t c = b.m_FloatCurves[i];
    if (!Fits(s, c, 1)) {
      out->m_FloatValues[i] = d->m_FloatValues[i];
      mask->m_FloatValues[i] = unbound;
    } else {
      out->m_FloatValues[i] = s.values[c];
      mask->m_FloatValues[i] = 1;
    }
  }
  for (uint32_t i = 0; i < out->m_IntCount && i < b.m_IntCount; ++i) {
    const int32_t c = b.m_IntCurves[i];
    if (!Fits(s, c, 1)) {
      out->m_IntValues[i] = d->m_IntValues[i];
      mask->m_IntValues[i] = unbound;
      continue;
    }
    // A sample outside the object table (or not a number) takes the default, unmarked.
    const float v = s.values[c];
    if (!b.m_ObjectTable || !(v >= 0.0f && v < float(b.m_ObjectCount))) {
      out->m_IntValues[i] = d->m_IntValues[i];
      mask->m_IntValues[i] = 0;
    } else {
      // The fraction is dropped: a sample of 3.7 with stride 12 reads the word at byte 36. memcpy
      // allows records at any alignment.
      const uint64_t record = uint64_t(v);
      int32_t value;
      std::memcpy(&value, b.m_ObjectTable + record * stride, 4);
      out->m_IntValues[i] = value;
      mask->m_IntValues[i] = 1;
    }
  }
}

void CopyMaskedDefaults(const ValueArray* d, ValueArray* out, const ValueArrayMask* m) {
  auto kind = [](uint32_t mc, const auto& mp, uint32_t oc, const auto& op, uint32_t dc, const auto& dp) {
    for (uint32_t i = 0; i < mc && i < oc && i < dc; ++i)
      if (mp[i]) op[i] = dp[i];
  };
  kind(m->m_PositionCount, m->m_PositionValues, out->m_PositionCount, out->m_PositionValues, d->m_PositionCount,
       d->m_PositionValues);
  kind(m->m_QuaternionCount, m->m_QuaternionValues, out->m_QuaternionCount, out->m_QuaternionValues,
       d->m_QuaternionCount, d->m_QuaternionValues);
  kind(m->m_ScaleCount, m->m_ScaleValues, out->m_ScaleCount, out->m_ScaleValues, d->m_ScaleCount, d->m_ScaleValues);
  kind(m->m_FloatCount, m->m_FloatValues, out->m_FloatCount, out->m_FloatValues, d->m_FloatCount, d->m_FloatValues);
  kind(m->m_IntCount, m->m_IntValues, out->m_IntCount, out->m_IntValues, d->m_IntCount, d->m_IntValues);
  kind(m->m_BoolCount, m->m_BoolValues, out->m_BoolCount, out->m_BoolValues, d->m_BoolCount, d->m_BoolValues);
}

void GetClipBoundaryValues(const ClipConstant& clip, const ClipValueBinding& b, const ValueArrayMask* m,
                           ValueArray* start, ValueArray* stop, ValueArray* reference) {
  const ValueDelta* v = clip.m_ValueDeltas.Get();
  const uint32_t vc = v ? clip.m_ValueDeltaCount : 0;
  const float* r = clip.m_ReferenceValues.Get();
  const uint32_t rc = r ? clip.m_ReferenceValueCount : 0;
  // Entries outside the table read as 0, component by component, and so does every entry when the
  // table is null.
  auto startOf = [&](int32_t i) { return i >= 0 && uint32_t(i) < vc ? v[i].m_Start : 0.0f; };
  auto stopOf = [&](int32_t i) { return i >= 0 && uint32_t(i) < vc ? v[i].m_Stop : 0.0f; };
  // Without reference values the clip's start values serve as the reference; with them, an index
  // outside their range gives 0.
  auto refOf = [&](int32_t i) { return rc ? (i >= 0 && uint32_t(i) < rc ? r[i] : 0.0f) : startOf(i); };
  auto vec3 = [](auto f, int32_t i, float w) { return F4(f(i), f(i + 1), f(i + 2), w); };
  for (uint32_t i = 0; i < m->m_PositionCount && i < b.m_PositionCount; ++i) {
    const int32_t c = b.m_PositionCurves[i];
    // A slot marked without a curve keeps the values its arrays were created with.
    if (!m->m_PositionValues[i] || c < 0) continue;
    start->m_PositionValues[i] = vec3(startOf, c, 0.0f);
    stop->m_PositionValues[i] = vec3(stopOf, c, 0.0f);
    reference->m_PositionValues[i] = vec3(refOf, c, 0.0f);
  }
  for (uint32_t i = 0; i < m->m_QuaternionCount && i < b.m_QuaternionCount; ++i) {
    if (!m->m_QuaternionValues[i]) continue;
    const int32_t q = b.m_RotationCurves ? b.m_RotationCurves[i] : -1;
    const int32_t e = b.m_EulerCurves ? b.m_EulerCurves[i] : -1;
    if (q >= 0) {
      auto quat = [&](auto f) { return F4(f(q), f(q + 1), f(q + 2), f(q + 3)); };
      start->m_QuaternionValues[i] = quat(startOf);
      stop->m_QuaternionValues[i] = quat(stopOf);
      reference->m_QuaternionValues[i] = quat(refOf);
    } else if (e >= 0) {
      const int order = b.m_RotationOrders ? b.m_RotationOrders[i] : 0;
      // Each boundary is converted first, so start and stop are later compared as rotations and
      // not as angles.
      start->m_QuaternionValues[i] = EulerToQuaternion(vec3(startOf, e, 0.0f), order);
      stop->m_QuaternionValues[i] = EulerToQuaternion(vec3(stopOf, e, 0.0f), order);
      reference->m_QuaternionValues[i] = EulerToQuaternion(vec3(refOf, e, 0.0f), order);
    }
  }
  for (uint32_t i = 0; i < m->m_ScaleCount && i < b.m_ScaleCount; ++i) {
    const int32_t c = b.m_ScaleCurves[i];
    if (!m->m_ScaleValues[i] || c < 0) continue;
    start->m_ScaleValues[i] = vec3(startOf, c, 1.0f);
    stop->m_ScaleValues[i] = vec3(stopOf, c, 1.0f);
    reference->m_ScaleValues[i] = vec3(refOf, c, 1.0f);
  }
  for (uint32_t i = 0; i < m->m_FloatCount && i < b.m_FloatCount; ++i) {
    const int32_t c = b.m_FloatCurves[i];
    if (!m->m_FloatValues[i] || c < 0) continue;
    start->m_FloatValues[i] = startOf(c);
    stop->m_FloatValues[i] = stopOf(c);
    reference->m_FloatValues[i] = refOf(c);
  }
}

void SubtractReferenceValues(const ValueArray* ref, ValueArray* v, const ValueArrayMask* m) {
  for (uint32_t i = 0; i < v->m_PositionCount && i < m->m_PositionCount; ++i)
    if (m->m_PositionValues[i]) v->m_PositionValues[i] = v->m_PositionValues[i] - ref->m_PositionValues[i];
  // Leaves the rotation that gives the value back when multiplied onto the reference: ref * result
  // = value.
  for (uint32_t i = 0; i < v->m_QuaternionCount && i < m->m_QuaternionCount; ++i)
    if (m->m_QuaternionValues[i])
      v->m_QuaternionValues[i] = Normalize(QuatMul(QuatConj(ref->m_QuaternionValues[i]), v->m_QuaternionValues[i]));
  // A plain difference, so a scale equal to its reference becomes 0 and not 1.
  for (uint32_t i = 0; i < v->m_ScaleCount && i < m->m_ScaleCount; ++i)
    if (m->m_ScaleValues[i]) v->m_ScaleValues[i] = v->m_ScaleValues[i] - ref->m_ScaleValues[i];
  for (uint32_t i = 0; i < v->m_FloatCount && i < m->m_FloatCount; ++i)
    if (m->m_FloatValues[i]) v->m_FloatValues[i] -= ref->m_FloatValues[i];
}

// Spreads the gap between the clip's ends over the cycle: positions, scales and floats gain
// nothing at p = 0, and at p = 1 the stop value lands on the start value. With start 1 and stop 5,
// p = 0.5 adds -2.
void ApplySeamlessLoopToValues(const ValueArray* start, const ValueArray* stop, ValueArray* v, const ValueArrayMask* m,
                               float p) {
  for (uint32_t i = 0; i < v->m_PositionCount && i < m->m_PositionCount; ++i)
    if (m->m_PositionValues[i])
      v->m_PositionValues[i] = v->m_PositionValues[i] + (start->m_PositionValues[i] - stop->m_PositionValues[i]) * p;
  for (uint32_t i = 0; i < v->m_QuaternionCount && i < m->m_QuaternionCount; ++i) {
    if (!m->m_QuaternionValues[i]) continue;
    const float4 d = QuatMul(QuatConj(stop->m_QuaternionValues[i]), start->m_QuaternionValues[i]);
    // Scaling only x, y and z before normalizing gives a part of the turn d, and all of it at p =
    // 1. Multiplied on the right, the full turn takes stop to start, as stop * conj(stop) * start
    // = start.
    const float4 w = Normalize(F4(p * d.x, p * d.y, p * d.z, d.w));
    v->m_QuaternionValues[i] = Normalize(QuatMul(v->m_QuaternionValues[i], w));
  }
  for (uint32_t i = 0; i < v->m_ScaleCount && i < m->m_ScaleCount; ++i)
    if (m->m_ScaleValues[i])
      v->m_ScaleValues[i] = v->m_ScaleValues[i] + (start->m_ScaleValues[i] - stop->m_ScaleValues[i]) * p;
  for (uint32_t i = 0; i < v->m_FloatCount && i < m->m_FloatCount; ++i)
    if (m->m_FloatValues[i]) v->m_FloatValues[i] += (start->m_FloatValues[i] - stop->m_FloatValues[i]) * p;
}

}  // namespace kinevra
