// The parent's side of sub-emitters: the per-frame records of the sub-emitters' emission
// settings, the events its job queues, and their emission into the sub-emitter systems on the
// main thread.
#include "Runtime/Particles/ParticleSubEmitters.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/TimeManager.h"

void GetParticleWorldState(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                           const ParticleStorage& particles, size_t index, Vector3f& position, Vector3f& velocity) {
  position = particles.position[index];
  velocity = particles.velocity[index] + particles.animatedVelocity[index];
  if (settings.moveWithTransform) {
    position = state.localToWorld.MultiplyPoint3(position);
    velocity = state.localToWorld.MultiplyVector3(velocity);
  }
}

void EmitForSubEmitterEvent(EmissionState& emission, SubEmitterRecord& record,
                            const ParticleSystemMainSettings& settings, ParticleSystemRuntimeState& state,
                            const ParticleStorage& particles, int32_t type, int32_t subEmitterIndex, size_t particle,
                            float time, float dt, float duration) {
  Vector3f position, velocity;
  GetParticleWorldState(settings, state, particles, particle, position, velocity);
  int32_t total = 0, continuous = 0;
  record.emission.ComputeEmission(emission, total, continuous, record.emission.GetRandom(), velocity,
                                  std::max(time - dt, 0.0f), time, dt, duration);
  if (total == 0) return;
  SubEmitterEventRecord event;
  event.interval = emission.interval;
  event.carry = emission.carry;
  event.position[0] = position.x, event.position[1] = position.y, event.position[2] = position.z;
  event.velocity[0] = velocity.x, event.velocity[1] = velocity.y, event.velocity[2] = velocity.z;
  event.type = type;
  event.index = subEmitterIndex;
  event.total = total;
  event.continuous = continuous;
  event.dt = dt;
  event.time = time;
  event.age = 0.0f;
  if (!state.queueSubEmitterEvents) {
    if (ParticleSystem* system = record.LiveSystem()) system->EmitFromEvent(event, true);
    return;
  }
  // The queue is sized for the frame; what does not fit is lost.
  if (state.subEmitterEventCount < state.subEmitterEventCapacity)
    state.subEmitterEvents[state.subEmitterEventCount++] = event;
}

void KillParticleWithDeathSubEmitters(const ParticleSystemMainSettings& settings, ParticleSystemRuntimeState& state,
                                      ParticleStorage& particles, size_t index, size_t& count) {
  const int32_t records = state.subEmitterRecordCounts[kSubEmitterDeath];
  for (int32_t r = 0; r < records; ++r) {
    EmissionState fresh;
    EmitForSubEmitterEvent(fresh, state.subEmitterRecords[kSubEmitterDeath][r], settings, state, particles,
                           kSubEmitterDeath, r, index, 1e-4f, 1e-4f, 1.0f);
  }
  particles.CopyParticle(index, count - 1);
  --count;
}

ParticleSystem* SubEmitterRecord::LiveSystem() const {
  return system && InstanceIDToObjectIfLive(systemInstanceID) == system ? system : nullptr;
}

void ParticleSystemRuntimeState::ReleaseSubEmitterData() {
  for (int kind = 0; kind < 3; ++kind) {
    SubEmitterRecord* records = subEmitterRecords[kind];
    for (int32_t i = 0; i < subEmitterRecordCounts[kind]; ++i) {
      if (ParticleSystem* system = records[i].LiveSystem(); system && records[i].holdsMeshData)
        system->GetShapeModule().ReleaseMeshData();
      records[i].~SubEmitterRecord();
    }
    FreeMemory(records, kMemTempAlloc);
    subEmitterRecords[kind] = nullptr;
    subEmitterRecordCounts[kind] = 0;
  }
  FreeMemory(subEmitterEvents, kMemTempAlloc);
  subEmitterEvents = nullptr;
  subEmitterEventCount = 0;
  subEmitterEventCapacity = 0;
}

int32_t ParticleSystem::GatherSubEmitters() {
  ParticleSystemRuntimeState& state = *m_State;
  state.ReleaseSubEmitterData();
  int32_t total = 0;
  for (int32_t kind = kSubEmitterBirth; kind <= kSubEmitterDeath; ++kind) {
    ParticleSystem* emitters[2];
    const int32_t n = m_SubModule->GetEmitters(kind, emitters);
    if (n == 0) continue;
    auto* records = static_cast<SubEmitterRecord*>(
        AllocateMemory(sizeof(SubEmitterRecord) * size_t(n), kMemTempAlloc, 16, __FILE__, __LINE__));
    for (int32_t i = 0; i < n; ++i) {
      SubEmitterRecord& record = *new (records + i) SubEmitterRecord;
      ParticleSystem& r = *emitters[i];
      if (kind == kSubEmitterBirth) {
        record.startDelay = r.EvaluateStartDelay();
        record.durationLimit = r.GetMainSettings().looping ? 3.4028235e38f : r.GetMainSettings().lengthInSec;
      }
      r.ConfigureParticleArrays();
      record.system = &r;
      record.systemInstanceID = r.GetInstanceID();
      record.emission = r.m_EmissionModule;
      ParticleSystemRuntimeState& rs = *r.m_State;
      // A sub-emitter never emits by itself and never takes the procedural path.
      rs.stopEmitting = true;
      rs.proceduralBlocked = true;
      rs.isSubEmitter = true;
      record.holdsMeshData = r.m_ShapeModule.enabled && r.m_ShapeModule.AcquireMeshData(rs.worldToLocal);
    }
    state.subEmitterRecords[kind] = records;
    state.subEmitterRecordCounts[kind] = n;
    total += n;
  }
  return total;
}

int32_t ParticleSystem::EstimateSubEmitterEvents(bool fixedStep, float dt) {
  const ParticleSystemMainSettings& settings = *m_MainSettings;
  ParticleSystemRuntimeState& state = *m_State;
  const float d = GetStepSize(fixedStep, dt) * settings.speed;
  if (!(d >= 1e-4f)) return 0;
  int64_t n = int64_t(m_Particles->Count());
  int64_t sum = 0;
  if (d <= dt) {
    const EmissionState saved = state.emission;
    float g = state.time;
    for (int32_t k = 1; float(k) * d <= dt; ++k) {
      float m = g + float(k) * d;
      float length = d;
      if (settings.looping) {
        m = std::fmod(m, settings.lengthInSec);
      } else {
        m = std::min(m, settings.lengthInSec);
        length = m - g;
      }
      EmissionState temporary;
      int32_t total = 0, continuous = 0;
      if (m_EmissionModule.enabled)
        m_EmissionModule.ComputeEmission(temporary, total, continuous, m_EmissionModule.GetRandom(),
                                         state.emitterVelocity, g, m, length, settings.lengthInSec);
      n += total;
      sum += n;
      g = m;
      if (n + sum > 1024) break;  // the queue never exceeds 1024 records
    }
    state.emission = saved;
  }
  return int32_t(std::min<int64_t>(n + sum + 5, 1 << 20));
}

void ParticleSystem::FlushSubEmitterEvents() {
  ParticleSystemRuntimeState& state = *m_State;
  ParticleSystem* lists[3][2];
  int32_t counts[3];
  for (int32_t kind = 0; kind < 3; ++kind) counts[kind] = m_SubModule->GetEmitters(kind, lists[kind]);
  for (int32_t e = 0; e < state.subEmitterEventCount; ++e) {
    const SubEmitterEventRecord& event = state.subEmitterEvents[e];
    if (event.type < 0 || event.type > 2) continue;
    if (event.index < 0 || event.index >= counts[event.type]) continue;
    if (ParticleSystem* system = lists[event.type][event.index]) system->EmitFromEvent(event, false);
  }
  state.subEmitterEventCount = 0;
}

void ParticleSystem::WriteBackSubEmitterGenerators() {
  // Record order: the last record of a shared sub-emitter decides where its generator continues.
  ParticleSystemRuntimeState& state = *m_State;
  for (int32_t kind = 0; kind < 3; ++kind)
    for (int32_t i = 0; i < state.subEmitterRecordCounts[kind]; ++i) {
      SubEmitterRecord& record = state.subEmitterRecords[kind][i];
      if (ParticleSystem* system = record.LiveSystem())
        system->m_EmissionModule.GetRandom() = record.emission.GetRandom();
    }
}

void ParticleSystem::EmitFromEvent(const SubEmitterEventRecord& event, bool toStaging) {
  if (event.total < 1) return;
  const Vector3f velocityWorld(event.velocity[0], event.velocity[1], event.velocity[2]);
  const float speed = Magnitude(velocityWorld);
  const Vector3f dir = speed > 1e-5f ? velocityWorld / speed : Vector3f(0, 0, 0);
  const Vector3f up(0.0f, std::fabs(dir.z), 1.0f - std::fabs(dir.z));
  Matrix3x3f rotation(Matrix3x3f::kInitIdentity);
  if (!LookRotationToMatrix(dir, up, rotation)) rotation = Matrix3x3f(Matrix3x3f::kInitIdentity);
  Matrix4x4f matrix(rotation);
  matrix.SetPosition(Vector3f(event.position[0], event.position[1], event.position[2]));
  Vector3f velocity = velocityWorld;
  const ParticleSystemMainSettings& settings = *m_MainSettings;
  if (settings.moveWithTransform) {
    matrix = m_State->worldToLocal * matrix;
    velocity = m_State->worldToLocal.MultiplyVector3(velocity);
  }
  const float t = settings.looping ? std::fmod(event.time, settings.lengthInSec) : event.time;
  ParticleStorage& target = toStaging ? m_StagingParticles : *m_Particles;
  const size_t first = AllocateParticles(target, size_t(event.total));
  EmissionState timing;
  timing.interval = event.interval;
  timing.carry = event.carry;
  StartParticles(timing, velocity, matrix, target, first, event.continuous, event.dt, t, 0.0f);
  if (first == 0) StartAsSubEmitter();
  // Catch up with the time the parent simulated after the event; only the new particles move.
  const TimeManager* time = GetTimeManager();
  const float dtf = time ? time->GetFixedDeltaTime() : 0.02f;
  if (dtf > 1e-4f)
    for (float age = event.age; dtf <= age; age -= dtf) SimulateStep(target, first, dtf);
}

void ParticleSystem::StartAsSubEmitter() {
  GameObject* go = GetGameObjectPtr();
  if (!go || !go->IsActive()) return;
  m_State->playing = true;
  m_State->stopEmitting = true;
  AddToManager();
}

void ParticleSystem::PrepareSubEmittersAndCollision(bool fixedStep, float dt) {
  ParticleSystemRuntimeState& state = *m_State;
  int32_t records = 0;
  if (m_SubModule->enabled) {
    const int32_t births = m_SubModule->GetSubEmitterCount(kSubEmitterBirth);
    if (births > 0) {
      m_Particles->SetEmitAccumulatorCount(births);
      m_StagingParticles.SetEmitAccumulatorCount(births);
    }
    records = GatherSubEmitters();
  }
  if (state.queueSubEmitterEvents) {
    FreeMemory(state.subEmitterEvents, kMemTempAlloc);
    state.subEmitterEvents = nullptr;
    int32_t capacity = 0;
    if (records > 0)
      capacity = int32_t(std::min<int64_t>(1024, int64_t(records) * EstimateSubEmitterEvents(fixedStep, dt)));
    if (capacity > 0)
      state.subEmitterEvents = static_cast<SubEmitterEventRecord*>(
          AllocateMemory(sizeof(SubEmitterEventRecord) * size_t(capacity), kMemTempAlloc, 16, __FILE__, __LINE__));
    state.subEmitterEventCount = 0;
    state.subEmitterEventCapacity = capacity;
  }
  if (m_CollisionModule->enabled) m_CollisionModule->CacheWorldPlanes(*m_MainSettings, state);
}

void ParticleSystem::FinishSubEmittersAndCollision() {
  ParticleSystemRuntimeState& state = *m_State;
  WriteBackSubEmitterGenerators();
  if (state.subEmitterEventCount > 0) FlushSubEmitterEvents();
  state.ReleaseSubEmitterData();
  CollisionModule::FreePlanes(state);
}
