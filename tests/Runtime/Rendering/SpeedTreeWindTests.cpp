/*
 * The tests drive a SpeedTreeWind through explicit times and compare its public state with numbers
 * worked out by hand. A wind gets a direction and strength, then Advance moves its phases,
 * offsets, gust and output vectors on to the given time. MakeNumberedWind stores each parameter's
 * index as its value, so an output of 111 points straight at parameter 111. The random generator
 * and the wind zone query are global state, so the tests that depend on them reset or install them
 * first. The last test goes through a manager, which asks the zone function for forces and passes
 * them to its winds.
 */
#include "Runtime/Rendering/SpeedTreeWind.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SpeedTreeWindRandomReference.h"

namespace {
// A wind whose parameter i holds i, so a curve value names the sample it came from.
SpeedTreeWind MakeNumberedWind() {
  SpeedTreeWind wind;
  for (int i = 0; i < kSpeedTreeWindParameterCount; ++i) wind.parameters[i] = float(i);
  // The two response times differ, so a change that used the wrong one would end at the wrong
  // time.
  wind.strengthResponseTime = 1.0;
  wind.directionResponseTime = 2.0;
  return wind;
}

void ExpectVector(const Vector4f& v, float x, float y, float z, float w, const char* what) {
  EXPECT_FLOAT_EQ(v.x, x) << what;
  EXPECT_FLOAT_EQ(v.y, y) << what;
  EXPECT_FLOAT_EQ(v.z, z) << what;
  EXPECT_FLOAT_EQ(v.w, w) << what;
}

TEST(SpeedTreeWindRandom, MatchesTheReferenceSequence) {
  ResetSpeedTreeWindRandom();
  for (int i = 0; i < kWindRandomReferenceCount; ++i) {
    const float r = SpeedTreeWindRandom();
    // The comparison is exact and stops at the first miss, because a generator that has gone
    // astray makes later numbers meaningless.
    ASSERT_EQ(r, kWindRandomReference[i]) << "number " << i;
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
  }
  ResetSpeedTreeWindRandom();
  EXPECT_EQ(SpeedTreeWindRandom(), kWindRandomReference[0]);
}

// The curve at 102 owns ten samples, 102 to 111, so the input is scaled by 9: 0.5 gives position
// 4.5, halfway between the values 106 and 107.
TEST(SpeedTreeWind, CurvesSampleAtNinthsAndClampAtTheEnds) {
  const SpeedTreeWind wind = MakeNumberedWind();
  EXPECT_FLOAT_EQ(wind.Curve(102, 0.0f), 102.0f);
  EXPECT_FLOAT_EQ(wind.Curve(102, 1.0f), 111.0f);   // the tenth sample
  EXPECT_FLOAT_EQ(wind.Curve(102, 0.5f), 106.5f);   // x = 4.5 between samples 4 and 5
  EXPECT_FLOAT_EQ(wind.Curve(102, 2.0f), 111.0f);   // n > 8
  EXPECT_FLOAT_EQ(wind.Curve(102, -0.5f), 102.0f);  // n < 0
}

TEST(SpeedTreeWind, FirstAdvanceMovesNothingAndStrengthOneReadsTheLastSamples) {
  SpeedTreeWind wind = MakeNumberedWind();
  wind.SetDirectionAndStrength(Vector3f(1, 0, 0), 1.0f);
  wind.Advance(true, 10.0);
  // The first advance has no earlier time to measure from, so its step counts as 0 although the
  // clock reads 10.
  for (int m = 0; m < kSpeedTreeWindOscillatorCount; ++m) EXPECT_EQ(wind.phases[m], 0.0f) << m;
  EXPECT_EQ(wind.windOffset1, 0.0f);
  EXPECT_FLOAT_EQ(wind.currentStrength, 1.0f);  // the change (from time -1) is long over

  wind.Advance(true, 10.5);
  // Oscillator m reads the ten samples from 10 * m on, and full strength picks the last. For m = 2
  // the rate is 29, and half a second adds 14.5.
  for (int m = 0; m < kSpeedTreeWindOscillatorCount; ++m)
    EXPECT_FLOAT_EQ(wind.phaseIncrements[m], 0.5f * float(10 * m + 9)) << m;
  EXPECT_FLOAT_EQ(wind.windOffset1, 0.5f * 316.0f);
  EXPECT_FLOAT_EQ(wind.windOffset2, 0.0f);
  ExpectVector(wind.outputs[0], 1, 0, 0, 1, "wind vector");
  // 111 is the last sample of the curve at 102, and the third component is the reciprocal of
  // parameter 100.
  ExpectVector(wind.outputs[1], wind.phases[0], 111, 1.0f / 100.0f, 101, "global");
  ExpectVector(wind.outputs[2], wind.phases[1], 131, wind.phases[2], 164, "branch");
  ExpectVector(wind.outputs[3], 153, 154, 186, 187, "branch twitch");
  // Options 3 and 9 scale the second and third adherences by parameter 332.
  EXPECT_FLOAT_EQ(wind.outputs[6].y, 141.0f);
  wind.options[3] = wind.options[9] = 1;
  wind.Advance(true, 11.0);
  EXPECT_FLOAT_EQ(wind.outputs[6].x, 121.0f);
  EXPECT_FLOAT_EQ(wind.outputs[6].y, 141.0f * 332.0f);
  EXPECT_FLOAT_EQ(wind.outputs[6].z, 174.0f * 332.0f);
  // The divisors 59 and 89 equal the full-strength rates of oscillators 5 and 8, 10 * 5 + 9 and 10
  // * 8 + 9.
  EXPECT_FLOAT_EQ(wind.outputs[10].y, 10.0f * 238.0f / 59.0f);
  EXPECT_FLOAT_EQ(wind.outputs[13].y, 10.0f * 294.0f / 89.0f);
  ExpectVector(wind.outputs[14], wind.phases[9], 309, 310, 311, "frond ripple");
}

TEST(SpeedTreeWind, DirectionChangesTakeTheResponseTimeByAngle) {
  SpeedTreeWind wind = MakeNumberedWind();
  // Sets the clock that the next direction change starts from, which makes the expected end times
  // plain numbers.
  wind.SetTime(0.0);
  wind.SetDirectionAndStrength(Vector3f(1, 0, 0), 0.0f);
  EXPECT_DOUBLE_EQ(wind.directionChangeEnd, 1.5);  // from no direction: e = 0.5
  wind.Advance(true, 2.0);
  EXPECT_EQ(wind.currentDirection, Vector3f(1, 0, 0));

  // The opposite direction takes the full response time and passes through no direction.
  wind.SetDirectionAndStrength(Vector3f(-1, 0, 0), 0.0f);
  EXPECT_DOUBLE_EQ(wind.directionChangeStart, 2.0);
  EXPECT_DOUBLE_EQ(wind.directionChangeEnd, 4.0);
  EXPECT_EQ(wind.middleDirection, Vector3f(0, 0, 0));
  wind.Advance(true, 2.5);
  // A quarter of the change has passed. A plain blend towards the zero middle would have shortened
  // x by now, so this also checks that the direction keeps about unit length.
  EXPECT_GT(wind.currentDirection.x, 0.99f);  // still on the way to the middle
  wind.Advance(true, 4.0);
  EXPECT_EQ(wind.currentDirection, Vector3f(-1, 0, 0));

  // The same direction again starts nothing.
  wind.SetDirectionAndStrength(Vector3f(-1, 0, 0), 0.0f);
  // A restart would have moved the start to 4.0, the time of the last advance.
  EXPECT_DOUBLE_EQ(wind.directionChangeStart, 2.0);
}

TEST(SpeedTreeWind, GustsStartByTheirFrequencyButNeverWithoutTime) {
  struct Case {
    float frequency;
    bool expectGust;
  };
  for (const Case c : {Case{0.0f, false}, Case{100.0f, true}}) {
    // Both cases begin at the same point of the random sequence, so the frequency is what makes
    // them differ.
    ResetSpeedTreeWindRandom();
    SpeedTreeWind wind = MakeNumberedWind();
    wind.gustingEnabled = true;
    wind.parameters[322] = c.frequency;
    // Each pair holds two equal values, which gives the gust a fixed target of 0.5 and a fixed
    // hold of 1.0 to check.
    wind.parameters[323] = wind.parameters[324] = 0.5f;
    wind.parameters[327] = wind.parameters[328] = 1.0f;
    wind.parameters[325] = wind.parameters[326] = 1.0f;
    wind.Advance(true, 1.0);  // dt 0: no gust even at frequency 100
    EXPECT_EQ(wind.gustStart, 0.0) << c.frequency;
    wind.Advance(true, 1.1);
    if (!c.expectGust) {
      for (double t = 1.2; t < 30.0; t += 0.1) wind.Advance(true, t);
      EXPECT_EQ(wind.gust, 0.0f);
      EXPECT_EQ(wind.gustEnd, 0.0);
      continue;
    }
    EXPECT_DOUBLE_EQ(wind.gustStart, 1.1);
    EXPECT_FLOAT_EQ(wind.gustTarget, 0.5f);
    EXPECT_GT(wind.gustRiseEnd, 1.1);
    EXPECT_DOUBLE_EQ(wind.gustHoldEnd, wind.gustRiseEnd + 1.0);
    EXPECT_GT(wind.gustEnd, wind.gustHoldEnd);
    // The rise follows a logistic curve, so it begins slightly above zero: 0.5 / (1 + e^6) is
    // about 0.0012.
    EXPECT_NEAR(wind.gust, 0.5f / (1.0f + std::exp(6.0f)), 1e-6f);  // the rise starts at L(0)
    // No base strength was set here, so the fourth component shows the gust alone.
    EXPECT_FLOAT_EQ(wind.outputs[0].w, wind.gust);
    // Halfway up the rise the gust is half the target.
    const double middle = (wind.gustStart + wind.gustRiseEnd) / 2;
    wind.Advance(true, middle);
    EXPECT_NEAR(wind.gust, 0.25f, 1e-5f);
  }
}

TEST(SpeedTreeWind, DisabledAdvanceWritesTheRestValues) {
  SpeedTreeWind wind = MakeNumberedWind();
  wind.SetDirectionAndStrength(Vector3f(0, 0, 1), 1.0f);
  wind.Advance(true, 5.0);
  wind.Advance(true, 6.0);
  wind.outputs[4].z = 7.0f;  // not written by an advance
  // Both values are read before the disabled advance, which must leave them alone. The assertion
  // after them makes sure that a kept length can be told from a zeroed one.
  const float anchorLength = wind.outputs[5].w;
  const float phase = wind.phases[0];
  ASSERT_GT(anchorLength, 0.0f);
  wind.Advance(false, 7.0);
  ExpectVector(wind.outputs[0], 1, 0, 0, 0, "wind vector");
  ExpectVector(wind.outputs[1], 0, 0, 1, 1, "global");
  ExpectVector(wind.outputs[5], 0, 0, 0, anchorLength, "anchor");
  EXPECT_EQ(wind.outputs[8].z, 1.0f);
  EXPECT_EQ(wind.outputs[11].z, 1.0f);
  EXPECT_EQ(wind.outputs[14].w, 1.0f);
  EXPECT_EQ(wind.outputs[9].x, 0.0f);
  EXPECT_EQ(wind.outputs[4].z, 7.0f);
  EXPECT_EQ(wind.phases[0], phase);
  // The time is taken over even while the wind is disabled, although the phases stand still.
  EXPECT_EQ(wind.lastTime, 7.0);
}

TEST(SpeedTreeWind, BranchAnchorFollowsTheDirection) {
  SpeedTreeWind wind;
  wind.parameters[329] = 1.0f;
  wind.parameters[332] = 2.0f;
  wind.anchorDistanceScale = 3.0f;
  wind.anchorVerticalOffset = 1.0f;
  wind.currentDirection = Vector3f(1, 0, 0);
  const Vector3f anchor = wind.GetBranchAnchor();
  // The direction plus the vertical offset is (1, 1, 0), of length sqrt(2). Scaled to 2 * 3 = 6 it
  // adds about 4.243 to x and y, on top of the 1 that parameter 329 gives x.
  const float s = 6.0f / std::sqrt(2.0f);
  EXPECT_FLOAT_EQ(anchor.x, 1.0f + s);
  EXPECT_FLOAT_EQ(anchor.y, s);
  wind.currentDirection = Vector3f(0, -1, 0);  // with the offset: no direction
  EXPECT_EQ(wind.GetBranchAnchor(), Vector3f(1, 0, 0));
}

// Mode 0 blows everywhere, the other modes only where the bounds lie at positive x. The two forces
// cancel along z, so their sum (2, 0, 0) shows that both were added.
Vector3f TestZones(const AABB& bounds, int32_t mode) {
  if (mode == 0) return Vector3f(0, 0, 2);
  return bounds.GetCenter().x > 0 ? Vector3f(2, 0, -2) : Vector3f(0, 0, 0);
}

Vector3f NoZones(const AABB&, int32_t) { return Vector3f(0, 0, 0); }

TEST(SpeedTreeWindManager, UpdatesFlaggedWindsAndLocalWindsWithTheirZones) {
  ASSERT_NE(GetSpeedTreeWindManager(), nullptr);  // made at start-up
  EXPECT_NE(GetSpeedTreeWindFullLayoutHash(), 0u);
  EXPECT_NE(GetSpeedTreeWindFullLayoutHash(), GetSpeedTreeWindReducedLayoutHash());

  SetWindZoneForceQuery(&TestZones);
  SpeedTreeWindManager manager;
  SpeedTreeWind flagged = MakeNumberedWind(), idle = MakeNumberedWind();
  manager.AddWind(&flagged);
  manager.AddWind(&idle);
  manager.AddWind(&idle);  // once only
  ASSERT_EQ(manager.winds.size(), 2u);
  manager.RequestUpdate(&flagged);
  SpeedTreeLocalWind* local = manager.CreateLocalWind(AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1)));
  ASSERT_NE(local, nullptr);
  local->needsUpdate = true;

  manager.Update(3.0);
  EXPECT_EQ(flagged.targetDirection, Vector3f(0, 0, 1));
  EXPECT_FLOAT_EQ(flagged.targetStrength, 2.0f);
  EXPECT_EQ(flagged.lastTime, 3.0);
  EXPECT_FALSE(manager.winds[0].needsUpdate);
  // An unflagged wind gets no new target but is still advanced to the new time.
  EXPECT_EQ(idle.targetStrength, 0.0f);
  EXPECT_EQ(idle.lastTime, 3.0);
  EXPECT_FLOAT_EQ(local->wind.targetDirection.x, 1.0f);  // (0, 0, 2) + (2, 0, -2)
  EXPECT_FLOAT_EQ(local->wind.targetStrength, 2.0f);
  EXPECT_FALSE(local->needsUpdate);
  EXPECT_EQ(manager.lastUpdateKey, 3.0);

  // No wind at all: the target direction stays and the strength falls to 0.
  SetWindZoneForceQuery(&NoZones);
  manager.RequestUpdate(&flagged);
  manager.Update(4.0);
  // A zero force has no direction to take over, so the old one is kept.
  EXPECT_EQ(flagged.targetDirection, Vector3f(0, 0, 1));
  EXPECT_EQ(flagged.targetStrength, 0.0f);

  manager.RemoveWind(&idle);
  EXPECT_EQ(manager.winds.size(), 1u);
  manager.DestroyLocalWind(local);
  EXPECT_TRUE(manager.localWinds.empty());
  // The query is a global function pointer and would otherwise stay in force for later tests.
  SetWindZoneForceQuery(nullptr);
}
}  // namespace
