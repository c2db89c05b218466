#pragma once
// The evaluation paths of the motion modules' curves, chosen once per update call from the
// curve modes and the `polynomialsValid` flags, so that the per-particle loops hold no curve
// search when the curves are constants or fit the two-segment form.

#include <cstdint>

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemTypes.h"

/// One curve: its scalar (mode 0); the key-framed curves (no polynomials; the minimum blended in
/// only in mode 2); polynomial 0 (mode 1); or the blend of both polynomials (modes 2 and 3).
enum class CurvePath : uint8_t { kScalar, kGeneral, kPolynomial, kPolynomialBlend };

inline CurvePath ChooseCurvePath(const MinMaxCurve& curve) {
  if (curve.minMaxState == kMMConstant) return CurvePath::kScalar;
  if (!curve.polynomialsValid) return CurvePath::kGeneral;
  return curve.minMaxState == kMMCurve ? CurvePath::kPolynomial : CurvePath::kPolynomialBlend;
}

/// The value on `path` at normalised time t for the random value r (r weights the maximum).
inline float EvaluateCurvePath(CurvePath path, const MinMaxCurve& curve, float t, float r) {
  switch (path) {
    case CurvePath::kScalar: return curve.scalar;
    case CurvePath::kGeneral: {
      const float v = curve.maxCurve.Evaluate(t) * curve.scalar;
      if (curve.minMaxState == kMMTwoCurves) return r * v + (1.0f - r) * (curve.minCurve.Evaluate(t) * curve.scalar);
      return v;
    }
    case CurvePath::kPolynomial: return curve.polynomials[0].Evaluate(t);
    default: return (1.0f - r) * curve.polynomials[1].Evaluate(t) + r * curve.polynomials[0].Evaluate(t);
  }
}

/// Three curves x, y, z as one vector: all constants (no draws); all polynomial and all random
/// (each axis blended by its draw); all polynomial (every axis on its maximum polynomial, even a
/// random one); otherwise the key-framed maximum curves, an axis in mode 2 blended by its draw.
enum class AxesPath : uint8_t { kScalars, kPolynomialBlend, kPolynomialMax, kGeneral };

inline AxesPath ChooseAxesPath(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z) {
  if (x.minMaxState == kMMConstant && y.minMaxState == kMMConstant && z.minMaxState == kMMConstant)
    return AxesPath::kScalars;
  if (x.polynomialsValid && y.polynomialsValid && z.polynomialsValid) {
    const auto random = [](const MinMaxCurve& c) {
      return c.minMaxState == kMMTwoCurves || c.minMaxState == kMMTwoConstants;
    };
    return random(x) && random(y) && random(z) ? AxesPath::kPolynomialBlend : AxesPath::kPolynomialMax;
  }
  return AxesPath::kGeneral;
}

/// Draws 1, 2 and 3 of a particle stream.
inline void ParticleStreamFloats3(uint32_t particleSeed, uint32_t constant, float r[3]) {
  RandomState state = MakeSeededRandom(particleSeed + constant);
  r[0] = NextRandomFloat(state);
  r[1] = NextRandomFloat(state);
  r[2] = NextRandomFloat(state);
}

/// Calls visit(i, vector) for particles [first, end) with the vector of (x, y, z) on `path` at
/// each particle's normalised age; draws come from the particle stream `constant`.
template <class Visit>
void ForEachAxesValue(AxesPath path, const MinMaxCurve* const axes[3], const float* lifetime, const uint32_t* seeds,
                      uint32_t constant, size_t first, size_t end, Visit visit) {
  const MinMaxCurve& x = *axes[0];
  const MinMaxCurve& y = *axes[1];
  const MinMaxCurve& z = *axes[2];
  switch (path) {
    case AxesPath::kScalars: {
      const Vector3f v(x.scalar, y.scalar, z.scalar);
      for (size_t i = first; i < end; ++i) visit(i, v);
      break;
    }
    case AxesPath::kPolynomialBlend:
      for (size_t i = first; i < end; ++i) {
        const float t = lifetime[i] * 0.01f;
        float r[3];
        ParticleStreamFloats3(seeds[i], constant, r);
        visit(i, Vector3f((1.0f - r[0]) * x.polynomials[1].Evaluate(t) + r[0] * x.polynomials[0].Evaluate(t),
                          (1.0f - r[1]) * y.polynomials[1].Evaluate(t) + r[1] * y.polynomials[0].Evaluate(t),
                          (1.0f - r[2]) * z.polynomials[1].Evaluate(t) + r[2] * z.polynomials[0].Evaluate(t)));
      }
      break;
    case AxesPath::kPolynomialMax:
      for (size_t i = first; i < end; ++i) {
        const float t = lifetime[i] * 0.01f;
        visit(i, Vector3f(x.polynomials[0].Evaluate(t), y.polynomials[0].Evaluate(t), z.polynomials[0].Evaluate(t)));
      }
      break;
    case AxesPath::kGeneral: {
      const bool anyRandom =
          x.minMaxState == kMMTwoCurves || y.minMaxState == kMMTwoCurves || z.minMaxState == kMMTwoCurves;
      for (size_t i = first; i < end; ++i) {
        const float t = lifetime[i] * 0.01f;
        float r[3] = {0, 0, 0};
        if (anyRandom) ParticleStreamFloats3(seeds[i], constant, r);
        float v[3];
        for (int k = 0; k < 3; ++k) {
          const MinMaxCurve& c = *axes[k];
          v[k] = c.maxCurve.Evaluate(t) * c.scalar;
          if (c.minMaxState == kMMTwoCurves) v[k] = r[k] * v[k] + (1.0f - r[k]) * (c.minCurve.Evaluate(t) * c.scalar);
        }
        visit(i, Vector3f(v[0], v[1], v[2]));
      }
      break;
    }
  }
}

/// The matrix whose 3x3 part brings a vector of the space `vectorInWorld` names into the system's
/// simulation space, or null when the two spaces are the same.
inline const Matrix4x4f* VectorSpaceTransform(const ParticleSystemMainSettings& settings,
                                              const ParticleSystemRuntimeState& state, bool vectorInWorld) {
  const bool simulatesInWorld = !settings.moveWithTransform;
  if (vectorInWorld == simulatesInWorld) return nullptr;
  return simulatesInWorld ? &state.localToWorld : &state.worldToLocal;
}
