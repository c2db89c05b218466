#pragma once
// Byte-order reversal of 1, 2, 4 and 8-byte values (the whole value, never half by half).

#include <cstdint>
#include <cstring>
#include <type_traits>

inline uint16_t SwapBytes16(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t SwapBytes32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t SwapBytes64(uint64_t v) { return __builtin_bswap64(v); }

/// Reverses the bytes of any trivially copyable value of 1, 2, 4 or 8 bytes in place.
template <class T>
inline void SwapEndianBytes(T& value) {
  static_assert(std::is_trivially_copyable_v<T>, "only plain values are swapped");
  if constexpr (sizeof(T) == 2) {
    uint16_t v;
    memcpy(&v, &value, 2);
    v = SwapBytes16(v);
    memcpy(&value, &v, 2);
  } else if constexpr (sizeof(T) == 4) {
    uint32_t v;
    memcpy(&v, &value, 4);
    v = SwapBytes32(v);
    memcpy(&value, &v, 4);
  } else if constexpr (sizeof(T) == 8) {
    uint64_t v;
    memcpy(&v, &value, 8);
    v = SwapBytes64(v);
    memcpy(&value, &v, 8);
  } else {
    static_assert(sizeof(T) == 1, "only 1, 2, 4 and 8-byte values are swapped");
  }
}
