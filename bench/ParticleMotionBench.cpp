// Particle motion: one step of the Force, Velocity and ClampVelocity modules over 64 systems of
// 10k particles (each on its two-segment curve path) against memcpy of the arrays the module
// reads and writes; and a 2-s span of a 10k-particle system produced by the procedural rebuild
// against stepping the same span in fixed steps.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemTypes.h"
#include "Runtime/Particles/ParticleSystemUpdate.h"
#include "Runtime/Player/PlayerClasses.h"

namespace {

constexpr int kSystems = 64;
constexpr size_t kParticles = 10000;
constexpr float kStep = 1.0f / 60.0f;

enum Module { kForce = 0, kVelocity = 1, kClamp = 2 };

// A rising curve over the life, so the modules take their polynomial path.
void MakeRising(MinMaxCurve& curve, float scale) {
  curve.minMaxState = kMMCurve;
  Keyframe k0(0.0f, 0.5f), k1(1.0f, 1.5f);
  k0.outSlope = k1.inSlope = 1.0f;
  const Keyframe keys[] = {k0, k1};
  curve.maxCurve.Assign(keys, keys + 2);
  curve.scalar = scale;
  curve.RebuildPolynomials();
}

struct ModuleBench {
  ParticleSystemMainSettings settings;
  ParticleSystemRuntimeState state;
  std::vector<ParticleStorage*> storages;
  ForceModule force;
  VelocityModule velocity;
  ClampVelocityModule clamp;

  ModuleBench() {
    for (MinMaxCurve* c : {&force.x, &force.y, &force.z}) MakeRising(*c, -2.0f);
    for (MinMaxCurve* c : {&velocity.x, &velocity.y, &velocity.z}) MakeRising(*c, 1.0f);
    MakeRising(clamp.magnitude, 0.5f);
    clamp.dampen = 0.5f;
    for (int s = 0; s < kSystems; ++s) {
      auto* p = new ParticleStorage;
      p->Resize(kParticles);
      for (size_t i = 0; i < kParticles; ++i) {
        p->position[i] = Vector3f(0, 0, 0);
        p->velocity[i] = Vector3f(float(i % 7), 1.0f, float(i % 3));
        p->animatedVelocity[i] = Vector3f(0, 0.1f, 0);
        p->lifetime[i] = float(i % 100);
        p->invStartLifetime[i] = 0.5f;
        p->randomSeed[i] = uint32_t(i * 2654435761u);
      }
      storages.push_back(p);
    }
  }
  ~ModuleBench() {
    for (ParticleStorage* p : storages) {
      p->Resize(0);
      delete p;
    }
  }
};

void BM_MotionModuleStep64x10k(benchmark::State& state) {
  ModuleBench bench;
  const int module = int(state.range(0));
  for (auto _ : state) {
    for (ParticleStorage* p : bench.storages) {
      switch (module) {
        case kForce: bench.force.Update(bench.settings, bench.state, *p, 0, kParticles, kStep); break;
        case kVelocity: bench.velocity.Update(bench.settings, bench.state, *p, 0, kParticles); break;
        default: bench.clamp.Update(bench.settings, bench.state, *p, 0, kParticles, kStep); break;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSystems * int64_t(kParticles));
}
BENCHMARK(BM_MotionModuleStep64x10k)
    ->ArgName("module")
    ->Arg(kForce)
    ->Arg(kVelocity)
    ->Arg(kClamp)
    ->Unit(benchmark::kMillisecond);

// The bytes a step of the module moves per particle: Force reads the age and updates the
// velocity; Velocity reads the age and updates the animated velocity; ClampVelocity reads the
// age, the animated velocity and the velocity and writes the velocity.
void BM_MemcpyModuleArrays64x10k(benchmark::State& state) {
  const size_t perParticle = state.range(0) == kClamp ? 4 + 12 + 12 : 4 + 12;
  const size_t bytes = perParticle * kParticles;
  std::vector<std::vector<uint8_t>> from(kSystems, std::vector<uint8_t>(bytes, 1));
  std::vector<std::vector<uint8_t>> to(kSystems, std::vector<uint8_t>(bytes, 0));
  for (auto _ : state) {
    for (int s = 0; s < kSystems; ++s) std::memcpy(to[size_t(s)].data(), from[size_t(s)].data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSystems * int64_t(kParticles));
}
BENCHMARK(BM_MemcpyModuleArrays64x10k)
    ->ArgName("module")
    ->Arg(kForce)
    ->Arg(kVelocity)
    ->Arg(kClamp)
    ->Unit(benchmark::kMillisecond);

// A local-space system that holds about 10k living particles over a 2-s span: 5000 a second
// living 2 s, with force, velocity and rotation over its life.
ParticleSystem* MakeSpanSystem() {
  GameObject* go = MakeGameObjectWithComponents("PS", "Transform", nullptr);
  auto* system = static_cast<ParticleSystem*>(AddComponentByClass(*go, kParticleSystemClassID, nullptr, nullptr));
  system->GetMainSettings().randomSeed = 7;
  InitialModule& initial = system->GetInitialModule();
  initial.maxNumParticles = 20000;
  initial.startLifetime.scalar = 2.0f;
  initial.gravityModifier = 0.0f;
  system->GetEmissionModule().rate.scalar = 5000.0f;
  system->GetForceModule().enabled = true;
  system->GetVelocityModule().enabled = true;
  system->GetRotationModule().enabled = true;
  for (MinMaxCurve* c : {&initial.startLifetime, &system->GetEmissionModule().rate}) c->RebuildPolynomials();
  system->OnLoadComplete(1);
  system->RemoveFromManager();
  return system;
}

void SimulateSpan(benchmark::State& state, bool procedural) {
  ParticleSystem* system = MakeSpanSystem();
  size_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    system->Clear(false, true);
    ParticleSystemRuntimeState& s = system->GetState();
    s.time = s.pendingTime = 0.0f;
    s.emission.Clear();
    s.playing = true;
    state.ResumeTiming();
    system->UpdateImmediate(true, procedural, 2.0f);
    count = system->GetParticleCount();
  }
  state.counters["particles"] = double(count);
  DestroyObjectChecked(&system->GetGameObject(), false);
}

void BM_ProceduralSpan2s(benchmark::State& state) { SimulateSpan(state, true); }
BENCHMARK(BM_ProceduralSpan2s)->Unit(benchmark::kMillisecond);

void BM_SteppedSpan2s(benchmark::State& state) { SimulateSpan(state, false); }
BENCHMARK(BM_SteppedSpan2s)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  RegisterPlayerClasses();
  RegisterParticleSystemClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
