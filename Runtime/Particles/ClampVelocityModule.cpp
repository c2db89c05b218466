// The velocity limit: the excess of the speed (or of each axis) over the limit curve is removed
// by a share that depends on the step, so that the result does not depend on the frame rate.
#include <cmath>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Particles/ParticleCurvePaths.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemTypes.h"

namespace {
// Takes the share d of the excess away: speed 10 with limit 4 and d 0.5 gives 7.
inline float LimitSpeed(float s, float limit, float d) { return s <= limit ? s : limit * d + s * (1.0f - d); }
// Limits the magnitude and restores the sign, so -10 with the same values gives -7.
inline float LimitAxis(float v, float limit, float d) {
  return v < 0.0f ? -LimitSpeed(-v, limit, d) : LimitSpeed(v, limit, d);
}
}  // namespace

void ClampVelocityModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                                 ParticleStorage& particles, size_t first, size_t end, float dt) const {
  // At a step of 1/30 the share equals dampen. With dampen 0.75, two steps of 1/60 each halve the
  // excess, leaving the same quarter as one step of 1/30.
  const float d = 1.0f - std::pow(1.0f - dampen, 30.0f * dt);
  Vector3f* velocity = particles.velocity.data();
  const Vector3f* animated = particles.animatedVelocity.data();
  const uint32_t* seeds = particles.randomSeed.data();
  const float* lifetime = particles.lifetime.data();
  if (!separateAxis) {
    const CurvePath path = ChooseCurvePath(magnitude);
    // Only the blending paths use a random number, so the others skip the draw.
    const bool blends = path == CurvePath::kGeneral || path == CurvePath::kPolynomialBlend;
    for (size_t i = first; i < end; ++i) {
      const Vector3f total = velocity[i] + animated[i];
      const float speed = Magnitude(total);
      // A total near zero has no usable direction; the zero vector avoids the division and makes
      // the limited total zero.
      const Vector3f direction = speed > 1e-5f ? total / speed : Vector3f(0, 0, 0);
      const float r = blends ? ParticleStreamFloat(seeds[i], ParticleStream::kVelocityLimit) : 0.0f;
      // Lifetime is a percentage, so 25 reads the curve at 0.25.
      const float limit = EvaluateCurvePath(path, magnitude, lifetime[i] * 0.01f, r);
      // The limit applies to the sum, so the animated part is taken out again before storing.
      velocity[i] = direction * LimitSpeed(speed, limit, d) - animated[i];
    }
    return;
  }
  // The limits' space: the per-axis limits act on the total expressed in it.
  const Matrix4x4f* fromLimit = VectorSpaceTransform(settings, state, inWorldSpace);
  // Picks the inverse of the matrix chosen above; null means the limits already share the
  // particles' space.
  const Matrix4x4f* toLimit = !fromLimit                         ? nullptr
                              : fromLimit == &state.localToWorld ? &state.worldToLocal
                                                                 : &state.localToWorld;
  for (size_t i = first; i < end; ++i) {
    Vector3f total = velocity[i] + animated[i];
    if (toLimit) total = toLimit->MultiplyVector3(total);
    float r[3];
    ParticleStreamFloats3(seeds[i], ParticleStream::kVelocityLimit, r);
    const float t = lifetime[i] * 0.01f;
    Vector3f clamped(LimitAxis(total.x, EvaluateForParticle(x, t, r[0]), d),
                     LimitAxis(total.y, EvaluateForParticle(y, t, r[1]), d),
                     LimitAxis(total.z, EvaluateForParticle(z, t, r[2]), d));
    if (fromLimit) clamped = fromLimit->MultiplyVector3(clamped);
    velocity[i] = clamped - animated[i];
  }
}
