/*
 * Gives particles their start values and adds gravity to them each step. InitializeNewParticles
 * fills slots that already exist, while RebuildParticles appends those of a past emission that
 * still live; both draw from the module's generator and hand over to StartParticle, which draws
 * the particle's own seed. The order of these draws is part of the result: changing it gives other
 * particles for the same system seed.
 */
#include "Runtime/Particles/InitialModule.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace {
// Written from update jobs: the first job to need the default gravity logs the warning.
std::atomic<bool> s_DefaultGravityWarned{false};
}  // namespace

void ResetDefaultGravityWarning() { s_DefaultGravityWarned.store(false); }

InitialModule::InitialModule() : ParticleSystemModule(true), random(MakeSeededRandom(0)) {}

void InitialModule::CheckConsistency() {
  // NaN goes to the lower bound in every clamp.
  float& lifetime = startLifetime.scalar;
  // This bounds only the scalar; the evaluated lifetime can still be smaller, so the code that
  // divides by it has its own checks.
  lifetime = lifetime >= 0.05f ? std::min(lifetime, 100000.0f) : 0.05f;
  // The polynomials contain the scalar, so they have to be rebuilt after it is clamped.
  startLifetime.RebuildPolynomials();
  startSize.scalar = startSize.scalar > 0.0f ? startSize.scalar : 0.0f;
  startSize.RebuildPolynomials();
  maxNumParticles = std::max(maxNumParticles, 0);
  // Kept in 0 to 1 because StartParticle compares it with a random number as a probability.
  randomizeRotationDirection = randomizeRotationDirection > 0.0f ? std::min(randomizeRotationDirection, 1.0f) : 0.0f;
}

// A seed of 0 asks for an automatic one, taken anew at each reset; any other seed restarts the
// same sequence.
void InitialModule::ResetSeed(const ParticleSystemMainSettings& settings) {
  SeedRandom(random, settings.randomSeed != 0 ? settings.randomSeed : NextAutoRandomSeed());
}

// A modifier of zero returns before the physics interface is looked up, so systems without gravity
// never cause the warning.
Vector3f InitialModule::GetGravity(const ParticleSystemMainSettings& settings,
                                   const ParticleSystemRuntimeState& state) const {
  if (gravityModifier == 0.0f) return Vector3f(0, 0, 0);
  Vector3f g(0, -9.81f, 0);
  if (IPhysics* physics = GetPhysicsInterface())
    g = physics->GetGravity();
  else if (!s_DefaultGravityWarned.exchange(true))
    WarningString(kDefaultGravityWarning);
  g = g * gravityModifier;
  // Particles that move with the transform are kept in local space, so world gravity is turned
  // into it.
  if (settings.moveWithTransform) g = state.worldToLocal.MultiplyVector3(g);
  return g;
}

// The storage must already be sized for the new particles, since this only writes to slots from
// `first` up to the count.
void InitialModule::InitializeNewParticles(const ParticleSystemMainSettings& settings,
                                           const ParticleSystemRuntimeState& state, ParticleStorage& particles,
                                           const Matrix4x4f& emission, size_t first, float time) {
  const float t = time / settings.lengthInSec;
  Vector3f dir = emission.GetAxisZ();
  const float length = Magnitude(dir);
  // An emission matrix with a collapsed z axis gives a zero direction instead of a division by
  // almost zero.
  dir = length > 1e-5f ? dir / length : Vector3f(0, 0, 0);
  const Vector3f p0 = emission.GetPosition();
  const size_t count = particles.Count();
  for (size_t i = first; i < count; ++i) {
    const uint32_t d1 = NextRandom(random);
    const float u2 = NextRandomFloat(random);
    const float u3 = NextRandomFloat(random);
    const float u4 = NextRandomFloat(random);
    const ColorRGBA32 color = startColor.Evaluate(t, RandomByteOf(d1));
    const float size = EvaluateForParticle(startSize, t, u2);
    const float lifetime = EvaluateForParticle(startLifetime, t, u3);
    particles.lifetime[i] = 0.0f;
    // A lifetime of 1e-5 s or less is stored as if it were 1e-5 s, which keeps the reciprocal
    // finite.
    particles.invStartLifetime[i] = lifetime > 1e-5f ? 1.0f / lifetime : 100000.0f;
    StartParticle(state, particles, i, p0, dir, color, size, t, u4);
  }
}

// The caller sets `lifetime` and `invStartLifetime`. The velocity stored here is just the
// direction passed in; startSpeed plays no part.
void InitialModule::StartParticle(const ParticleSystemRuntimeState& state, ParticleStorage& particles, size_t i,
                                  const Vector3f& p0, const Vector3f& dir, const ColorRGBA32& color, float size,
                                  float t, float u4) {
  const uint32_t seed = NextRandom(random);
  // The sign comes from the particle's seed and applies to every rotation axis. With
  // randomizeRotationDirection at 0.25, about a quarter of the particles get a negative start
  // rotation.
  const float sign =
      ParticleStreamFloat(seed, ParticleStream::kRotationSign) > randomizeRotationDirection ? 1.0f : -1.0f;
  particles.randomSeed[i] = seed;
  particles.position[i] = p0;
  particles.velocity[i] = dir;
  particles.animatedVelocity[i] = Vector3f(0, 0, 0);
  particles.size[i] = size > 0.0f ? size : 0.0f;
  particles.rotation[2][i] = sign * EvaluateForParticle(startRotation, t, u4);
  // When the storage keeps three axes but rotation3D is off, x and y are set to zero so the slot
  // doesn't keep old values.
  if (particles.uses3DRotation) {
    particles.rotation[0][i] = rotation3D ? sign * EvaluateForParticle(startRotationX, t, u4) : 0.0f;
    particles.rotation[1][i] = rotation3D ? sign * EvaluateForParticle(startRotationY, t, u4) : 0.0f;
  }
  if (particles.usesRotationalSpeed) {
    particles.rotationalSpeed[2][i] = 0.0f;
    if (particles.uses3DRotation) particles.rotationalSpeed[0][i] = particles.rotationalSpeed[1][i] = 0.0f;
  }
  if (particles.usesInitialVelocity) particles.initialVelocity[i] = state.emitterVelocity;
  particles.color[i] = color;
  if (particles.usesAxisOfRotation) particles.axisOfRotation[i] = Vector3f(0, 0, 1);
  for (int32_t k = 0; k < particles.emitAccumulatorCount; ++k) particles.emitAccumulator[k][i] = 0.0f;
}

void InitialModule::RebuildParticles(const ParticleSystemMainSettings& settings,
                                     const ParticleSystemRuntimeState& state, ParticleStorage& particles,
                                     const ProceduralEmissionRecord& record) {
  const Matrix4x4f identity(Matrix4x4f::kInitIdentity);
  const Matrix4x4f& emission = settings.moveWithTransform ? identity : state.localToWorld;
  const Vector3f p0 = emission.GetPosition();
  const Vector3f dir = emission.GetAxisZ();
  const size_t n = size_t(std::max(record.count, 0));
  // Rounds up to a multiple of 64, so 100 particles plus 30 reserve 192. Reserving for the whole
  // record up front spares the one-by-one Resize below from growing the arrays repeatedly.
  particles.Reserve((particles.Count() + n + 63) / 64 * 64);
  const float t = record.emissionTime / settings.lengthInSec;
  for (size_t k = 0; k < n; ++k) {
    const uint32_t d1 = NextRandom(random);
    const float u2 = NextRandomFloat(random);
    const float u3 = NextRandomFloat(random);
    const float u4 = NextRandomFloat(random);
    const float lifetime = std::max(EvaluateForParticle(startLifetime, t, u3), 0.0f);
    // The first spreadCount particles were born `spacing` apart, the others all at once. With
    // lifetime 5, age 1, carry 0.5 and spacing 0.1, particle k = 2 has 5 - 1 - 0.25 = 3.75 s left,
    // which is stored below as 25 percent of life spent.
    const float remaining = k < record.spreadCount ? lifetime - record.age - (float(k) + record.carry) * record.spacing
                                                   : lifetime - record.age;
    // Written as a negation so that NaN is dropped too. As long as the record's times aren't
    // negative, a zero lifetime also ends here, before the divisions by it.
    if (!(remaining > 0.0f)) continue;
    const ColorRGBA32 color = startColor.Evaluate(t, RandomByteOf(d1));
    const float size = EvaluateForParticle(startSize, t, u2);
    const size_t i = particles.Count();
    particles.Resize(i + 1);
    particles.lifetime[i] = (1.0f - remaining / lifetime) * 100.0f;
    particles.invStartLifetime[i] = 1.0f / lifetime;
    StartParticle(state, particles, i, p0, dir, color, size, t, u4);
  }
}

// Has to run before the modules that add to animatedVelocity in the same step, such as
// InheritVelocityModule, because it clears that array.
void InitialModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                           ParticleStorage& particles, size_t first, size_t end, bool clearRotationalSpeed,
                           float dt) const {
  const Vector3f gdt = GetGravity(settings, state) * dt;
  // Compares squares, so a velocity change below about 1e-4 per step is skipped along with its
  // loop.
  if (SqrMagnitude(gdt) > 9.99999905e-9f)
    for (size_t i = first; i < end; ++i) particles.velocity[i] += gdt;
  std::fill(particles.animatedVelocity.begin() + first, particles.animatedVelocity.begin() + end, Vector3f(0, 0, 0));
  if (particles.usesRotationalSpeed && clearRotationalSpeed) {
    // Without 3D rotation only axis 2 is in use, so the loop starts there.
    for (int axis = particles.uses3DRotation ? 0 : 2; axis < 3; ++axis)
      std::fill(particles.rotationalSpeed[axis].begin() + first, particles.rotationalSpeed[axis].begin() + end, 0.0f);
  }
}
