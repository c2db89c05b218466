// Camera matrices and conversions against glm, and render-node flattening against a plain
// copy of the same fields: the world-to-clip build, WorldToScreenPoint and ScreenPointToRay
// over 1e6 points, and Flatten of 10k renderers.

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <memory>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"

namespace {

// Pairs each engine camera operation with a glm computation for the same eye position and a 640 x
// 480 screen, and pairs renderer flattening with a hand-written copy. The point set and the
// renderers are built once and shared, so both sides of a pair read identical input. The camera
// benchmarks all work on the single g_Camera, which main creates and places before running them
// and destroys afterwards. Results are summed or handed to DoNotOptimize so that the compiler
// can't drop the work.
constexpr int kPointCount = 1000000;
constexpr int kRendererCount = 10000;

// Gives the camera a fixed screen size without a window. It has to stay equal to the 640 and 480
// written into the glm peers' aspect ratio and viewport, or the two sides compute different
// projections.
class ScreenServices : public CameraServices {
 public:
  void GetScreenSize(int32_t& width, int32_t& height) override {
    width = 640;
    height = 480;
  }
};

// Set in main before the benchmarks run; it belongs to the game object made there and is invalid
// once that object is destroyed.
Camera* g_Camera = nullptr;

// Fills the points from a fixed-seed generator, so every run sees the same set. The top 24 bits of
// the state divided by 2^24 give a value in [0, 1), exact in a float; x and y then fall in [-10,
// 10) and z in [1, 101).
std::vector<Vector3f> MakePoints() {
  std::vector<Vector3f> points(kPointCount);
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
  };
  for (Vector3f& p : points) p = Vector3f(next() * 20 - 10, next() * 20 - 10, next() * 100 + 1);
  return points;
}

// Built on the first call, which the benchmarks make ahead of their timed loops.
const std::vector<Vector3f>& Points() {
  static const std::vector<Vector3f> points = MakePoints();
  return points;
}

// Looks from the eye along +z with a left-handed view, then negates z, because the right-handed
// projection used with it expects visible points at negative z. For example, the point (1, 2, 13)
// is 10 in front of the eye and ends at view z = -10. The eye must match the position main gives
// the camera.
glm::mat4 GlmView() {
  const glm::vec3 eye(1, 2, 3);
  return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) *
         glm::lookAtLH(eye, eye + glm::vec3(0, 0, 1), glm::vec3(0, 1, 0));
}

void BM_CameraWorldToClipBuild(benchmark::State& state) {
  float fov = 60.0f;
  for (auto _ : state) {
    // The transform is reported as changed and the field of view alternates between 60 and 61, so
    // no two passes in a row ask for the matrix with the same inputs.
    g_Camera->TransformChanged();
    g_Camera->SetFieldOfView(fov);
    fov = fov == 60.0f ? 61.0f : 60.0f;
    benchmark::DoNotOptimize(g_Camera->GetWorldToClipMatrix());
  }
}
BENCHMARK(BM_CameraWorldToClipBuild);

void BM_GlmWorldToClipBuild(benchmark::State& state) {
  float fov = 60.0f;
  const glm::vec3 eye(1, 2, 3);
  for (auto _ : state) {
    // The view is built inside the loop, unlike in the projection peers, because here the matrix
    // build is what is measured.
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) *
                           glm::lookAtLH(eye, eye + glm::vec3(0, 0, 1), glm::vec3(0, 1, 0));
    const glm::mat4 clip = glm::perspectiveRH_NO(glm::radians(fov), 640.0f / 480.0f, 0.3f, 1000.0f) * view;
    fov = fov == 60.0f ? 61.0f : 60.0f;
    benchmark::DoNotOptimize(clip);
  }
}
BENCHMARK(BM_GlmWorldToClipBuild);

void BM_CameraWorldToScreenPoint_1M(benchmark::State& state) {
  const std::vector<Vector3f>& points = Points();
  for (auto _ : state) {
    float sum = 0;
    for (const Vector3f& p : points) sum += g_Camera->WorldToScreenPoint(p).x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPointCount);
}
BENCHMARK(BM_CameraWorldToScreenPoint_1M)->Unit(benchmark::kMillisecond);

void BM_GlmProject_1M(benchmark::State& state) {
  const std::vector<Vector3f>& points = Points();
  const glm::mat4 view = GlmView();
  const glm::mat4 projection = glm::perspectiveRH_NO(glm::radians(60.0f), 640.0f / 480.0f, 0.3f, 1000.0f);
  const glm::vec4 viewport(0, 0, 640, 480);
  for (auto _ : state) {
    float sum = 0;
    // glm::project multiplies by the view and the projection separately for each point, then
    // divides by w and maps to the viewport.
    for (const Vector3f& p : points) sum += glm::project(glm::vec3(p.x, p.y, p.z), view, projection, viewport).x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPointCount);
}
BENCHMARK(BM_GlmProject_1M)->Unit(benchmark::kMillisecond);

void BM_CameraScreenPointToRay_1M(benchmark::State& state) {
  const std::vector<Vector3f>& points = Points();
  for (auto _ : state) {
    float sum = 0;
    // Scales the points' x and y onto the screen: -10 goes to 0 on both axes, while 10 would go to
    // 640 in x and 480 in y.
    for (const Vector3f& p : points) sum += g_Camera->ScreenPointToRay(p.x * 32 + 320, p.y * 24 + 240).direction.x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPointCount);
}
BENCHMARK(BM_CameraScreenPointToRay_1M)->Unit(benchmark::kMillisecond);

void BM_GlmUnProjectRay_1M(benchmark::State& state) {
  const std::vector<Vector3f>& points = Points();
  const glm::mat4 view = GlmView();
  const glm::mat4 projection = glm::perspectiveRH_NO(glm::radians(60.0f), 640.0f / 480.0f, 0.3f, 1000.0f);
  const glm::vec4 viewport(0, 0, 640, 480);
  for (auto _ : state) {
    float sum = 0;
    for (const Vector3f& p : points) {
      const glm::vec3 screen(p.x * 32 + 320, p.y * 24 + 240, 0.0f);
      // Window depth 0 unprojects onto the near plane and depth 1 onto the far plane; their
      // difference gives the ray's direction. Each glm::unProject call inverts the combined matrix
      // again, so a ray costs two inversions.
      const glm::vec3 nearPoint = glm::unProject(screen, view, projection, viewport);
      const glm::vec3 farPoint = glm::unProject(glm::vec3(screen.x, screen.y, 1.0f), view, projection, viewport);
      sum += glm::normalize(farPoint - nearPoint).x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPointCount);
}
BENCHMARK(BM_GlmUnProjectRay_1M)->Unit(benchmark::kMillisecond);

// A renderer with no game object behind it: the constructor writes the transform data directly and
// clears the dirty flags, and UpdateTransformInfo does nothing, so those values stand. It has one
// material slot, which the plain copy mirrors with one material record and one subset per node.
class BenchRenderer : public BaseRenderer {
 public:
  explicit BenchRenderer(float x) : BaseRenderer(1) {
    m_TransformInfo.worldMatrix.SetTranslate(Vector3f(x, 0, 0));
    m_TransformInfo.worldAABB = AABB(Vector3f(x, 0, 0), Vector3f(1, 1, 1));
    m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    m_TransformInfo.transformType = 0;
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
  }
  void Render(int32_t, const VertexInputAssignment&) override {}
  uint32_t GetLayer() const override { return 0; }
  int32_t GetMaterialCount() const override { return 1; }
  int32_t GetMaterial(int32_t) const override { return 0; }
  void UpdateTransformInfo() override {}
};

std::vector<std::unique_ptr<BenchRenderer>>& Renderers() {
  static std::vector<std::unique_ptr<BenchRenderer>> renderers = [] {
    std::vector<std::unique_ptr<BenchRenderer>> list;
    for (int i = 0; i < kRendererCount; ++i) list.push_back(std::make_unique<BenchRenderer>(float(i)));
    return list;
  }();
  return renderers;
}

void BM_Flatten_10kRenderers(benchmark::State& state) {
  // Kept outside the loop and cleared on each pass, so a pass starts with no nodes from the one
  // before.
  RenderNodeQueue queue;
  for (auto _ : state) {
    queue.Clear();
    for (auto& renderer : Renderers()) renderer->Flatten(queue, 0, 0, 0);
    benchmark::DoNotOptimize(queue.GetNode(0));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount);
}
BENCHMARK(BM_Flatten_10kRenderers)->Unit(benchmark::kMicrosecond);

// The same fields copied into plain records and a plain arena, without the virtual queries.
void BM_PlainCopy_10kRenderers(benchmark::State& state) {
  // Clearing a vector keeps its capacity, so after the first pass these three no longer allocate.
  std::vector<RenderNode> nodes;
  std::vector<RenderNodeMaterial> materials;
  std::vector<int32_t> subsets;
  for (auto _ : state) {
    nodes.clear();
    materials.clear();
    subsets.clear();
    for (auto& owned : Renderers()) {
      BenchRenderer& renderer = *owned;
      const TransformInfo& info = renderer.GetTransformInfo();
      RenderNode& node = nodes.emplace_back();
      node.worldMatrix = info.worldMatrix;
      node.transformType = info.transformType;
      node.worldAABB = info.worldAABB;
      node.lightmapScaleOffset = renderer.GetLightmapScaleOffset();
      node.realtimeLightmapScaleOffset = renderer.GetRealtimeLightmapScaleOffset();
      node.lightmapIndex = renderer.GetLightmapIndex();
      node.realtimeLightmapIndex = renderer.GetRealtimeLightmapIndex();
      node.renderer = &renderer;
      node.materialCount = 1;
      // Offsets are in bytes and are taken before the push, so they name the entry about to be
      // added. For the third renderer, subsets holds two entries and its subset offset is 2 * 4 =
      // 8.
      node.materialsOffset = uint32_t(materials.size() * sizeof(RenderNodeMaterial));
      materials.push_back(RenderNodeMaterial{nullptr, -1, 0});
      node.subsetsOffset = uint32_t(subsets.size() * sizeof(int32_t));
      subsets.push_back(0);
    }
    benchmark::DoNotOptimize(nodes.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount);
}
BENCHMARK(BM_PlainCopy_10kRenderers)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  RegisterCameraClasses();
  RegisterAllNativeClasses();
  InitializeAllClasses();
  CreateMessageRegistry();
  RunClassInitializers();
  RunClassPostInitializers();
  BuildMessageHandlerTable();
  ScreenServices services;
  SetCameraServices(&services);
  GameObject* gameObject = MakeGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
  g_Camera = static_cast<Camera*>(gameObject->QueryComponentDerivedFrom(kCameraClassID));
  g_Camera->ResetToDefaults();
  // The same eye as in the glm views; change them together.
  g_Camera->GetTransform()->SetPosition(Vector3f(1, 2, 3));
  g_Camera->ResetAspect();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The object goes while its classes and the camera services are still in place, and the services
  // pointer is cleared before the local it refers to goes out of scope.
  DestroyObjectChecked(gameObject, 0);
  SetCameraServices(nullptr);
  CleanupAllClasses();
  DestroyMessageRegistry();
  CleanupRuntime();
  return 0;
}
