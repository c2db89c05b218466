#pragma once
// What a parent system hands its sub-emitters: per frame a record of each sub-emitter's emission
// settings (taken on the main thread), and per triggered emission an event record, queued while
// the parent's job runs and emitted into the sub-emitter on the main thread afterwards.

#include <cstdint>

#include "Runtime/Particles/EmissionModule.h"

class ParticleStorage;
class ParticleSystem;
struct ParticleSystemMainSettings;
struct ParticleSystemRuntimeState;

enum SubEmitterType : int32_t { kSubEmitterBirth = 0, kSubEmitterCollision = 1, kSubEmitterDeath = 2 };

struct SubEmitterRecord {
  /// The sub-emitter's emission settings and its own copy of the emission generator: jobs of
  /// parents that share a sub-emitter each advance their copy, which the parent's completion
  /// writes back in record order, so no generator is advanced by two threads.
  EmissionModule emission;
  float startDelay = 0.0f;
  float durationLimit = 0.0f;
  ParticleSystem* system = nullptr;
  /// The system's id: a system destroyed while the record lives is not touched.
  int32_t systemInstanceID = 0;
  /// Whether this record holds the system's shape mesh data (released with the record).
  bool holdsMeshData = false;
  ParticleSystem* LiveSystem() const;
};

/// Fifteen 32-bit words.
struct SubEmitterEventRecord {
  float interval;
  float carry;
  float position[3];
  float velocity[3];
  int32_t type;
  int32_t index;
  int32_t total;
  int32_t continuous;
  float dt;
  float time;
  /// The time the parent simulated after the event was queued.
  float age;
};
static_assert(sizeof(SubEmitterEventRecord) == 60, "fifteen words");

/// The particle's position and total velocity in world space.
void GetParticleWorldState(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                           const ParticleStorage& particles, size_t index, Vector3f& position, Vector3f& velocity);

/// One sub-emitter's emission for one particle event: queued while the parent collects events
/// (dropped when the queue is full), else emitted at once into the sub-emitter's staging storage.
void EmitForSubEmitterEvent(EmissionState& emission, SubEmitterRecord& record,
                            const ParticleSystemMainSettings& settings, ParticleSystemRuntimeState& state,
                            const ParticleStorage& particles, int32_t type, int32_t subEmitterIndex, size_t particle,
                            float time, float dt, float duration);

/// Fires every death sub-emitter of the particle, then moves the last live particle into its
/// slot; `count` drops by one.
void KillParticleWithDeathSubEmitters(const ParticleSystemMainSettings& settings, ParticleSystemRuntimeState& state,
                                      ParticleStorage& particles, size_t index, size_t& count);
