#pragma once
// Conversion of 16-bit triangle strips into triangle lists (physics cooks lists). Degenerate
// positions, where two of the three indices are equal, produce no triangle.

#include <cstddef>
#include <cstdint>

/// The number of positions k in 0 .. count - 3 whose indices k, k + 1 and k + 2 all differ.
size_t CountStripTriangles(const uint16_t* indices, size_t count);
/// Writes one triangle per such position, in order, swapping the first two indices at odd
/// positions so every triangle keeps the strip's winding. out holds 3 x CountStripTriangles.
/// Returns the number of indices written.
size_t ConvertStripToTriangles(const uint16_t* indices, size_t count, uint16_t* out);
