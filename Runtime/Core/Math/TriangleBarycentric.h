#pragma once
// Barycentric weights of a point with respect to a triangle in 3D, and the fixed-depth matrix
// stack of the immediate-mode drawing calls.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"

/// The weights (w0, w1, w2) of P for the triangle p0, p1, p2. The point is projected along the
/// axis of the normal's largest component. A degenerate triangle (that component below 1e-12)
/// gives (1, 0, 0) instead of dividing by zero.
Vector3f ComputeTriangleBarycentric(const Vector3f triangle[3], const Vector3f& point);

/// Sixteen matrices and the current depth (depth 1: only the first matrix is in use).
struct MatrixStack {
  static constexpr int32_t kMaxDepth = 16;
  Matrix4x4f matrices[kMaxDepth];
  int32_t depth = 1;

  /// Back to one identity matrix.
  void Reset();
};
