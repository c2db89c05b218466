#include "Runtime/Core/Random/Random.h"

#include <ctime>

void SeedRandom(RandomState& state, std::uint32_t seed) {
  constexpr std::uint32_t kMultiplier = 1812433253u;
  state.x = seed;
  state.y = state.x * kMultiplier + 1u;
  state.z = state.y * kMultiplier + 1u;
  state.w = state.z * kMultiplier + 1u;
}

RandomState& GetGlobalRandom() {
  // Seeded on first use, so a static initialiser elsewhere that draws early still sees a seeded
  // state; the initialiser below makes sure that first use happens before main.
  static RandomState state = [] {
    RandomState s;
    SeedRandom(s, static_cast<std::uint32_t>(std::time(nullptr)));
    return s;
  }();
  return state;
}

namespace {
[[maybe_unused]] const bool kGlobalRandomSeeded = (GetGlobalRandom(), true);
}  // namespace
