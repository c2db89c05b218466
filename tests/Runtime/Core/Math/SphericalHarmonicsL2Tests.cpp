/*
 * Checks the order, sign and scale of second-order spherical harmonics coefficients, stored as
 * nine per colour channel, one channel after the other, so sh[9 * c + k] and GetCoefficient(c, k)
 * reach the same value. The Add methods accumulate, so those tests begin from a zeroed object.
 * Expected values for lights are spelled out as products of the overall scale, a basis factor and
 * a per-band factor, which lets a failing line point at the factor that moved.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Math/SphericalHarmonicsL2.h"

namespace {
constexpr float kScale = 2.956793f;  // 16 pi / 17

SphericalHarmonicsL2 Zero() {
  SphericalHarmonicsL2 sh;
  sh.SetZero();
  return sh;
}
}  // namespace

TEST(SphericalHarmonicsL2, DirectionalLightAlongZFillsTheZonalTerms) {
  SphericalHarmonicsL2 sh = Zero();
  sh.AddDirectionalLight(Vector3f(0, 0, 1), Vector3f(1, 1, 1));
  for (int c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(sh.GetCoefficient(c, 0), kScale * 0.28209481f * 0.28209478f);
    EXPECT_FLOAT_EQ(sh.GetCoefficient(c, 2), kScale * 0.48860252f * 0.325735f);
    // The factor 0.6666667 is z * z - 1/3 at z = 1. For a light along +x, z is 0 and the same
    // factor becomes -0.33333334.
    EXPECT_FLOAT_EQ(sh.GetCoefficient(c, 6), kScale * 0.94617468f * 0.6666667f * 0.07884789f);
    for (int k : {1, 3, 4, 5, 7, 8}) EXPECT_EQ(sh.GetCoefficient(c, k), 0.0f) << "channel " << c << " k " << k;
  }
}

TEST(SphericalHarmonicsL2, DirectionalLightUsesTheYZXOrderAndOnlyItsChannels) {
  SphericalHarmonicsL2 sh = Zero();
  sh.AddDirectionalLight(Vector3f(1, 0, 0), Vector3f(0, 2, 0));  // green only, along +x
  const float green = 2 * kScale;
  EXPECT_FLOAT_EQ(sh[9 + 3], green * -0.48860252f * -0.325735f);
  EXPECT_FLOAT_EQ(sh[9 + 6], green * 0.94617468f * -0.33333334f * 0.07884789f);
  EXPECT_FLOAT_EQ(sh[9 + 8], green * 0.54627424f * 0.1365685f);
  EXPECT_EQ(sh[9 + 1], 0.0f);
  EXPECT_EQ(sh[9 + 2], 0.0f);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(sh[i], 0.0f);
  for (int i = 18; i < 27; ++i) EXPECT_EQ(sh[i], 0.0f);

  // Along +y with x = y: the xy term.
  SphericalHarmonicsL2 diagonal = Zero();
  const float h = 0.70710678f;
  diagonal.AddDirectionalLight(Vector3f(h, h, 0), Vector3f(1, 0, 0));
  EXPECT_FLOAT_EQ(diagonal[1], kScale * -0.48860252f * h * -0.325735f);
  EXPECT_FLOAT_EQ(diagonal[4], kScale * 1.0925485f * h * h * 0.2731371f);
  // This term follows x * x - y * y, which cancels for equal components; rounding may leave a
  // trace, hence the tolerance.
  EXPECT_NEAR(diagonal[8], 0.0f, 1e-7f);
}

TEST(SphericalHarmonicsL2, AmbientAndArithmeticTouchTheExpectedCoefficients) {
  SphericalHarmonicsL2 sh = Zero();
  sh.AddAmbient(Vector3f(0.5f, 0.25f, 2));
  for (int i = 0; i < 27; ++i) {
    const float expected = i == 0 ? 0.5f : i == 9 ? 0.25f : i == 18 ? 2.0f : 0.0f;
    EXPECT_EQ(sh[i], expected) << i;
  }

  SphericalHarmonicsL2 other;
  for (int i = 0; i < 27; ++i) other[i] = float(i);
  SphericalHarmonicsL2 sum = sh;
  sum.Add(other);
  sum.AddWeighted(other, -0.5f);
  // Adding the full value and then -0.5 of it leaves half of other on top of the ambient term.
  for (int i = 0; i < 27; ++i) EXPECT_FLOAT_EQ(sum[i], sh[i] + 0.5f * float(i)) << i;
}

TEST(SphericalHarmonicsL2, FirstOrderProbesRaiseWithDoubledLinearTerms) {
  SphericalHarmonicsL1 probe;
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 4; ++k) probe.sh[c][k] = float(10 * c + k + 1);  // a, bx, by, bz
  SphericalHarmonicsL2 out;
  // The filler shows that the conversion overwrites all 27 values, including the second-order ones
  // it has to clear.
  for (int i = 0; i < 27; ++i) out[i] = 99.0f;
  ConvertL1ToL2(probe, out);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(out.GetCoefficient(c, 0), probe.sh[c][0]);
    EXPECT_EQ(out.GetCoefficient(c, 1), 2 * probe.sh[c][2]);  // y
    EXPECT_EQ(out.GetCoefficient(c, 2), 2 * probe.sh[c][3]);  // z
    EXPECT_EQ(out.GetCoefficient(c, 3), 2 * probe.sh[c][1]);  // x
    for (int k = 4; k < 9; ++k) EXPECT_EQ(out.GetCoefficient(c, k), 0.0f);
  }

  SphericalHarmonicsL2 blended = Zero();
  blended.AddAmbient(Vector3f(1, 1, 1));
  blended.AddWeightedL1(probe, 0.5f);
  EXPECT_FLOAT_EQ(blended[0], 1 + 0.5f * 1);
  // probe.sh[1][1] is 10 + 1 + 1 = 12; doubling and the weight 0.5 cancel, so 12 is expected.
  EXPECT_FLOAT_EQ(blended[9 + 3], 0.5f * 2 * 12);
  EXPECT_EQ(blended[18 + 4], 0.0f);
}
