// The particle random streams, the two-segment cubic fast path against the general curve, the
// value ranges, and the packed colour rules.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>
#include <limits>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleRandom.h"

namespace {

// Both ends are clamped, so a read before the first key or past the last holds that end's value.
// An empty list is allowed and gives a curve without keys.
AnimationCurve CurveOf(std::initializer_list<Keyframe> keys) {
  AnimationCurve curve;
  curve.SetPreInfinity(kInternalClamp);
  curve.SetPostInfinity(kInternalClamp);
  std::vector<Keyframe> list(keys);
  curve.Assign(list.data(), list.data() + list.size());
  return curve;
}

// The four state words come from one recurrence, next = previous * 0x6C078965 + 1, so seed 0 gives
// 0, 1, 0x6C078966 and 0x714ACB3F. The draws are xorshift128: with x = 0 the first one is w ^ (w
// >> 19) = 0x714ACB3F ^ 0xE29 = 0x714AC516.
TEST(ParticleRandomTests, SeedZeroStateAndFirstDraws) {
  RandomState state = MakeSeededRandom(0);
  EXPECT_EQ(state.x, 0u);
  EXPECT_EQ(state.y, 1u);
  EXPECT_EQ(state.z, 0x6C078966u);
  EXPECT_EQ(state.w, 0x714ACB3Fu);
  const uint32_t first = NextRandom(state);
  EXPECT_EQ(first, 0x714AC516u);
  EXPECT_EQ(NextRandom(state), 0x714AC336u);
  EXPECT_EQ(NextRandom(state), 0x215638C0u);
  // The float comes from the low 23 bits: 0x714AC516 & 0x7FFFFF = 4900118, and 4900118 / 8388607
  // is about 0.58414. The byte equals the top eight of those bits, 0x4AC516 >> 15 = 149.
  EXPECT_FLOAT_EQ(RandomFloatOf(first), 0.58413965f);
  EXPECT_EQ(RandomByteOf(first), 149u);
  // Seed and stream constant are added modulo 2^32, so this pair wraps to seed 0 and must repeat
  // its first draw.
  EXPECT_EQ(ParticleStreamRaw(0u - ParticleStream::kForce, ParticleStream::kForce, 1), 0x714AC516u);
}

// Both ends of the float range can occur, so code that turns the value into an index has to allow
// for exactly 1.
TEST(ParticleRandomTests, TopRawValueRoundsToOneAndAutoSeedsCountFrom4920) {
  EXPECT_EQ(RandomFloatOf(0x7FFFFFu), 1.0f);
  EXPECT_EQ(RandomFloatOf(0u), 0.0f);
  // The automatic seed counter outlives a test; without the reset, seeds drawn earlier would shift
  // the expected numbers.
  ResetAutoRandomSeed();
  EXPECT_EQ(NextAutoRandomSeed(), 4920u);
  EXPECT_EQ(NextAutoRandomSeed(), 4921u);
}

// The stream constants as they are stated: two of them through the signed offsets the start
// values are described with.
TEST(ParticleRandomTests, StreamConstantsMatchTheirStatedForms) {
  EXPECT_EQ(uint32_t(100u + ParticleStream::kStartSpeed), uint32_t(100u - 1767223837u));
  EXPECT_EQ(uint32_t(100u + ParticleStream::kRotationSign), uint32_t(100u - 13913692u));
  const uint32_t all[] = {ParticleStream::kStartSpeed,      ParticleStream::kInheritVelocity,
                          ParticleStream::kVelocityLimit,   ParticleStream::kForce,
                          ParticleStream::kColor,           ParticleStream::kColorBySpeed,
                          ParticleStream::kRotationSign,    ParticleStream::kRotationCurves,
                          ParticleStream::kRotationBySpeed, ParticleStream::kSize,
                          ParticleStream::kSizeBySpeed,     ParticleStream::kTextureSheetFrame,
                          ParticleStream::kRandomRow,       ParticleStream::kVelocityOverLifetime};
  // Entries pair up with the list above by position. A changed constant would give the same
  // particle seed different values in that stream, which is why the numbers are pinned.
  const uint32_t stated[] = {0x96AA4DE3, 0x0033E627, 0x13371337, 0x12460F3B, 0x591BC05C, 0x40EB95E4, 0xFF2BB1A4,
                             0x6AED452E, 0xDEC4AEA1, 0x8D2C8431, 0xF3857F6F, 0x13740583, 0xAF502044, 0xE0FBD834};
  for (size_t i = 0; i < std::size(all); ++i) EXPECT_EQ(all[i], stated[i]) << i;
}

TEST(MinMaxCurveTests, ThreeKeysSplitAtTheMiddleKeyAndTheSplitUsesSegmentZero) {
  TwoSegmentCubic cubic;
  ASSERT_TRUE(cubic.Build(CurveOf({Keyframe(0, 0), Keyframe(0.5f, 2), Keyframe(1, 0)}), 1.0f));
  EXPECT_FLOAT_EQ(cubic.split, 0.5f);
  EXPECT_FLOAT_EQ(cubic.Evaluate(0.5f), 2.0f);
  // The second segment falls from 2 to 0 over a width of 0.5, with coefficients 32, -24, 0 and 2.
  // At its end the sum is 4 - 6 + 2 = 0, made of cancelling terms, hence the tolerance.
  EXPECT_NEAR(cubic.Evaluate(1.0f), 0.0f, 1e-5f);
}

// End keys may sit 0.00005 away from 0 and 1, but a first key at 0.0002 is refused. Four keys make
// three segments, one more than fits, while a curve without keys still builds.
TEST(MinMaxCurveTests, BuildableCurvesByKeyCountAndEndTimes) {
  struct Case {
    AnimationCurve curve;
    bool buildable;
  };
  const Case cases[] = {
      {CurveOf({Keyframe(0.00005f, 1), Keyframe(0.99995f, 1)}), true},
      {CurveOf({Keyframe(0.0002f, 1), Keyframe(1, 1)}), false},
      {CurveOf({Keyframe(0, 1), Keyframe(0.3f, 1), Keyframe(0.6f, 1), Keyframe(1, 1)}), false},
      {CurveOf({}), true},
  };
  for (const Case& c : cases) {
    TwoSegmentCubic cubic;
    EXPECT_EQ(cubic.Build(c.curve, 1.0f), c.buildable);
  }
}

TEST(MinMaxCurveTests, FastAndGeneralPathsAgreeAndFallBackWhenUnbuildable) {
  MinMaxCurve curve;
  curve.minMaxState = kMMCurve;
  curve.scalar = 2.0f;
  curve.maxCurve = CurveOf({Keyframe(0, 3)});
  EXPECT_TRUE(curve.RebuildPolynomials());
  EXPECT_FLOAT_EQ(EvaluateForParticle(curve, 0.4f, 0.9f), 6.0f);
  // Clearing the flag sends the same curve through the general evaluation, which must also give 2
  // * 3 = 6. The random argument changes too and has no effect with a single curve.
  curve.polynomialsValid = false;
  EXPECT_FLOAT_EQ(EvaluateForParticle(curve, 0.4f, 0.1f), 6.0f);

  MinMaxCurve late;
  late.minMaxState = kMMCurve;
  late.maxCurve = CurveOf({Keyframe(0.0002f, 1), Keyframe(1, 3, 0, 0)});
  // A false result is not an error for the caller: evaluation then reads the curve itself, and
  // time 1 gives the last key's 3.
  EXPECT_FALSE(late.RebuildPolynomials());
  EXPECT_FLOAT_EQ(EvaluateForParticle(late, 1.0f, 0.5f), 3.0f);
}

// The value is min + (max - min) * random, so random 0 gives the minimum curve's 1 and random 1
// the maximum's 5.
TEST(MinMaxCurveTests, RandomValueWeightsTheMaximumInEveryMode) {
  MinMaxCurve curve;
  curve.minMaxState = kMMTwoCurves;
  curve.minCurve = CurveOf({Keyframe(0, 1), Keyframe(1, 1)});
  curve.maxCurve = CurveOf({Keyframe(0, 5), Keyframe(1, 5)});
  curve.RebuildPolynomials();
  EXPECT_FLOAT_EQ(EvaluateForParticle(curve, 0.5f, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(EvaluateForParticle(curve, 0.5f, 1.0f), 5.0f);
  // Two constants read only the first keys.
  curve.minMaxState = kMMTwoConstants;
  // The result is 1 + (5 - 1) * 0.25 = 2 at any time; the key of 100 would show at time 0.9 if the
  // curve were evaluated.
  curve.maxCurve = CurveOf({Keyframe(0, 5), Keyframe(1, 100)});
  EXPECT_FLOAT_EQ(EvaluateForParticle(curve, 0.9f, 0.25f), 2.0f);
}

// Coefficients run from the cubic term down to the constant. An infinite out slope marks a step
// and must stay out of the arithmetic, where it would produce infinities or NaN.
TEST(MinMaxCurveTests, SteppedSegmentHoldsItsKeyAndTinyWidthsCountAs1e4) {
  const float inf = std::numeric_limits<float>::infinity();
  float c[4];
  HermiteCoefficients(Keyframe(0, 4, 0, inf), Keyframe(1, 9), c);
  EXPECT_EQ(c[0], 0.0f);
  EXPECT_EQ(c[2], 0.0f);
  EXPECT_EQ(c[3], 4.0f);
  HermiteCoefficients(Keyframe(0, 0), Keyframe(0.00001f, 1), c);
  // The width 0.00001 is raised to 0.0001 before the division, so the quadratic term is 3 / 1e-8 =
  // 3e8 and not 3e10.
  EXPECT_FLOAT_EQ(c[1], 3.0f / (1e-4f * 1e-4f));
}

TEST(MinMaxCurveTests, ScalarRange) {
  MinMaxCurve curve;
  curve.minMaxState = kMMCurve;
  curve.scalar = 2.0f;
  curve.maxCurve = CurveOf({Keyframe(0, 1), Keyframe(1, 3)});
  auto [lo, hi] = curve.GetScalarRange();
  EXPECT_FLOAT_EQ(lo, 2.0f);
  EXPECT_FLOAT_EQ(hi, 6.0f);
  // A bump between the keys counts at its top.
  curve.maxCurve = CurveOf({Keyframe(0, 0, 0, 4), Keyframe(1, 0, -4, 0)});
  // With both values 0 and slopes 4 and -4 the curve is 4t - 4t^2, which peaks at 1 for t = 0.5.
  // The key values alone would give 0.
  EXPECT_FLOAT_EQ(curve.GetScalarRange().second, 2.0f * 1.0f);
  curve.maxCurve = CurveOf({});
  // Without keys nothing lowers the starting minimum, so callers can receive an infinite bound.
  EXPECT_EQ(curve.GetScalarRange().first, std::numeric_limits<float>::infinity());
}

TEST(MinMaxGradientTests, PackedBlendModulateAndGradientParts) {
  // A random blend with 255 stops one step short of the second colour.
  EXPECT_EQ(LerpPacked(0x00000000u, 0xFFFFFFFFu, 255), 0xFEFEFEFEu);
  const ColorRGBA32 p(10, 20, 30, 40);
  // White has to be an exact identity; a plain 10 * 255 >> 8 would darken the red to 9.
  EXPECT_EQ(Modulate(p, kOpaqueWhite32), p);
  EXPECT_EQ(Modulate(p, ColorRGBA32(0, 255, 255, 255)).r, 0);

  Gradient one;
  one.SetNumColorKeys(1);
  one.SetColorKey(0, 255, 0, 0, 0);
  // One colour key is too few to interpolate, so the colour reads white and not the key's red. The
  // mask drops alpha, the top byte.
  EXPECT_EQ(EvaluateGradient(one, 0.5f) & 0x00FFFFFFu, 0x00FFFFFFu);
  Gradient ramp;
  ramp.SetColorKey(0, 0, 0, 0, 0);
  ramp.SetColorKey(1, 255, 255, 255, 65535);
  EXPECT_EQ(EvaluateGradient(ramp, 1.0f), 0xFFFFFFFFu);
  EXPECT_EQ(EvaluateGradient(ramp, 0.0f), 0xFF000000u);

  MinMaxGradient colors;
  colors.minMaxState = 2;
  colors.minColor = ColorRGBA32(0, 0, 0, 0);
  colors.maxColor = ColorRGBA32(200, 200, 200, 200);
  // The random byte is a weight out of 256: 200 * 128 / 256 = 100.
  EXPECT_EQ(colors.Evaluate(0.0f, 128).r, 100);
}

TEST(MinMaxGradientTests, TablesFollowTheDirectRuleThroughMergedKeys) {
  // Colour keys at 0, 0.25 and 1, alpha keys at 0 and 0.6: the table merges four times. At each
  // merged time it holds the direct colour; between them it interpolates the two, so it may
  // differ from the direct rule by its interpolation's rounding only.
  MinMaxGradient g;
  g.minMaxState = 1;
  Gradient& ramp = g.maxGradient;
  ramp.SetNumColorKeys(3);
  ramp.SetColorKey(0, 0, 0, 0, 0);
  ramp.SetColorKey(1, 200, 40, 0, 16384);
  ramp.SetColorKey(2, 255, 255, 255, 65535);
  ramp.SetAlphaKey(0, 255, 0);
  // Key times are 16-bit fractions of 65535: 39321 is 0.6, and 16384 above is about 0.25.
  ramp.SetAlphaKey(1, 0, 39321);
  MinMaxGradient::Tables tables;
  g.BuildTables(tables);
  ASSERT_EQ(tables.max.count, 4u);
  // The times -1 and 2 check that the table clamps outside the range as the direct rule does.
  for (float t : {0.0f, 0.1f, 0.25f, 0.4f, 0.6f, 0.8f, 1.0f, -1.0f, 2.0f}) {
    const uint32_t direct = EvaluateGradient(ramp, t), table = EvaluateTable(tables.max, t);
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_LE(std::abs(int((direct >> shift) & 0xFF) - int((table >> shift) & 0xFF)), 2) << t << " byte " << shift;
  }
  EXPECT_EQ(UnpackColor(EvaluateTable(tables.max, 0.25f)).r, 200) << "a merged time holds its key";
  // Two gradients blend the min table towards the max by the random byte; fewer than two times
  // read opaque white.
  g.minMaxState = 3;
  g.minGradient.SetColorKey(0, 0, 0, 0, 0);
  g.minGradient.SetColorKey(1, 0, 0, 0, 65535);
  g.BuildTables(tables);
  // The minimum is black throughout and the maximum ends at 255, so the blend is 255 * 128 / 256 =
  // 127.5, cut to 127.
  EXPECT_EQ(g.Evaluate(tables, 1.0f, 128).r, 127);
  OptimizedGradient empty{};
  EXPECT_EQ(EvaluateTable(empty, 0.5f), 0xFFFFFFFFu);
}

}  // namespace
