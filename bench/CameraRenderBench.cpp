// One camera's cull and render of 1000 renderers (culling jobs, visible nodes, the render
// sequence and one draw per renderer on the null device) against the same 1000 draws made
// straight on the device, with the world matrix set for each.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "tests/TestSupport/RenderingTestDoubles.h"
#include "bench/Support/DeviceQuad.h"

namespace {

// Compares a full camera render with bare device draws over the same renderers and the same quad,
// so the gap between them is the cost of culling and sequencing. main builds the scene and
// publishes it through three global pointers, which hold only while its inner block is running.
// The job queue and the null device are created before that block and destroyed after it.
constexpr int kRendererCount = 1000;

DeviceQuad* g_Quad = nullptr;
Camera* g_Camera = nullptr;
std::vector<std::unique_ptr<SceneTestRenderer>>* g_Renderers = nullptr;

void BM_CameraCullAndRender_1000(benchmark::State& state) {
  for (auto _ : state) {
    g_Camera->StandaloneRender(0, nullptr, "");
    // The timed pass includes emptying the call record, which keeps it from carrying over into the
    // next pass.
    RenderingCalls().clear();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount);
}
// Wall-clock time is used because culling runs in jobs, and CPU time of the calling thread alone
// would miss work done on other threads.
BENCHMARK(BM_CameraCullAndRender_1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DirectDraws_1000(benchmark::State& state) {
  GfxDevice& device = *GetMainGfxDevice();
  for (auto _ : state) {
    device.BeginFrame();
    for (auto& renderer : *g_Renderers) {
      device.SetWorldMatrix(renderer->GetTransformInfo().worldMatrix);
      g_Quad->Draw(device);
    }
    device.EndFrame();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount);
}
BENCHMARK(BM_DirectDraws_1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  CreateJobQueue();
  RegisterCameraClasses();
  RegisterAllNativeClasses();
  InitializeAllClasses();
  CreateMessageRegistry();
  RunClassInitializers();
  RunClassPostInitializers();
  BuildMessageHandlerTable();
  SetMainGfxDevice(CreateGfxDeviceNull());
  {
    // Declared first in the block and so destroyed last, after the renderers that are added to its
    // registry.
    RenderingTestServices services;
    StartCameraListManager();
    DeviceQuad quad(*GetMainGfxDevice());
    g_Quad = &quad;
    std::vector<std::unique_ptr<SceneTestRenderer>> renderers;
    // For example, i = 41 is column 1 of row 1 and sits at (-19, -11, 60).
    for (int i = 0; i < kRendererCount; ++i) {
      // A 40 x 25 grid in front of the camera, every one visible.
      auto renderer =
          std::make_unique<SceneTestRenderer>(Vector3f(float(i % 40) - 20.0f, float(i / 40) - 12.0f, 60.0f));
      // Reads g_Quad when the draw happens, so the pointer must stay set for as long as the camera
      // renders.
      renderer->draw = [] { g_Quad->Draw(*GetMainGfxDevice()); };
      services.registry.AddSceneRenderer(*renderer);
      renderers.push_back(std::move(renderer));
    }
    g_Renderers = &renderers;
    GameObject* gameObject = MakeGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
    g_Camera = static_cast<Camera*>(gameObject->QueryComponentDerivedFrom(kCameraClassID));
    g_Camera->ResetToDefaults();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    DestroyObjectChecked(gameObject, 0);
    // The quad's buffers are deleted by hand here, while the device that holds them still exists.
    GetMainGfxDevice()->DeleteBuffer(quad.vertexBuffer);
    GetMainGfxDevice()->DeleteBuffer(quad.indexBuffer);
  }
  DestroyMainGfxDevice();
  DestroyJobQueue();
  CleanupAllClasses();
  DestroyMessageRegistry();
  CleanupRuntime();
  return 0;
}
