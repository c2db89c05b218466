#pragma once
// Helpers the materials test programs share.

#include <cstdint>

#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"

inline int32_t Id(const char* name) { return FastPropertyName::IdForName(name); }

/// Sets the active colour space for one case and restores it after.
struct ColorSpaceScope {
  ColorSpace previous = GetActiveColorSpace();
  explicit ColorSpaceScope(ColorSpace space) { SetActiveColorSpace(space); }
  ~ColorSpaceScope() { SetActiveColorSpace(previous); }
};
