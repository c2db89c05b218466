/*
 * Computes barycentric weights by flattening the triangle onto a coordinate plane and comparing
 * signed areas, and resets the matrix stack.
 */
#include "Runtime/Core/Math/TriangleBarycentric.h"

#include <cmath>

namespace {
struct Point2 {
  float u, v;
};

float Cross2(Point2 a, Point2 b) { return a.u * b.v - a.v * b.u; }
}  // namespace

Vector3f ComputeTriangleBarycentric(const Vector3f triangle[3], const Vector3f& point) {
  const Vector3f& p0 = triangle[0];
  const Vector3f& p1 = triangle[1];
  const Vector3f& p2 = triangle[2];
  const Vector3f n = Cross(p1 - p0, p2 - p0);
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);

  // Work in the plane of the two axes the normal leans on least.
  int dropped;
  float denominator;
  if (ax >= ay && ax >= az) {
    dropped = 0;
    denominator = n.x;
  } else if (ay >= ax && ay >= az) {
    dropped = 1;
    // Projecting to (x, z) reverses the winding, so the sign flips to match the numerators below.
    denominator = -n.y;
  } else {
    dropped = 2;
    denominator = n.z;
  }
  if (std::fabs(denominator) < 1e-12f) return Vector3f(1.0f, 0.0f, 0.0f);

  auto project = [dropped](const Vector3f& p) {
    switch (dropped) {
      case 0: return Point2{p.y, p.z};
      case 1: return Point2{p.x, p.z};
      default: return Point2{p.x, p.y};
    }
  };
  const Point2 a = project(p0), b = project(p1), c = project(p2), p = project(point);
  // For (0,0,0), (1,0,0), (0,1,0) and a point at x = y = 0.25, the weights are 0.5, 0.25 and 0.25.
  // Points outside get a negative weight.
  const float w0 = Cross2({p.u - b.u, p.v - b.v}, {b.u - c.u, b.v - c.v}) / denominator;
  const float w1 = Cross2({p.u - c.u, p.v - c.v}, {c.u - a.u, c.v - a.v}) / denominator;
  return Vector3f(w0, w1, 1.0f - w0 - w1);
}

void MatrixStack::Reset() {
  // Matrices above the first keep their old contents.
  depth = 1;
  matrices[0].SetIdentity();
}
