// Two managed wrappers against the native calls they forward to, in one run: a ray cast through
// Physics.Raycast (the ray overload with a hit record and the default mask: the copies into
// locals, the internal call's slot, the normalisation and the hit's collider turned into its
// managed wrapper) against PhysicsManager::Raycast on the same scene of 200 box colliders; and
// AudioSource.volume set through its wrapper against AudioSource::SetVolume on the same source.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "Managed/Engine/Audio.h"
#include "Managed/Engine/Physics.h"
#include "Platform/FMOD/FMOD.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "bench/Support/PhysicsBenchWorld.h"

namespace {

namespace VE = VeltoEngine;

constexpr int kBoxes = 200;
constexpr int kRays = 256;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

PhysicsManager* g_Physics = nullptr;
::AudioSource* g_Source = nullptr;
VE::AudioSource* g_SourceWrapper = nullptr;

/// A 20 x 10 grid of unit boxes in the plane z = 0, on layers 0 to 3 (layer 2 among them, which
/// the default mask leaves out), and rays along +z through cells of the grid and between them.
std::vector<Ray> MakeScene() {
  for (int i = 0; i < kBoxes; ++i) {
    GameObject* object = MakeGameObjectWithComponents("Box", "Transform", nullptr);
    object->SetLayer(uint32_t(i % 4));
    object->GetTransform()->SetLocalPosition(Vector3f(float(i % 20) * 2.0f, float(i / 20) * 2.0f, 0));
    AddComponentByClass(*object, kBoxColliderClassID, nullptr, nullptr);
  }
  std::vector<Ray> rays;
  for (int i = 0; i < kRays; ++i)
    rays.emplace_back(Vector3f(float(i % 40), float((i / 40) % 20), -10), Vector3f(0, 0, 1));
  return rays;
}

std::vector<Ray>& Rays() {
  static std::vector<Ray> rays;
  return rays;
}
/// The same rays as the managed value type.
std::vector<VE::Ray>& ManagedRays() {
  static std::vector<VE::Ray> rays;
  return rays;
}

void BM_PhysicsRaycastThroughWrapper(benchmark::State& state) {
  int hits = 0;
  for (auto _ : state)
    for (const VE::Ray& ray : ManagedRays()) {
      VE::RaycastHit hit{};
      hits += VE::Physics::RaycastRayHit(ray, hit, kInfinity, VE::Physics::DefaultRaycastLayers);
      benchmark::DoNotOptimize(hit.m_Collider);
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
  state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_PhysicsRaycastThroughWrapper);

void BM_PhysicsRaycastNative(benchmark::State& state) {
  int hits = 0;
  for (auto _ : state)
    for (const Ray& ray : Rays()) {
      RaycastHit hit{};
      hits += g_Physics->Raycast(ray, kInfinity, hit, uint32_t(VE::Physics::DefaultRaycastLayers), 0);
      benchmark::DoNotOptimize(hit.collider);
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
  state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_PhysicsRaycastNative);

void BM_AudioSourceVolumeThroughWrapper(benchmark::State& state) {
  float volume = 0.0f;
  for (auto _ : state) {
    volume = volume > 0.9f ? 0.0f : volume + 0.01f;
    g_SourceWrapper->set_volume(volume);
  }
  benchmark::DoNotOptimize(g_Source->GetVolume());
}
BENCHMARK(BM_AudioSourceVolumeThroughWrapper);

void BM_AudioSourceVolumeNative(benchmark::State& state) {
  float volume = 0.0f;
  for (auto _ : state) {
    volume = volume > 0.9f ? 0.0f : volume + 0.01f;
    g_Source->SetVolume(volume);
  }
  benchmark::DoNotOptimize(g_Source->GetVolume());
}
BENCHMARK(BM_AudioSourceVolumeNative);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"PhysicsAudioBindingBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  // The engine assembly as the loaded image: engine classes find their managed classes by it.
  ScriptingImagePtr engine = RuntimeApi::OpenAssembly("VeltoEngine.dll");
  SetScriptingAssemblyImages(&engine, 1);
  FMOD::SetDefaultOutputType(FMOD_OUTPUTTYPE_CAPTURE);
  RegisterPlayerClasses();
  RegisterPhysicsModule();
  RegisterAudioClasses();
  RegisterScriptingClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  g_Physics = static_cast<PhysicsManager*>(
      CreateObjectFromClassID(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  g_Physics->ResetToDefaults();
  SetManagerInSlot(kPhysicsManagerSlot, g_Physics);
  GetScriptingManager();  // engine classes mapped to their managed classes: wrappers can be made
  Rays() = MakeScene();
  for (const Ray& ray : Rays())
    ManagedRays().push_back(VE::Ray{VE::Vector3{ray.origin.x, ray.origin.y, ray.origin.z},
                                    VE::Vector3{ray.direction.x, ray.direction.y, ray.direction.z}});
  GameObject* speaker = MakeGameObjectWithComponents("Speaker", "Transform", "AudioSource", nullptr);
  g_Source = static_cast<::AudioSource*>(speaker->QueryComponentExactClass(kAudioSourceClassID));
  g_SourceWrapper = static_cast<VE::AudioSource*>(GetOrCreateScriptingWrapper(g_Source));
  if (!g_SourceWrapper) {
    std::fprintf(stderr, "PhysicsAudioBindingBench: no audio source wrapper (source %p)\n",
                 static_cast<void*>(g_Source));
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetManagerInSlot(kPhysicsManagerSlot, nullptr);
  SetManagerInSlot(kTagManagerSlot, nullptr);
  dynamic_array<Object*> objects(kMemTempAlloc);
  FindObjectsOfClass(0, objects, false);
  for (Object* object : objects) DestroyObject(object);
  CleanupObjectModel();
  SetPhysicsInterface(nullptr);
  ShutdownScriptingRuntime();
  return 0;
}
