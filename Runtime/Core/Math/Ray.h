#pragma once
// Half line from an origin along a direction; the direction need not be normalised, so ray
// parameters are in units of its length.

#include "Runtime/Core/Math/Vector3f.h"

struct Ray {
  Vector3f origin;
  Vector3f direction;

  Ray() = default;  // left uninitialised, like the other math value types
  constexpr Ray(const Vector3f& o, const Vector3f& d) : origin(o), direction(d) {}

  Vector3f GetPoint(float t) const { return origin + direction * t; }
};
