#pragma once
// VeltoEngine.Vector2: the two-float vector value type of the managed engine interface. Its
// fields are also its layout when it is passed to the engine by reference (x, then y).

#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace VeltoEngine {

struct Vector2 {
  VELTO_MANAGED_CLASS_BODY(Vector2);
  float x;
  float y;

  void Ctor(float newX, float newY) {
    x = newX;
    y = newY;
  }
};
static_assert(sizeof(Vector2) == 8, "two consecutive floats");

}  // namespace VeltoEngine
