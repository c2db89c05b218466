// One system's update for one frame: time scaled, delayed and cut into bounded steps, emission
// by time, distance and bursts, and particles aged, killed, moved and turned. Runs in the
// system's job (or on the caller's thread for an immediate update) and touches only the system.
//
// The frame's simulation step: bounded steps, start delay, backlog
// steps, emission by time and distance (each continuous particle starts at its own moment of its
// step, where the emitter was then; bursts at the step's end), ageing, death, movement, the
// measured bounds) and the update list with the loop's two particle hooks (ParticleSystemUpdate.h:
// one job per system on the job queue, the collision batch waited for at once, the other at the end
// hook or when a camera culls, through the published IParticleSystem).
#include <algorithm>
#include <cmath>

#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSubEmitters.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/TimeManager.h"

namespace {
constexpr float kMaxStep = 0.03f;
constexpr float kMinStep = 1e-5f;
// The most scaled time one frame hands a system: the longest cycle. Beyond it a step of a second
// or less could not shorten the backlog (an unbounded speed would never finish its frame).
constexpr float kLongestFrame = 100000.0f;
}  // namespace

float ParticleSystem::GetStepSize(bool fixedStep, float x) {
  if (fixedStep) {
    const TimeManager* time = GetTimeManager();
    return time ? time->GetFixedDeltaTime() : 0.02f;
  }
  if (x <= kMaxStep) return x;
  return x / std::ceil(x / kMaxStep);
}

void ParticleSystem::Update(ParticleStorage& particles, bool fixedStep, bool procedural, int64_t rayBudget, float dt) {
  ParticleSystemRuntimeState& state = *m_State;
  const ParticleSystemMainSettings& settings = *m_MainSettings;
  state.collisionRayBudget = rayBudget;
  if (state.firstUpdatePending) {
    state.previousPosition = state.localToWorld.GetPosition();
    if (state.culledTime == 0.0) state.remainingDelay = EvaluateStartDelay();
    state.firstUpdatePending = false;
  }
  if (dt > 1e-4f && state.playing) {
    state.emitterVelocity = settings.moveWithTransform
                                ? Vector3f(0, 0, 0)
                                : (state.localToWorld.GetPosition() - state.previousPosition) / dt;
  }
  ConfigureParticleArrays();
  if (m_CollisionModule->enabled) m_CollisionModule->TransformPlanesToLocal(settings, state);
  const float scaledDt = std::min(std::max(settings.speed, 0.0f) * dt, kLongestFrame);
  const float baseStep = GetStepSize(fixedStep, scaledDt);
  if (baseStep < kMinStep) return;
  if (state.playing) {
    state.pendingTime += scaledDt;
    if (m_EmissionModule.m_Type == EmissionModule::kByDistance && !state.stopEmitting) {
      const float t0 = state.time;
      float tEnd = state.time + state.pendingTime;
      tEnd = settings.looping ? std::fmod(tEnd, settings.lengthInSec) : std::min(tEnd, settings.lengthInSec);
      int32_t total = 0, continuous = 0;
      if (m_EmissionModule.enabled)
        m_EmissionModule.ComputeEmission(state.emission, total, continuous, m_EmissionModule.GetRandom(),
                                         state.emitterVelocity, t0, tEnd, scaledDt, settings.lengthInSec);
      // The continuous particles are spread along the frame's path; bursts have none here.
      EmitContinuous(particles, continuous, total, tEnd, scaledDt, 0.0f);
    }
    AdvanceTime(particles, 0, procedural, baseStep);
    if (procedural) RebuildProcedural(particles);
  }
  UpdateBounds(particles);
}

void ParticleSystem::AdvanceTime(ParticleStorage& particles, size_t first, bool procedural, float x) {
  ParticleSystemRuntimeState& state = *m_State;
  const ParticleSystemMainSettings& settings = *m_MainSettings;
  if (state.remainingDelay > 0.0f) {
    state.remainingDelay -= state.pendingTime;
    state.pendingTime = state.remainingDelay > 0.0f ? 0.0f : -state.remainingDelay;
    state.remainingDelay = std::max(state.remainingDelay, 0.0f);
  }
  float s = x;
  while (state.pendingTime >= s) {
    float step = x;
    if (state.pendingTime > 10.0f)
      step = s <= 1.0f ? std::min(settings.lengthInSec, 1.0f) : s;
    else if (state.pendingTime > 5.0f)
      step = s <= 0.2f ? std::min(settings.lengthInSec, 0.2f) : s;
    const float t0 = state.time;
    state.time += step;
    for (int32_t e = 0; e < state.subEmitterEventCount; ++e) state.subEmitterEvents[e].age += step;
    if (!settings.looping) {
      state.time = std::min(state.time, settings.lengthInSec);
    } else if (state.time > settings.lengthInSec) {
      state.time -= settings.lengthInSec;
      state.loopCount += 1;
    }
    const float t1 = state.time;
    const float p = state.pendingTime;
    if (t1 >= settings.lengthInSec && !settings.looping) {
      state.restartOnPlay = true;
      state.stopEmitting = true;
      state.culledTime = 0.0;
    }
    if (!procedural) {
      SimulateStep(particles, first, step);
    } else {
      for (ProceduralEmissionRecord& record : state.proceduralRecords) record.age += step;
    }
    if (m_EmissionModule.m_Type != EmissionModule::kByDistance && !state.stopEmitting) {
      int32_t total = 0, continuous = 0;
      if (m_EmissionModule.enabled)
        m_EmissionModule.ComputeEmission(state.emission, total, continuous, m_EmissionModule.GetRandom(),
                                         state.emitterVelocity, t0, t1, step, settings.lengthInSec);
      // The continuous particles are spread over the step, each at its own moment (so a moving
      // emitter leaves a trail, not a clump); the bursts after them start at the step's end.
      if (!procedural)
        EmitContinuous(particles, continuous, total, t1, step, std::max(p / step - 1.0f, 0.0f));
      else
        RecordProceduralEmission(uint64_t(continuous), total, t1, step);
    }
    state.pendingTime -= step;
    MergeStagingParticles();
    s = step;
    // The wind of the next step looks its sources up against fresh bounds.
    if (!procedural && m_ExternalForcesModule->enabled && state.pendingTime >= s) UpdateBounds(particles);
  }
}

void ParticleSystem::SimulateStep(ParticleStorage& particles, size_t first, float step) {
  UpdateModulesBeforeIntegration(particles, first, particles.Count(), step);
  Integrate(particles, first, step);
  UpdateModulesAfterIntegration(particles, first, step);
}

void ParticleSystem::UpdateModulesBeforeIntegration(ParticleStorage& particles, size_t first, size_t end, float dt) {
  if (first == end) return;
  const ParticleSystemMainSettings& settings = *m_MainSettings;
  const ParticleSystemRuntimeState& state = *m_State;
  const bool clearRotation = m_RotationModule->enabled || m_RotationBySpeedModule->enabled;
  const float threshold = m_InitialModule->randomizeRotationDirection;
  m_InitialModule->Update(settings, state, particles, first, end, clearRotation, dt);
  if (m_RotationModule->enabled) m_RotationModule->Update(settings, state, particles, first, end, threshold);
  if (m_VelocityModule->enabled) m_VelocityModule->Update(settings, state, particles, first, end);
  if (m_InheritVelocityModule->enabled) m_InheritVelocityModule->Update(settings, state, particles, first, end);
  if (m_ForceModule->enabled) m_ForceModule->Update(settings, state, particles, first, end, dt);
  if (m_ExternalForcesModule->enabled) m_ExternalForcesModule->Update(settings, state, particles, first, end, dt);
  if (m_ClampVelocityModule->enabled) m_ClampVelocityModule->Update(settings, state, particles, first, end, dt);
  if (m_RotationBySpeedModule->enabled)
    m_RotationBySpeedModule->Update(settings, state, particles, first, end, threshold);
}

void ParticleSystem::KillParticle(ParticleStorage& particles, size_t i, size_t& count) {
  KillParticleWithDeathSubEmitters(*m_MainSettings, *m_State, particles, i, count);
}

void ParticleSystem::Integrate(ParticleStorage& particles, size_t first, float dt) {
  size_t count = particles.Count();
  for (size_t i = first; i < count;) {
    particles.lifetime[i] += dt * 100.0f * particles.invStartLifetime[i];
    if (particles.lifetime[i] > 100.0f)
      KillParticle(particles, i, count);
    else
      ++i;
  }
  particles.Resize(count);
  for (size_t i = first; i < count; ++i)
    particles.position[i] += (particles.velocity[i] + particles.animatedVelocity[i]) * dt;
  if (particles.usesRotationalSpeed) {
    for (int axis = particles.uses3DRotation ? 0 : 2; axis < 3; ++axis)
      for (size_t i = first; i < count; ++i) particles.rotation[axis][i] += particles.rotationalSpeed[axis][i] * dt;
  }
}

void ParticleSystem::EmitContinuous(ParticleStorage& particles, int32_t spreadCount, int32_t count, float tEnd,
                                    float dt, float offset) {
  if (count <= 0) return;
  const size_t first = AllocateParticles(particles, size_t(count));
  const Matrix4x4f identity(Matrix4x4f::kInitIdentity);
  const Matrix4x4f& emission = m_MainSettings->moveWithTransform ? identity : m_State->localToWorld;
  StartParticles(m_State->emission, m_State->emitterVelocity, emission, particles, first, spreadCount, dt, tEnd,
                 offset);
}

void ParticleSystem::StartParticles(const EmissionState& timing, const Vector3f& emitterVelocity,
                                    const Matrix4x4f& emission, ParticleStorage& particles, size_t first,
                                    int32_t spreadCount, float dt, float tEnd, float offset) {
  m_InitialModule->InitializeNewParticles(*m_MainSettings, *m_State, particles, emission, first, tEnd);
  if (m_ShapeModule.enabled) m_ShapeModule.PlaceNewParticles(*m_State, particles, emission, first, true);
  ApplyStartSpeed(particles, first, emitterVelocity, true, tEnd);
  size_t count = particles.Count();
  for (size_t i = first; i < count;) {
    const size_t k = i - first;
    const float share =
        int64_t(k) < spreadCount ? std::clamp((float(k) + timing.carry) * timing.interval, 0.0f, 1.0f) : 0.0f;
    const float age = share * dt;
    UpdateModulesBeforeIntegration(particles, i, i + 1, age);
    particles.position[i] -= emitterVelocity * ((share + offset) * dt);
    particles.lifetime[i] += age * 100.0f * particles.invStartLifetime[i];
    if (particles.lifetime[i] > 100.0f) {
      KillParticle(particles, i, count);
      continue;
    }
    particles.position[i] += (particles.velocity[i] + particles.animatedVelocity[i]) * age;
    if (particles.usesRotationalSpeed) {
      for (int axis = particles.uses3DRotation ? 0 : 2; axis < 3; ++axis)
        particles.rotation[axis][i] += age * particles.rotationalSpeed[axis][i];
    }
    if (m_SubModule->enabled) SubModule::Update(*m_MainSettings, *m_State, particles, i, i + 1, age);
    ++i;
  }
  particles.Resize(count);
}

void ParticleSystem::ApplyStartSpeed(ParticleStorage& particles, size_t first, const Vector3f& v, bool applySpeed,
                                     float tEnd) {
  const float t = tEnd / m_MainSettings->lengthInSec;
  const size_t count = particles.Count();
  if (applySpeed) {
    const MinMaxCurve& speed = m_InitialModule->startSpeed;
    for (size_t i = first; i < count; ++i) {
      const float r = ParticleStreamFloat(particles.randomSeed[i], ParticleStream::kStartSpeed);
      particles.velocity[i] *= EvaluateForParticle(speed, t, r);
    }
  }
  // A world-space system inherits a constant share of the emitter's velocity at birth; curves
  // over the particle's life are the inherit-velocity module's own update.
  const InheritVelocityModule& inherit = *m_InheritVelocityModule;
  const int16_t mode = inherit.m_Curve.minMaxState;
  if (!m_MainSettings->moveWithTransform && inherit.enabled &&
      inherit.m_Mode == InheritVelocityModule::kInheritAtBirth && (mode == kMMConstant || mode == kMMTwoConstants)) {
    for (size_t i = first; i < count; ++i) {
      const float r = ParticleStreamFloat(particles.randomSeed[i], ParticleStream::kInheritVelocity);
      particles.velocity[i] += v * EvaluateForParticle(inherit.m_Curve, t, r);
    }
  }
}

void ParticleSystem::UpdateBounds(const ParticleStorage& particles) {
  ParticleSystemRuntimeState& state = *m_State;
  // Estimated from the settings on the procedural path, else measured.
  Vector3f lo(0, 0, 0), hi(0, 0, 0);
  const auto grow = [&lo, &hi](const Vector3f& p) {
    lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  };
  const size_t count = particles.Count();
  if (EstimatesBounds()) {
    EstimateProceduralBounds(lo, hi);
  } else if (count > 0) {
    lo = hi = particles.position[0];
    for (const Vector3f& p : particles.position) grow(p);
    // A stretched particle reaches back from its position along its velocity.
    if (state.boundsStretched) {
      for (size_t i = 0; i < count; ++i) {
        const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        const float speedSquared = SqrMagnitude(v);
        if (speedSquared <= 1e-5f) continue;
        const float speed = std::sqrt(speedSquared);
        grow(particles.position[i] -
             v * (state.boundsVelocityScale + state.boundsLengthScale * particles.size[i] / speed));
      }
    }
  }
  // The largest particle: the start size times the size modules' largest factors.
  float largest = 0.71f * m_InitialModule->startSize.GetScalarRange().second;
  if (m_SizeModule->enabled) largest *= m_SizeModule->curve.GetScalarRange().second;
  if (m_SizeBySpeedModule->enabled) largest *= m_SizeBySpeedModule->curve.GetScalarRange().second;
  float margin = std::max(largest, 0.0f);
  if (state.boundsMeshExtent != 0.0f) margin *= state.boundsMeshExtent;
  if (state.hasRenderer) margin += state.boundsPivot;
  const Vector3f m(margin, margin, margin);
  state.boundsMin = lo - m;
  state.boundsMax = hi + m;
}

AABB ParticleSystem::GetWorldBounds() const {
  const ParticleSystemRuntimeState& state = *m_State;
  AABB box((state.boundsMin + state.boundsMax) * 0.5f, (state.boundsMax - state.boundsMin) * 0.5f);
  if (!m_MainSettings->moveWithTransform) return box;
  AABB world;
  TransformAABB(box, state.localToWorld, world);
  return world;
}
