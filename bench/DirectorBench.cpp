// The director's frame work: 2000 bound graphs of 10 native nodes each, their time advanced and
// their graphs prepared once per frame through the director's parallel jobs on 1, 2 and 8
// workers, against the same advance and prepare walk under oneTBB's parallel_for and on one
// thread, in one run.
#include <benchmark/benchmark.h>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Director/Playable.h"

namespace {

constexpr int kGraphs = 2000;
constexpr int kNodes = 10;

class BenchPlayer final : public DirectorPlayer {
 public:
  BenchPlayer() : DirectorPlayer(kMemBaseObject, kCreateObjectDefault) {}
  // Only the preparation is measured: no process callback.
  void RegisterPhaseCallbacks(dynamic_array<DirectorPhaseRequest>&) override {}
};

// 2000 graphs: a root mixing three chains of three.
struct Scene {
  std::vector<Playable*> playables;
  std::vector<BenchPlayer*> players;
  std::vector<Playable*> roots;
  Scene() {
    for (int g = 0; g < kGraphs; ++g) {
      Playable* root = Make();
      for (int chain = 0; chain < 3; ++chain) {
        Playable* below = root;
        for (int n = 0; n < 3; ++n) {
          Playable* p = Make();
          Playable::Connect(p, below, -1, -1);
          Playable::SetInputWeight(below, below->GetInputCount() - 1, 0.5f);
          below = p;
        }
      }
      roots.push_back(root);
      players.push_back(new BenchPlayer());
      players.back()->Play(root, nullptr);
    }
  }
  ~Scene() {
    for (BenchPlayer* p : players) {
      p->OnBeforeDestroy();
      delete p;
    }
    GetDirectorManager()->ExecutePhase(2);
    for (Playable* p : playables) delete p;
  }
  Playable* Make() {
    playables.push_back(new Playable());
    return playables.back();
  }
};

void EnsureRuntime() {
  static bool done = false;
  if (done) return;
  done = true;
  InitializeRuntime();
}

// The director's frame start and phase 2 with a global queue of `workers`.
void BM_DirectorFrame(benchmark::State& state) {
  EnsureRuntime();
  CreateJobQueue(int(state.range(0)));
  CreateDirectorManager();
  {
    Scene scene;
    DirectorManager& director = *GetDirectorManager();
    for (auto _ : state) {
      director.BeginFrame();
      director.ExecutePhase(2);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGraphs);
  }
  DestroyDirectorManager();
  DestroyJobQueue();
}

// The same advance and prepare walk per binding, spread by oneTBB (or on one thread).
void AdvanceAndPrepare(DirectorBinding& binding, Playable* root) {
  DirectorBinding::AdvanceTime(binding, 1.0f / 60.0f);
  PlayableGraphVisitor visitor;
  VisitPlayableGraph(visitor, binding.frameState, root, nullptr, 0);
  benchmark::DoNotOptimize(visitor.topologyHash);
}

void BM_TbbFrame(benchmark::State& state) {
  EnsureRuntime();
  CreateDirectorManager();
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)) + 1);
  {
    Scene scene;
    for (auto _ : state) {
      tbb::parallel_for(0, kGraphs, [&](int g) {
        AdvanceAndPrepare(*scene.players[size_t(g)]->GetBinding(), scene.roots[size_t(g)]);
      });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGraphs);
  }
  DestroyDirectorManager();
}

void BM_SingleThreadFrame(benchmark::State& state) {
  EnsureRuntime();
  CreateDirectorManager();
  {
    Scene scene;
    for (auto _ : state)
      for (int g = 0; g < kGraphs; ++g)
        AdvanceAndPrepare(*scene.players[size_t(g)]->GetBinding(), scene.roots[size_t(g)]);
    state.SetItemsProcessed(int64_t(state.iterations()) * kGraphs);
  }
  DestroyDirectorManager();
}

}  // namespace

BENCHMARK(BM_DirectorFrame)->ArgName("workers")->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TbbFrame)->ArgName("workers")->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SingleThreadFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
