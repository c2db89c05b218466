#pragma once
// The process-wide xorshift-128 generator state behind the scripting interface's random
// functions. Seeded once from the calendar clock before main; used from the main thread only.

#include <cstdint>

struct RandomState {
  std::uint32_t x, y, z, w;
};

// The one process-wide state; callers advance it in place with NextRandom.
RandomState& GetGlobalRandom();

// x = seed, and each following word is the previous one times 1812433253 plus 1 (mod 2^32).
void SeedRandom(RandomState& state, std::uint32_t seed);

// One xorshift-128 step; returns the new w.
inline std::uint32_t NextRandom(RandomState& s) {
  const std::uint32_t t = s.x ^ (s.x << 11);
  s.x = s.y;
  s.y = s.z;
  s.z = s.w;
  s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
  return s.w;
}
