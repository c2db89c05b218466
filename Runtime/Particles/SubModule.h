#pragma once
// The sub-emitter module: up to two other particle systems for each of the events birth,
// collision and death of this system's particles, and the birth trigger that lets every young
// enough particle emit into its birth sub-emitters.
//
// BeginUpdate gathers a record per resolved
// sub-emitter (its emission settings with its own copy of the emission generator, start delay,
// duration limit) and sizes the event queue (at most 1024).
//
// The job's birth, collision and death triggers queue SubEmitterEventRecords (immediate simulation
// emits at once into the sub-emitter's staging storage), and EndUpdate writes the generator copies
// back in record order, emits the queue into the sub-emitters' live storages (oriented along the
// parent's velocity, stepped by the parent time that followed) and frees the records; a gathered
// system plays without emitting while it has particles.

#include <cstddef>
#include <cstdint>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialization/TransferFlags.h"

class ParticleStorage;
class ParticleSystem;
struct ParticleSystemMainSettings;
struct ParticleSystemRuntimeState;

class SubModule : public ParticleSystemModule {
 public:
  static const char* GetTypeString() { return "SubModule"; }

  /// The resolved, non-null systems of the two references of a kind, first field first
  /// (main thread: references may load).
  int32_t GetBirthEmitters(ParticleSystem* out[2]) const;
  int32_t GetCollisionEmitters(ParticleSystem* out[2]) const;
  int32_t GetDeathEmitters(ParticleSystem* out[2]) const;
  /// The emitters of a `SubEmitterType` (none for other values).
  int32_t GetEmitters(int32_t type, ParticleSystem* out[2]) const;
  /// All six resolved, compacted in field order; the other slots null.
  int32_t GetAllSubEmitters(ParticleSystem* out[6]) const;
  /// Non-null references of a `SubEmitterType`; 0 for other values.
  int32_t GetSubEmitterCount(int32_t type) const;

  /// Birth trigger for particles [first, end): each emits into every birth record while its age
  /// since the record's start delay is within the record's duration limit.
  static void Update(const ParticleSystemMainSettings& settings, ParticleSystemRuntimeState& state,
                     ParticleStorage& particles, size_t first, size_t end, float dt);

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(subEmitterBirth, "subEmitterBirth");
    transfer.Transfer(subEmitterBirth1, "subEmitterBirth1");
    transfer.Transfer(subEmitterCollision, "subEmitterCollision");
    transfer.Transfer(subEmitterCollision1, "subEmitterCollision1");
    transfer.Transfer(subEmitterDeath, "subEmitterDeath");
    transfer.Transfer(subEmitterDeath1, "subEmitterDeath1");
  }
  PPtr<ParticleSystem> subEmitterBirth, subEmitterBirth1, subEmitterCollision, subEmitterCollision1, subEmitterDeath,
      subEmitterDeath1;
};
