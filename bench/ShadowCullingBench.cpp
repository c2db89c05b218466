// A camera's renderer culling of 100k renderers in five lists on 1 and 4 workers, against a
// scalar loop testing the same boxes against the same six planes; and the shadow casters' key
// sort of 40k entries against std::sort of the same 64-bit keys.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Lighting/RendererCulling.h"
#include "Runtime/Lighting/ShadowCasterSort.h"

namespace {

/// A renderer that only has bounds.
class BoxRenderer : public BaseRenderer {
 public:
  // The default constructor is what lets the scene make all its renderers as one array.
  BoxRenderer() : BaseRenderer(0) {}
  void Render(int32_t, const VertexInputAssignment&) override {}
  uint32_t GetLayer() const override { return 0; }
  int32_t GetMaterialCount() const override { return 1; }
  int32_t GetMaterial(int32_t) const override { return 0; }
  void UpdateTransformInfo() override {}
};

// Has to be a multiple of kListCount: 100000 / 5 gives 20000 per list. A remainder would be in no
// list, yet still be counted as processed items.
constexpr int kRendererCount = 100000;
constexpr int kListCount = 5;

/// 100k boxes around and ahead of a 60-degree camera looking along +z, split over five lists.
struct Scene {
  Scene() {
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 200.0f);
    Matrix4x4f flip;
    // The projection looks along -z, so z is negated first: a box at z = 10 reaches it at -10 and
    // counts as ahead of the camera.
    flip.SetScale(Vector3f(1, 1, -1));
    parameters.worldToClip = projection * flip;
    // All layer bits are set, so the mask rejects no renderer and the planes decide.
    parameters.cullingMask = 0xFFFFFFFFu;
    // Taken from the world-to-clip matrix, the planes are in world space like the boxes. They are
    // also kept in the scene for the scalar loop.
    ExtractFrustumPlanes(parameters.worldToClip, planes);
    SetCullingPlanes(parameters, planes, 6);
    // A fixed seed gives the same boxes on every run of one build, so runs can be compared.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> xy(-150.0f, 150.0f), z(-20.0f, 220.0f), size(0.2f, 3.0f);
    renderers = std::make_unique<BoxRenderer[]>(kRendererCount);
    nodes.resize(kRendererCount);
    bounds.resize(kRendererCount);
    for (int i = 0; i < kRendererCount; ++i) {
      nodes[size_t(i)].renderer = &renderers[size_t(i)];
      const float e = size(random);
      bounds[size_t(i)] = AABB(Vector3f(xy(random), xy(random), z(random)), Vector3f(e, e, e));
    }
    // The sources hold raw pointers into nodes and bounds, so neither vector may be resized after
    // this. List s starts at 20000 * s; list 2 covers entries 40000 to 59999.
    const size_t perList = kRendererCount / kListCount;
    for (int s = 0; s < kListCount; ++s)
      parameters.sources[s] = {nodes.data() + perList * size_t(s), bounds.data() + perList * size_t(s), perList};
  }
  CullingParameters parameters;
  Plane planes[6];
  std::unique_ptr<BoxRenderer[]> renderers;
  std::vector<SceneNode> nodes;
  std::vector<AABB> bounds;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_RendererCullingJobs(benchmark::State& state) {
  Scene& scene = TheScene();
  // The queue is made before the timed loop, so starting its workers is not measured.
  JobQueue queue(int(state.range(0)), -1, 0, "Bench");
  for (auto _ : state) {
    // Results and fence are new in each iteration, so their setup and release count in the time.
    // The wait below must stay: the jobs write into results, which dies at the end of the
    // iteration.
    CullResults results;
    JobCompletionToken fence;
    ScheduleRendererCullingJobs(fence, JobCompletionToken(), scene.parameters, results, &queue);
    queue.WaitForJobCompletion(fence);
    benchmark::DoNotOptimize(results.surviving[0].data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount);
}

void BM_ScalarBoxPlanes(benchmark::State& state) {
  Scene& scene = TheScene();
  std::vector<int32_t> out(kRendererCount);
  for (auto _ : state) {
    size_t kept = 0;
    for (int32_t i = 0; i < kRendererCount; ++i) {
      const AABB& box = scene.bounds[size_t(i)];
      const Vector3f c = box.GetCenter(), e = box.GetExtent();
      bool inside = true;
      for (const Plane& p : scene.planes) {
        // d is the centre's signed distance from the plane and r the box's reach along the normal.
        // The box is out only if its farthest corner is still behind the plane. For normal
        // (1,0,0), distance 0 and extent 1, a centre at x = -2 gives -2 + 1 = -1 and is dropped;
        // one at x = -0.5 gives 0.5 and passes this plane.
        const float d = Dot(p.normal, c) + p.distance;
        const float r = e.x * std::abs(p.normal.x) + e.y * std::abs(p.normal.y) + e.z * std::abs(p.normal.z);
        if (d + r < 0.0f) {
          inside = false;
          break;
        }
      }
      // Surviving indices are packed to the front. The vector has room for every renderer, so no
      // bounds check is needed.
      if (inside) out[kept++] = i;
    }
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount);
}

// The fixed seed gives both sort benchmarks the same 40000 keys in the same order.
std::vector<ShadowCasterSortEntry> CasterEntries() {
  std::vector<ShadowCasterSortEntry> entries(40000);
  std::mt19937_64 random(5);
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = ShadowCasterSortEntry{random(), int32_t(i), int64_t(i)};
  return entries;
}

/// On the calling thread alone (0 workers) and with its assisting jobs on 4 workers.
void BM_SortCasterKeys(benchmark::State& state) {
  const std::vector<ShadowCasterSortEntry> source = CasterEntries();
  std::vector<ShadowCasterSortEntry> entries;
  std::unique_ptr<JobQueue> queue;
  // With 0 workers the pointer stays null, and the sort is called without a queue.
  if (state.range(0) > 0) queue = std::make_unique<JobQueue>(int(state.range(0)), -1, 0, "Bench");
  for (auto _ : state) {
    state.PauseTiming();
    // The sort works in place, so the unsorted entries are copied back each time with the clock
    // stopped. Without this, every iteration after the first would sort sorted data.
    entries = source;
    state.ResumeTiming();
    Shadows::SortCasterKeys(entries.data(), entries.size(), queue.get());
    benchmark::DoNotOptimize(entries.data());
  }
}

void BM_StdSortKeys(benchmark::State& state) {
  const std::vector<ShadowCasterSortEntry> source = CasterEntries();
  std::vector<uint64_t> keys;
  for (auto _ : state) {
    state.PauseTiming();
    keys.clear();
    // Only the 8-byte keys are sorted here, while SortCasterKeys is given whole entries with their
    // index fields. Clearing keeps the capacity, so refilling does not allocate again.
    for (const ShadowCasterSortEntry& e : source) keys.push_back(e.key);
    state.ResumeTiming();
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
  }
}

}  // namespace

// Wall-clock time is used because work on the workers does not show in the calling thread's CPU
// time. The single-threaded peers use it too, so that the figures compare.
BENCHMARK(BM_RendererCullingJobs)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_ScalarBoxPlanes)->UseRealTime();
BENCHMARK(BM_SortCasterKeys)->Arg(0)->Arg(4)->UseRealTime();
BENCHMARK(BM_StdSortKeys)->UseRealTime();

int main(int argc, char** argv) {
  InitializeRuntime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
