/*
 * Turns a stretch of system time into a whole number of particles. ComputeEmission makes one
 * random draw for the rate, then passes the same generator to CountBursts, so the order of draws
 * affects the burst counts. Neither changes the module: the remainder lives in the caller's
 * EmissionState, and the module's own generator is only reseeded here.
 */
#include "Runtime/Particles/EmissionModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Particles/ParticleRandom.h"

EmissionModule::EmissionModule() : ParticleSystemModule(true), random(MakeSeededRandom(0)) {}

void EmissionModule::CheckConsistency() {
  // A NaN scalar goes to the lower bound too.
  rate.scalar = rate.scalar > 0.0f ? rate.scalar : 0.0f;
  // Rebuilt after the clamp because the polynomials have the scalar multiplied in.
  rate.RebuildPolynomials();
  // Only four bursts exist; a type other than by time or by distance reads as by distance.
  m_BurstCount = std::min<uint8_t>(m_BurstCount, kMaxBursts);
  m_Type = std::clamp<int32_t>(m_Type, kByTime, kByDistance);
  for (int i = 0; i < m_BurstCount; ++i) {
    time[i] = time[i] > 0.0f ? time[i] : 0.0f;
    cntmax[i] = std::max(cnt[i], cntmax[i]);
  }
}

void EmissionModule::ResetSeed(const ParticleSystemMainSettings& settings) {
  const uint32_t seed = settings.randomSeed != 0 ? settings.randomSeed : NextAutoRandomSeed();
  SeedRandom(random, seed);
}

// The window includes `from` and excludes `to`, so a burst on the border of two steps counts once.
// With cnt 10 and cntmax 20 the draw adds 0 to 9, giving 10 to 19; equal counts take no draw.
int32_t EmissionModule::CountBursts(RandomState& generator, float from, float to) const {
  int32_t sum = 0;
  const int count = std::min<int>(m_BurstCount, kMaxBursts);
  for (int i = 0; i < count; ++i) {
    if (!(from <= time[i] && time[i] < to)) continue;
    const uint32_t lo = cnt[i];
    const uint32_t hi = cntmax[i];
    if (lo < hi)
      sum += int32_t(lo + NextRandom(generator) % (hi - lo));
    else if (lo > hi)
      sum += int32_t(lo - NextRandom(generator) % (lo - hi));
    else
      sum += int32_t(lo);
  }
  return sum;
}

void EmissionModule::ComputeEmission(EmissionState& state, int32_t& total, int32_t& continuous, RandomState& generator,
                                     const Vector3f& emitterVelocity, float t0, float t1, float dt,
                                     float duration) const {
  const float r = NextRandomFloat(generator);
  auto rateAt = [&](float u) { return std::max(EvaluateForParticle(rate, u, r), 0.0f); };
  float amount;
  const bool byTime = m_Type == kByTime;
  if (!byTime) {
    amount = std::max(rateAt(t1 / duration), 0.0f) * dt * Magnitude(emitterVelocity);
  } else {
    t0 = std::max(t0, 0.0f);
    t1 = std::max(t1, 0.0f);
    // An end before the start means the cycle wrapped. With duration 5, t0 4.9 and t1 0.1, the new
    // cycle gives 0.1 s at its rate and the old one 0.1 s at its final rate.
    if (t1 >= t0)
      amount = (t1 - t0) * rateAt(t1 / duration);
    else
      amount = t1 * rateAt(t1 / duration) + (duration - t0) * rateAt(1.0f);
  }
  state.interval = amount < 1e-4f ? 1.0f : 1.0f / amount;
  // A rate too large (or not a number) to count in 32 bits emits as many as the limit allows.
  float sum = amount + state.carry;
  sum = sum >= 0.0f ? std::min(sum, 1e9f) : 0.0f;
  const int32_t n = int32_t(sum);
  // The fraction waits for later steps: amounts of 0.4 sum to 0.4, 0.8 and 1.2, so the third step
  // emits one and carries 0.2.
  state.carry = sum - float(n);
  total = continuous = n;
  if (!byTime) return;
  if (t1 < t0) {
    total += CountBursts(generator, 0.0f, t1);
    // The small margin lets a burst set exactly at the duration fall inside the window, whose
    // upper end is excluded.
    total += CountBursts(generator, t0, duration + 1e-4f);
  } else {
    total += CountBursts(generator, t0, t1);
  }
}
