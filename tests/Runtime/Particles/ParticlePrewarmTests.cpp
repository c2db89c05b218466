/*
 * Checks how a looping system is simulated ahead so that it starts out full, from the start delay
 * arithmetic up to what Play and Simulate leave behind. The fixture builds and loads systems that
 * differ only in duration, lifetime and the prewarm flag. The tests either ask ComputePrewarm for
 * the span and cycle time directly, or run it through Play and Simulate and read the state,
 * particle count and manager index.
 */
#include <gtest/gtest.h>

#include "Runtime/Particles/ParticleModules.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
class PrewarmTest : public ParticleTest {
 protected:
  // A looping system of duration D and start lifetime L emitting 10 a second, shape off.
  static ParticleSystem* Looping(float D, float L, bool prewarm = true) {
    ParticleSystem* system = MakeSystem();
    ParticleSystemMainSettings& s = system->GetMainSettings();
    s.lengthInSec = D;
    s.looping = true;
    s.prewarm = prewarm;
    // A fixed seed makes the emission draws repeatable. With no bursts, the rate alone decides how
    // many particles appear.
    s.randomSeed = 7;
    system->GetShapeModule().enabled = false;
    system->GetInitialModule().startLifetime.scalar = L;
    system->GetInitialModule().startLifetime.RebuildPolynomials();
    EmissionModule& e = system->GetEmissionModule();
    e.rate.scalar = 10.0f;
    e.rate.RebuildPolynomials();
    e.m_BurstCount = 0;
    Load(*system);
    return system;
  }
};
}  // namespace

TEST(ParticlePrewarm, ConsumeStartDelayTakesTheDelayOffTheSpan) {
  struct Case {
    float delay, x, delay1, x1;
  };
  // The shorter of delay and span comes off both: 0.5 from 2 leaves 1.5, while 3 against 2 uses up
  // the span and keeps 1 s of delay. A negative delay changes neither.
  const Case cases[] = {{0.5f, 2.0f, 0.0f, 1.5f},
                        {3.0f, 2.0f, 1.0f, 0.0f},
                        {0.0f, 2.0f, 0.0f, 2.0f},
                        {-1.0f, 2.0f, -1.0f, 2.0f},
                        {2.0f, 2.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    float delay = c.delay, x = c.x;
    ConsumeStartDelay(delay, x);
    EXPECT_EQ(delay, c.delay1) << c.delay << " " << c.x;
    EXPECT_EQ(x, c.x1) << c.delay << " " << c.x;
  }
}

TEST_F(PrewarmTest, PrewarmSpansTheLongestLifeFromTheRightCycleTime) {
  struct Case {
    float D, L, span, time;
    int carrySteps;
  };
  // D 5, L 2: the last 2 s of the cycle, from 3; D 1, L 2.5: from 0.5 over two boundaries.
  const Case cases[] = {{5.0f, 2.0f, 2.0f, 3.0f, 100}, {1.0f, 2.5f, 2.5f, 0.5f, 125}};
  for (const Case& c : cases) {
    ParticleSystem* system = Looping(c.D, c.L);
    // Copied before ComputePrewarm runs, so it can be advanced by hand and compared with the
    // module's own state. At 0.02 s a step, 2 s takes 100 draws and 2.5 s takes 125.
    RandomState expected = system->GetEmissionModule().GetRandom();
    float span = 0.0f;
    ASSERT_TRUE(system->ComputePrewarm(span, 0.0f));
    EXPECT_FLOAT_EQ(span, c.span);
    EXPECT_NEAR(system->GetState().time, c.time, 1e-5f);
    // One draw per emission computation of the carry loop.
    for (int i = 0; i < c.carrySteps; ++i) NextRandom(expected);
    EXPECT_EQ(NextRandom(system->GetEmissionModule().GetRandom()), NextRandom(expected)) << c.D;
    EXPECT_GT(system->GetState().emission.carry, 0.0f);
  }
}

TEST_F(PrewarmTest, SubEmitterChainsLengthenTheSpanAndCyclesEnd) {
  ParticleSystem* parent = Looping(5.0f, 2.0f);
  ParticleSystem* child = Looping(5.0f, 4.0f, false);
  parent->GetSubModule().enabled = true;
  parent->GetSubModule().subEmitterDeath = child;
  float span = 0.0f;
  ASSERT_TRUE(parent->ComputePrewarm(span, 0.0f));
  EXPECT_FLOAT_EQ(span, 6.0f);  // the child's 4 s after the parent's 2 s
  // A chain back to the parent and a self-reference are skipped instead of followed forever.
  child->GetSubModule().subEmitterBirth = parent;
  child->GetSubModule().subEmitterBirth1 = child;
  parent->GetSubModule().subEmitterCollision = parent;
  EXPECT_FLOAT_EQ(ParticleSystem::GetMaxSubEmitterLifetime(*parent, 2.0f), 6.0f);
  EXPECT_FLOAT_EQ(ParticleSystem::GetMaxSubEmitterLifetime(*child, 4.0f), 6.0f);
}

TEST_F(PrewarmTest, SpansBeyondFloatPrecisionLogAndSimulateNothing) {
  // Neighbouring floats near 1e9 are 64 apart, so a 0.1 s cycle is lost in a span of that size.
  ParticleSystem* system = Looping(0.1f, 1e9f);
  LogCapture log;
  float span = 0.0f;
  EXPECT_FALSE(system->ComputePrewarm(span, 0.0f));
  system->Simulate(0.0f, true);
  EXPECT_EQ(log.Count("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a "
                      "too large value."),
            2u);
  EXPECT_EQ(system->GetParticleCount(), 0u);
  EXPECT_TRUE(system->GetState().restartOnPlay);
}

TEST_F(PrewarmTest, PlayingAPrewarmedSystemStartsFullAtTheStartOfACycle) {
  ParticleSystem* system = Looping(5.0f, 2.0f);
  system->GetState().restartOnPlay = true;
  system->Play();
  // About 2 s of a 10-per-second stream are alive.
  EXPECT_GE(system->GetParticleCount(), 18u);
  EXPECT_LE(system->GetParticleCount(), 21u);
  EXPECT_TRUE(system->GetState().playing);
  EXPECT_EQ(system->GetState().time, 0.0f);
  EXPECT_GE(system->GetManagerIndex(), 0);
  ParticleSystem* cold = Looping(5.0f, 2.0f, false);
  cold->GetState().restartOnPlay = true;
  cold->Play();
  EXPECT_EQ(cold->GetParticleCount(), 0u);
}

TEST_F(PrewarmTest, SimulateLeavesTheSystemPausedOrStoppedWhenNothingCanLive) {
  ParticleSystem* system = Looping(5.0f, 2.0f, false);
  system->Simulate(1.0f, true);
  EXPECT_FALSE(system->GetState().playing);
  EXPECT_FALSE(system->GetState().restartOnPlay);
  EXPECT_EQ(system->GetManagerIndex(), -1);
  EXPECT_GE(system->GetParticleCount(), 9u);
  // The tolerance is one 0.02 s step plus rounding; it grows to two steps after the second call.
  EXPECT_NEAR(system->GetState().time, 1.0f, 0.021f);
  // Without restart: on from there, fixed steps until less than one is pending.
  system->Simulate(1.0f, false);
  EXPECT_NEAR(system->GetState().time, 2.0f, 0.041f);
  EXPECT_FALSE(system->GetState().playing);
  ParticleSystem* once = Looping(1.0f, 1.0f, false);
  once->GetMainSettings().looping = false;
  // Emission ends at 1 s and the last particle dies by 2 s, so 2.5 s outlasts everything and the
  // system is left to restart on its next play.
  once->Simulate(2.5f, true);
  EXPECT_EQ(once->GetParticleCount(), 0u);
  EXPECT_TRUE(once->GetState().restartOnPlay);
}
