#pragma once
// Float and half-float conversion of the image converters and the pixel codec: float to
// half rounds half up on the dropped bits; half to float is exact. Both use tables built once.

#include <cstdint>

/// Builds the 65536-entry half-to-float and the 512-entry exponent tables (once; also on
/// first use of the conversions).
void BuildHalfTables();
uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);
/// The exact half-to-float table (65536 entries).
const float* GetHalfToFloatTable();
