#pragma once
// The colour space rendering runs in, and the conversions between gamma-space values (as
// materials save them) and linear-space values (as sheets hold them in linear rendering).

#include <cstdint>

/// Colour space of rendering: linear only when asked for and the device supports sRGB.
enum ColorSpace : int32_t { kGammaColorSpace = 0, kLinearColorSpace = 1 };

/// Decided once per device start-up (gamma until then).
ColorSpace GetActiveColorSpace();
void SetActiveColorSpace(ColorSpace space);

/// sRGB curve below 1, power 2.2 above it; 1 stays exactly 1.
float GammaToLinear(float value);
/// The inverse; 0 and below give 0, 1 stays exactly 1.
float LinearToGamma(float value);
