// Particles: 60 frames of 64 systems holding 10k particles each, updated in jobs at 1, 2 and 4
// workers, against memcpy of the arrays each step touches; 10M per-particle curve evaluations
// (constant, two-segment cubic, general curve) against a bare cubic; quad geometry of 100k and
// 1M particles in the four quad modes with and without a texture sheet against memset of the
// same 208 bytes a particle; and the distance sort of 100k particles against std::sort of the
// same (index, key) pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Particles/ParticleRenderValues.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemUpdate.h"
#include "Runtime/Player/PlayerClasses.h"

namespace {

// Measures particle simulation, curve evaluation, quad building and distance sorting, each next to
// a simple loop or library call that handles a comparable amount of data. The simulation benchmark
// installs a job queue and a fixed frame clock, fills its systems with one frame of heavy
// emission, then times frames in which nothing more is emitted. The geometry and sorting
// benchmarks need no game objects: they work on particle storage filled from a fixed random seed,
// so every run sees the same cloud. Setup that would distort a figure stays outside the loop or is
// done with the timer paused.
constexpr int kSystems = 64;
constexpr int kParticles = 10000;
constexpr int kFrames = 60;
constexpr int kCalls = 10000000;
constexpr float kFrame = 1.0f / 60.0f;

// Returns a constant, so the simulated work does not depend on how fast the machine gets through
// its frames.
float FrameClock() { return kFrame; }

// Systems that have emitted their 10k long-lived particles and emit no more.
std::vector<ParticleSystem*> MakeFullSystems() {
  // The job queue and frame clock must already be installed, because filling the systems runs a
  // real update frame.
  std::vector<ParticleSystem*> systems;
  for (int i = 0; i < kSystems; ++i) {
    GameObject* go = MakeGameObjectWithComponents("PS", "Transform", nullptr);
    auto* system = static_cast<ParticleSystem*>(AddComponentByClass(*go, kParticleSystemClassID, nullptr, nullptr));
    // Seeds 1 to 64 keep the systems different from one another but repeatable between runs.
    system->GetMainSettings().randomSeed = uint32_t(i + 1);
    system->GetInitialModule().maxNumParticles = kParticles;
    // One benchmark iteration simulates 60 frames, or one second, so with this lifetime the
    // particle count stays at its cap throughout the measurement.
    system->GetInitialModule().startLifetime.scalar = 100000.0f;
    system->GetInitialModule().gravityModifier = 0.0f;
    // At 1/60 second a frame this asks for about 166,667 particles, far above the cap of 10,000,
    // so a single frame fills the system.
    system->GetEmissionModule().rate.scalar = 1e7f;
    system->OnLoadComplete(1);
    systems.push_back(system);
  }
  ParticlesBeginUpdateHook();
  ParticlesEndUpdateHook();
  // Emission is stopped only after the filling frame; stopping it earlier would leave the systems
  // empty.
  for (ParticleSystem* system : systems) system->GetEmissionModule().rate.scalar = 0.0f;
  return systems;
}

void BM_ParticleFrames64x10k(benchmark::State& state) {
  // The benchmark argument is the number of workers.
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
  // Reading one position after the loop keeps the simulated result in use.
  benchmark::DoNotOptimize(systems[0]->GetParticles().position[0]);
  // One iteration counts 60 x 64 x 10,000 = 38.4 million particle updates. The cast comes first so
  // that the whole product is computed in 64 bits.
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kSystems * kParticles);
  // The systems are destroyed before the next worker count runs, so that its frames do not update
  // leftovers as well. The queue is then detached before it shuts down, leaving no pointer to it
  // behind.
  for (ParticleSystem* system : systems) DestroyObjectChecked(&system->GetGameObject(), false);
  SetParticleJobQueue(nullptr);
  queue->Shutdown(JobQueue::kShutdownWhenIdle);
}
// Wall-clock time is the measure because the updates run on worker threads, whose CPU time the
// benchmark thread's own clock would not include.
BENCHMARK(BM_ParticleFrames64x10k)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What one step touches per particle: position, velocity and animated velocity (12 bytes
// each), age and inverse lifetime (4 each).
void BM_MemcpyParticleArrays(benchmark::State& state) {
  // This comes to 44 bytes a particle, or 440,000 bytes for each system.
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

// Kind 0 returns the default curve untouched, kind 1 has three keys and so two segments, and kind
// 2 has four keys.
MinMaxCurve CurveOfKind(int kind) {
  MinMaxCurve curve;
  if (kind == 0) return curve;
  curve.minMaxState = kMMTwoCurves;
  // Keys are listed in ascending time, and the extra key at 0.25 goes in at index 1 to preserve
  // that order.
  std::vector<Keyframe> keys = {Keyframe(0, 0, 1, 1), Keyframe(0.5f, 2, 0, 0), Keyframe(1, 1, -1, -1)};
  // The general curve has one key too many for the two-segment form.
  if (kind == 2) keys.insert(keys.begin() + 1, Keyframe(0.25f, 1.5f, 1, 1));
  curve.maxCurve.Assign(keys.data(), keys.data() + keys.size());
  curve.minCurve.Assign(keys.data(), keys.data() + keys.size());
  // The polynomials are derived from the keys, so they are rebuilt after both curves have been
  // assigned.
  curve.RebuildPolynomials();
  return curve;
}

void BM_EvaluateForParticle(benchmark::State& state) {
  const MinMaxCurve curve = CurveOfKind(int(state.range(0)));
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < kCalls; ++i) {
      // Steps t evenly from 0 to 1 inclusive and starts again every 1024 calls, so all parts of
      // the curve are visited.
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
      // Forces each t to exist as a real value, which keeps the compiler from collapsing the loop
      // or computing several steps at once.
      benchmark::DoNotOptimize(t);
      // Horner's form needs three multiplications. At t = 1 it gives 0.5 - 1 + 2 + 0.25 = 1.75.
      sum += ((a * t + b) * t + c) * t + d;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}
BENCHMARK(BM_BareCubic)->Unit(benchmark::kMillisecond);

// Geometry and sorting -----------------------------------------------------------------------

/// n particles scattered in front of a camera at the origin, with rotations and velocities.
void FillScattered(ParticleStorage& particles, size_t n) {
  particles.Resize(n);
  // The generator is created anew with the same seed on each call, so equal counts give equal
  // particles.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (size_t i = 0; i < n; ++i) {
    // Depth runs from -30 to -10, so every particle lies on the negative z side of the origin. The
    // key comparison in BM_StdSortIndexKeyPairs relies on that sign.
    particles.position[i] = Vector3f(unit(random) * 10.0f, unit(random) * 10.0f, -20.0f + unit(random) * 10.0f);
    particles.velocity[i] = Vector3f(unit(random), unit(random), unit(random));
    particles.animatedVelocity[i] = Vector3f(0, 0, 0);
    particles.rotation[2][i] = unit(random) * 3.0f;
    particles.size[i] = 0.5f;
    particles.color[i] = ColorRGBA32(255, 255, 255, 255);
    particles.randomSeed[i] = uint32_t(i);
    particles.lifetime[i] = 50.0f;
  }
}

ParticleRenderView BenchView() {
  ParticleRenderView view;
  SetParticleSizeClamp(view, ParticleRenderSettings(), false, 200.0f, 100.0f);
  // Four by two tiles make a sheet of eight frames.
  view.tilesX = 4;
  view.tilesY = 2;
  return view;
}

void BM_ParticleQuadGeometry(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  ParticleStorage particles;
  FillScattered(particles, n);
  ParticleRenderSettings settings;
  settings.renderMode = uint16_t(state.range(1));
  std::vector<float> frames(n);
  // Frame positions repeat every 97 particles and stay below 1, the largest being 96/97.
  for (size_t i = 0; i < n; ++i) frames[i] = float(i % 97) / 97.0f;
  ParticleRenderArrays arrays;
  // A null pointer is how the runs without a texture sheet are selected.
  arrays.framePositions = state.range(2) ? frames.data() : nullptr;
  // Each particle needs four vertices, so the largest run holds four million. The buffer is
  // allocated once, outside the timing.
  std::vector<ParticleVertex> out(4 * n);
  for (auto _ : state) {
    // CompleteParticleRenderView fills in the view it is given, so each iteration starts from a
    // fresh one. This small cost is timed but does not grow with the vertices written.
    ParticleRenderView view = BenchView();
    CompleteParticleRenderView(view, settings, particles);
    GenerateBillboardGeometry(view, settings, particles, arrays, out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_ParticleQuadGeometry)
    ->ArgNames({"particles", "mode", "sheet"})
    ->ArgsProduct({{100000, 1000000}, {0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_MemsetParticleQuads(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) * kParticleBytesPerQuad;
  std::vector<uint8_t> out(bytes);
  int value = 0;
  for (auto _ : state) {
    // The fill byte changes on each pass and wraps from 255 to 0, so consecutive passes do not
    // write identical memory.
    std::memset(out.data(), ++value & 0xFF, bytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MemsetParticleQuads)->ArgName("particles")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

constexpr size_t kSorted = 100000;

// The scattered storage stays untouched as the source, while the other is sorted in place and
// restored before each iteration. The view is completed once, since the source positions do not
// change.
void BM_ParticleDistanceSort(benchmark::State& state) {
  ParticleStorage particles, scattered;
  FillScattered(scattered, kSorted);
  particles.Resize(kSorted);
  ParticleRenderView view = BenchView();
  CompleteParticleRenderView(view, ParticleRenderSettings(), scattered);
  for (auto _ : state) {
    state.PauseTiming();
    // Only positions are restored; the other arrays of this storage were merely resized and never
    // filled here.
    for (size_t i = 0; i < kSorted; ++i) particles.position[i] = scattered.position[i];  // the unsorted keys again
    state.ResumeTiming();
    SortParticles(view, particles, kParticleSortDistance);
    benchmark::DoNotOptimize(particles.position[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSorted));
}
BENCHMARK(BM_ParticleDistanceSort)->Unit(benchmark::kMillisecond);

// Pairs a particle's original position in the array with the raw bits of its depth.
struct IndexKey {
  uint32_t index;
  uint32_t key;
};

void BM_StdSortIndexKeyPairs(benchmark::State& state) {
  ParticleStorage scattered;
  FillScattered(scattered, kSorted);
  std::vector<IndexKey> source(kSorted), pairs(kSorted);
  for (size_t i = 0; i < kSorted; ++i) {
    const float depth = scattered.position[i].z;
    uint32_t bits;
    // Copying the bytes reads the float's bit pattern without breaking aliasing rules. All depths
    // are negative, and for negative floats a larger magnitude gives a larger unsigned value: -30
    // becomes 0xC1F00000 and -10 becomes 0xC1200000.
    std::memcpy(&bits, &depth, sizeof(bits));
    source[i] = IndexKey{uint32_t(i), bits};
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Source and target have equal size, so this restores the unsorted order without reallocating,
    // and the paused timer leaves it out of the result.
    pairs = source;
    state.ResumeTiming();
    // Descending keys put the most negative depth first, so -30 comes before -10 and the order is
    // far to near. Pairs with equal keys may end up in either order.
    std::sort(pairs.begin(), pairs.end(), [](const IndexKey& a, const IndexKey& b) { return a.key > b.key; });
    benchmark::DoNotOptimize(pairs.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSorted));
}
BENCHMARK(BM_StdSortIndexKeyPairs)->Unit(benchmark::kMillisecond);

}  // namespace

// Player and particle classes are registered before the object model is initialised, since the
// simulation benchmark adds its particle systems by class id.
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
