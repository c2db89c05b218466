/*
 * Prepares and evaluates the curves and gradients behind the particle modules' values. Short
 * curves become pairs of cubics with the scalar multiplied in, so RebuildPolynomials must follow a
 * change to the scalar, the state or the keys. Gradients can be read straight from their keys or
 * through tables that BuildTables fills beforehand; both ways use 16-bit times and packed colours.
 */
#include "Runtime/Particles/MinMaxCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Default curves: wrap mode clamp at both ends, rotation order 4.
void PrepareCurve(AnimationCurve& curve) {
  curve.SetPreInfinity(kInternalClamp);
  curve.SetPostInfinity(kInternalClamp);
  curve.SetRotationOrder(RotationOrder(4));
}

// `x` is the time since the segment's first key, not the curve time, and the highest power comes
// first in `c`.
float SegmentValue(const float c[4], float x) { return ((c[0] * x + c[1]) * x + c[2]) * x + c[3]; }

// Widens lo and hi by the curve's values at segment ends and at turning points in between, so a
// curve can exceed its keys. Keys of value 0 at times 0 and 1 with slopes 4 and -4 give 4x - 4x²,
// whose turning point at 0.5 adds the value 1. An empty curve leaves both bounds as they were.
void ExtendCurveRange(const AnimationCurve& curve, float& lo, float& hi) {
  const size_t n = curve.GetKeyCount();
  if (n == 0) return;
  auto add = [&](float v) {
    lo = std::fmin(lo, v);
    hi = std::fmax(hi, v);
  };
  add(curve.GetKey(0).value);
  for (size_t i = 0; i + 1 < n; ++i) {
    const Keyframe& k0 = curve.GetKey(i);
    const Keyframe& k1 = curve.GetKey(i + 1);
    float c[4];
    HermiteCoefficients(k0, k1, c);
    const float a3 = 3.0f * c[0];
    const float b2 = 2.0f * c[1];
    float roots[2];
    int count = 0;
    // With almost no cubic term the derivative is a line with one root at most; the quadratic
    // formula would divide by nearly zero.
    if (std::fabs(a3) < 1e-5f) {
      if (std::fabs(b2) > 1e-5f) roots[count++] = -c[2] / b2;
    } else {
      const float disc = b2 * b2 - 4.0f * a3 * c[2];
      if (disc >= 0.0f) {
        const float s = std::sqrt(disc);
        roots[count++] = (s - b2) / (2.0f * a3);
        roots[count++] = (-s - b2) / (2.0f * a3);
      }
    }
    for (int r = 0; r < count; ++r)
      if (roots[r] >= 0.0f && k0.time + roots[r] < k1.time) add(SegmentValue(c, roots[r]));
    add(SegmentValue(c, k1.time - k0.time));
  }
}

// NaN and negative times become 0, and times above 1 become 65535; 0.5 rounds to 32768.
uint32_t Time16(float t) {
  if (!(t > 0.0f)) return 0;
  if (t > 1.0f) return 65535;
  return uint32_t(t * 65535.0f + 0.5f);
}

// The segment of `times` (count entries) that holds t16 and its 0..256 weight.
void FindSegment(const uint16_t* times, int count, uint32_t& t16, int& index, uint32_t& weight) {
  // Needs at least two entries in ascending order. After the clamp t16 is never before the chosen
  // segment's start, so the unsigned subtraction below can't wrap.
  t16 = std::clamp<uint32_t>(t16, times[0], times[count - 1]);
  index = 0;
  while (index < count - 2 && times[index + 1] < t16) ++index;
  uint32_t width = uint32_t(times[index + 1]) - times[index];
  // Two keys at the same time would otherwise divide by zero.
  if (width == 0) width = 1;
  // The shift by 16 still fits 32 bits for the largest difference, 65535. For a segment from 0 to
  // 65535, t16 = 32768 gives weight 128, half of 256.
  weight = (((t16 - times[index]) << 16) / width) >> 8;
}

}  // namespace

void HermiteCoefficients(const Keyframe& k0, const Keyframe& k1, float out[4]) {
  const float m0 = k0.outSlope;
  const float m1 = k1.inSlope;
  // An infinite slope on either side marks a step: the segment holds the first key's value
  // throughout.
  if (m0 == std::numeric_limits<float>::infinity() || m1 == std::numeric_limits<float>::infinity()) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = k0.value;
    return;
  }
  // Keys closer than 1e-4 are treated as that far apart, which keeps the divisions by the width
  // finite.
  const float w = std::fmax(k1.time - k0.time, 1e-4f);
  const float dv = k1.value - k0.value;
  out[0] = (w * m0 + w * m1 - 2.0f * dv) / (w * w * w);
  out[1] = (3.0f * dv - 2.0f * w * m0 - w * m1) / (w * w);
  out[2] = m0;
  out[3] = k0.value;
}

// Two cubics can stand for at most three keys, with the first at time 0 and the last at 1, within
// 1e-4. A curve that fails this leaves the earlier coefficients in place, so the result must be
// checked before they are used. No keys gives zero everywhere, one key a constant.
bool TwoSegmentCubic::Build(const AnimationCurve& curve, float factor) {
  const size_t n = curve.GetKeyCount();
  if (n > 3) return false;
  if (n >= 2 && (std::fabs(curve.GetKey(0).time) > 1e-4f || std::fabs(curve.GetKey(n - 1).time - 1.0f) > 1e-4f))
    return false;
  for (auto& segment : coeff)
    for (float& c : segment) c = 0.0f;
  split = 1.0f;
  if (n == 0) return true;
  if (n == 1) {
    coeff[0][3] = coeff[1][3] = curve.GetKey(0).value * factor;
    return true;
  }
  float boundary[2] = {0.0f, 1.0f};
  // With two keys the second cubic is a copy of the first and the split stays at 1; with keys at
  // 0, 0.4 and 1 the split is 0.4.
  for (size_t s = 0; s < 2; ++s) {
    if (s + 1 < n) {
      HermiteCoefficients(curve.GetKey(s), curve.GetKey(s + 1), coeff[s]);
      boundary[s] = curve.GetKey(s).time;
    } else {
      for (int k = 0; k < 4; ++k) coeff[s][k] = coeff[s - 1][k];
      boundary[s] = 1.0f;
    }
  }
  split = boundary[1];
  // Scaling every coefficient scales the value, so evaluating the cubics needs no further
  // multiplication by the factor.
  for (auto& segment : coeff)
    for (float& c : segment) c *= factor;
  return true;
}

MinMaxCurve::MinMaxCurve() {
  PrepareCurve(maxCurve);
  PrepareCurve(minCurve);
  SetConstantCurve(maxCurve, polynomials[0], 1.0f);
  SetConstantCurve(minCurve, polynomials[1], 0.0f);
}

// Builds the polynomial with a factor of 1 and not with the curve's scalar, so RebuildPolynomials
// is needed if the scalar is anything else.
void MinMaxCurve::SetConstantCurve(AnimationCurve& curve, TwoSegmentCubic& polynomial, float value) {
  const Keyframe keys[2] = {Keyframe(0.0f, value), Keyframe(1.0f, value)};
  curve.Assign(keys, keys + 2);
  curve.StripInvalidKeys();
  curve.InvalidateCache();
  polynomial.Build(curve, 1.0f);
}

bool MinMaxCurve::RebuildPolynomials() {
  // In the other states both polynomials come from maxCurve, so blending between them gives the
  // same value whatever the random factor.
  const bool two = minMaxState == kMMTwoCurves || minMaxState == kMMTwoConstants;
  const bool first = polynomials[0].Build(maxCurve, scalar);
  const bool second = polynomials[1].Build(two ? minCurve : maxCurve, scalar);
  polynomialsValid = first && second;
  return polynomialsValid;
}

std::pair<float, float> MinMaxCurve::GetScalarRange() const {
  float lo = std::numeric_limits<float>::infinity();
  float hi = -std::numeric_limits<float>::infinity();
  ExtendCurveRange(maxCurve, lo, hi);
  if (minMaxState == kMMTwoCurves || minMaxState == kMMTwoConstants) ExtendCurveRange(minCurve, lo, hi);
  // The curves are stored unscaled, so the scalar is applied after the search.
  return {lo * scalar, hi * scalar};
}

// Adding 1 before the shift makes 255 a true identity: 200 * 256 >> 8 is 200, while c = 128 gives
// 200 * 129 >> 8 = 100.
ColorRGBA32 Modulate(const ColorRGBA32& p, const ColorRGBA32& c) {
  return ColorRGBA32(uint8_t((uint32_t(p.r) * (c.r + 1u)) >> 8), uint8_t((uint32_t(p.g) * (c.g + 1u)) >> 8),
                     uint8_t((uint32_t(p.b) * (c.b + 1u)) >> 8), uint8_t((uint32_t(p.a) * (c.a + 1u)) >> 8));
}

// Colour and alpha share the entries of m_Keys but have separate times, so each finds its own
// segment and weight. Without two colour keys the colour stays white.
uint32_t EvaluateGradient(const Gradient& gradient, float t) {
  const uint32_t t16In = Time16(t);
  uint32_t color = 0xFFFFFFFFu;
  const int colorCount = std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxKeys);
  const int alphaCount = std::min<int>(gradient.m_NumAlphaKeys, Gradient::kMaxKeys);
  if (colorCount >= 2) {
    uint32_t t16 = t16In, weight = 0;
    int i = 0;
    FindSegment(gradient.m_ColorTimes, colorCount, t16, i, weight);
    color = LerpPacked(PackColor(gradient.m_Keys[i]), PackColor(gradient.m_Keys[i + 1]), weight);
  }
  if (alphaCount >= 2) {
    uint32_t t16 = t16In, weight = 0;
    int i = 0;
    FindSegment(gradient.m_AlphaTimes, alphaCount, t16, i, weight);
    const uint32_t a0 = gradient.m_Keys[i].a;
    const uint32_t a1 = gradient.m_Keys[i + 1].a;
    // When alpha falls, a1 - a0 wraps around, and the mask brings the sum back to the right byte:
    // from 200 to 100 at weight 128 it gives 150.
    const uint32_t alpha = (a0 + ((weight * (a1 - a0)) >> 8)) & 0xFFu;
    color = (color & 0x00FFFFFFu) | (alpha << 24);
  }
  return color;
}

uint32_t EvaluateTable(const OptimizedGradient& table, float t) {
  const uint32_t count = std::min<uint32_t>(table.count, 16);
  if (count < 2) return 0xFFFFFFFFu;
  // Keeps the time inside the table, so the subtraction below can't wrap when the first key lies
  // after 0.
  const uint32_t t16 = std::clamp<uint32_t>(Time16(t), table.times[0], table.times[count - 1]);
  uint32_t i = 0;
  while (i < count - 2 && table.times[i + 1] < t16) ++i;
  // The segment from time i to i + 1 keeps its reciprocal in slot i + 1.
  const uint32_t weight = ((t16 - table.times[i]) * table.reciprocals[i + 1]) >> 16;
  return LerpPacked(table.colors[i], table.colors[i + 1], weight);
}

MinMaxGradient::MinMaxGradient() = default;

// Both counts are reset first, so a table the current state doesn't need reads as empty. Only the
// gradient states 1 and 3 need tables, and they must be built again when a gradient or the state
// changes.
void MinMaxGradient::BuildTables(Tables& tables) const {
  tables.max.count = tables.min.count = 0;
  if (minMaxState == 1 || minMaxState == 3) maxGradient.BuildOptimizedGradient(tables.max);
  if (minMaxState == 3) minGradient.BuildOptimizedGradient(tables.min);
}

// Expects tables built for the present state. `rb` is the blend from the minimum towards the
// maximum colour and only matters for states 2 and up.
ColorRGBA32 MinMaxGradient::Evaluate(const Tables& tables, float t, uint32_t rb) const {
  switch (minMaxState) {
    case 0: return maxColor;
    case 1: return UnpackColor(EvaluateTable(tables.max, t));
    case 2: return UnpackColor(LerpPacked(PackColor(minColor), PackColor(maxColor), rb));
    default: return UnpackColor(EvaluateTablePair(tables.min, tables.max, rb, t));
  }
}

// Reads the keys directly and needs no tables, which suits single lookups such as the start colour
// in InitialModule.
ColorRGBA32 MinMaxGradient::Evaluate(float t, uint32_t rb) const {
  switch (minMaxState) {
    case 0: return maxColor;
    case 1: return UnpackColor(EvaluateGradient(maxGradient, t));
    case 2: return UnpackColor(LerpPacked(PackColor(minColor), PackColor(maxColor), rb));
    default: return UnpackColor(LerpPacked(EvaluateGradient(minGradient, t), EvaluateGradient(maxGradient, t), rb));
  }
}
