#pragma once
// Closed 2D contours into triangles through GLU's polygon tessellator (no GL context needed).

#include <vector>

#include "Runtime/Core/Math/Vector2f.h"

/// Which regions the contours enclose: wherever the winding number is not zero (traced sprite
/// outlines), or wherever it is odd (so that nested paths cut holes whatever their direction).
enum class ContourWinding { kNonZero, kOdd };

/// Tessellates closed 2D contours into triangles; false when the tessellator failed (no
/// triangles then). Each output triangle is three points.
bool TessellateContours(const std::vector<std::vector<Vector2f>>& contours, std::vector<Vector2f>& triangles,
                        ContourWinding winding = ContourWinding::kNonZero);
