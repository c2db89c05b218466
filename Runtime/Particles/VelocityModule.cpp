// Velocity over lifetime: a vector of three curves over the particle's normalised age, added to
// the animated velocity in each step or, on the analytic path, integrated into the position.
#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Particles/CurveIntegration.h"
#include "Runtime/Particles/ParticleCurvePaths.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemTypes.h"

// Works on the particles from first up to but not including end. The value is added to
// animatedVelocity, so whatever the array holds beforehand stays in the sum.
void VelocityModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                            ParticleStorage& particles, size_t first, size_t end) const {
  const Matrix4x4f* m = VectorSpaceTransform(settings, state, inWorldSpace);
  const MinMaxCurve* const axes[3] = {&x, &y, &z};
  Vector3f* animated = particles.animatedVelocity.data();
  const AxesPath path = ChooseAxesPath(x, y, z);
  // A null matrix means the curve values need no change of space and are added as they are.
  if (m)
    ForEachAxesValue(path, axes, particles.lifetime.data(), particles.randomSeed.data(),
                     ParticleStream::kVelocityOverLifetime, first, end,
                     [animated, m](size_t i, const Vector3f& v) { animated[i] += m->MultiplyVector3(v); });
  else
    ForEachAxesValue(path, axes, particles.lifetime.data(), particles.randomSeed.data(),
                     ParticleStream::kVelocityOverLifetime, first, end,
                     [animated](size_t i, const Vector3f& v) { animated[i] += v; });
}

// Works from each particle's age alone and keeps nothing between calls. The displacement covers
// the whole life so far and is added, so position must hold the starting point beforehand.
void VelocityModule::UpdateProcedural(const ParticleSystemMainSettings& settings,
                                      const ParticleSystemRuntimeState& state, ParticleStorage& particles) const {
  const Matrix4x4f* m = VectorSpaceTransform(settings, state, inWorldSpace);
  const bool polynomials = x.polynomialsValid && y.polynomialsValid && z.polynomialsValid;
  const MinMaxCurve* const axes[3] = {&x, &y, &z};
  IntegratedCurvePair pairs[3];
  // Polynomials are used only when all three axes have valid ones, so one axis without them
  // switches the other two as well.
  for (int k = 0; k < 3; ++k) pairs[k].Prepare(*axes[k], polynomials, false);
  const size_t count = particles.Count();
  for (size_t i = 0; i < count; ++i) {
    float r[3];
    // The numbers depend only on seed and stream, so a particle gets the same blend in every call.
    ParticleStreamFloats3(particles.randomSeed[i], ParticleStream::kVelocityOverLifetime, r);
    const float t = particles.lifetime[i] * 0.01f;
    const float lifetime = 1.0f / particles.invStartLifetime[i];
    float d[3], v[3];
    for (int k = 0; k < 3; ++k) {
      // The integral runs over normalised age, so the lifetime turns it into distance: a constant
      // speed of 2 at t = 0.25 with a lifetime of 4 gives 0.5 * 4 = 2.
      d[k] = (pairs[k].Integral(0, t) * r[k] + pairs[k].Integral(1, t) * (1.0f - r[k])) * lifetime;
      v[k] = EvaluateForParticle(*axes[k], t, r[k]);
    }
    Vector3f displacement(d[0], d[1], d[2]);
    Vector3f velocity(v[0], v[1], v[2]);
    if (m) {
      displacement = m->MultiplyVector3(displacement);
      velocity = m->MultiplyVector3(velocity);
    }
    particles.position[i] += displacement;
    particles.animatedVelocity[i] += velocity;
  }
}

void VelocityModule::CalculateProceduralBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float span) const {
  const std::pair<float, float> ranges[3] = {x.GetIntegratedRange(), y.GetIntegratedRange(), z.GetIntegratedRange()};
  // The matrix is passed only for world-space curves; local ones need no conversion.
  box = RangeBox(ranges, span, inWorldSpace ? &worldToLocal : nullptr);
}
