// The parallel particle arrays: optional arrays, copies and kills, the allocation limit and
// capacity rounding, and the estimate of the most particles a system holds at once.
#include "tests/Runtime/Particles/ParticleTestSupport.h"

namespace {

TEST(ParticleStorageTests, NewStorageIsEmptyWithOneReference) {
  ParticleStorage storage;
  EXPECT_EQ(storage.Count(), 0u);
  EXPECT_FALSE(storage.usesAxisOfRotation || storage.usesRotationalSpeed || storage.uses3DRotation ||
               storage.usesInitialVelocity || storage.usesCollisionEvents);
  EXPECT_EQ(storage.emitAccumulatorCount, 0);
  EXPECT_EQ(storage.referenceCount.load(), 1);
}

// Enabling an optional array has to size it to the particles already present, and a later Resize
// has to carry the arrays enabled so far, because one index addresses the same particle in every
// array.
TEST(ParticleStorageTests, OptionalArraysGetTheParticleCount) {
  ParticleStorage storage;
  storage.Resize(5);
  storage.EnableAxisOfRotation();
  ASSERT_EQ(storage.axisOfRotation.size(), 5u);
  EXPECT_EQ(storage.axisOfRotation[4], Vector3f(0, 1, 0));
  storage.EnableRotationalSpeed();
  EXPECT_EQ(storage.rotationalSpeed[2].size(), 5u);
  // Rotational speed alone fills index 2 and leaves index 0 empty. Enable3DRotation then adds the
  // missing axes, with zeros for the particles that already exist.
  EXPECT_EQ(storage.rotationalSpeed[0].size(), 0u);
  // 3D rotation after rotational speed adds the x and y speeds.
  storage.Enable3DRotation();
  EXPECT_EQ(storage.rotation[0].size(), 5u);
  EXPECT_EQ(storage.rotationalSpeed[0].size(), 5u);
  EXPECT_EQ(storage.rotationalSpeed[1][3], 0.0f);
  storage.SetEmitAccumulatorCount(2);
  EXPECT_EQ(storage.emitAccumulator[1].size(), 5u);
  storage.Resize(7);
  EXPECT_EQ(storage.rotationalSpeed[1].size(), 7u);
  EXPECT_EQ(storage.emitAccumulator[0].size(), 7u);
}

TEST(ParticleStorageTests, KillingTheFirstOfThreeMovesTheLastIntoItsSlot) {
  ParticleStorage storage;
  storage.Resize(3);
  for (uint32_t i = 0; i < 3; ++i) storage.randomSeed[i] = 'A' + i;
  // A kill copies the last particle over the dead one and then shrinks, so seeds A, B, C become C,
  // B. Shrinking first would drop C before it was copied, and the particle order is not kept.
  storage.CopyParticle(0, 2);
  storage.Resize(2);
  EXPECT_EQ(storage.randomSeed[0], uint32_t('C'));
  EXPECT_EQ(storage.randomSeed[1], uint32_t('B'));
  storage.Swap(0, 1);
  EXPECT_EQ(storage.randomSeed[0], uint32_t('B'));
}

TEST(ParticleStorageTests, AppendFromCopiesEveryPresentArray) {
  ParticleStorage live, staged;
  live.Resize(1);
  staged.Resize(2);
  staged.position[1] = Vector3f(1, 2, 3);
  staged.randomSeed[1] = 77;
  // The room is made before the append: staged particles 0 and 1 go to live slots 1 and 2, so
  // staged[1] is checked at live[2].
  live.Resize(3);
  live.AppendFrom(staged, 1, false, false);
  EXPECT_EQ(live.position[2], Vector3f(1, 2, 3));
  EXPECT_EQ(live.randomSeed[2], 77u);
}

using ParticleAllocationTest = ParticleTest;

TEST_F(ParticleAllocationTest, AllocationStopsAtTheLimitAndRoundsCapacityTo64) {
  ParticleSystem* system = MakeSystem();
  system->GetInitialModule().maxNumParticles = 100;
  ParticleStorage storage;
  EXPECT_EQ(system->AllocateParticles(storage, 90), 0u);
  // The result is the index of the first new particle, not the number made. Of the 20 asked for
  // only 10 fit under 100, which the count shows; 100 then rounds up to two blocks of 64.
  EXPECT_EQ(system->AllocateParticles(storage, 20), 90u);
  EXPECT_EQ(storage.Count(), 100u);
  EXPECT_EQ(storage.Capacity(), 128u);
  // A lowered limit truncates at the next allocation and makes nothing.
  system->GetInitialModule().maxNumParticles = 10;
  EXPECT_EQ(system->AllocateParticles(storage, 5), 10u);
  EXPECT_EQ(storage.Count(), 10u);
}

TEST_F(ParticleAllocationTest, EstimateCountsRateTimesLifetimeAndTheLargestBurstWindow) {
  ParticleSystem* system = MakeSystem();
  EmissionModule& emission = system->GetEmissionModule();
  emission.rate.scalar = 10.0f;
  emission.m_BurstCount = 3;
  const float times[] = {0.0f, 1.0f, 3.0f};
  for (int i = 0; i < 3; ++i) {
    emission.time[i] = times[i];
    emission.cnt[i] = emission.cntmax[i] = 5;
  }
  system->GetInitialModule().startLifetime.scalar = 2.0f;
  // Rate 10 times lifetime 2 gives 20 particles. A window of 2 s holds at most two of the bursts
  // at 0, 1 and 3 s, which adds 10.
  EXPECT_EQ(system->EstimateMaxParticles(), 30);
}

}  // namespace
