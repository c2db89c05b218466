/*
 * Repairs module settings so that later updates can rely on them: ranges keep a positive width,
 * tile counts are at least 1, and curves are rebuilt whenever their scalar changes.
 */
#include "Runtime/Particles/ParticleModules.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"

MinMaxCurve ZeroCurve() {
  MinMaxCurve curve;
  curve.scalar = 0.0f;
  curve.RebuildPolynomials();
  return curve;
}

void ClampCurveScalar(MinMaxCurve& curve, float lo, float hi) {
  curve.scalar = curve.scalar > lo ? std::min(curve.scalar, hi) : lo;
  curve.RebuildPolynomials();
}

void SizeBySpeedModule::CheckConsistency() { range.x = std::min(range.x, range.y - 0.001f); }

void RotationBySpeedModule::CheckConsistency() {
  // Moves the upper end, unlike the size and colour ranges, which move the lower: (5, 2) becomes
  // (5, 5.001) here and (1.999, 2) there. The negated test also catches NaN.
  if (!(range.x + 0.001f < range.y)) range.y = range.x + 0.001f;
}

void ColorBySpeedModule::CheckConsistency() { range.x = std::min(range.x, range.y - 0.001f); }

void UVModule::CheckConsistency() {
  animationType = std::clamp(animationType, int32_t(kWholeSheet), int32_t(kSingleRow));
  tilesX = tilesX < 2 ? 1 : tilesX;
  tilesY = tilesY < 2 ? 1 : tilesY;
  // Whole cycles only; NaN and values below 2 run the sheet once.
  const float k = std::trunc(cycles);
  cycles = k >= 2.0f ? k : 1.0f;
  // Needs the repaired tilesY, or the upper bound could fall below 0.
  rowIndex = std::clamp(rowIndex, 0, tilesY - 1);
  ClampCurveScalar(frameOverTime, 0.0f, 1.0f);
}

void ClampVelocityModule::CheckConsistency() {
  dampen = dampen > 0.0f ? std::min(dampen, 1.0f) : 0.0f;
  for (MinMaxCurve* curve : {&x, &y, &z, &magnitude}) {
    curve->scalar = curve->scalar > 0.0f ? curve->scalar : 0.0f;
    curve->RebuildPolynomials();
  }
}
