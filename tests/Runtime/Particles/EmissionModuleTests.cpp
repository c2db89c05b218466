// The emission of one step: the continuous carry, wrapping steps of a looping cycle, bursts at
// the step's ends, random counts, and the consistency repairs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/ParticleRandom.h"

namespace {

// Runs an emission module step by step and checks how many particles each step yields, along with
// the fraction left in the state. The rate, wrap and window tests go through a helper that zeroes
// both counts, holds the emitter still and returns the total, handing back the continuous share on
// request. The state carries the fraction from one step to the next, so consecutive steps must
// share it. A step whose t1 is below its t0 has wrapped past the duration.
int32_t Emit(EmissionModule& module, EmissionState& state, float t0, float t1, float dt, float duration,
             int32_t* continuous = nullptr) {
  int32_t total = 0, cont = 0;
  module.ComputeEmission(state, total, cont, module.GetRandom(), Vector3f(0, 0, 0), t0, t1, dt, duration);
  if (continuous) *continuous = cont;
  return total;
}

TEST(EmissionModuleTests, RateTenOverSixteenMillisecondStepsEmitsOnTheSeventh) {
  EmissionModule module;
  module.rate.scalar = 10.0f;
  module.CheckConsistency();
  EmissionState state;
  std::vector<int32_t> counts;
  float t = 0.0f;
  // Each step adds 10 * 0.016 = 0.16 to the carry: six steps reach 0.96, the seventh reaches 1.12,
  // emits one and leaves about 0.12.
  for (int i = 0; i < 7; ++i, t += 0.016f) counts.push_back(Emit(module, state, t, t + 0.016f, 0.016f, 5.0f));
  EXPECT_EQ(counts, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 1}));
  EXPECT_GE(state.carry, 0.0f);
  EXPECT_LT(state.carry, 1.0f);
}

TEST(EmissionModuleTests, WrappingStepFiresTheBurstsAtZeroAndNearTheEnd) {
  EmissionModule module;
  module.rate.scalar = 0.0f;
  module.m_BurstCount = 3;
  const float times[] = {0.0f, 4.995f, 2.0f};
  const uint16_t counts[] = {3, 4, 100};
  for (int i = 0; i < 3; ++i) {
    module.time[i] = times[i];
    // Equal minimum and maximum fix the count, so the sums below are exact.
    module.cnt[i] = module.cntmax[i] = counts[i];
  }
  EmissionState state;
  // The step covers 4.99 to 5 and 0 to 0.01, which gives 4 + 3; the burst of 100 at 2.0 lies in
  // neither part and would show up at once if it fired.
  EXPECT_EQ(Emit(module, state, 4.99f, 0.01f, 0.02f, 5.0f), 7);
  // A burst exactly at the duration fires on the wrapping step.
  module.time[1] = 5.0f;
  EXPECT_EQ(Emit(module, state, 4.99f, 0.01f, 0.02f, 5.0f), 7);
}

TEST(EmissionModuleTests, WrappingAmountTakesTheRateAtTheEndOfEachPart) {
  EmissionModule module;
  module.rate.scalar = 1000.0f;
  module.rate.minMaxState = kMMCurve;
  const Keyframe keys[] = {Keyframe(0, 0, 1, 1), Keyframe(1, 1, 1, 1)};
  module.rate.maxCurve.Assign(keys, keys + 2);
  module.CheckConsistency();
  EmissionState state;
  int32_t continuous = 0;
  Emit(module, state, 4.99f, 0.01f, 0.02f, 5.0f, &continuous);
  // 0.01 * rate(0.002) + 0.01 * rate(1.0): 0.02 + 10.
  EXPECT_EQ(continuous, 10);
  EXPECT_NEAR(state.carry, 0.02f, 1e-3f);
}

TEST(EmissionModuleTests, BurstWindowIncludesT0AndExcludesT1) {
  EmissionModule module;
  module.rate.scalar = 0.0f;
  module.m_BurstCount = 1;
  module.time[0] = 1.0f;
  module.cnt[0] = module.cntmax[0] = 2;
  EmissionState state;
  // Consecutive steps share the time 1.0, so the half-open window keeps a burst there from firing
  // twice.
  EXPECT_EQ(Emit(module, state, 0.5f, 1.0f, 0.5f, 5.0f), 0);
  EXPECT_EQ(Emit(module, state, 1.0f, 1.5f, 0.5f, 5.0f), 2);
}

TEST(EmissionModuleTests, RandomBurstCountsNeverReachTheMaximum) {
  EmissionModule module;
  module.m_BurstCount = 1;
  module.cnt[0] = 10;
  module.cntmax[0] = 12;
  bool sawTen = false, sawEleven = false;
  for (int i = 0; i < 200; ++i) {
    const int32_t n = module.CountBursts(module.GetRandom(), 0.0f, 1.0f);
    EXPECT_TRUE(n == 10 || n == 11) << n;
    sawTen |= n == 10;
    sawEleven |= n == 11;
  }
  // Seeing both values also rules out a count stuck at one end of the range.
  EXPECT_TRUE(sawTen && sawEleven);
}

TEST(EmissionModuleTests, ConsistencyRepairsRateBurstsCountAndType) {
  EmissionModule module;
  module.rate.scalar = std::numeric_limits<float>::quiet_NaN();
  module.m_BurstCount = 9;
  module.m_Type = 7;
  module.time[0] = -1.0f;
  module.time[1] = std::numeric_limits<float>::quiet_NaN();
  module.cnt[2] = 8;
  module.cntmax[2] = 3;
  module.CheckConsistency();
  EXPECT_EQ(module.rate.scalar, 0.0f);
  EXPECT_EQ(module.m_BurstCount, 4);
  EXPECT_EQ(module.m_Type, 1);
  EXPECT_EQ(module.time[0], 0.0f);
  EXPECT_EQ(module.time[1], 0.0f);
  // An inverted pair is repaired by raising the maximum to the minimum, here from 3 to 8.
  EXPECT_EQ(module.cntmax[2], 8);
}

TEST(EmissionModuleTests, ByDistanceScalesByTheEmitterSpeedWithoutBursts) {
  EmissionModule module;
  module.m_Type = EmissionModule::kByDistance;
  module.rate.scalar = 10.0f;
  module.m_BurstCount = 1;
  EmissionState state;
  int32_t total = 0, continuous = 0;
  module.ComputeEmission(state, total, continuous, module.GetRandom(), Vector3f(0, 0, 0), 0.0f, 0.1f, 0.1f, 5.0f);
  EXPECT_EQ(total, 0);
  // Rate 10 * speed 50 * 0.1 s = 50, with nothing added by the burst.
  module.ComputeEmission(state, total, continuous, module.GetRandom(), Vector3f(0, 50, 0), 0.0f, 0.1f, 0.1f, 5.0f);
  EXPECT_EQ(total, 50);
}

}  // namespace
