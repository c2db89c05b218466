// The per-frame scene bookkeeping against its standard peers in one run: the parallel job sort
// of forward pass entries (100 to 100k; random, sorted, reversed and many equal keys; 1 and 4
// workers) against std::sort with the same comparison, and the culling plane filter over 100k
// boxes against a scalar loop of the plain box-plane test.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Rendering/ParallelSort.h"
#include "Runtime/Rendering/SceneNodeCulling.h"

namespace {

/// A forward pass entry as the forward path sorts it: queue, sorting key, material, depth and
/// the record index that breaks ties.
struct ForwardPassEntry {
  int32_t queue;
  uint32_t key;
  int32_t material;
  float depth;
  int32_t index;
};

// Compares field by field, and a later field counts only when all earlier ones tie. Since index is
// unique within one array, no two entries compare equal, so an input has exactly one sorted order
// and an unstable sort must reach the same result.
struct ForwardOpaqueLess {
  bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const {
    if (a.queue != b.queue) return a.queue < b.queue;
    if (a.key != b.key) return a.key < b.key;
    if (a.material != b.material) return a.material < b.material;
    if (a.depth != b.depth) return a.depth < b.depth;
    return a.index < b.index;
  }
};

enum Pattern { kRandom = 0, kSorted = 1, kReversed = 2, kManyEqual = 3 };

// The seed depends only on n and pattern, so both sort benchmarks work on identical data for the
// same arguments: n = 100 with kReversed (2) seeds with 3102 on every run.
std::vector<ForwardPassEntry> MakeEntries(int64_t n, int64_t pattern) {
  std::mt19937 random(uint32_t(n * 31 + pattern));
  std::vector<ForwardPassEntry> entries;
  entries.resize(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t r = random();
    ForwardPassEntry& e = entries[size_t(i)];
    e.queue = 2000;
    // With kManyEqual the key takes four values and material and depth are constant, so most
    // comparisons within a key fall through to index. In the other patterns material and depth
    // derive from the same r as the key, so entries with equal keys tie on those too.
    e.key = pattern == kManyEqual ? r % 4 : r;
    e.material = pattern == kManyEqual ? 1 : int32_t(r % 97);
    e.depth = pattern == kManyEqual ? 1.0f : float(r % 1000);
    e.index = int32_t(i);
  }
  // Ordered with the comparison that is timed later; under another one the input would not count
  // as sorted. Reversing gives a strictly descending array, because no two entries are equal.
  if (pattern == kSorted || pattern == kReversed) {
    std::sort(entries.begin(), entries.end(), ForwardOpaqueLess());
    if (pattern == kReversed) std::reverse(entries.begin(), entries.end());
  }
  return entries;
}

// Fixes the argument order the benchmarks read back: range(0) is the pattern, range(1) the entry
// count, range(2) the worker count. With workers this makes 4 * 4 * 2 = 32 runs, without them 16.
void SortArguments(benchmark::internal::Benchmark* b, bool withWorkers) {
  for (int64_t pattern : {kRandom, kSorted, kReversed, kManyEqual})
    for (int64_t n : {100, 1000, 10000, 100000}) {
      if (withWorkers) {
        for (int64_t workers : {1, 4}) b->Args({pattern, n, workers});
      } else {
        b->Args({pattern, n});
      }
    }
}

void BM_ParallelSort(benchmark::State& state) {
  const std::vector<ForwardPassEntry> source = MakeEntries(state.range(1), state.range(0));
  std::vector<ForwardPassEntry> entries(source.size());
  // Created before the loop so that setting up the workers is not timed.
  auto queue = std::make_unique<JobQueue>(int(state.range(2)));
  for (auto _ : state) {
    // Sorting happens in place, so each iteration must restore the input or later ones would sort
    // sorted data. The copy is timed here and in BM_StdSort alike.
    std::copy(source.begin(), source.end(), entries.begin());
    JobCompletionToken fence;
    ScheduleParallelSort(entries.data(), entries.size(), ForwardOpaqueLess(), fence, queue.get());
    // The jobs work on entries directly, so the wait must end before the next iteration copies
    // over them.
    queue->WaitForJobCompletion(fence);
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(1));
}
// Wall time is needed because the default measure is the main thread's CPU time, which misses work
// done on the workers.
BENCHMARK(BM_ParallelSort)->Apply([](benchmark::internal::Benchmark* b) { SortArguments(b, true); })->UseRealTime();

void BM_StdSort(benchmark::State& state) {
  const std::vector<ForwardPassEntry> source = MakeEntries(state.range(1), state.range(0));
  std::vector<ForwardPassEntry> entries(source.size());
  for (auto _ : state) {
    std::copy(source.begin(), source.end(), entries.begin());
    std::sort(entries.begin(), entries.end(), ForwardOpaqueLess());
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(1));
}
BENCHMARK(BM_StdSort)->Apply([](benchmark::internal::Benchmark* b) { SortArguments(b, false); })->UseRealTime();

constexpr int kBoxCount = 100000;

struct PlaneScene {
  std::vector<AABB> boxes;
  Plane planes[6];
  CullingParameters parameters;
  PlaneScene() {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    for (int i = 0; i < kBoxCount; ++i)
      boxes.emplace_back(Vector3f(coordinate(random), coordinate(random), coordinate(random)), Vector3f(1, 1, 1));
    // A box-shaped frustum of half size 50 around the origin.
    const Plane sides[6] = {Plane(1, 0, 0, 50),  Plane(-1, 0, 0, 50), Plane(0, 1, 0, 50),
                            Plane(0, -1, 0, 50), Plane(0, 0, 1, 50),  Plane(0, 0, -1, 50)};
    std::copy(sides, sides + 6, planes);
    parameters.cullingMask = 0xFFFFFFFFu;
    SetCullingPlanes(parameters, planes, 6);
  }
};

// Built once, on the first call, and shared by both plane benchmarks. They call it ahead of their
// loops, so construction is not timed.
const PlaneScene& Scene() {
  static const PlaneScene scene;
  return scene;
}

void BM_PlaneFilter_100kBoxes(benchmark::State& state) {
  const PlaneScene& scene = Scene();
  // Room for every index, since the filter may keep all the boxes.
  std::vector<int32_t> out(kBoxCount);
  for (auto _ : state) {
    const size_t kept = CullNodeRangeByPlanes(scene.parameters, scene.boxes.data(), 0, kBoxCount, out.data());
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBoxCount);
}
BENCHMARK(BM_PlaneFilter_100kBoxes);

void BM_PlaneScalarLoop_100kBoxes(benchmark::State& state) {
  const PlaneScene& scene = Scene();
  std::vector<int32_t> out(kBoxCount);
  for (auto _ : state) {
    size_t kept = 0;
    for (int32_t i = 0; i < kBoxCount; ++i) {
      const AABB& box = scene.boxes[size_t(i)];
      bool inside = true;
      for (const Plane& p : scene.planes) {
        const Vector3f& c = box.GetCenter();
        const Vector3f& e = box.GetExtent();
        // Signed distance of the centre plus the extent projected onto the normal, which is the
        // distance of the box's farthest corner on the inner side. For plane (1, 0, 0, 50), centre
        // x = -51.5 and extent 1 it is -51.5 + 50 + 1 = -0.5, so the box is out.
        const float reach = Dot(p.normal, c) + p.distance + std::fabs(p.normal.x) * e.x + std::fabs(p.normal.y) * e.y +
                            std::fabs(p.normal.z) * e.z;
        // A box that just touches the plane (reach 0) stays in. One failing plane is enough to
        // reject, so the remaining planes are skipped.
        if (reach < 0.0f) {
          inside = false;
          break;
        }
      }
      // Kept indices are packed in ascending order; kept never exceeds i, so the write stays
      // within out.
      if (inside) out[kept++] = i;
    }
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBoxCount);
}
BENCHMARK(BM_PlaneScalarLoop_100kBoxes);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  CleanupRuntime();
  return 0;
}
