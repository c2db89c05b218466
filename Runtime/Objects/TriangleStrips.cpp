/*
 * Slides a three-index window over the strip, once to count the real triangles and once to write
 * them out.
 */
#include "Runtime/Objects/TriangleStrips.h"

namespace {
inline bool IsTriangle(uint16_t a, uint16_t b, uint16_t c) { return a != b && b != c && a != c; }
}  // namespace

size_t CountStripTriangles(const uint16_t* indices, size_t count) {
  size_t triangles = 0;
  for (size_t k = 0; k + 2 < count; ++k) {
    if (IsTriangle(indices[k], indices[k + 1], indices[k + 2])) ++triangles;
  }
  return triangles;
}

size_t ConvertStripToTriangles(const uint16_t* indices, size_t count, uint16_t* out) {
  uint16_t* const start = out;
  for (size_t k = 0; k + 2 < count; ++k) {
    const uint16_t a = indices[k], b = indices[k + 1], c = indices[k + 2];
    if (!IsTriangle(a, b, c)) continue;
    // Parity follows the position k, not the triangles written, so skipped positions still count:
    // 0 1 2 3 gives 0 1 2, then 2 1 3.
    const bool odd = (k & 1) != 0;
    *out++ = odd ? b : a;
    *out++ = odd ? a : b;
    *out++ = c;
  }
  return size_t(out - start);
}
