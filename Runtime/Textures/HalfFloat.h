#pragma once
// Float and half-float conversion of the image converters and the pixel codec: float to
// half rounds half up on the dropped bits; half to float is exact. Both use tables built once.

#include <cstdint>

/// Builds the 65536-entry half-to-float and the 512-entry exponent tables (once; also on
/// first use of the conversions).
void BuildHalfTables();
uint16_t FloatToHalf(float value);
/// Exact half to float: the graphics device layer's conversion (its vertex data use it too).
float HalfToFloat(uint16_t half);
/// The same through the 65536-entry table, as the converters and the pixel codec read halves.
float HalfToFloatLookup(uint16_t half);
/// The exact half-to-float table (65536 entries).
const float* GetHalfToFloatTable();
