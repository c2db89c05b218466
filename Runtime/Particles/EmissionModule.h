#pragma once
// How many particles a step emits: a continuous rate over the cycle's normalised time (per
// second or per unit the emitter moved) and up to four bursts, with the fractional carry kept
// between steps.

#include <cstdint>

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Random/Random.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleSystemTypes.h"

class EmissionModule : public ParticleSystemModule {
 public:
  enum : int32_t { kByTime = 0, kByDistance = 1 };
  static constexpr int kMaxBursts = 4;

  EmissionModule();

  void CheckConsistency();
  void ResetSeed(const ParticleSystemMainSettings& settings);
  RandomState& GetRandom() { return random; }

  /// The particles of one step; `total` includes the bursts, `continuous` does not.
  void ComputeEmission(EmissionState& state, int32_t& total, int32_t& continuous, RandomState& generator,
                       const Vector3f& emitterVelocity, float t0, float t1, float dt, float duration) const;
  int32_t CountBursts(RandomState& generator, float from, float to) const;

  static const char* GetTypeString() { return "EmissionModule"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  int32_t m_Type = kByTime;
  MinMaxCurve rate;
  float time[kMaxBursts] = {0, 0, 0, 0};
  uint16_t cnt[kMaxBursts] = {30, 30, 30, 30};
  uint16_t cntmax[kMaxBursts] = {30, 30, 30, 30};
  uint8_t m_BurstCount = 0;
  RandomState random;
};

template <class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer) {
  ParticleSystemModule::Transfer(transfer);
  transfer.SetVersion(2);
  static const char* const kCnt[] = {"cnt0", "cnt1", "cnt2", "cnt3"};
  static const char* const kCntMax[] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
  static const char* const kTime[] = {"time0", "time1", "time2", "time3"};
  transfer.Transfer(m_Type, "m_Type");
  transfer.Transfer(rate, "rate");
  for (int i = 0; i < kMaxBursts; ++i) transfer.Transfer(cnt[i], kCnt[i]);
  for (int i = 0; i < kMaxBursts; ++i) transfer.Transfer(cntmax[i], kCntMax[i]);
  for (int i = 0; i < kMaxBursts; ++i) transfer.Transfer(time[i], kTime[i]);
  transfer.Transfer(m_BurstCount, "m_BurstCount");
  transfer.Align();
  if constexpr (TransferFunction::IsSafeRead()) {
    if (transfer.VersionAtMost(1))
      for (int i = 0; i < kMaxBursts; ++i) cntmax[i] = cnt[i];
  }
}
