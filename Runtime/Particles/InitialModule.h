#pragma once
// What every new particle starts with (lifetime, speed, colour, size, rotation), the gravity
// modifier and the particle limit. Always enabled; its frame step adds gravity and clears the
// per-step accumulators.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Random/Random.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleSystemTypes.h"

class ParticleStorage;

/// The warning of the default gravity, logged once per process.
inline constexpr const char* kDefaultGravityWarning =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value for "
    "gravity. Disable stripping in Player Settings to fix this.";

class InitialModule : public ParticleSystemModule {
 public:
  InitialModule();

  void CheckConsistency();
  void ResetSeed(const ParticleSystemMainSettings& settings);
  Vector3f GetGravity(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state) const;
  /// Start values for particles [first, count) emitted at system time `time`.
  void InitializeNewParticles(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                              ParticleStorage& particles, const Matrix4x4f& emission, size_t first, float time);
  /// Appends the particles of a procedural emission that are still alive, their age in `lifetime`.
  void RebuildParticles(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                        ParticleStorage& particles, const ProceduralEmissionRecord& record);
  /// Gravity into velocity, animated velocity cleared, rotational speeds cleared on request.
  void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
              ParticleStorage& particles, size_t first, size_t end, bool clearRotationalSpeed, float dt) const;

  static const char* GetTypeString() { return "InitialModule"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  MinMaxCurve startLifetime;
  MinMaxCurve startSpeed;
  MinMaxGradient startColor;
  MinMaxCurve startSize;
  MinMaxCurve startRotationX;
  MinMaxCurve startRotationY;
  MinMaxCurve startRotation;
  float randomizeRotationDirection = 0.0f;
  float gravityModifier = 0.0f;
  float inheritVelocity = 0.0f;
  int32_t maxNumParticles = 1000;
  bool rotation3D = false;
  RandomState random;

 private:
  /// The seed draw and every start value of particle i but its lifetime.
  void StartParticle(const ParticleSystemRuntimeState& state, ParticleStorage& particles, size_t i, const Vector3f& p0,
                     const Vector3f& dir, const ColorRGBA32& color, float size, float t, float u4);
};

/// Forgets that the default-gravity warning was logged (tests).
void ResetDefaultGravityWarning();

template <class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer) {
  enabled = true;
  ParticleSystemModule::Transfer(transfer);
  transfer.SetVersion(2);
  transfer.Transfer(startLifetime, "startLifetime");
  transfer.Transfer(startSpeed, "startSpeed");
  transfer.Transfer(startColor, "startColor");
  transfer.Transfer(startSize, "startSize");
  transfer.Transfer(startRotationX, "startRotationX");
  transfer.Transfer(startRotationY, "startRotationY");
  transfer.Transfer(startRotation, "startRotation");
  transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
  transfer.Transfer(gravityModifier, "gravityModifier");
  if constexpr (TransferFunction::IsSafeRead()) {
    if (transfer.VersionAtMost(1)) transfer.Transfer(inheritVelocity, "inheritVelocity");
  }
  transfer.Transfer(maxNumParticles, "maxNumParticles");
  transfer.Transfer(rotation3D, "rotation3D");
  transfer.Align();
}
