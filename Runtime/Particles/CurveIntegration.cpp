/*
 * Turns the cubic segments of animation curves into closed-form integrals, so a value accumulated
 * since time 0 comes from one polynomial evaluation plus stored offsets. Preparing a pair copies
 * the two-segment polynomials or builds piecewise ones from the keys, then rescales those copies
 * in place, leaving the source curve untouched. Offsets at segment starts must be taken while the
 * coefficients are still the curve's own, so each integration runs once per built object. The
 * range functions use these pairs to find the lowest and highest integral for both the maximum and
 * minimum forms, and RangeBox turns three such ranges into a box.
 */
#include "Runtime/Particles/CurveIntegration.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

namespace {

// The integral of a segment (unscaled coefficients) over its width w.
float SegmentIntegral(const float c[4], float w) {
  return w * (c[3] + w * (c[2] * 0.5f + w * (c[0] * 0.25f * w + c[1] / 3.0f)));
}

// Extends (lo, hi) by the extremes of an integral F over [s, e): where the curve itself (the
// unscaled coefficients `curve`, in the time since s) is 0, and at e.
template <class Integral>
void ExtendIntegratedRange(const float curve[4], float s, float e, Integral integral, float& lo, float& hi) {
  // An integral can only peak or dip where its curve crosses zero, or at an end of the segment.
  // The start is not added because the previous segment's end, or the initial 0, already covers
  // it.
  const auto add = [&](float v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  float roots[3];
  const int n = SolveCubic(curve[0], curve[1], curve[2], curve[3], roots);
  for (int i = 0; i < n; ++i) {
    const float x = s + roots[i];
    // Roots count from the segment start, and those outside the segment belong to a stretch where
    // this cubic does not apply.
    if (s <= x && x < e) add(integral(x));
  }
  add(integral(e));
}

// The once-integrated coefficients back to the curve's own (times 4, 3, 2, 1).
void UnscaleOnce(const float in[4], float out[4]) {
  out[0] = in[0] * 4.0f;
  out[1] = in[1] * 3.0f;
  out[2] = in[2] * 2.0f;
  out[3] = in[3];
}

// Coefficients of a cubic to those of its integral (a/4, b/3, c/2, d) or double integral
// (a/20, b/12, c/6, d/2).
void RescaleOnce(float c[4]) {
  // d stays as it is because evaluation multiplies the whole polynomial by the elapsed time once
  // more.
  c[0] *= 0.25f;
  c[1] /= 3.0f;
  c[2] *= 0.5f;
}
void RescaleTwice(float c[4]) {
  c[0] /= 20.0f;
  c[1] /= 12.0f;
  c[2] /= 6.0f;
  c[3] *= 0.5f;
}

bool TwoForms(const MinMaxCurve& curve) {
  return curve.minMaxState == kMMTwoCurves || curve.minMaxState == kMMTwoConstants;
}

}  // namespace

void TwoSegmentCubic::Integrate() {
  for (auto& c : coeff) RescaleOnce(c);
}

void TwoSegmentCubic::IntegrateTwice() {
  // Must precede the rescaling, since SegmentIntegral expects the curve's own coefficients. Past
  // the split, this area grows the double integral linearly.
  integralAtSplit = SegmentIntegral(coeff[0], split);
  for (auto& c : coeff) RescaleTwice(c);
}

int32_t PiecewiseCubic::SegmentsNeeded(const AnimationCurve& curve) {
  const size_t n = curve.GetKeyCount();
  if (n == 0) return 1;
  int64_t needed = int64_t(n);
  // Keys at 0, 0.5 and 1 need 3 - 1 = 2 segments; keys at 0.2 and 0.8 need 2 + 1 = 3, with a
  // constant stretch before and after.
  if (curve.GetKey(0).time == 0.0f) --needed;
  if (curve.GetKey(n - 1).time != 1.0f) ++needed;
  return int32_t(std::min<int64_t>(needed, std::numeric_limits<int32_t>::max()));
}

void PiecewiseCubic::Build(const AnimationCurve& curve, float factor) {
  *this = PiecewiseCubic();
  endTimes[0] = 1.01f;
  const size_t n = curve.GetKeyCount();
  if (n == 0) return;
  if (n == 1) {
    coefficients[0][3] = curve.GetKey(0).value * factor;
    return;
  }
  // A curve that does not fit is cut to the first segments (callers ask CanBuild first).
  int32_t count = 0;
  const auto add = [&](float a, float b, float c, float d, float end) {
    if (count == kMaxSegments) return;
    float* k = coefficients[count];
    k[0] = a;
    k[1] = b;
    k[2] = c;
    k[3] = d;
    endTimes[count++] = end;
  };
  const Keyframe& firstKey = curve.GetKey(0);
  // Before the first key the curve holds that key's value, so a constant segment fills the gap
  // from 0.
  if (firstKey.time != 0.0f) add(0, 0, 0, firstKey.value, firstKey.time);
  for (size_t i = 0; i + 1 < n; ++i) {
    float c[4];
    HermiteCoefficients(curve.GetKey(i), curve.GetKey(i + 1), c);
    add(c[0], c[1], c[2], c[3], curve.GetKey(i + 1).time);
  }
  const Keyframe& lastKey = curve.GetKey(n - 1);
  if (lastKey.time != 1.0f) add(0, 0, 0, lastKey.value, 1.01f);
  segmentCount = count;
  // Stretches the last kept segment past 1, whether it ends on a key at 1 or the list was cut, so
  // lookups up to 1.01 succeed.
  endTimes[count - 1] = 1.01f;
  for (int32_t i = 0; i < count; ++i)
    for (float& c : coefficients[i]) c *= factor;
}

void PiecewiseCubic::ComputeIntegralOffsets() {
  // With the curve's own coefficients, before they are rescaled.
  integralOffsets[0] = 0.0f;
  for (int32_t i = 0; i + 1 < segmentCount; ++i)
    integralOffsets[i + 1] = integralOffsets[i] + SegmentIntegral(coefficients[i], endTimes[i] - StartTime(i));
}

void PiecewiseCubic::Integrate() {
  // Offsets first: they read the coefficients that the next loop overwrites.
  ComputeIntegralOffsets();
  for (int32_t i = 0; i < segmentCount; ++i) RescaleOnce(coefficients[i]);
}

void PiecewiseCubic::IntegrateTwice() {
  ComputeIntegralOffsets();
  for (int32_t i = 0; i < segmentCount; ++i) RescaleTwice(coefficients[i]);
  doubleIntegralOffsets[0] = 0.0f;
  for (int32_t i = 0; i + 1 < segmentCount; ++i) {
    const float w = std::max(endTimes[i] - StartTime(i), 0.0f);
    // Same formula as EvaluateDoubleIntegral, taken at the segment's end. For a constant 1 split
    // at 0.5, the second offset is 0 + 0.5 * 0 + 0.25 * 0.5 = 0.125.
    doubleIntegralOffsets[i + 1] =
        doubleIntegralOffsets[i] + w * integralOffsets[i] + IntegratedCubic::Twice(coefficients[i], w);
  }
}

int SolveCubic(double a, double b, double c, double d, float roots[3]) {
  // The general solution divides by a, so a nearly vanished cubic term is dropped instead.
  if (std::fabs(a) < 1e-4) {
    // A quadratic (in single precision).
    const float B = float(b), C = float(c), D = float(d);
    if (std::fabs(B) < 1e-5f) {
      if (std::fabs(C) > 1e-5f) {
        roots[0] = -D / C;
        return 1;
      }
      // A constant has no isolated root, even when it is 0 everywhere; its integral then has its
      // extremes at the segment ends.
      return 0;
    }
    const float disc = C * C - 4.0f * B * D;
    if (disc < 0.0f) return 0;
    const float s = std::sqrt(disc);
    roots[0] = (s - C) / (2.0f * B);
    roots[1] = (-s - C) / (2.0f * B);
    return 2;
  }
  // Substituting x = t - f removes the square term and leaves t^3 + 3g t + 2q = 0. The sign of D
  // then tells one real root (positive) from three distinct ones (negative).
  const double f = b / (3.0 * a);
  const double g = c / (3.0 * a) - f * f;
  const double h = g * g * g;
  const double q = d / (2.0 * a) + f * f * f - (c / a) * f / 2.0;
  const double D = h + q * q;
  double root;
  if (D >= 0.0) {
    const double k = std::cbrt(std::sqrt(D) - q);
    // k is 0 only for a triple root (g = 0 then), where the root is -f.
    root = k - f - (k != 0.0 ? g / k : 0.0);
  } else {
    // Trigonometric form for three real roots. For x^3 - x, g = -1/3 and q = 0, so the angle is 90
    // degrees and the root is 2 * 0.577 * cos(30) = 1; the quadratic below then yields 0 and -1.
    const double m = std::sqrt(-h);
    // Rounding can push the ratio just outside [-1, 1], where acos would return NaN.
    const double angle = std::acos(std::clamp(-q / m, -1.0, 1.0));
    const double k = std::cbrt(m);
    root = (k - g / k) * std::cos(angle / 3.0) - f;
  }
  const float root1 = float(root);
  roots[0] = root1;
  int count = 1;
  // The cubic divided by (x - root1).
  const double r = root1;
  const double qa = a;
  const double qb = r * a + b;
  const double qc = r * b + c + r * r * a;
  if (std::fabs(qa) < 1e-5) {
    if (std::fabs(qb) > 1e-5) roots[count++] = float(-qc / qb);
    return count;
  }
  const double disc = qb * qb - 4.0 * qa * qc;
  if (disc < 0.0) return count;
  const double s = std::sqrt(disc);
  roots[count++] = float((s - qb) / (2.0 * qa));
  roots[count++] = float((-s - qb) / (2.0 * qa));
  return count;
}

void IntegratedCurvePair::Prepare(const MinMaxCurve& curve, bool usePolynomials, bool twice) {
  twoSegment = usePolynomials;
  if (usePolynomials) {
    for (int i = 0; i < 2; ++i) {
      // Works on a copy, because integrating overwrites the coefficients in place.
      polynomials[i] = curve.polynomials[i];
      if (twice)
        polynomials[i].IntegrateTwice();
      else
        polynomials[i].Integrate();
    }
    return;
  }
  curve.BuildPiecewise(piecewise);
  for (PiecewiseCubic& p : piecewise) {
    if (twice)
      p.IntegrateTwice();
    else
      p.Integrate();
  }
}

bool MinMaxCurve::CanBuildPiecewise() const {
  return PiecewiseCubic::CanBuild(maxCurve) && (!TwoForms(*this) || PiecewiseCubic::CanBuild(minCurve));
}

void MinMaxCurve::BuildPiecewise(PiecewiseCubic pair[2]) const {
  pair[0].Build(maxCurve, scalar);
  // Without a separate minimum, both entries hold the same curve, so callers can index either one
  // without checking the mode.
  pair[1].Build(TwoForms(*this) ? minCurve : maxCurve, scalar);
}

std::pair<float, float> MinMaxCurve::GetIntegratedRange() const {
  IntegratedCurvePair pair;
  pair.Prepare(*this, polynomialsValid, false);
  // Starting from 0 includes the integral's value at time 0, so the range always contains 0.
  float lo = 0.0f, hi = 0.0f;
  for (int which = 0; which < 2; ++which) {
    float l = 0.0f, h = 0.0f;
    float c[4];
    if (pair.twoSegment) {
      const TwoSegmentCubic& p = pair.polynomials[which];
      const auto integral = [&p](float x) { return p.EvaluateIntegral(x); };
      UnscaleOnce(p.coeff[0], c);
      ExtendIntegratedRange(c, 0.0f, p.split, integral, l, h);
      UnscaleOnce(p.coeff[1], c);
      ExtendIntegratedRange(c, p.split, 1.0f, integral, l, h);
    } else {
      const PiecewiseCubic& p = pair.piecewise[which];
      const auto integral = [&p](float x) { return p.EvaluateIntegral(x); };
      for (int32_t i = 0; i < p.segmentCount; ++i) {
        // The stored coefficients are already integrated; the root search needs the curve itself.
        UnscaleOnce(p.coefficients[i], c);
        // The last piecewise segment runs to 1.01, so a constant 1 reports an upper end of about
        // 1.01, while the two-segment form stops at 1.
        ExtendIntegratedRange(c, p.StartTime(i), p.endTimes[i], integral, l, h);
      }
    }
    lo = std::min(lo, l);
    hi = std::max(hi, h);
  }
  return {lo, hi};
}

std::pair<float, float> MinMaxCurve::GetDoubleIntegratedRange() const {
  IntegratedCurvePair pair;
  pair.Prepare(*this, polynomialsValid, true);
  float lo = 0.0f, hi = 0.0f;
  for (int which = 0; which < 2; ++which) {
    float t = 0.0f;
    // Samples 20 evenly spaced times instead of solving for extremes, so a peak between two
    // samples is only approximated.
    for (int i = 0; i < 20; ++i) {
      t += 0.05f;
      const float v = pair.DoubleIntegral(which, t);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  return {lo, hi};
}

MinMaxAABB RangeBox(const std::pair<float, float> ranges[3], float factor, const Matrix4x4f* rotation) {
  MinMaxAABB box(Vector3f(ranges[0].first, ranges[1].first, ranges[2].first) * factor,
                 Vector3f(ranges[0].second, ranges[1].second, ranges[2].second) * factor);
  if (!rotation) return box;
  Matrix4x4f m = *rotation;
  // The ranges are offsets, not positions, so the matrix's translation must not shift the box.
  m.SetPosition(Vector3f(0, 0, 0));
  MinMaxAABB rotated;
  TransformAABBCorners(box, m, rotated);
  return rotated;
}
