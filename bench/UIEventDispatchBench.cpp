// The managed UI's event dispatch: a frame of 10 moving touches through the touch input
// module over a 20-deep hierarchy (each touch's raycast, hover and drag, the drag handler found
// on the root by the upward search), and the upward send alone from the leaf to the root's
// handler, against a direct virtual call per handler for the same 10 drags.
#include <benchmark/benchmark.h>

#include <vector>

#include "Managed/Engine/GameObject.h"
#include "Managed/UI/EventSystems/EventSystems.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "bench/UIEventDispatchBench.h"

namespace UIBench {
void TargetRaycaster::RaycastBody(
    VeltoEngine::EventSystems::UIPointerEventData* eventData,
    System::Collections::Generic::List<VeltoEngine::EventSystems::UIRaycastResult>* results) {
  VeltoEngine::EventSystems::UIRaycastResult result{};
  result.gameObject = target;
  result.module = this;
  result.screenPosition = eventData->position;
  result.index = float(results->get_Count());
  results->Add(result);
}
}  // namespace UIBench

namespace {

namespace VE = VeltoEngine;
namespace ES = VeltoEngine::EventSystems;

constexpr int32_t kTouches = 10;
constexpr int32_t kDepth = 20;

double g_Now = 0;
double BenchClock() { return g_Now; }

template <class T>
T* Install(int32_t slot) {
  Object* manager = CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  manager->ResetToDefaults();
  SetManagerInSlot(slot, static_cast<GameManager*>(manager));
  return static_cast<T*>(manager);
}

template <class T>
T* Add(VE::GameObject* gameObject) {
  return static_cast<T*>(gameObject->AddComponent(RuntimeApi::GetTypeObject(ClassOf<T>())));
}

/// The scene: an event system with the touch input module and a raycaster that hits the leaf of
/// a 20-deep chain of objects whose root handles drags.
struct Scene {
  InputManager* input = nullptr;
  TimeManager* time = nullptr;
  ES::EventSystem* eventSystem = nullptr;
  VE::GameObject* leaf = nullptr;
  UIBench::DragCounter* counter = nullptr;
  std::vector<TouchRecord> touches;
  int32_t frame = 0;

  Scene() {
    input = Install<InputManager>(kInputManagerSlot);
    time = Install<TimeManager>(kTimeManagerSlot);
    auto* system = RuntimeApi::New<VE::GameObject>(MakeManagedString("EventSystem"));
    eventSystem = Add<ES::EventSystem>(system);
    Add<ES::TouchInputModule>(system);
    auto* raycaster = Add<UIBench::TargetRaycaster>(system);
    auto* root = RuntimeApi::New<VE::GameObject>(MakeManagedString("Root"));
    counter = Add<UIBench::DragCounter>(root);
    leaf = root;
    for (int32_t i = 1; i < kDepth; ++i) {
      auto* child = RuntimeApi::New<VE::GameObject>(MakeManagedString("Level"));
      static_cast<::GameObject*>(child->NativePointer())
          ->GetTransform()
          ->SetParent(static_cast<::GameObject*>(leaf->NativePointer())->GetTransform(), 0);
      leaf = child;
    }
    raycaster->target = leaf;
    for (int32_t f = 0; f < kTouches; ++f) {
      TouchRecord touch;
      touch.fingerId = f;
      touch.position[0] = 10.0f * float(f);
      touch.position[1] = 100;
      touch.phase = kTouchBegan;
      touches.push_back(touch);
    }
    Step();  // the module is chosen
    Step();  // the touches press
  }
  /// One frame: the touches published, each a pixel further along after its first frame.
  void Step() {
    PublishTouches(touches.data(), kTouches);
    g_Now += 0.016;
    time->Update();
    eventSystem->Update();
    input->NextFrame();
    for (TouchRecord& touch : touches) {
      touch.phase = kTouchMoved;
      touch.position[0] += 1.0f;
    }
    ++frame;
  }
};

/// One scene for every run (the first event system stays the current one).
Scene& TheScene() {
  static Scene* scene = new Scene;
  return *scene;
}

void BM_TouchModuleFrameOfMovingTouches(benchmark::State& state) {
  Scene& scene = TheScene();
  const int32_t before = scene.counter->drags;
  for (int i = 0; i < 100; ++i) scene.Step();
  if (scene.counter->drags - before < 90 * kTouches) {
    state.SkipWithError("the touches do not drag");
    return;
  }
  for (auto _ : state) scene.Step();
  benchmark::DoNotOptimize(scene.counter->drags);
  state.SetItemsProcessed(state.iterations() * kTouches);
}
BENCHMARK(BM_TouchModuleFrameOfMovingTouches);

void BM_SendUpwardsDragFromTheLeaf(benchmark::State& state) {
  Scene& scene = TheScene();
  auto* pointer = RuntimeApi::New<ES::UIPointerEventData>(scene.eventSystem);
  ES::UIEventFunction<ES::IUIDragHandler*>* drag = ES::UIEventDispatch::get_drag();
  for (auto _ : state) {
    for (int32_t t = 0; t < kTouches; ++t)
      ES::UIEventDispatch::SendUpwards<ES::IUIDragHandler*>(scene.leaf, pointer, drag);
  }
  benchmark::DoNotOptimize(scene.counter->drags);
  state.SetItemsProcessed(state.iterations() * kTouches);
}
BENCHMARK(BM_SendUpwardsDragFromTheLeaf);

/// The peer: the handler reached directly, one virtual call per drag.
struct NativeDragHandler {
  virtual ~NativeDragHandler() = default;
  virtual void OnDrag(int32_t pointer) = 0;
};
struct NativeCounter final : NativeDragHandler {
  int64_t drags = 0;
  void OnDrag(int32_t pointer) override { drags += 1 + (pointer & 0); }
};

void BM_DirectVirtualCallPerHandler(benchmark::State& state) {
  NativeCounter counter;
  NativeDragHandler* volatile handler = &counter;
  for (auto _ : state) {
    for (int32_t t = 0; t < kTouches; ++t) handler->OnDrag(t);
  }
  benchmark::DoNotOptimize(counter.drags);
  state.SetItemsProcessed(state.iterations() * kTouches);
}
BENCHMARK(BM_DirectVirtualCallPerHandler);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  SetTimeSinceStartupClock(&BenchClock);
  RegisterPlayerClasses();
  const char* arguments[] = {"UIEventDispatchBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("VeltoEngine.UI.dll"),
                                RuntimeApi::OpenAssembly("UIEventDispatchBench.dll")};
  SetScriptingAssemblyImages(images, 3);
  RegisterScriptingClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  GetScriptingManager();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
