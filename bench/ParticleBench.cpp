// Particles: 60 frames of 64 systems holding 10k particles each, updated in jobs at 1, 2 and 4
// workers, against memcpy of the arrays each step touches; and 10M per-particle curve
// evaluations (constant, two-segment cubic, general curve) against a bare cubic.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemUpdate.h"
#include "Runtime/Player/PlayerClasses.h"

namespace {

constexpr int kSystems = 64;
constexpr int kParticles = 10000;
constexpr int kFrames = 60;
constexpr int kCalls = 10000000;
constexpr float kFrame = 1.0f / 60.0f;

float FrameClock() { return kFrame; }

// Systems that have emitted their 10k long-lived particles and emit no more.
std::vector<ParticleSystem*> MakeFullSystems() {
  std::vector<ParticleSystem*> systems;
  for (int i = 0; i < kSystems; ++i) {
    GameObject* go = MakeGameObjectWithComponents("PS", "Transform", nullptr);
    auto* system = static_cast<ParticleSystem*>(AddComponentByClass(*go, kParticleSystemClassID, nullptr, nullptr));
    system->GetMainSettings().randomSeed = uint32_t(i + 1);
    system->GetInitialModule().maxNumParticles = kParticles;
    system->GetInitialModule().startLifetime.scalar = 100000.0f;
    system->GetInitialModule().gravityModifier = 0.0f;
    system->GetEmissionModule().rate.scalar = 1e7f;
    system->OnLoadComplete(1);
    systems.push_back(system);
  }
  ParticlesBeginUpdateHook();
  ParticlesEndUpdateHook();
  for (ParticleSystem* system : systems) system->GetEmissionModule().rate.scalar = 0.0f;
  return systems;
}

void BM_ParticleFrames64x10k(benchmark::State& state) {
  std::unique_ptr<JobQueue> queue(new JobQueue(int(state.range(0)), -1, 0, "Particle Bench", "Particle Worker"));
  SetParticleJobQueue(queue.get());
  SetParticleFrameClock(&FrameClock);
  std::vector<ParticleSystem*> systems = MakeFullSystems();
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      ParticlesBeginUpdateHook();
      ParticlesEndUpdateHook();
    }
  }
  benchmark::DoNotOptimize(systems[0]->GetParticles().position[0]);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kSystems * kParticles);
  for (ParticleSystem* system : systems) DestroyObjectChecked(&system->GetGameObject(), false);
  SetParticleJobQueue(nullptr);
  queue->Shutdown(JobQueue::kShutdownWhenIdle);
}
BENCHMARK(BM_ParticleFrames64x10k)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// What one step touches per particle: position, velocity and animated velocity (12 bytes
// each), age and inverse lifetime (4 each).
void BM_MemcpyParticleArrays(benchmark::State& state) {
  constexpr size_t kBytes = size_t(kParticles) * (3 * 12 + 2 * 4);
  std::vector<std::vector<uint8_t>> from(kSystems, std::vector<uint8_t>(kBytes, 1));
  std::vector<std::vector<uint8_t>> to(kSystems, std::vector<uint8_t>(kBytes));
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f)
      for (int s = 0; s < kSystems; ++s) std::memcpy(to[size_t(s)].data(), from[size_t(s)].data(), kBytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kSystems * kParticles);
}
BENCHMARK(BM_MemcpyParticleArrays)->UseRealTime()->Unit(benchmark::kMillisecond);

MinMaxCurve CurveOfKind(int kind) {
  MinMaxCurve curve;
  if (kind == 0) return curve;
  curve.minMaxState = kMMTwoCurves;
  std::vector<Keyframe> keys = {Keyframe(0, 0, 1, 1), Keyframe(0.5f, 2, 0, 0), Keyframe(1, 1, -1, -1)};
  // The general curve has one key too many for the two-segment form.
  if (kind == 2) keys.insert(keys.begin() + 1, Keyframe(0.25f, 1.5f, 1, 1));
  curve.maxCurve.Assign(keys.data(), keys.data() + keys.size());
  curve.minCurve.Assign(keys.data(), keys.data() + keys.size());
  curve.RebuildPolynomials();
  return curve;
}

void BM_EvaluateForParticle(benchmark::State& state) {
  const MinMaxCurve curve = CurveOfKind(int(state.range(0)));
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < kCalls; ++i) {
      const float t = float(i & 1023) * (1.0f / 1023.0f);
      sum += EvaluateForParticle(curve, t, 0.25f);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}
BENCHMARK(BM_EvaluateForParticle)->ArgName("kind")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_BareCubic(benchmark::State& state) {
  const float a = 0.5f, b = -1.0f, c = 2.0f, d = 0.25f;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < kCalls; ++i) {
      const float t = float(i & 1023) * (1.0f / 1023.0f);
      benchmark::DoNotOptimize(t);
      sum += ((a * t + b) * t + c) * t + d;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}
BENCHMARK(BM_BareCubic)->Unit(benchmark::kMillisecond);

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
