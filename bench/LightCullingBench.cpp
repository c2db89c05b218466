// A camera's light culling over 1k and 10k spot and point lights, on 1 and 4 workers, against
// a glm loop that tests the same bounding spheres against the same six planes (the peer gives
// the same visible and near answers, without the screen rectangles and records).

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/Transform.h"

namespace {

// Scatters lights at random in front of a fixed camera, then times the engine's culling and a
// plain sphere test over the same scene. The camera sits at the origin; negating z makes it look
// along positive z, where the lights are spread. The peer takes its planes from that same camera
// and its spheres from the finished lights, so both sides see the same input. Only one scene
// exists at a time, and it is rebuilt when the requested light count changes.
LightCullCamera MakeCamera() {
  Matrix4x4f projection;
  projection.SetPerspective(60.0f, 1.0f, 0.3f, 200.0f);
  Matrix4x4f flip;
  flip.SetScale(Vector3f(1, 1, -1));
  CullingParameters parameters;
  parameters.worldToClip = projection * flip;
  parameters.cullingMask = 0xFFFFFFFFu;
  Plane planes[6];
  ExtractFrustumPlanes(parameters.worldToClip, planes);
  SetCullingPlanes(parameters, planes, 6);
  return MakeLightCullCamera(parameters, 50.0f);
}

/// Lights spread around and ahead of the camera, half spot, half point.
struct Scene {
  std::vector<Light*> lights;
  std::vector<glm::vec4> spheres;
  explicit Scene(int count) {
    // A fixed seed repeats the same scene each time a count is built, so runs with different
    // worker counts cull the same lights.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> xy(-150.0f, 150.0f), z(-20.0f, 220.0f), range(1.0f, 8.0f);
    for (int i = 0; i < count; ++i) {
      GameObject* gameObject = MakeGameObjectWithComponents("Light", "Transform", "Light", nullptr);
      auto* light = static_cast<Light*>(gameObject->QueryComponentExactClass(kLightClassID));
      light->SetType(i % 2 ? kLightPoint : kLightSpot);
      light->SetRange(range(random));
      const Vector3f p(xy(random), xy(random), z(random));
      gameObject->GetTransform()->SetPosition(p);
      lights.push_back(light);
      const SharedLightData& data = light->GetSharedData();
      // Read after type and range are set. A spot's sphere is centred on its tip and must reach
      // the rim of the cone's flat base, which lies farther away than the range: range 4 with an
      // inverse cosine of 1.25 needs radius 5.
      const float r = data.m_Type == kLightPoint ? data.m_Range : data.m_Range * data.spotInverseCosine;
      spheres.emplace_back(p.x, p.y, p.z, r);
    }
  }
  ~Scene() {
    // Destroys the whole game object, not just the light, since the constructor made one for each
    // light.
    for (Light* light : lights) DestroyObjectChecked(&light->GetGameObject(), 0);
  }
};

Scene& SceneOf(int count) {
  static std::unique_ptr<Scene> scene;
  static int made = 0;
  if (made != count) {
    // The old scene goes before the new one is built. CullLights is given no list of lights, so
    // leftovers from a 1000-light scene would be culled along with the next 10000. The last scene
    // is destroyed after main returns.
    scene.reset();
    scene = std::make_unique<Scene>(count);
    made = count;
  }
  return *scene;
}

void BM_CullLights(benchmark::State& state) {
  Scene& scene = SceneOf(int(state.range(0)));
  // The workers start outside the timed loop, so thread creation is not measured.
  JobQueue queue(int(state.range(1)), -1, 0, "Bench");
  const LightCullCamera camera = MakeCamera();
  CameraActiveLights out;
  for (auto _ : state) {
    CullLights(camera, out, &queue);
    benchmark::DoNotOptimize(out.lights.data());
  }
  out.Clear();
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.lights.size()));
}

void BM_GlmSpherePlanes(benchmark::State& state) {
  Scene& scene = SceneOf(int(state.range(0)));
  const LightCullCamera camera = MakeCamera();
  glm::vec4 planes[6];
  for (int i = 0; i < 6; ++i)
    planes[i] = glm::vec4(camera.planes[i].normal.x, camera.planes[i].normal.y, camera.planes[i].normal.z,
                          camera.planes[i].distance);
  // Sized for the case where all lights land in one list; v and n say how many entries are valid.
  std::vector<int> visible(scene.spheres.size()), nearby(scene.spheres.size());
  std::vector<float> fades(scene.spheres.size());
  for (auto _ : state) {
    size_t v = 0, n = 0;
    for (size_t i = 0; i < scene.spheres.size(); ++i) {
      const glm::vec4& s = scene.spheres[i];
      float outside = 0.0f;
      // Ends as the largest distance by which the centre lies behind any plane, or 0 when it is
      // inside all six.
      for (const glm::vec4& p : planes) outside = glm::max(outside, -(glm::dot(glm::vec3(p), glm::vec3(s)) + p.w));
      if (outside < s.w) {
        visible[v++] = int(i);
      } else if (outside < 2.0f * s.w) {
        // The fade falls from 1 at one radius outside to 0 at two. With radius 4 and a centre 5
        // units outside, it is 1 - (5 - 4) / 4 = 0.75.
        fades[n] = 1.0f - (outside - s.w) / s.w;
        nearby[n++] = int(i);
      }
    }
    benchmark::DoNotOptimize(v + n);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.spheres.size()));
}

}  // namespace

BENCHMARK(BM_CullLights)->ArgsProduct({{1000, 10000}, {1, 4}})->UseRealTime();
BENCHMARK(BM_GlmSpherePlanes)->Arg(1000)->Arg(10000)->UseRealTime();

int main(int argc, char** argv) {
  InitializeRuntime();
  RegisterLightClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  // The light manager is started before any benchmark runs, as the scenes create their lights on
  // demand inside them.
  InitializeLightManager();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
