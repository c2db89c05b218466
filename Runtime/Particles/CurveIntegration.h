#pragma once
// Curves integrated over a particle's normalised life: the once- and twice-integrated
// two-segment form, the piecewise cubic of up to eight segments for curves that need more, and
// the cubic solver that finds the exact extremes of an integrated curve. The analytic path
// recreates particles from these integrals and the estimated bounds sum their ranges.

#include <cstdint>
#include <utility>

#include "Runtime/Particles/MinMaxCurve.h"

class Matrix4x4f;
class MinMaxAABB;
/// Up to eight cubic segments, each in the time since its start; the last one ends at 1.01 so
/// that every normalised time up to 1 finds a segment.
struct PiecewiseCubic {
  static constexpr int kMaxSegments = 8;

  float coefficients[kMaxSegments][4] = {};  // a, b, c, d
  float integralOffsets[kMaxSegments] = {};
  float doubleIntegralOffsets[kMaxSegments] = {};
  float endTimes[kMaxSegments] = {};
  int32_t segmentCount = 1;

  /// The segments a curve needs: keys, one less when the first key is at 0, one more when the
  /// last one is not at 1 (a curve without keys needs one).
  static int32_t SegmentsNeeded(const AnimationCurve& curve);
  static bool CanBuild(const AnimationCurve& curve) { return SegmentsNeeded(curve) <= kMaxSegments; }
  void Build(const AnimationCurve& curve, float factor);
  void Integrate();
  void IntegrateTwice();
  float StartTime(int32_t segment) const { return segment == 0 ? 0.0f : endTimes[segment - 1]; }
  /// The first segment whose end is at or after x, or -1 beyond the last one.
  int32_t FindSegment(float x) const {
    for (int32_t i = 0; i < segmentCount; ++i)
      if (endTimes[i] >= x) return i;
    return -1;
  }
  float EvaluateIntegral(float x) const {
    const int32_t i = FindSegment(x);
    if (i < 0) return 1.0f;
    const float u = x - StartTime(i);
    const float* c = coefficients[i];
    return integralOffsets[i] + u * (c[3] + u * (c[2] + u * (c[1] + u * c[0])));
  }
  float EvaluateDoubleIntegral(float x) const {
    const int32_t i = FindSegment(x);
    if (i < 0) return 1.0f;
    const float u = x - StartTime(i);
    const float* c = coefficients[i];
    return doubleIntegralOffsets[i] + u * integralOffsets[i] + u * u * (c[3] + u * (c[2] + u * (c[1] + u * c[0])));
  }

 private:
  void ComputeIntegralOffsets();
};

/// The box of three (low, high) ranges times `factor`; with `rotation`, the box around its corners
/// turned by that matrix's 3x3 part.
MinMaxAABB RangeBox(const std::pair<float, float> ranges[3], float factor, const Matrix4x4f* rotation);

/// The real roots of a x^3 + b x^2 + c x + d = 0 into `roots` (at most three); returns their number.
int SolveCubic(double a, double b, double c, double d, float roots[3]);

/// The integrals of one curve's minimum and maximum forms, once or twice, chosen once per call:
/// the two-segment copies when `twoSegment`, else a piecewise pair. Index 0 is the maximum.
struct IntegratedCurvePair {
  bool twoSegment = true;
  TwoSegmentCubic polynomials[2];
  PiecewiseCubic piecewise[2];

  /// Copies of the curve's polynomials when `usePolynomials`, else the pair built from its keys.
  void Prepare(const MinMaxCurve& curve, bool usePolynomials, bool twice);
  float Integral(int which, float t) const {
    return twoSegment ? polynomials[which].EvaluateIntegral(t) : piecewise[which].EvaluateIntegral(t);
  }
  float DoubleIntegral(int which, float t) const {
    return twoSegment ? polynomials[which].EvaluateDoubleIntegral(t) : piecewise[which].EvaluateDoubleIntegral(t);
  }
};

namespace IntegratedCubic {
inline float Once(const float c[4], float x) { return x * (c[3] + x * (c[2] + x * (c[1] + x * c[0]))); }
inline float Twice(const float c[4], float x) { return x * x * (c[3] + x * (c[2] + x * (c[1] + x * c[0]))); }
}  // namespace IntegratedCubic

inline float TwoSegmentCubic::EvaluateIntegral(float x) const {
  const float m = x < split ? x : split;
  const float e = x - split > 0.0f ? x - split : 0.0f;
  return IntegratedCubic::Once(coeff[0], m) + IntegratedCubic::Once(coeff[1], e);
}

inline float TwoSegmentCubic::EvaluateDoubleIntegral(float x) const {
  const float m = x < split ? x : split;
  const float e = x - split > 0.0f ? x - split : 0.0f;
  return IntegratedCubic::Twice(coeff[0], m) + e * integralAtSplit + IntegratedCubic::Twice(coeff[1], e);
}
