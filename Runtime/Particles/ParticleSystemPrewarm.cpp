// Simulating a span of particle time at once on the calling thread: a prewarm simulates only
// the last stretch that can still hold living particles, started at the right point of the cycle
// and with the emission carry set so that the stream ends exactly at the start of a new cycle.
//
// Play of a looping prewarmed system
// runs Simulate (0, restart), which reseeds, clears, replays and simulates only the last span that
// can hold living particles (the longest start lifetime, through sub-emitter chains that skip
// systems already on their path), from the cycle time that ends it at a cycle boundary, with the
// emission carry set to match.
#include <cmath>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/TimeManager.h"

namespace {
float FixedDeltaTime() {
  const TimeManager* time = GetTimeManager();
  return time ? time->GetFixedDeltaTime() : 0.02f;
}

float LargestStartLifetime(const ParticleSystem& system) {
  return system.GetInitialModule().startLifetime.GetScalarRange().second;
}

// A sub-emitter chain that leads back to a system already on the path would recurse without
// end: such systems are skipped.
float MaxSubEmitterLifetime(const ParticleSystem& system, float base, dynamic_array<const ParticleSystem*>& path) {
  path.push_back(&system);
  ParticleSystem* emitters[6];
  const int32_t n = system.GetSubModule().GetAllSubEmitters(emitters);
  float best = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const ParticleSystem* sub = emitters[i];
    bool onPath = false;
    for (const ParticleSystem* visited : path) onPath = onPath || visited == sub;
    if (onPath) continue;
    const float a = LargestStartLifetime(*sub) + base;
    best = std::max(best, std::max(a, MaxSubEmitterLifetime(*sub, a, path)));
  }
  path.pop_back();
  return best;
}

constexpr char kPrecisionError[] =
    "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.";
// The most cycles a prewarm start may lie back; beyond it the float sums are meaningless anyway.
constexpr int32_t kMaxCycleAdditions = 10000000;
}  // namespace

void ConsumeStartDelay(float& delay, float& x) {
  if (!(delay > 0.0f)) return;
  delay -= x;
  x = delay > 0.0f ? 0.0f : -delay;
  delay = std::max(delay, 0.0f);
}

float ParticleSystem::GetMaxSubEmitterLifetime(const ParticleSystem& system, float base) {
  dynamic_array<const ParticleSystem*> path(kMemTempAlloc);
  return MaxSubEmitterLifetime(system, base, path);
}

void ParticleSystem::Prewarm() {
  if (m_MainSettings->prewarm && m_MainSettings->looping) Simulate(0.0f, true);
}

bool ParticleSystem::ComputePrewarm(float& span, float t) {
  const ParticleSystemMainSettings& settings = *m_MainSettings;
  ParticleSystemRuntimeState& state = *m_State;
  const float D = settings.lengthInSec;
  const float L = LargestStartLifetime(*this);
  const float dtf = FixedDeltaTime();
  if (!settings.looping && L + D < t) return false;
  float M = L;
  if (m_SubModule->enabled) M = std::max(L, GetMaxSubEmitterLifetime(*this, L));
  const float e = std::fmod(t, dtf);
  float f = t - M - e;
  span = e + M;
  if (!settings.prewarm) {
    f = std::max(f, 0.0f);
    span = std::min(span, t);
  }
  float g = f;
  int32_t additions = 0;
  while (g < 0.0f && additions < kMaxCycleAdditions) {
    g += D;
    ++additions;
  }
  const float l = std::fabs(f) + g;
  if (!(g >= 0.0f) || !(l + dtf > l) || !(g + dtf > g)) {
    ErrorStringObject(kPrecisionError, GetInstanceID());
    return false;
  }
  state.time = std::fmod(g, D);
  EmissionState temporary;
  bool ran = false;
  while (g + 1e-4f < l) {
    const float t0 = std::fmod(g, D);
    g += dtf;
    const float t1 = std::fmod(g, D);
    int32_t total = 0, continuous = 0;
    if (m_EmissionModule.enabled)
      m_EmissionModule.ComputeEmission(temporary, total, continuous, m_EmissionModule.GetRandom(), Vector3f(0, 0, 0),
                                       t0, t1, dtf, D);
    ran = true;
  }
  const float m = ran ? temporary.carry : 0.0f;
  state.emission.carry = f >= 0.0f ? m + 1e-4f : 1.0f - m + 1e-4f;
  return true;
}

void ParticleSystem::Simulate(float t, bool restart) {
  // This system's job may still be running when a visibility callback asks for a catch-up.
  WaitForUpdateJobs();
  ParticleSystemRuntimeState& state = *m_State;
  if (restart) {
    m_InitialModule->ResetSeed(*m_MainSettings);
    m_EmissionModule.ResetSeed(*m_MainSettings);
    m_ShapeModule.ResetSeed(*m_MainSettings);
    m_CollisionModule->ResetSeed(*m_MainSettings);
    StopAndClear();
    Play(false);
    ConsumeStartDelay(state.remainingDelay, t);
    float span = 0.0f;
    if (ComputePrewarm(span, t)) {
      UpdateImmediate(true, IsProcedural(), span);
      state.playing = false;
      state.restartOnPlay = false;
      RemoveFromManager();
    } else {
      StopAndClear();
    }
  } else {
    state.playing = true;
    UpdateImmediate(true, false, t);
    state.playing = false;
    state.restartOnPlay = false;
    RemoveFromManager();
  }
  if (m_CollisionModule->collisionMessages) {
    m_Particles->collisionEvents.SwapBuffers();
    SendCollisionMessages();
  }
}
