#pragma once
// Float to half-float conversion by table: a base value and a mantissa shift for each of the
// 256 float exponents. The mantissa is truncated, not rounded. The table is built on its first
// use; building is safe when conversions start on several threads at once.

#include <cstddef>
#include <cstdint>

struct FloatToHalfTable {
  uint16_t base[256];
  uint8_t shift[256];
  uint8_t built;  // 0 until the two tables are complete
};

void BuildFloatToHalfTable(FloatToHalfTable& table);
void FloatToHalf(FloatToHalfTable& table, float value, uint16_t& out);
void FloatToHalfArray(FloatToHalfTable& table, size_t count, const float* in, uint16_t* out);

// The process-wide table that texture and mesh code share (zero-initialised, built on first use).
FloatToHalfTable& GetFloatToHalfTable();
