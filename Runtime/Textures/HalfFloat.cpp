/*
 * Converts floats to halves through an exponent table, with a slow path for the rest, and reads
 * halves back from a full table. Both tables are built together on first use.
 */
#include "Runtime/Textures/HalfFloat.h"

#include <cfenv>
#include <cstring>

namespace {

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
struct HalfTables {
  float toFloat[65536];
  uint16_t exponentBase[512];  // by sign and float exponent; 0 selects the slow path
  HalfTables() {
    for (uint32_t h = 0; h < 65536; ++h) toFloat[h] = HalfToFloat(uint16_t(h));
    for (uint32_t i = 0; i < 512; ++i) {
      const uint32_t e = i & 255, sign = i >> 8;
      // Exponent 127 gives 15 << 10 = 0x3C00, the half 1.0. Exponent 142 is left to the slow path,
      // since rounding up there can overflow.
      exponentBase[i] = e >= 113 && e <= 141 ? uint16_t(sign << 15 | (e - 112) << 10) : 0;
    }
  }
};

const HalfTables& Tables() {
  static const HalfTables* tables = new HalfTables();  // lives for the process
  return *tables;
}

uint16_t SlowFloatToHalf(uint32_t bits) {
  const uint32_t sign = (bits >> 16) & 0x8000;
  int32_t e = int32_t((bits >> 23) & 255);
  uint32_t m = bits & 0x7FFFFF;
  if (e == 255) {
    if (m == 0) return uint16_t(sign | 0x7C00);
    return uint16_t(sign | 0x7C00 | (m >> 13));  // a NaN without top bits reads as infinity
  }
  if (e <= 112) {
    if (e < 102) return 0;
    // Builds a subnormal half: for 2^-25 the shift by 11 leaves 0x1000, which rounds up to the
    // smallest half, 1.
    uint32_t shifted = (m | 0x800000) >> (113 - e);
    if (shifted & 0x1000) shifted += 0x2000;
    return uint16_t(sign | (shifted >> 13));
  }
  if (m & 0x1000) {
    m += 0x2000;
    if (m & 0x800000) m = 0, e += 1;
  }
  if (e - 112 >= 31) {
    std::feraiseexcept(FE_OVERFLOW);
    return uint16_t(sign | 0x7C00);
  }
  return uint16_t(sign | uint32_t(e - 112) << 10 | (m >> 13));
}

}  // namespace

void BuildHalfTables() { (void)Tables(); }

const float* GetHalfToFloatTable() { return Tables().toFloat; }

float HalfToFloatLookup(uint16_t half) { return Tables().toFloat[half]; }

uint16_t FloatToHalf(float value) {
  const uint32_t bits = FloatBits(value);
  if ((bits & 0x7FFFFFFF) == 0) return 0;
  const uint16_t base = Tables().exponentBase[bits >> 23];
  // A rounding carry out of the mantissa adds 0x400 and so correctly raises the exponent by one.
  if (base != 0) return uint16_t(base + (((bits & 0x7FFFFF) + 0x1000) >> 13));
  return SlowFloatToHalf(bits);
}
