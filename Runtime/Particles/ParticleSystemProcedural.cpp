// The procedural path of simple systems: whether a system qualifies, the emission records its
// particles are recreated from, the bounds estimated from the settings, and the suspension of
// unseen systems with their catch-up when seen again.
//
// Simple local-space systems qualify
// (ComputeProceduralSupport), estimate their bounds from their settings (lifetime, speed, shape,
// gravity, velocity and force ranges) instead of measuring the particles, record their emissions
// and recreate the living particles from the records (RebuildProcedural, on an update asked for the
// procedural path), and, when the renderer scene reports them unseen, leave the update list (Cull;
// the renderer forwards its visibility changes) and catch up when seen again by Simulate without
// restart (fixed steps on the main thread, the system left paused and then played on), or stop and
// clear when they would have finished meanwhile. The current time they read is injectable
// (SetParticleCurrentTimeClock).
#include <algorithm>
#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticleSystemUpdate.h"
#include "Runtime/Player/TimeManager.h"

namespace {
double TimeManagerCurrentTime() {
  const TimeManager* time = GetTimeManager();
  return time ? time->GetCurTime() : 0.0;
}
ParticleCurrentTimeClock s_CurrentTime = &TimeManagerCurrentTime;

ParticleSystemRenderer* RendererOf(const ParticleSystem& system) {
  GameObject* go = system.GetGameObjectPtr();
  return go ? static_cast<ParticleSystemRenderer*>(go->QueryComponentExactClass(kParticleSystemRendererClassID))
            : nullptr;
}
}  // namespace

void SetParticleCurrentTimeClock(ParticleCurrentTimeClock clock) {
  s_CurrentTime = clock ? clock : &TimeManagerCurrentTime;
}
double GetParticleCurrentTime() { return s_CurrentTime(); }

bool ParticleSystem::ComputeProceduralSupport() const {
  if (!m_MainSettings->moveWithTransform) return false;
  if (m_EmissionModule.m_Type == EmissionModule::kByDistance) return false;
  if (m_ExternalForcesModule->enabled || m_ClampVelocityModule->enabled || m_RotationBySpeedModule->enabled ||
      m_CollisionModule->enabled || m_SubModule->enabled)
    return false;
  const RotationModule& rotation = *m_RotationModule;
  if (rotation.enabled &&
      (!rotation.curve.CanBuildPiecewise() ||
       (rotation.separateAxes && (!rotation.x.CanBuildPiecewise() || !rotation.y.CanBuildPiecewise()))))
    return false;
  const auto axesBuild = [](const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z) {
    return x.CanBuildPiecewise() && y.CanBuildPiecewise() && z.CanBuildPiecewise();
  };
  const VelocityModule& velocity = *m_VelocityModule;
  if (velocity.enabled && !axesBuild(velocity.x, velocity.y, velocity.z)) return false;
  const ForceModule& force = *m_ForceModule;
  if (force.enabled && (!axesBuild(force.x, force.y, force.z) || force.randomizePerFrame)) return false;
  return true;
}

bool ParticleSystem::IsProcedural() const {
  if (const ParticleSystemRenderer* renderer = RendererOf(*this))
    if (renderer->GetSettings().renderMode == kParticleRenderStretch) return false;
  return m_State->proceduralSupported && !m_State->proceduralBlocked;
}

bool ParticleSystem::EstimatesBounds() const {
  // The job's view of IsProcedural: the renderer's mode as captured on the main thread.
  const ParticleSystemRuntimeState& state = *m_State;
  return state.proceduralSupported && !state.proceduralBlocked && !state.boundsStretched;
}

void ParticleSystem::EstimateProceduralBounds(Vector3f& lo, Vector3f& hi) const {
  const ParticleSystemRuntimeState& state = *m_State;
  const float L = m_InitialModule->startLifetime.GetScalarRange().second;
  const auto [s0, s1] = m_InitialModule->startSpeed.GetScalarRange();
  lo = Vector3f(0, 0, std::min(0.0f, std::min(L * s0, L * s1)));
  hi = Vector3f(0, 0, std::max(0.0f, std::max(L * s0, L * s1)));
  if (m_ShapeModule.enabled) {
    MinMaxAABB box;
    m_ShapeModule.CalculateProceduralBounds(box, state.shapeScale, L * s0, L * s1);
    lo = box.m_Min;
    hi = box.m_Max;
  }
  const Vector3f d = m_InitialModule->GetGravity(*m_MainSettings, state) * (0.5f * L * L);
  for (int k = 0; k < 3; ++k) (d[k] > 0.0f ? hi[k] : lo[k]) += d[k];
  if (m_VelocityModule->enabled) {
    MinMaxAABB box;
    m_VelocityModule->CalculateProceduralBounds(box, state.worldToLocal, L);
    lo += box.m_Min;
    hi += box.m_Max;
  }
  if (m_ForceModule->enabled) {
    MinMaxAABB box;
    m_ForceModule->CalculateBounds(box, state.worldToLocal, L);
    lo += box.m_Min;
    hi += box.m_Max;
  }
}

void ParticleSystem::RecordProceduralEmission(uint64_t spreadCount, int32_t count, float emissionTime, float step) {
  ParticleSystemRuntimeState& state = *m_State;
  int64_t recorded = 0;
  for (const ProceduralEmissionRecord& record : state.proceduralRecords) recorded += record.count;
  const int64_t n = std::min<int64_t>(std::max(m_InitialModule->maxNumParticles, 0), recorded + count);
  if (n <= recorded) return;
  ProceduralEmissionRecord record;
  record.emissionTime = emissionTime;
  record.age = 0.0f;
  record.carry = state.emission.carry;
  record.spacing = state.emission.interval * step;
  record.count = int32_t(n - recorded);
  record.spreadCount = spreadCount;
  state.proceduralRecords.push_back(record);
}

void ParticleSystem::RebuildProcedural(ParticleStorage& particles) {
  ParticleSystemRuntimeState& state = *m_State;
  const ParticleSystemMainSettings& settings = *m_MainSettings;
  particles.Resize(0);
  const Matrix4x4f identity(Matrix4x4f::kInitIdentity);
  const Matrix4x4f& emission = settings.moveWithTransform ? identity : state.localToWorld;
  size_t total = 0;
  for (const ProceduralEmissionRecord& record : state.proceduralRecords) total += size_t(std::max(record.count, 0));
  particles.Reserve(particles.Count() + total);
  const Vector3f g = m_InitialModule->GetGravity(settings, state);
  dynamic_array<ProceduralEmissionRecord>& records = state.proceduralRecords;
  for (size_t r = 0; r < records.size();) {
    const ProceduralEmissionRecord record = records[r];
    const size_t first = particles.Count();
    m_InitialModule->RebuildParticles(settings, state, particles, record);
    const size_t count = particles.Count();
    if (count == first) {
      // Every particle of the emission has died.
      records[r] = records.back();
      records.pop_back();
      continue;
    }
    if (m_ShapeModule.enabled) m_ShapeModule.PlaceNewParticles(state, particles, emission, first, true);
    const float t = record.emissionTime / settings.lengthInSec;
    for (size_t i = first; i < count; ++i) {
      const uint64_t k = i - first;
      const float speed = ParticleStreamFloat(particles.randomSeed[i], ParticleStream::kStartSpeed);
      particles.velocity[i] *= EvaluateForParticle(m_InitialModule->startSpeed, t, speed);
      const float a = k < record.spreadCount ? record.age + (float(k) + record.carry) * record.spacing : record.age;
      particles.position[i] += particles.velocity[i] * a + g * (0.5f * a * a);
      particles.velocity[i] += g * a;
    }
    ++r;
  }
  const float threshold = m_InitialModule->randomizeRotationDirection;
  if (m_RotationModule->enabled) m_RotationModule->IntegrateProcedural(state, particles, threshold);
  if (m_VelocityModule->enabled) m_VelocityModule->UpdateProcedural(settings, state, particles);
  if (m_ForceModule->enabled) m_ForceModule->UpdateAnalytic(settings, state, particles);
}

void ParticleSystem::BecameInvisible() {
  const ParticleSystemRenderer* renderer = RendererOf(*this);
  if (!renderer || renderer->GetSceneHandle() < 0 || m_State->culled || !IsProcedural()) return;
  Cull();
}

void ParticleSystem::Cull() {
  // The frame's jobs end every listed system; one leaving the list must not miss its end.
  WaitForUpdateJobs();
  m_State->culled = true;
  m_State->culledTime = GetParticleCurrentTime();
  RemoveFromManager();
}

void ParticleSystem::BecameVisible() {
  ParticleSystemRuntimeState& state = *m_State;
  if (!state.culled) return;
  state.culled = false;
  if (!state.playing) return;
  const ParticleSystemMainSettings& settings = *m_MainSettings;
  float e = float(GetParticleCurrentTime() - state.culledTime);
  if (settings.looping) {
    e = std::fmod(e, settings.lengthInSec);
  } else if (e + state.time > settings.lengthInSec + m_InitialModule->startLifetime.scalar) {
    // It would have finished while unseen.
    StopAndClear();
    return;
  }
  Simulate(e, false);
  Play(true);
}
