#pragma once
// The curve-valued and colour-valued parameters of the particle modules. A MinMaxCurve is a
// constant, a curve over normalised time, or a random blend of two constants or two curves;
// loading or validating one turns its curves into two-segment cubics that evaluate without a
// key search, with the general curve as the fallback. A MinMaxGradient is the colour
// counterpart, blended with packed integer arithmetic.

#include <cstdint>
#include <utility>

#include "Runtime/Core/Curves/AnimationCurve.h"
#include "Runtime/Core/Curves/Gradient.h"
#include "Runtime/Core/Math/Color.h"

enum MinMaxState : int16_t {
  kMMConstant = 0,
  kMMCurve = 1,
  kMMTwoCurves = 2,
  kMMTwoConstants = 3,
};

/// Two cubic segments split at the middle key: ((a x + b) x + c) x + d on [0, split], the
/// second at x - split beyond.
struct TwoSegmentCubic {
  float coeff[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};  // a, b, c, d per segment
  float split = 1.0f;
  float integralAtSplit = 0.0f;

  /// False (and unchanged) when the curve has more than three keys or its ends are not
  /// within 1e-4 of 0 and 1.
  bool Build(const AnimationCurve& curve, float factor);
  float Evaluate(float x) const {
    const int s = x > split ? 1 : 0;
    const float u = s ? x - split : x;
    const float* c = coeff[s];
    return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
  }
  // Integration of the form (CurveIntegration.h): rescale in place, then evaluate the integral.
  void Integrate();
  void IntegrateTwice();
  float EvaluateIntegral(float x) const;
  float EvaluateDoubleIntegral(float x) const;
};

struct PiecewiseCubic;

/// The Hermite coefficients (a, b, c, d) of the segment from k0 to k1, in the time since k0.
void HermiteCoefficients(const Keyframe& k0, const Keyframe& k1, float out[4]);

class MinMaxCurve {
 public:
  MinMaxCurve();

  /// Replaces a curve's keys with (0, value) and (1, value) and builds `polynomial` from it.
  static void SetConstantCurve(AnimationCurve& curve, TwoSegmentCubic& polynomial, float value);
  bool RebuildPolynomials();
  /// The smallest and largest value the curve can produce.
  std::pair<float, float> GetScalarRange() const;
  // Integrated forms (CurveIntegration.cpp).
  /// Whether the curve (and in modes 2 and 3 the minimum curve) fits at most eight segments.
  bool CanBuildPiecewise() const;
  /// pair[0] from `maxCurve`, pair[1] from `minCurve` in modes 2 and 3 (else `maxCurve`), times `scalar`.
  void BuildPiecewise(PiecewiseCubic pair[2]) const;
  /// (low, high) of the once- and twice-integrated curve over normalised time 0..1.
  std::pair<float, float> GetIntegratedRange() const;
  std::pair<float, float> GetDoubleIntegratedRange() const;

  static const char* GetTypeString() { return "MinMaxCurve"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  TwoSegmentCubic polynomials[2];
  float scalar = 1.0f;
  int16_t minMaxState = kMMConstant;
  bool polynomialsValid = false;
  AnimationCurve maxCurve;
  AnimationCurve minCurve;
};

/// The value at normalised time t for the random value r (r weights the maximum).
inline float EvaluateForParticle(const MinMaxCurve& curve, float t, float r) {
  if (curve.minMaxState == kMMTwoConstants) {
    const float lo = curve.minCurve.GetKeyCount() ? curve.minCurve.GetKey(0).value : 0.0f;
    const float hi = curve.maxCurve.GetKeyCount() ? curve.maxCurve.GetKey(0).value : 0.0f;
    return (lo * curve.scalar) * (1.0f - r) + r * (curve.scalar * hi);
  }
  if (curve.minMaxState == kMMConstant) return curve.scalar;
  if (curve.polynomialsValid)
    return (1.0f - r) * curve.polynomials[1].Evaluate(t) + r * curve.polynomials[0].Evaluate(t);
  const float v = curve.maxCurve.Evaluate(t) * curve.scalar;
  if (curve.minMaxState == kMMTwoCurves) return r * v + (1.0f - r) * (curve.minCurve.Evaluate(t) * curve.scalar);
  return v;
}

/// Packed interpolation of two RGBA32 words with weight w in 0..256.
inline uint32_t LerpPacked(uint32_t c0, uint32_t c1, uint32_t w) {
  const uint32_t rb = (c0 & 0x00FF00FFu) + ((((c1 & 0x00FF00FFu) - (c0 & 0x00FF00FFu)) * w) >> 8);
  const uint32_t ga = (c0 & 0xFF00FF00u) + w * (((c1 >> 8) & 0x00FF00FFu) - ((c0 & 0xFF00FF00u) >> 8));
  return (rb & 0x00FF00FFu) | (ga & 0xFF00FF00u);
}
inline uint32_t PackColor(const ColorRGBA32& c) {
  return uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16) | (uint32_t(c.a) << 24);
}
inline ColorRGBA32 UnpackColor(uint32_t w) {
  return ColorRGBA32(uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24));
}
/// Each channel of p becomes (p * (c + 1)) >> 8.
ColorRGBA32 Modulate(const ColorRGBA32& p, const ColorRGBA32& c);

/// A gradient evaluated by the direct rule at t in 0..1.
uint32_t EvaluateGradient(const Gradient& gradient, float t);

class MinMaxGradient {
 public:
  MinMaxGradient();

  /// The colour for random byte rb at t, through the direct gradient rule.
  ColorRGBA32 Evaluate(float t, uint32_t rb) const;

  static const char* GetTypeString() { return "MinMaxGradient"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  Gradient maxGradient;
  Gradient minGradient;
  ColorRGBA32 minColor = kOpaqueWhite32;
  ColorRGBA32 maxColor = kOpaqueWhite32;
  int16_t minMaxState = 0;
};

template <class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer) {
  transfer.Transfer(scalar, "scalar");
  transfer.Transfer(maxCurve, "maxCurve");
  transfer.Transfer(minCurve, "minCurve");
  transfer.Transfer(minMaxState, "minMaxState");
  transfer.Align();
  if constexpr (TransferFunction::IsReading()) RebuildPolynomials();
}

template <class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer) {
  transfer.Transfer(maxGradient, "maxGradient");
  transfer.Transfer(minGradient, "minGradient");
  transfer.Transfer(minColor, "minColor");
  transfer.Transfer(maxColor, "maxColor");
  transfer.Transfer(minMaxState, "minMaxState");
  transfer.Align();
}
