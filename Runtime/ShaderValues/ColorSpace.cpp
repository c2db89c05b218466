/*
 * Holds the active colour space in an atomic and converts single values between the gamma and
 * linear scales with piecewise curves.
 */
#include "Runtime/ShaderValues/ColorSpace.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<ColorSpace> s_ActiveColorSpace{kGammaColorSpace};
}

ColorSpace GetActiveColorSpace() { return s_ActiveColorSpace.load(std::memory_order_relaxed); }
void SetActiveColorSpace(ColorSpace space) { s_ActiveColorSpace.store(space, std::memory_order_relaxed); }

float GammaToLinear(float v) {
  // Negative input also takes this branch and stays negative.
  if (v <= 0.04045f) return v / 12.92f;
  if (v < 1.0f) return std::pow((v + 0.055f) / 1.055f, 2.4f);
  if (v == 1.0f) return 1.0f;
  return std::pow(v, 2.2f);
}

float LinearToGamma(float v) {
  if (v <= 0.0f) return 0.0f;
  if (v <= 0.0031308f) return v * 12.92f;
  // The exponent is 1/2.4, undoing the 2.4 in GammaToLinear.
  if (v < 1.0f) return std::pow(v, 0.41666669f) * 1.055f - 0.055f;
  if (v == 1.0f) return 1.0f;
  return std::pow(v, 0.45454547f);
}
