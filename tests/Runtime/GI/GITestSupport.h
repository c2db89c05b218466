#pragma once
// Small helpers shared by the GI tests.
#include <array>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Hash/Hash128.h"

/// A fixture id as the engine's hash (same bytes).
inline Hash128 ToHash(const std::array<uint8_t, 16>& bytes) {
  Hash128 hash;
  std::memcpy(hash.Bytes(), bytes.data(), 16);
  return hash;
}
