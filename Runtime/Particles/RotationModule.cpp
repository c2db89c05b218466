// Rotation over lifetime and rotation by speed: both add to the rotational speeds that the
// Initial module clears each step, signed like each particle's start rotation.
#include <algorithm>
#include <cmath>

#include "Runtime/Particles/CurveIntegration.h"
#include "Runtime/Particles/ParticleCurvePaths.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace {

float RotationSign(uint32_t seed, float threshold) {
  return ParticleStreamFloat(seed, ParticleStream::kRotationSign) > threshold ? 1.0f : -1.0f;
}

// The curve of each axis: its own with separate axes, else `curve` for every axis.
const MinMaxCurve& AxisCurve(const RotationModule& module, int axis) {
  // `curve` is also the z curve when the axes are separate, which is why only x and y have fields
  // of their own.
  if (!module.separateAxes) return module.curve;
  return axis == 0 ? module.x : axis == 1 ? module.y : module.curve;
}

// rotationalSpeed[axis] += sign * value(curve, input(i), r) over [first, end); the random value
// comes from the stream `constant` only on the paths that blend.
template <class Input>
void AddRotationalSpeed(const RotationModule& module, ParticleStorage& particles, size_t first, size_t end,
                        float threshold, uint32_t constant, Input input) {
  if (!particles.usesRotationalSpeed) return;
  // Without 3D rotation only axis 2 is processed.
  for (int axis = particles.uses3DRotation ? 0 : 2; axis < 3; ++axis) {
    const MinMaxCurve& curve = AxisCurve(module, axis);
    const CurvePath path = ChooseCurvePath(curve);
    float* speed = particles.rotationalSpeed[axis].data();
    const uint32_t* seeds = particles.randomSeed.data();
    // A constant curve needs neither the input nor a random blend, so it skips the per-particle
    // evaluation.
    if (path == CurvePath::kScalar) {
      for (size_t i = first; i < end; ++i) speed[i] += RotationSign(seeds[i], threshold) * curve.scalar;
      continue;
    }
    const bool blends = path != CurvePath::kPolynomial;
    for (size_t i = first; i < end; ++i) {
      const float r = blends ? ParticleStreamFloat(seeds[i], constant) : 0.0f;
      speed[i] += RotationSign(seeds[i], threshold) * EvaluateCurvePath(path, curve, input(i), r);
    }
  }
}

}  // namespace

void RotationModule::Update(const ParticleSystemMainSettings&, const ParticleSystemRuntimeState&,
                            ParticleStorage& particles, size_t first, size_t end, float randomizeThreshold) const {
  const float* lifetime = particles.lifetime.data();
  // The stored lifetime is scaled by 0.01 to get the curve position: a value of 25 reads the curve
  // at 0.25.
  AddRotationalSpeed(*this, particles, first, end, randomizeThreshold, ParticleStream::kRotationCurves,
                     [lifetime](size_t i) { return lifetime[i] * 0.01f; });
}

void RotationBySpeedModule::Update(const ParticleSystemMainSettings&, const ParticleSystemRuntimeState&,
                                   ParticleStorage& particles, size_t first, size_t end,
                                   float randomizeThreshold) const {
  // Maps speed linearly so that range.x becomes 0 and range.y becomes 1. For a range of 2 to 6 the
  // scale is 0.25 and the offset -0.5, so a speed of 4 reads the curve at 0.5, and a speed of 10
  // gives 2 and is clamped to 1.
  const float scale = 1.0f / (range.y - range.x);
  const float offset = -range.x * scale;
  const Vector3f* velocity = particles.velocity.data();
  const Vector3f* animated = particles.animatedVelocity.data();
  AddRotationalSpeed(*this, particles, first, end, randomizeThreshold, ParticleStream::kRotationBySpeed, [=](size_t i) {
    const float n = Magnitude(velocity[i] + animated[i]) * scale + offset;
    return n < 0.0f ? 0.0f : n > 1.0f ? 1.0f : n;
  });
}

// Adds the whole rotation gathered up to the particle's current lifetime in one go, where Update
// adds a speed for each step.
void RotationModule::IntegrateProcedural(const ParticleSystemRuntimeState&, ParticleStorage& particles,
                                         float randomizeThreshold) const {
  const size_t count = particles.Count();
  const int firstAxis = separateAxes && particles.uses3DRotation ? 0 : 2;
  for (int axis = firstAxis; axis < 3; ++axis) {
    const MinMaxCurve& c = AxisCurve(*this, axis);
    IntegratedCurvePair pair;
    pair.Prepare(c, c.polynomialsValid, false);
    float* rotation = particles.rotation[axis].data();
    for (size_t i = 0; i < count; ++i) {
      const uint32_t seed = particles.randomSeed[i];
      const float t = particles.lifetime[i] * 0.01f;
      // Uses the same random stream as Update, so a particle gets the same blend between the two
      // curves on either path.
      const float r = ParticleStreamFloat(seed, ParticleStream::kRotationCurves);
      const float integral = r * pair.Integral(0, t) + (1.0f - r) * pair.Integral(1, t);
      // The integral runs over normalised lifetime; dividing by the inverse start lifetime turns
      // it into seconds. An integral of 45 with an inverse of 0.25, a life of 4 seconds, adds 180.
      rotation[i] += RotationSign(seed, randomizeThreshold) * integral / particles.invStartLifetime[i];
    }
  }
}
