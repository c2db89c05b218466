// The GI frame update with no systems and 8 unchanged lights (the lights hashed and compared
// with the live set, nothing sent) against one SpookyHash-128 of the same light fields; and
// the meta pass's dilation plus downsample of 64 images of 256 x 256 against memcpy of them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Core/Hash/SpookyV2.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/HLRTManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/Transform.h"

namespace {

constexpr int kLights = 8;
constexpr int kImages = 64;
constexpr int kSide = 256;

// Holds plain pointers to the eight lights; the objects are not destroyed here and serve both
// light benchmarks.
struct LightScene {
  std::vector<Light*> lights;
  LightScene() {
    for (int i = 0; i < kLights; ++i) {
      GameObject* object = MakeGameObjectWithComponents("Light", "Transform", "Light", nullptr);
      auto* light = static_cast<Light*>(object->QueryComponentExactClass(kLightClassID));
      // Lights 0, 3 and 6 are directional, 1, 4 and 7 point, 2 and 5 spot.
      light->SetType(i % 3 == 0 ? kLightDirectional : i % 3 == 1 ? kLightPoint : kLightSpot);
      object->GetTransform()->SetPosition(Vector3f(float(i), 2.0f, float(-i)));
      // Called by hand after the move, so that the light learns of its new position before a
      // benchmark reads its data.
      light->TransformChanged();
      lights.push_back(light);
    }
  }
};

// A function-local static, so the lights are made on first use. A global would be built before
// main has registered the classes and set up the object model.
LightScene& Scene() {
  static LightScene scene;
  return scene;
}

void BM_GIFrameUpdateNoSystems8Lights(benchmark::State& state) {
  Scene();
  auto* settings = static_cast<LightmapSettings*>(
      CreateObjectFromClassID(kLightmapSettingsClassID, 0, kMemManager, kCreateObjectDefault));
  // The defaults come first, because a later reset could undo the realtime switch set on the next
  // line. The settings then go into their slot before the update manager is created.
  settings->ResetToDefaults();
  settings->m_GISettings.m_EnableRealtimeLightmaps = true;
  SetManagerInSlot(kLightmapSettingsSlot, settings);
  // The override is set before RecreateUpdateManager, so the update manager is created with it in
  // force.
  SetProcessorCountOverride(1);
  EnlightenRuntimeManager& manager = *GetEnlightenRuntimeManager();
  manager.RecreateUpdateManager();
  // Taken after the recreation; a pointer fetched earlier could refer to the manager that was
  // replaced.
  HLRTManager& kit = *manager.GetUpdateManager();
  // The first frame sends the lights; every later one finds them unchanged.
  manager.UpdateLights();
  // Lets the worker finish the first frame's work, so that the first timed update starts with it
  // idle.
  kit.WaitForWorker();
  for (auto _ : state) {
    manager.Update();
    // A kit that is still solving would make the next frame skip: measure whole frames.
    state.PauseTiming();
    kit.WaitForWorker();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLights);
  // Releases what this call set up before the slot is emptied, since Google Benchmark may call the
  // function again and it then makes new settings.
  manager.ReleaseAll();
  SetManagerInSlot(kLightmapSettingsSlot, nullptr);
}

void BM_SpookyHashOfLightFields(benchmark::State& state) {
  LightScene& scene = Scene();
  for (auto _ : state) {
    for (Light* light : scene.lights) {
      const SharedLightData& data = light->GetSharedData();
      // Hash128 reads these two as seeds and writes the result back into them. They must be set
      // before the first call, and the second call continues from the first one's result, so the
      // pair covers both fields.
      uint64_t a = 0, b = 0;
      SpookyHash::Hash128(&data.localToWorld, sizeof(data.localToWorld), &a, &b);
      SpookyHash::Hash128(&data.m_Color, 16, &a, &b);
      benchmark::DoNotOptimize(a + b);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLights);
}

std::vector<std::vector<uint8_t>>& Images() {
  static std::vector<std::vector<uint8_t>> images;
  if (images.empty()) {
    for (int i = 0; i < kImages; ++i) {
      // Starts as all zeros, so the texels skipped below (0, 3, 6 and so on) stay zero in all four
      // channels.
      std::vector<uint8_t> image(size_t(kSide) * kSide * 4, 0);
      // Charts with holes: every third texel transparent.
      for (size_t t = 0; t < image.size() / 4; ++t)
        if (t % 3) std::memset(&image[t * 4], int(40 + (t + size_t(i)) % 200), 4);
      images.push_back(std::move(image));
    }
  }
  return images;
}

void BM_DilateAndDownsample64Images(benchmark::State& state) {
  auto& images = Images();
  // Half the side each way, so 128 * 128 * 4 = 65,536 bytes. It is reused for each image, as only
  // the time matters.
  std::vector<uint8_t> out(size_t(kSide / 2) * (kSide / 2) * 4);
  for (auto _ : state) {
    for (const auto& image : images) {
      PostProcessMetaPassImage(image.data(), kSide, kSide, 1, 1, nullptr, out.data());
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Counts the input bytes, not the smaller output: 64 * 256 * 256 * 4 = 16 MiB an iteration, the
  // same figure as in the memcpy benchmark, so the two rates can be set side by side.
  state.SetBytesProcessed(int64_t(state.iterations()) * kImages * kSide * kSide * 4);
}

void BM_MemcpySameImages(benchmark::State& state) {
  auto& images = Images();
  // Full size here, because the copy is not downsampled.
  std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
  for (auto _ : state) {
    for (const auto& image : images) {
      std::memcpy(out.data(), image.data(), image.size());
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kImages * kSide * kSide * 4);
}

}  // namespace

BENCHMARK(BM_GIFrameUpdateNoSystems8Lights);
BENCHMARK(BM_SpookyHashOfLightFields);
BENCHMARK(BM_DilateAndDownsample64Images)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameImages)->Unit(benchmark::kMillisecond);

// The benchmarks create lights, settings and managers, so the runtime, the class registrations and
// the object model must be up before they run. The GI manager is destroyed only after the last one
// has finished.
int main(int argc, char** argv) {
  InitializeRuntime();
  RegisterLightClasses();
  RegisterLightmapSettingsClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  InitializeLightManager();
  CreateEnlightenRuntimeManager();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyEnlightenRuntimeManager();
  return 0;
}
