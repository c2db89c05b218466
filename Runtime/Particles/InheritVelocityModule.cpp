// Inherited emitter motion of world-space systems, added to the animated velocity every step:
// the emitter's present velocity, or the velocity it had at each particle's birth when the
// factor is a curve over the particle's life (constant factors are applied once at birth).
#include "Runtime/Particles/ParticleCurvePaths.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemTypes.h"

void InheritVelocityModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                                   ParticleStorage& particles, size_t first, size_t end) const {
  if (settings.moveWithTransform) return;
  const int16_t curveMode = m_Curve.minMaxState;
  const Vector3f* source = nullptr;
  if (m_Mode == kInheritAtBirth) {
    if (curveMode == kMMConstant || curveMode == kMMTwoConstants) return;
    if (!particles.usesInitialVelocity || particles.initialVelocity.size() < end) return;
    source = particles.initialVelocity.data();
  }
  const Vector3f current = state.emitterVelocity;
  Vector3f* animated = particles.animatedVelocity.data();
  const CurvePath path = ChooseCurvePath(m_Curve);
  if (path == CurvePath::kScalar) {
    for (size_t i = first; i < end; ++i) animated[i] += (source ? source[i] : current) * m_Curve.scalar;
    return;
  }
  for (size_t i = first; i < end; ++i) {
    const float r = ParticleStreamFloat(particles.randomSeed[i], ParticleStream::kInheritVelocity);
    const float k = EvaluateCurvePath(path, m_Curve, particles.lifetime[i] * 0.01f, r);
    animated[i] += (source ? source[i] : current) * k;
  }
}
