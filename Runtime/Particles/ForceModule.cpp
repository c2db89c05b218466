// Force over lifetime: force times the step into the velocity, or on the analytic path the once-
// and twice-integrated force into velocity and position.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Particles/CurveIntegration.h"
#include "Runtime/Particles/ParticleCurvePaths.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemTypes.h"

// Not const, because the per-frame random path advances the module's own generator; the other path
// takes its randomness from each particle's seed.
void ForceModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                         ParticleStorage& particles, size_t first, size_t end, float dt) {
  const Matrix4x4f* m = VectorSpaceTransform(settings, state, inWorldSpace);
  Vector3f* velocity = particles.velocity.data();
  // A null matrix means the force is already in the space of the velocities and is added as it is.
  const auto apply = [velocity, m, dt](size_t i, const Vector3f& force) {
    velocity[i] += (m ? m->MultiplyVector3(force) : force) * dt;
  };
  // Three fresh draws per particle and step, in the order x, y, z. The results therefore depend on
  // how many particles were handled before, unlike the seeded path, where a particle keeps its
  // blend for life.
  if (randomizePerFrame) {
    for (size_t i = first; i < end; ++i) {
      const float rx = NextRandomFloat(random);
      const float ry = NextRandomFloat(random);
      const float rz = NextRandomFloat(random);
      // `lifetime` holds the percentage of life already spent, so this gives the 0 to 1 curve
      // time.
      const float t = particles.lifetime[i] * 0.01f;
      apply(i, Vector3f(EvaluateForParticle(x, t, rx), EvaluateForParticle(y, t, ry), EvaluateForParticle(z, t, rz)));
    }
    return;
  }
  const MinMaxCurve* const axes[3] = {&x, &y, &z};
  ForEachAxesValue(ChooseAxesPath(x, y, z), axes, particles.lifetime.data(), particles.randomSeed.data(),
                   ParticleStream::kForce, first, end, apply);
}

// Adds the whole effect since birth in one go, for all particles, so it must be applied to start
// values and not on top of stepped ones.
void ForceModule::UpdateAnalytic(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                                 ParticleStorage& particles) const {
  const Matrix4x4f* m = VectorSpaceTransform(settings, state, inWorldSpace);
  // The three axes use polynomials together or not at all.
  const bool polynomials = x.polynomialsValid && y.polynomialsValid && z.polynomialsValid;
  const MinMaxCurve* const axes[3] = {&x, &y, &z};
  IntegratedCurvePair once[3], twice[3];
  for (int k = 0; k < 3; ++k) {
    once[k].Prepare(*axes[k], polynomials, false);
    twice[k].Prepare(*axes[k], polynomials, true);
  }
  const size_t count = particles.Count();
  for (size_t i = 0; i < count; ++i) {
    const float t = particles.lifetime[i] * 0.01f;
    // The integrals run over normalised time, so velocity needs one factor of the lifetime in
    // seconds and position two. A constant force of 2 over a 4 s life at t = 0.5 gives 4 * 1 = 4
    // in velocity and 16 * 0.25 = 4 in position, the same as 2 s of steady acceleration.
    const float lifetime = 1.0f / particles.invStartLifetime[i];
    float r[3];
    ParticleStreamFloats3(particles.randomSeed[i], ParticleStream::kForce, r);
    float dv[3], dp[3];
    for (int k = 0; k < 3; ++k) {
      // The same r blends both the single and the double integral, so velocity and position follow
      // one and the same force.
      dv[k] = lifetime * ((1.0f - r[k]) * once[k].Integral(1, t) + r[k] * once[k].Integral(0, t));
      dp[k] =
          lifetime * lifetime * ((1.0f - r[k]) * twice[k].DoubleIntegral(1, t) + r[k] * twice[k].DoubleIntegral(0, t));
    }
    Vector3f v(dv[0], dv[1], dv[2]);
    Vector3f p(dp[0], dp[1], dp[2]);
    if (m) {
      v = m->MultiplyVector3(v);
      p = m->MultiplyVector3(p);
    }
    particles.velocity[i] += v;
    particles.position[i] += p;
  }
}

// Replaces `box` instead of growing it. Displacement grows with the square of time, hence the span
// squared, and the matrix is passed only when the force is given in world space.
void ForceModule::CalculateBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float span) const {
  const std::pair<float, float> ranges[3] = {x.GetDoubleIntegratedRange(), y.GetDoubleIntegratedRange(),
                                             z.GetDoubleIntegratedRange()};
  box = RangeBox(ranges, span * span, inWorldSpace ? &worldToLocal : nullptr);
}
