#pragma once
// Oriented plane n·p + d = 0. A point is on the positive side when n·p + d >= 0. Planes are not
// normalised unless a caller does so; the tests compare signed values directly.

#include "Runtime/Core/Math/Vector3f.h"

struct Plane {
  Vector3f normal;
  float distance;

  Plane() = default;  // left uninitialised, like the other math value types
  constexpr Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}
  constexpr Plane(const Vector3f& n, float d) : normal(n), distance(d) {}

  float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
  bool GetSide(const Vector3f& p) const { return GetDistanceToPoint(p) >= 0.0f; }

  // Plane through p facing along n (n is used as given).
  void SetNormalAndPosition(const Vector3f& n, const Vector3f& p) {
    normal = n;
    distance = -Dot(n, p);
  }
  // Plane through three points, facing along (b - a) x (c - a), normalised; a degenerate
  // triangle leaves a zero normal and distance.
  void Set3Points(const Vector3f& a, const Vector3f& b, const Vector3f& c) {
    const Vector3f n = Cross(b - a, c - a);
    const float length = Magnitude(n);
    normal = length > 0.0f ? n / length : Vector3f::zero;
    distance = -Dot(normal, a);
  }
  // Scales the plane so that its normal has unit length; a zero normal is left as it is.
  void Normalize() {
    const float length = Magnitude(normal);
    if (length > 0.0f) {
      const float inv = 1.0f / length;
      normal *= inv;
      distance *= inv;
    }
  }
};
