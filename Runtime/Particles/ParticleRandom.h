#pragma once
// The particle system's random draws: xorshift-128 generators seeded by the engine's rule, the
// float and byte taken from a raw value, the per-particle stream constants, and the process-wide
// counter of automatic seeds.

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Random/Random.h"

namespace ParticleStream {
// Added (with 32-bit wrap-around) to a particle's seed to start the stream of one property.
inline constexpr uint32_t kStartSpeed = 0x96AA4DE3u;
inline constexpr uint32_t kInheritVelocity = 0x0033E627u;
inline constexpr uint32_t kVelocityLimit = 0x13371337u;
inline constexpr uint32_t kForce = 0x12460F3Bu;
inline constexpr uint32_t kColor = 0x591BC05Cu;
inline constexpr uint32_t kColorBySpeed = 0x40EB95E4u;
inline constexpr uint32_t kRotationSign = 0xFF2BB1A4u;
inline constexpr uint32_t kRotationCurves = 0x6AED452Eu;
inline constexpr uint32_t kRotationBySpeed = 0xDEC4AEA1u;
inline constexpr uint32_t kSize = 0x8D2C8431u;
inline constexpr uint32_t kSizeBySpeed = 0xF3857F6Fu;
inline constexpr uint32_t kTextureSheetFrame = 0x13740583u;
inline constexpr uint32_t kRandomRow = 0xAF502044u;
inline constexpr uint32_t kVelocityOverLifetime = 0xE0FBD834u;
}  // namespace ParticleStream

/// The float of a raw value: its low 23 bits times the float with bits 0x34000001, in 0..1.
inline float RandomFloatOf(uint32_t raw) {
  constexpr uint32_t kBits = 0x34000001u;
  float scale;
  std::memcpy(&scale, &kBits, sizeof(scale));
  return float(raw & 0x7FFFFFu) * scale;
}
/// The byte of a raw value: bits 15 to 22.
inline uint32_t RandomByteOf(uint32_t raw) { return (raw >> 15) & 0xFFu; }

inline float NextRandomFloat(RandomState& state) { return RandomFloatOf(NextRandom(state)); }

/// A generator in the state seed 0 gives, which every module generator holds before seeding.
inline RandomState MakeSeededRandom(uint32_t seed) {
  RandomState state;
  SeedRandom(state, seed);
  return state;
}

/// Draw `k` (1-based) of a particle stream.
inline uint32_t ParticleStreamRaw(uint32_t particleSeed, uint32_t constant, int k) {
  RandomState state = MakeSeededRandom(particleSeed + constant);
  uint32_t raw = 0;
  for (int i = 0; i < k; ++i) raw = NextRandom(state);
  return raw;
}
inline float ParticleStreamFloat(uint32_t particleSeed, uint32_t constant, int k = 1) {
  return RandomFloatOf(ParticleStreamRaw(particleSeed, constant, k));
}

/// The process-wide automatic seed: starts at 4919 and is incremented before each use.
uint32_t NextAutoRandomSeed();
/// Puts the counter back to 4919 (tests).
void ResetAutoRandomSeed();
