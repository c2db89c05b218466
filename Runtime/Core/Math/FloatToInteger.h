#pragma once
// Float to integer conversions that are defined for every input: C++ leaves a cast of NaN or of
// an out-of-range value undefined, and shader parameters come from data.

#include <cstdint>
#include <limits>

/// Truncates toward zero into the integer type, saturating at its limits; NaN gives 0.
template <class Integer>
constexpr Integer SaturatingTruncate(float value) {
  if (!(value == value)) return 0;
  constexpr float kLow = float(std::numeric_limits<Integer>::min());
  // The largest float below the type's maximum + 1 (a power of two for the 32-bit types).
  constexpr float kHighExclusive = float(std::numeric_limits<Integer>::max() / 2 + 1) * 2.0f;
  if (value <= kLow) return std::numeric_limits<Integer>::min();
  if (value >= kHighExclusive) return std::numeric_limits<Integer>::max();
  return Integer(value);
}
