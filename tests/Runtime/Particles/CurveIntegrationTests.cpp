// Curves integrated over a particle's life: the cubic solver, the integrated two-segment and
// piecewise forms and the ranges the integrals reach.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Particles/CurveIntegration.h"

namespace {

AnimationCurve CurveOf(const std::vector<Keyframe>& keys) {
  AnimationCurve curve;
  curve.Assign(keys.data(), keys.data() + keys.size());
  return curve;
}

MinMaxCurve ConstantCurve(float value) {
  MinMaxCurve c;
  c.minMaxState = kMMCurve;
  c.scalar = value;
  c.RebuildPolynomials();
  return c;
}

TEST(CurveIntegration, SolveCubicReturnsTheRootsInItsOrder) {
  float roots[3];
  ASSERT_EQ(SolveCubic(1, -6, 11, -6, roots), 3);
  EXPECT_NEAR(roots[0], 3.0f, 1e-4f);
  EXPECT_NEAR(roots[1], 2.0f, 1e-4f);
  EXPECT_NEAR(roots[2], 1.0f, 1e-4f);
  // A leading coefficient below 1e-4 is treated as a quadratic.
  ASSERT_EQ(SolveCubic(0.00001, 1, 0, -1, roots), 2);
  EXPECT_FLOAT_EQ(roots[0], 1.0f);
  EXPECT_FLOAT_EQ(roots[1], -1.0f);
  // No quadratic term either: one linear root, or none.
  ASSERT_EQ(SolveCubic(0, 0, 2, -4, roots), 1);
  EXPECT_FLOAT_EQ(roots[0], 2.0f);
  EXPECT_EQ(SolveCubic(0, 0, 0, 1, roots), 0);
  EXPECT_EQ(SolveCubic(0, 1, 0, 1, roots), 0) << "x^2 + 1 has no real root";
  // One real root of a cubic, and a triple root (no division by zero).
  ASSERT_EQ(SolveCubic(1, 0, 0, -8, roots), 1);
  EXPECT_NEAR(roots[0], 2.0f, 1e-5f);
  ASSERT_GE(SolveCubic(1, 0, 0, 0, roots), 1);
  EXPECT_FALSE(std::isnan(roots[0]));
  EXPECT_NEAR(roots[0], 0.0f, 1e-6f);
}

TEST(CurveIntegration, AConstantTwoIntegratesToTwoTAndTSquared) {
  const MinMaxCurve c = ConstantCurve(2.0f);
  ASSERT_TRUE(c.polynomialsValid);
  TwoSegmentCubic once = c.polynomials[0], twice = c.polynomials[0];
  once.Integrate();
  twice.IntegrateTwice();
  PiecewiseCubic pieces[2], piecesTwice[2];
  c.BuildPiecewise(pieces);
  c.BuildPiecewise(piecesTwice);
  pieces[0].Integrate();
  piecesTwice[0].IntegrateTwice();
  for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
    SCOPED_TRACE(t);
    EXPECT_NEAR(once.EvaluateIntegral(t), 2.0f * t, 1e-5f);
    EXPECT_NEAR(twice.EvaluateDoubleIntegral(t), t * t, 1e-5f);
    EXPECT_NEAR(pieces[0].EvaluateIntegral(t), 2.0f * t, 1e-5f);
    EXPECT_NEAR(piecesTwice[0].EvaluateDoubleIntegral(t), t * t, 1e-5f);
  }
  const auto range = c.GetIntegratedRange();
  EXPECT_FLOAT_EQ(range.first, 0.0f);
  EXPECT_NEAR(range.second, 2.0f, 1e-5f);
  const auto doubleRange = c.GetDoubleIntegratedRange();
  EXPECT_FLOAT_EQ(doubleRange.first, 0.0f);
  EXPECT_NEAR(doubleRange.second, 1.0f, 1e-4f);
  // Beyond the last segment's end (1.01) the piecewise value is 1.
  EXPECT_FLOAT_EQ(pieces[0].EvaluateIntegral(1.5f), 1.0f);
}

TEST(CurveIntegration, PiecewiseSegmentsFollowTheKeyTimes) {
  struct Case {
    const char* what;
    std::vector<Keyframe> keys;
    int32_t segments;
  };
  std::vector<Keyframe> nineFull, nineInner;
  for (int i = 0; i < 9; ++i) {
    nineFull.emplace_back(float(i) / 8.0f, 1.0f);
    nineInner.emplace_back(0.1f + 0.1f * float(i), 1.0f);
  }
  const Case cases[] = {
      {"no keys", {}, 1},
      {"one key at 0", {Keyframe(0.0f, 3.0f)}, 1},
      {"one key at 0.5", {Keyframe(0.5f, 3.0f)}, 2},
      {"0.2 and 0.8", {Keyframe(0.2f, 1.0f), Keyframe(0.8f, 2.0f)}, 3},
      {"nine over 0..1", nineFull, 8},
      {"nine over 0.1..0.9", nineInner, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AnimationCurve curve = CurveOf(c.keys);
    EXPECT_EQ(PiecewiseCubic::SegmentsNeeded(curve), c.segments);
    EXPECT_EQ(PiecewiseCubic::CanBuild(curve), c.segments <= 8);
    if (c.segments > 8) continue;
    PiecewiseCubic p;
    p.Build(curve, 1.0f);
    EXPECT_EQ(p.segmentCount, c.keys.size() == 1 ? 1 : c.segments) << "one key is one constant segment";
    EXPECT_FLOAT_EQ(p.endTimes[p.segmentCount - 1], 1.01f);
  }
  // Keys at 0.2 and 0.8: constant 1, the keyed segment, constant 2 ending at 1.01.
  PiecewiseCubic p;
  p.Build(CurveOf({Keyframe(0.2f, 1.0f), Keyframe(0.8f, 2.0f)}), 3.0f);
  EXPECT_FLOAT_EQ(p.endTimes[0], 0.2f);
  EXPECT_FLOAT_EQ(p.endTimes[1], 0.8f);
  EXPECT_FLOAT_EQ(p.coefficients[0][3], 3.0f) << "times the factor";
  EXPECT_FLOAT_EQ(p.coefficients[2][3], 6.0f);
  p.Integrate();
  EXPECT_NEAR(p.EvaluateIntegral(0.1f), 0.3f, 1e-5f);
  EXPECT_NEAR(p.EvaluateIntegral(1.0f), 0.6f + 0.6f * 4.5f + 0.2f * 6.0f, 1e-4f);
}

TEST(CurveIntegration, IntegratedRangeFindsTheLowPointWhereTheCurveCrossesZero) {
  // Linear from -1 to 1: the integral falls to -0.25 at 0.5, then rises back to 0 at 1.
  MinMaxCurve c;
  c.minMaxState = kMMCurve;
  Keyframe k0(0.0f, -1.0f), k1(1.0f, 1.0f);
  k0.outSlope = k1.inSlope = 2.0f;
  c.maxCurve = CurveOf({k0, k1});
  c.RebuildPolynomials();
  ASSERT_TRUE(c.polynomialsValid);
  auto range = c.GetIntegratedRange();
  EXPECT_NEAR(range.first, -0.25f, 1e-5f);
  EXPECT_NEAR(range.second, 0.0f, 1e-5f);
  // The same curve in four keys takes the piecewise form; its last segment runs on to 1.01.
  Keyframe a(0.0f, -1.0f), b(0.25f, -0.5f), m(0.5f, 0.0f), e(1.0f, 1.0f);
  a.outSlope = b.inSlope = b.outSlope = m.inSlope = m.outSlope = e.inSlope = 2.0f;
  c.maxCurve = CurveOf({a, b, m, e});
  c.RebuildPolynomials();
  ASSERT_FALSE(c.polynomialsValid);
  range = c.GetIntegratedRange();
  EXPECT_NEAR(range.first, -0.25f, 1e-5f);
  EXPECT_NEAR(range.second, 0.0101f, 1e-4f) << "the last segment runs on to 1.01";
  // Two constants -1 and 3 (mode 3): both forms count.
  MinMaxCurve two;
  two.minMaxState = kMMTwoConstants;
  MinMaxCurve::SetConstantCurve(two.minCurve, two.polynomials[1], -1.0f);
  MinMaxCurve::SetConstantCurve(two.maxCurve, two.polynomials[0], 3.0f);
  two.RebuildPolynomials();
  range = two.GetIntegratedRange();
  EXPECT_NEAR(range.first, -1.0f, 1e-5f);
  EXPECT_NEAR(range.second, 3.0f, 1e-5f);
  const auto doubleRange = two.GetDoubleIntegratedRange();
  EXPECT_NEAR(doubleRange.first, -0.5f, 1e-4f);
  EXPECT_NEAR(doubleRange.second, 1.5f, 1e-4f);
}

}  // namespace
