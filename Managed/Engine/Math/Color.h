#pragma once
// VeltoEngine.Color: an RGBA colour of four floats, nominally 0..1 and not clamped on store.
// Its fields are also its layout when it is passed to the engine by reference (r, g, b, a).

#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace VeltoEngine {

struct Color {
  VELTO_MANAGED_CLASS_BODY(Color);
  float r;
  float g;
  float b;
  float a;

  void Ctor(float red, float green, float blue, float alpha) {
    r = red;
    g = green;
    b = blue;
    a = alpha;
  }
  /// An opaque colour (alpha 1).
  void CtorRGB(float red, float green, float blue) { Ctor(red, green, blue, 1.0f); }
};
static_assert(sizeof(Color) == 16, "four consecutive floats");

}  // namespace VeltoEngine
