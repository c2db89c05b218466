#pragma once
// A 128-bit content hash: two 64-bit halves in memory order (16 bytes), as SpookyHash
// produces them and as files store them.

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Strings/CoreString.h"

struct Hash128 {
  uint64_t u64[2] = {0, 0};

  Hash128() = default;
  constexpr Hash128(uint64_t first, uint64_t second) : u64{first, second} {}

  void Clear() { u64[0] = u64[1] = 0; }
  bool IsValid() const { return (u64[0] | u64[1]) != 0; }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(u64); }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(u64); }

  friend bool operator==(const Hash128& a, const Hash128& b) { return a.u64[0] == b.u64[0] && a.u64[1] == b.u64[1]; }
  friend bool operator!=(const Hash128& a, const Hash128& b) { return !(a == b); }
  friend bool operator<(const Hash128& a, const Hash128& b) {
    return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
  }
};
static_assert(sizeof(Hash128) == 16, "Hash128 is stored as 16 bytes");

/// 32 lowercase hexadecimal digits, two per byte in memory order, high digit first.
CoreString FormatHash128Hex(const uint8_t bytes[16]);
inline CoreString FormatHash128Hex(const Hash128& hash) { return FormatHash128Hex(hash.Bytes()); }

/// SpookyHash V2 of the bytes with both seeds 0.
Hash128 ComputeHash128(const void* bytes, size_t length);
