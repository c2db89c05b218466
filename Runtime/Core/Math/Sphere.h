#pragma once
// Sphere given by its centre and radius (four floats).

#include "Runtime/Core/Math/Vector3f.h"

struct Sphere {
  Vector3f center;
  float radius;

  Sphere() = default;  // left uninitialised, like the other math value types
  constexpr Sphere(const Vector3f& c, float r) : center(c), radius(r) {}
};
