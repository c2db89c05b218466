/*
 * Resolves the module's six references into packed lists of systems and runs the birth trigger
 * over a range of particles. The getters share one helper, so a slot in their output does not tell
 * which field it came from. The trigger reads no reference: it works from the records in the
 * runtime state and keeps its emission carry in the particle storage.
 */
#include "Runtime/Particles/SubModule.h"

#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSubEmitters.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace {
// Writes only the slots it counts: if just b resolves, it lands in out[0] and out[1] stays
// untouched.
int32_t Resolve(const PPtr<ParticleSystem>& a, const PPtr<ParticleSystem>& b, ParticleSystem* out[2]) {
  int32_t n = 0;
  if (ParticleSystem* s = a.Dereference()) out[n++] = s;
  if (ParticleSystem* s = b.Dereference()) out[n++] = s;
  return n;
}
}  // namespace

int32_t SubModule::GetBirthEmitters(ParticleSystem* out[2]) const {
  return Resolve(subEmitterBirth, subEmitterBirth1, out);
}
int32_t SubModule::GetCollisionEmitters(ParticleSystem* out[2]) const {
  return Resolve(subEmitterCollision, subEmitterCollision1, out);
}
int32_t SubModule::GetDeathEmitters(ParticleSystem* out[2]) const {
  return Resolve(subEmitterDeath, subEmitterDeath1, out);
}

int32_t SubModule::GetEmitters(int32_t type, ParticleSystem* out[2]) const {
  switch (type) {
    case kSubEmitterBirth: return GetBirthEmitters(out);
    case kSubEmitterCollision: return GetCollisionEmitters(out);
    case kSubEmitterDeath: return GetDeathEmitters(out);
    default: return 0;
  }
}

int32_t SubModule::GetAllSubEmitters(ParticleSystem* out[6]) const {
  int32_t n = 0;
  // Each kind adds at most two entries, so six slots suffice; one birth and two death systems
  // leave nulls from slot 3.
  for (int32_t type = kSubEmitterBirth; type <= kSubEmitterDeath; ++type) n += GetEmitters(type, out + n);
  for (int32_t i = n; i < 6; ++i) out[i] = nullptr;
  return n;
}

// Counts references without dereferencing them, so the result can exceed what GetEmitters returns.
int32_t SubModule::GetSubEmitterCount(int32_t type) const {
  const PPtr<ParticleSystem>* pair;
  switch (type) {
    case kSubEmitterBirth: pair = &subEmitterBirth; break;
    case kSubEmitterCollision: pair = &subEmitterCollision; break;
    case kSubEmitterDeath: pair = &subEmitterDeath; break;
    default: return 0;
  }
  const PPtr<ParticleSystem>& second = type == kSubEmitterBirth       ? subEmitterBirth1
                                       : type == kSubEmitterCollision ? subEmitterCollision1
                                                                      : subEmitterDeath1;
  return int32_t(!pair->IsNull()) + int32_t(!second.IsNull());
}

void SubModule::Update(const ParticleSystemMainSettings& settings, ParticleSystemRuntimeState& state,
                       ParticleStorage& particles, size_t first, size_t end, float dt) {
  if (first >= end) return;
  const int32_t records = state.subEmitterRecordCounts[kSubEmitterBirth];
  for (int32_t i = 0; i < records && i < particles.emitAccumulatorCount; ++i) {
    SubEmitterRecord& record = state.subEmitterRecords[kSubEmitterBirth][i];
    const float delay = record.startDelay;
    const float limit = record.durationLimit;
    for (size_t j = first; j < end; ++j) {
      // The parent's age in seconds since the sub-emitter's start delay.
      const float t = particles.lifetime[j] * 0.01f / particles.invStartLifetime[j] - delay;
      // With lifetime 50, invStartLifetime 0.5 and delay 0.25, t is 0.75. The limit itself is
      // excluded, and the negated test also skips a NaN age.
      if (!(t >= 0.0f && t < limit)) continue;
      EmissionState emission;
      emission.carry = particles.emitAccumulator[i][j];
      EmitForSubEmitterEvent(emission, record, settings, state, particles, kSubEmitterBirth, i, j, t, dt, limit);
      // The emission state is a fresh local, so the carry reaches the next step only through this
      // write.
      particles.emitAccumulator[i][j] = emission.carry;
    }
  }
}
