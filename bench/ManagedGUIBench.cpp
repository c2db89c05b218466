// The managed GUI and the mouse messages as scripts and the player loop run them:
// - one layout pass and one repaint of 100 buttons placed by the automatic layout against the
//   same passes of 100 GUI.Button calls on fixed rectangles (the layout's own cost);
// - SendMouseEvents.DoSendMouseEvents with two cameras over 200 box colliders against one
//   native pick per camera through the same colliders (the dispatch's cost over its picks).
// The GUI's styles draw into a renderer that counts; the picks test the ray against the boxes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Managed/Engine/Event.h"
#include "Managed/Engine/GUI.h"
#include "Managed/Engine/GUILayout.h"
#include "Managed/Engine/SendMouseEvents.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {

// Times managed GUI passes and managed mouse dispatch in small worlds that each benchmark builds
// for itself. GUIWorld and MouseWorld register their own members as global services in the
// constructor and withdraw them in the destructor, so two worlds of one kind must not be alive
// together. The GUI benchmarks send the same button content through Pass twice per iteration, and
// the mouse benchmarks cast into one set of boxes. The counts of draws and casts show whether the
// compared sides did comparable work. main brings up scripting and the object model first, since
// the worlds create managed and native objects.
constexpr int kButtons = 100;
constexpr int kColliders = 200;

// Answers the style code's questions with fixed metrics and counts draw calls, so no font or
// texture work enters the timing. Text is 7 wide per character and 13 high: "Button" has six
// characters and measures 42 x 13. Cursor queries report failure.
class CountingRenderer final : public IGUIStyleRenderer {
 public:
  bool ResolveTexture(int32_t texture, int32_t& width, int32_t& height) override {
    width = height = 16;
    // The size is written in either case, but an ID of zero or below is reported as no texture.
    return texture > 0;
  }
  bool GetTextSize(const GUITextRequest& request, Vector2f& size) override {
    size = Vector2f(float(request.text->size()) * 7.0f, 13.0f);
    return true;
  }
  float GetLineHeight(int32_t, int32_t, int32_t) override { return 13.0f; }
  void DrawImage(const Rectf&, int32_t, const ColorRGBAf&, const GUIRectOffset&) override { ++draws; }
  void DrawText(const GUITextRequest&, const Rectf&) override { ++draws; }
  bool GetCursorPosition(const GUITextRequest&, int32_t, Vector2f&) override { return false; }
  bool GetCursorIndex(const GUITextRequest&, const Vector2f&, int32_t&) override { return false; }
  int32_t GetCharacterCountThatFits(const GUITextRequest&, float) override { return 0; }
  void DrawRect(const Rectf&, const ColorRGBAf&) override { ++draws; }
  int64_t draws = 0;
};

/// One pass of a script's OnGUI on display 0, as the module runs it.
template <class Body>
void Pass(int32_t type, bool layout, GUIOwnerState& owner, Body&& body) {
  // The begin and end calls nest: clip, then owner, then GUI, closed in the reverse order. The
  // layout flag must be the same in BeginGUI and EndGUI.
  GUIDisplayState& state = *GetGUIDisplayState(0);
  InputEvent event;
  event.type = type;
  // This point lies outside the fixed buttons. Button 20 covers y from 400 to 420, but x ends at
  // 56, well short of 400.
  event.mousePosition[0] = 400;
  event.mousePosition[1] = 400;
  // The managed current event over the display's record, as the module's dispatch makes it.
  VeltoEngine::Event::Internal_MakeMasterEventCurrent(0);
  state.SetEvent(event);
  state.clip.Begin(*state.event);
  BeginOnGUI(state, &owner);
  VeltoEngine::GUIUtility::BeginGUI(0, 1, layout ? 1 : 0);
  body();
  VeltoEngine::GUIUtility::EndGUI(layout ? 1 : 0);
  EndOnGUI(state);
  state.clip.End(*state.event);
}

// The renderer is registered by address, so the destructor body withdraws it before the member
// itself is destroyed. The owner lives as long as the world and is handed to each of its passes.
struct GUIWorld {
  CountingRenderer renderer;
  GUIOwnerState owner;
  VeltoEngine::GUIStyle* style = nullptr;
  VeltoEngine::GUIContent* content = nullptr;
  GUIWorld() {
    CreateIMGUIModule();
    SetGUIStyleRenderer(&renderer);
    style = RuntimeApi::New<VeltoEngine::GUIStyle>();
    // Without stretching, a button's width comes from its content and not from the space
    // available.
    style->set_stretchWidth(false);
    content = RuntimeApi::New<VeltoEngine::GUIContent>(MakeManagedString("Button"));
  }
  ~GUIWorld() {
    SetGUIStyleRenderer(nullptr);
    DestroyIMGUIModule();
  }
};

void BM_AutoLayoutButtons(benchmark::State& state) {
  GUIWorld world;
  auto body = [&] {
    for (int i = 0; i < kButtons; ++i)
      benchmark::DoNotOptimize(VeltoEngine::GUIAutoLayout::DoButton(world.content, world.style, nullptr));
  };
  for (auto _ : state) {
    // The layout pass has to come first: the automatic layout collects the buttons there and
    // places them, and the repaint asks for the results in the same order.
    Pass(8, true, world.owner, body);
    Pass(InputEvent::kRepaint, true, world.owner, body);
  }
  state.counters["draws"] = benchmark::Counter(double(world.renderer.draws), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AutoLayoutButtons);

void BM_FixedRectButtons(benchmark::State& state) {
  GUIWorld world;
  auto body = [&] {
    for (int i = 0; i < kButtons; ++i)
      benchmark::DoNotOptimize(
          VeltoEngine::GUI::Button(VeltoEngine::Rect{0, float(i) * 20, 56, 20}, world.content, world.style));
  };
  for (auto _ : state) {
    // The rectangles are given, so layout is switched off, but both passes still run to keep the
    // number of button calls equal to the automatic case.
    Pass(8, false, world.owner, body);
    Pass(InputEvent::kRepaint, false, world.owner, body);
  }
  state.counters["draws"] = benchmark::Counter(double(world.renderer.draws), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FixedRectButtons);

/// 200 unit boxes in a row along x, 10 to 16 in front of the cameras; a ray's pick is the
/// nearest box it enters.
class BoxColliders final : public IRaycast, public IPhysics2D {
 public:
  BoxColliders() {
    for (int i = 0; i < kColliders; ++i) {
      // x runs from -5 to 4.95 in steps of 0.05, so neighbouring unit boxes overlap and one ray
      // can enter many. Depth repeats every seven boxes: box 100 stands at x 0 and depth 12.
      centres.push_back(Vector3f(float(i - kColliders / 2) * 0.05f, 0, 10 + float(i % 7)));
      objects.push_back(MakeGameObjectWithComponents("Collider", "Transform", nullptr));
    }
  }
  // Slab test: each axis narrows the stretch [low, high] of the ray that lies inside the box, and
  // an empty stretch is a miss. A ray from the origin along +z first enters box 91 (x -0.45, depth
  // 10) at 9.5; boxes 98 and 105 tie with it and do not replace it. The two mask arguments are
  // ignored.
  Object* RaycastClosestGameObject(const Ray& ray, float distance, uint32_t, int32_t) override {
    ++casts;
    Object* nearest = nullptr;
    float best = distance;
    for (size_t i = 0; i < centres.size(); ++i) {
      // Starting low at 0 rejects boxes behind the origin, and starting high at the best hit so
      // far rejects farther ones early.
      float low = 0, high = best;
      bool hit = true;
      for (int axis = 0; axis < 3 && hit; ++axis) {
        const float o = ray.origin[axis], d = ray.direction[axis];
        const float lo = centres[i][axis] - 0.5f, hi = centres[i][axis] + 0.5f;
        // A ray parallel to the slab would divide by almost zero, so it is enough to check that
        // its origin lies between the two planes.
        if (std::fabs(d) < 1e-8f) {
          hit = o >= lo && o <= hi;
          continue;
        }
        float t0 = (lo - o) / d, t1 = (hi - o) / d;
        if (t0 > t1) std::swap(t0, t1);
        low = std::max(low, t0);
        high = std::min(high, t1);
        hit = low <= high;
      }
      // The strict comparison keeps the earlier box on a tie and leaves out a hit at exactly the
      // distance limit.
      if (hit && low < best) {
        best = low;
        nearest = objects[i];
      }
    }
    return nearest;
  }
  Object* RaycastClosestGameObject2D(const Ray&, float, uint32_t) override { return nullptr; }
  std::vector<Vector3f> centres;
  std::vector<Object*> objects;
  int64_t casts = 0;
};

// The mouse is at the centre of a 640 x 480 screen, and both cameras accept all layers and events.
// The camera list manager is started before the cameras are created.
struct MouseWorld {
  MouseWorld() {
    StartCameraListManager();
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = 640;
      height = 480;
      return true;
    });
    input = CreateObjectFromClassID(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    input->ResetToDefaults();
    SetManagerInSlot(kInputManagerSlot, static_cast<GameManager*>(input));
    static_cast<InputManager*>(input)->SetMousePosition(Vector2f(320, 240));
    for (float depth : {0.0f, 1.0f}) {
      GameObject* object = MakeGameObjectWithComponents("Eye", "Transform", "Camera", nullptr);
      auto* camera = static_cast<::Camera*>(object->QueryComponentExactClass(20));
      camera->SetDepth(depth);
      camera->SetCullingMask(~0u);
      camera->SetEventMask(~0u);
      cameras.push_back(camera);
    }
    SetRaycastInterface(&colliders);
    SetPhysics2DInterface(&colliders);
  }
  // The interfaces point at the colliders member, so they are cleared here, before that member is
  // destroyed.
  ~MouseWorld() {
    SetRaycastInterface(nullptr);
    SetPhysics2DInterface(nullptr);
    SetManagerInSlot(kInputManagerSlot, nullptr);
    SetCameraScreenSizeQuery(nullptr);
    StopCameraListManager();
  }
  Object* input = nullptr;
  BoxColliders colliders;
  std::vector<::Camera*> cameras;
};

void BM_DoSendMouseEvents(benchmark::State& state) {
  MouseWorld world;
  for (auto _ : state) VeltoEngine::SendMouseEvents::DoSendMouseEvents(1);
  // Casts per dispatch, to be read against the native benchmark, which makes exactly two per
  // iteration.
  state.counters["casts"] = benchmark::Counter(double(world.colliders.casts), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DoSendMouseEvents);

void BM_OneRaycastPerCamera(benchmark::State& state) {
  MouseWorld world;
  for (auto _ : state)
    for (::Camera* camera : world.cameras) {
      const Ray ray = camera->ScreenPointToRay(320, 240);
      benchmark::DoNotOptimize(world.colliders.RaycastClosestGameObject(ray, 1000.0f, ~0u, 0));
    }
  state.counters["casts"] = benchmark::Counter(double(world.colliders.casts), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OneRaycastPerCamera);

}  // namespace

// Player classes are registered before the object model is initialised. In the teardown the tag
// manager leaves its slot before the object model is cleaned up, and the scripting runtime goes
// last.
int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"ManagedGUIBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  // The engine's classes found by name (cameras' wrappers, the mouse dispatch's lookups).
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll")};
  SetScriptingAssemblyImages(images, 1);
  RegisterPlayerClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  GetScriptingManager();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetManagerInSlot(kTagManagerSlot, nullptr);
  CleanupObjectModel();
  ShutdownScriptingRuntime();
  return 0;
}
