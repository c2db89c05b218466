// Sixty seconds of play at 60 frames a second with ten fingers down, each touching, swiping and
// lifting in turn, through the gesture manager with three subscribers (one on the touch, tap and
// double-tap events, two on the touch events, as the on-screen joystick and buttons listen):
// every delivered event builds a new record. The peer is the same manager and recognisers
// writing every event into one reused record. Each reports the collector's bytes allocated per
// second of play, its collections and their pauses.
#include <benchmark/benchmark.h>
#include <gc/gc.h>

#include <chrono>

#include "Game/Toolkits/Touch/TouchGestureManager.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "bench/TouchGestureBench.h"

namespace {
namespace VE = VeltoEngine;
namespace TK = TouchKit;
using Clock = std::chrono::steady_clock;

constexpr int32_t kFingers = 10;
constexpr int32_t kFramesPerSecond = 60;
constexpr int32_t kSeconds = 60;
constexpr int32_t kTouchFrames = 40;  // began, 38 moves, ended

double g_ClockSeconds = 0.0;
double BenchClock() { return g_ClockSeconds; }
double g_Sink = 0.0;

// Collector pauses: from the start of each collection to its end.
struct Pauses {
  Clock::time_point start;
  double totalSeconds = 0.0;
  double longestSeconds = 0.0;
  int64_t collections = 0;
};
Pauses g_Pauses;
void OnCollectionEvent(GC_EventType event) {
  if (event == GC_EVENT_START) {
    g_Pauses.start = Clock::now();
  } else if (event == GC_EVENT_END) {
    const double seconds = std::chrono::duration<double>(Clock::now() - g_Pauses.start).count();
    g_Pauses.totalSeconds += seconds;
    if (seconds > g_Pauses.longestSeconds) g_Pauses.longestSeconds = seconds;
    ++g_Pauses.collections;
  }
}

// One frame's touches: finger f is `(frame + 4 f) % 40` frames into its current touch, which
// begins at its own column and moves 3 px right and 2 px up a frame (out of the stationary
// circle after a few frames: a swipe), each touch with a new finger id.
void PublishFrame(int32_t frame) {
  TouchRecord touches[kFingers];
  for (int32_t f = 0; f < kFingers; ++f) {
    const int32_t age = (frame + 4 * f) % kTouchFrames;
    const int32_t cycle = (frame + 4 * f) / kTouchFrames;
    TouchRecord& t = touches[f];
    t = TouchRecord{};
    t.fingerId = f + kFingers * cycle;
    t.position[0] = float(20 + 90 * f + 3 * age);
    t.position[1] = float(100 + 2 * age);
    t.positionDelta[0] = age == 0 ? 0.0f : 3.0f;
    t.positionDelta[1] = age == 0 ? 0.0f : 2.0f;
    t.timeDelta = 1.0f / float(kFramesPerSecond);
    t.tapCount = 1;
    t.phase = age == 0 ? kTouchBegan : age == kTouchFrames - 1 ? kTouchEnded : kTouchMoved;
  }
  PublishTouches(touches, kFingers);
}

template <class Manager>
void RunPlay(benchmark::State& state) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Gestures"));
  TK::TouchGestureManager* manager = object->AddComponentGeneric<Manager>();
  manager->Initialise();
  TK::TouchGestureManager::instance = manager;
  auto note = [](TK::Gesture* gesture) { g_Sink += double(gesture->position.x) + double(gesture->deltaPosition.y); };
  // The joystick-like subscriber, then two button-like ones.
  auto* start = System::MakeCallableDelegate<TK::TouchGestureManager::TouchStartHandler>(note);
  auto* down = System::MakeCallableDelegate<TK::TouchGestureManager::TouchDownHandler>(note);
  auto* up = System::MakeCallableDelegate<TK::TouchGestureManager::TouchUpHandler>(note);
  auto* tap = System::MakeCallableDelegate<TK::TouchGestureManager::TapHandler>(note);
  auto* doubleTap = System::MakeCallableDelegate<TK::TouchGestureManager::DoubleTapHandler>(note);
  for (int32_t subscriber = 0; subscriber < 3; ++subscriber) {
    TK::TouchGestureManager::AddTouchStartHandler(start);
    TK::TouchGestureManager::AddTouchDownHandler(down);
    TK::TouchGestureManager::AddTouchUpHandler(up);
  }
  TK::TouchGestureManager::AddTapHandler(tap);
  TK::TouchGestureManager::AddDoubleTapHandler(doubleTap);

  GC_gcollect();
  g_Pauses = Pauses{};
  GC_set_on_collection_event(&OnCollectionEvent);
  const size_t bytesBefore = GC_get_total_bytes();
  int32_t frame = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < kFramesPerSecond * kSeconds; ++i, ++frame) {
      PublishFrame(frame);
      g_ClockSeconds += 1.0 / kFramesPerSecond;
      manager->OnUpdate();
    }
  }
  const double bytes = double(GC_get_total_bytes() - bytesBefore);
  GC_set_on_collection_event(nullptr);
  const double playedSeconds = double(state.iterations()) * kSeconds;
  state.counters["alloc_bytes_per_s"] = bytes / playedSeconds;
  state.counters["collections_per_min"] = double(g_Pauses.collections) / (playedSeconds / 60.0);
  state.counters["pause_ms_per_s"] = 1000.0 * g_Pauses.totalSeconds / playedSeconds;
  state.counters["longest_pause_ms"] = 1000.0 * g_Pauses.longestSeconds;
  state.SetItemsProcessed(state.iterations() * kFramesPerSecond * kSeconds);
  benchmark::DoNotOptimize(g_Sink);

  for (int32_t subscriber = 0; subscriber < 3; ++subscriber) {
    TK::TouchGestureManager::RemoveTouchStartHandler(start);
    TK::TouchGestureManager::RemoveTouchDownHandler(down);
    TK::TouchGestureManager::RemoveTouchUpHandler(up);
  }
  TK::TouchGestureManager::RemoveTapHandler(tap);
  TK::TouchGestureManager::RemoveDoubleTapHandler(doubleTap);
  TK::TouchGestureManager::instance = nullptr;
  VE::Object::DestroyImmediate(object, false);
  PublishTouches(nullptr, 0);
}

void BM_TenFingersMinuteNewRecords(benchmark::State& state) { RunPlay<TK::TouchGestureManager>(state); }
void BM_TenFingersMinuteReusedRecord(benchmark::State& state) {
  RunPlay<BenchTouch::ReusedRecordGestureManager>(state);
}
BENCHMARK(BM_TenFingersMinuteNewRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenFingersMinuteReusedRecord)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"TouchGestureBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("Assembly-CSharp.dll"),
                                RuntimeApi::OpenAssembly("BenchTouchGestures.dll")};
  SetScriptingAssemblyImages(images, 3);
  RegisterPlayerClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  GetScriptingManager();
  SetTimeSinceStartupClock(&BenchClock);
  Object* time = CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  time->ResetToDefaults();
  SetManagerInSlot(kTimeManagerSlot, static_cast<GameManager*>(time));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetManagerInSlot(kTimeManagerSlot, nullptr);
  ShutdownTouchInput();
  ShutdownScriptingRuntime();
  return 0;
}
