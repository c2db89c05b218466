/*
 * Converts floats to 16-bit halves with two lookups by exponent byte: the half's exponent bits and
 * the mantissa shift. Each public conversion first checks the table's flag and builds the table
 * under a mutex if the flag is still zero. The flag is stored with release order after both arrays
 * are filled, so a thread whose acquire load sees it set also sees the entries.
 */
#include "Runtime/Core/Math/FloatToHalf.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Threads/Mutex.h"

namespace {
Mutex& BuildMutex() {
  static Mutex mutex;
  return mutex;
}

void FillTable(FloatToHalfTable& table) {
  for (int e = 0; e < 256; ++e) {
    const int exponent = e - 127;
    uint16_t base;
    uint8_t shift;
    if (exponent < -24) {  // underflow to signed zero
      base = 0;
      shift = 24;
    } else if (exponent < -14) {  // half subnormals
      // The float's implicit leading 1 becomes an explicit bit here: exponent -15 gives base
      // 0x0200 and shift 14, exponent -24 gives base 1 and shift 23.
      base = uint16_t(0x0400 >> (-exponent - 14));
      shift = uint8_t(-exponent - 1);
    } else if (exponent <= 15) {  // normal halves
      base = uint16_t((exponent + 15) << 10);
      shift = 13;
    } else if (exponent < 128) {  // overflow to infinity
      base = 0x7C00;
      shift = 24;
    } else {  // infinity and NaN keep their payload's top bits
      base = 0x7C00;
      shift = 13;
    }
    table.base[e] = base;
    table.shift[e] = shift;
  }
}

inline bool IsBuilt(FloatToHalfTable& table) {
  return std::atomic_ref<uint8_t>(table.built).load(std::memory_order_acquire) != 0;
}

inline void EnsureBuilt(FloatToHalfTable& table) {
  if (!IsBuilt(table)) BuildFloatToHalfTable(table);
}

inline uint16_t Convert(const FloatToHalfTable& table, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const uint32_t e = (bits >> 23) & 0xFF;
  const uint32_t mantissa = bits & 0x7FFFFF;
  // 1.5 has exponent byte 127 and mantissa 0x400000, so 0x3C00 | (0x400000 >> 13) gives 0x3E00.
  uint16_t half = uint16_t(table.base[e] | ((bits >> 16) & 0x8000) | (mantissa >> table.shift[e]));
  // A NaN whose payload lies only in the bits the shift drops would read as infinity: keep it
  // a (quiet) NaN.
  if (e == 0xFF && mantissa != 0 && (half & 0x03FF) == 0) half |= 0x0200;
  return half;
}
}  // namespace

void BuildFloatToHalfTable(FloatToHalfTable& table) {
  MutexLock lock(BuildMutex());
  // Another thread may have built the table while this one waited for the lock; refilling it would
  // write entries that readers already use.
  if (IsBuilt(table)) return;
  FillTable(table);
  std::atomic_ref<uint8_t>(table.built).store(1, std::memory_order_release);
}

void FloatToHalf(FloatToHalfTable& table, float value, uint16_t& out) {
  EnsureBuilt(table);
  out = Convert(table, value);
}

void FloatToHalfArray(FloatToHalfTable& table, size_t count, const float* in, uint16_t* out) {
  EnsureBuilt(table);
  for (size_t i = 0; i < count; ++i) out[i] = Convert(table, in[i]);
}

FloatToHalfTable& GetFloatToHalfTable() {
  static FloatToHalfTable table{};
  return table;
}
