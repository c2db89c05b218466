// The widget toolkit's input work: the event camera's pointer raycasts, five touches a frame over
// 200 box-collider widgets in one panel (the physics cast, the widget filter, depths and the
// sort), against a brute-force ray-box slab test in C++ over the same boxes; event-delegate lists
// of direct callbacks without parameters against std::function, and of two-parameter named
// entries (a stored value and a member read each call) against std::function with the same two
// arguments.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"
#include "Game/Toolkits/Widgets/Input/EventDelegate.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Physics.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "bench/WidgetInputBench.h"

namespace {
namespace VE = VeltoEngine;
// Must match the 20 x 10 layout in GridBoxes; a larger count would add rows above the tenth.
constexpr int32_t kWidgets = 200;
constexpr int32_t kTouches = 5;
// Calls made in one iteration, also used in the item count, so the reported rate is per call.
constexpr int32_t kCalls = 1000000;
// Read both by the screen size query in main and by the raycast benchmark. The two must agree for
// a touch offset in pixels to equal an offset in world units.
constexpr int32_t kScreenWidth = 1024, kScreenHeight = 768;

ManagedString* S(const char* text) { return MakeManagedString(text); }

// A square given by its centre and half its side, so a half of 30 matches the 60 x 60 widgets and
// colliders.
struct Box {
  float cx, cy, half;
};

/// The grid both sides cast into: 20 x 10 overlapping 60-pixel boxes, one world unit per pixel.
std::vector<Box> GridBoxes() {
  // Centres run from (-380, -180) to (380, 180) in steps of 40. Boxes 60 wide therefore overlap
  // their neighbours by 20, and a point can lie in up to four of them, which gives the depth
  // comparison work to do.
  std::vector<Box> boxes;
  for (int32_t i = 0; i < kWidgets; ++i)
    boxes.push_back({-380.0f + 40.0f * float(i % 20), -180.0f + 40.0f * float(i / 20), 30.0f});
  return boxes;
}

/// Five touch points (offsets from the screen centre) of frame `step`.
void TouchPoints(int32_t step, float (&x)[kTouches], float (&y)[kTouches]) {
  // The x values spread from -300 to 356 and y from -120 to 12, all within the area the boxes
  // cover without gaps, so every touch lies in some box. The pattern repeats after 9 * 13 = 117
  // steps.
  for (int32_t f = 0; f < kTouches; ++f) {
    x[f] = -300.0f + 150.0f * float(f) + 7.0f * float(step % 9);
    y[f] = -120.0f + 11.0f * float(step % 13);
  }
}

void BM_PointerRaycasts_200Widgets_5Touches(benchmark::State& state) {
  auto* eye = RuntimeApi::New<VE::GameObject>(S("Eye"));
  VE::Camera* camera = eye->AddComponentGeneric<VE::Camera>();
  camera->set_orthographic(true);
  // Orthographic size is half the visible height, here 384 units for 768 pixels, which makes one
  // unit one pixel.
  camera->set_orthographicSize(float(kScreenHeight) / 2.0f);
  // The eye keeps its default position in the widgets' own plane, z = 0, so the near plane has to
  // lie behind it for the boxes to fall inside the view range.
  camera->set_nearClipPlane(-100.0f);
  camera->set_farClipPlane(100.0f);
  Tarq::UICamera* eventCamera = eye->AddComponentGeneric<Tarq::UICamera>();
  // The event camera must be in the list before casting. OnEnable is called by hand only if adding
  // the component has not already put it there, which avoids a second entry.
  if (!Tarq::UICamera::cameraList->Contains(eventCamera)) eventCamera->OnEnable();
  auto* panelObject = RuntimeApi::New<VE::GameObject>(S("Panel"));
  auto* panel = panelObject->AddComponentGeneric<Tarq::UIPanel>();
  panel->Start();
  int32_t depth = 0;
  for (const Box& box : GridBoxes()) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("W"));
    object->get_transform()->SetParent(panelObject->get_transform(), false);
    object->get_transform()->set_position(VE::Vector3{box.cx, box.cy, 0.0f});
    auto* widget = object->AddComponentGeneric<Tarq::UITexture>();
    // Depths cycle through 0 to 6 in creation order, the same values the brute-force version
    // computes as i % 7.
    widget->depth = depth++ % 7;
    widget->SetDimensions(60, 60);
    widget->Start();
    object->AddComponentGeneric<VE::BoxCollider>()->set_size(VE::Vector3{60.0f, 60.0f, 1.0f});
  }
  // One panel pass after the widgets are in place, kept out of the timed loop so that only the
  // casts are measured.
  panel->LateUpdate();
  int32_t step = 0, hits = 0;
  for (auto _ : state) {
    float x[kTouches], y[kTouches];
    TouchPoints(step++, x, y);
    // Touch offsets are measured from the centre, so half the screen size is added to get screen
    // coordinates; an offset of (0, 0) is pixel (512, 384).
    for (int32_t f = 0; f < kTouches; ++f)
      hits += Tarq::UICamera::RaycastScreenPoint(
          VE::Vector3{kScreenWidth / 2.0f + x[f], kScreenHeight / 2.0f + y[f], 0.0f});
  }
  // Since the touch points lie over the boxes, no hits at all means the scene was not set up
  // properly and the timing would be of empty casts.
  if (hits == 0) state.SkipWithError("no touch hit a widget");
  state.SetItemsProcessed(state.iterations() * kTouches);
  eventCamera->OnDisable();
  // The widgets are children of the panel object and are destroyed with it.
  VE::Object::DestroyImmediateKeepAssets(panelObject);
  VE::Object::DestroyImmediateKeepAssets(eye);
}

// Every box tested against the ray along +z through each touch point (a slab test that reduces
// to the point-in-rectangle check), the nearest of the deepest kept, as the widget pick does.
void BM_BruteForceRayBox_200x5(benchmark::State& state) {
  const std::vector<Box> boxes = GridBoxes();
  std::vector<int32_t> depths(boxes.size());
  for (size_t i = 0; i < depths.size(); ++i) depths[i] = int32_t(i % 7);
  int32_t step = 0, hits = 0;
  for (auto _ : state) {
    float x[kTouches], y[kTouches];
    TouchPoints(step++, x, y);
    for (int32_t f = 0; f < kTouches; ++f) {
      int32_t best = -1;
      for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        // Distances from the touch to the box's two sides on each axis. The touch is inside when
        // they straddle zero: at x = -300 the box centred on -300 gives -30 and 30. Edges count as
        // inside.
        const float tx0 = (b.cx - b.half) - x[f], tx1 = (b.cx + b.half) - x[f];
        const float ty0 = (b.cy - b.half) - y[f], ty1 = (b.cy + b.half) - y[f];
        // The best < 0 test comes first so that depths is not indexed with -1. The strict
        // comparison keeps the earlier box when depths are equal.
        if (tx0 <= 0.0f && tx1 >= 0.0f && ty0 <= 0.0f && ty1 >= 0.0f && (best < 0 || depths[i] > depths[size_t(best)]))
          best = int32_t(i);
      }
      hits += best >= 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kTouches);
}

using DelegateList = Tarq::TarqList<Tarq::EventDelegate*>;

void BM_ExecuteListDirect_1M(benchmark::State& state) {
  auto* list = RuntimeApi::New<DelegateList>();
  int32_t runs = 0;
  // The callback holds a reference to the local counter, so the list must not be executed after
  // this function returns.
  Tarq::EventDelegate::Add(list, System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([&runs] { ++runs; }));
  for (auto _ : state) {
    for (int32_t i = 0; i < kCalls; ++i) Tarq::EventDelegate::ExecuteList(list);
  }
  benchmark::DoNotOptimize(runs);
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_StdFunctionCall_1M(benchmark::State& state) {
  int32_t runs = 0;
  // A vector of one entry, walked in an inner loop, so this side also pays for going through a
  // list.
  std::vector<std::function<void()>> list{[&runs] { ++runs; }};
  // Lets the address of the stored function escape, which hinders the compiler from seeing through
  // the call and folding the loop into one addition.
  benchmark::DoNotOptimize(list.data());
  for (auto _ : state) {
    for (int32_t i = 0; i < kCalls; ++i)
      for (const std::function<void()>& call : list) call();
  }
  benchmark::DoNotOptimize(runs);
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ExecuteListTwoParameters_1M(benchmark::State& state) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Target"));
  auto* target = object->AddComponentGeneric<BenchWidgets::CallbackTarget>();
  auto* list = RuntimeApi::New<DelegateList>();
  // The entry is bound by method name, so the string must match a method of the target.
  auto* entry = RuntimeApi::New<Tarq::EventDelegate>(target, S("Two"));
  list->Add(entry);
  // The two arguments are filled in through this array. It is written without a length check, so
  // the bound method has to take at least two parameters.
  ManagedArrayOf<Tarq::EventDelegate::Parameter*>* parameters = entry->get_parameters();
  // The first argument names a member of the object and is read again on each call; the second
  // holds a boxed 7 that stays the same.
  parameters->Data()[0] = RuntimeApi::New<Tarq::EventDelegate::Parameter>(object, S("name"));
  int32_t seven = 7;
  parameters->Data()[1] = RuntimeApi::New<Tarq::EventDelegate::Parameter>(RuntimeApi::Box(ClassOf<int32_t>(), &seven));
  for (auto _ : state) {
    for (int32_t i = 0; i < kCalls; ++i) Tarq::EventDelegate::ExecuteList(list);
  }
  // A binding by name could fail without stopping the loop; checking for the 7 shows that the
  // method ran and received its argument.
  if (target->lastNumber != 7) state.SkipWithError("the entry did not run");
  state.SetItemsProcessed(state.iterations() * kCalls);
  VE::Object::DestroyImmediateKeepAssets(object);
}

void BM_StdFunctionTwoArguments_1M(benchmark::State& state) {
  struct Target {
    int32_t calls = 0, lastNumber = 0;
    std::string lastText;
  } target;
  const std::string name = "Target";
  std::vector<std::function<void(const std::string&, int32_t)>> list{
      [&target](const std::string& text, int32_t number) {
        ++target.calls;
        // Copies the string on each call, so this side also stores its text argument and not just
        // the number.
        target.lastText = text;
        target.lastNumber = number;
      }};
  for (auto _ : state) {
    for (int32_t i = 0; i < kCalls; ++i)
      for (const auto& call : list) call(name, 7);
  }
  benchmark::DoNotOptimize(target.calls);
  state.SetItemsProcessed(state.iterations() * kCalls);
}

// The list benchmarks make a million calls an iteration, so they report in milliseconds; the
// raycast pair keeps the default unit.
BENCHMARK(BM_PointerRaycasts_200Widgets_5Touches);
BENCHMARK(BM_BruteForceRayBox_200x5);
BENCHMARK(BM_ExecuteListDirect_1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdFunctionCall_1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecuteListTwoParameters_1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdFunctionTwoArguments_1M)->Unit(benchmark::kMillisecond);
}  // namespace

// Brings the runtime up step by step: scripting and its images, then class registration, the
// object model, the managers and the screen size, all before the benchmarks create objects.
int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"WidgetInputBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                           RuntimeApi::OpenAssembly("Assembly-CSharp.dll"),
                                           RuntimeApi::OpenAssembly("BenchWidgetInput.dll")};
  SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  // Player and physics classes are registered before the managers below are created by class ID.
  RegisterPlayerClasses();
  RegisterPhysicsModule();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  // Creates a manager, gives it default settings and puts it in its slot. The cast is unchecked,
  // so the class ID must belong to a GameManager and fit the slot it is paired with.
  auto install = [](int32_t classID, int32_t slot) {
    Object* manager = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
    manager->ResetToDefaults();
    SetManagerInSlot(slot, static_cast<GameManager*>(manager));
  };
  install(TagManager::kClassID, kTagManagerSlot);
  install(TimeManager::kClassID, kTimeManagerSlot);
  install(PhysicsManager::kClassID, kPhysicsManagerSlot);
  // Supplies a fixed screen size, so the mapping from pixels to world units does not depend on a
  // window.
  SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
    width = kScreenWidth;
    height = kScreenHeight;
    return true;
  });
  GetScriptingManager();
  // Initialize removes the flags it recognises from argv; whatever is left is reported and ends
  // the program with 1 before anything runs.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
