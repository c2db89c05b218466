// The player's input pass per frame: 10 events (key changes, pointer moves) into the input
// manager and the event queue, the update of 20 virtual axes, the end-of-frame reset and the
// queue's clear; against a plain loop doing the same arithmetic over the same data in flat
// arrays, in one run. The difference is what name-hashed axes, key bit sets and event records
// cost per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <vector>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerClasses.h"

namespace {
constexpr int kAxes = 20;
constexpr int kEventsPerFrame = 10;
constexpr float kDeltaTime = 1.0f / 60.0f;
const int32_t kKeys[] = {275, 276, 97, 100, 273, 274, 119, 115, 32, 306};

void BM_InputPass_20Axes10Events(benchmark::State& state) {
  auto* input = static_cast<InputManager*>(
      CreateObjectFromClassID(kInputManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
  SetManagerInSlot(kInputManagerSlot, input);
  while (int(input->GetAxes().size()) < kAxes) input->GetAxes().emplace_back("Extra").positiveButton = 300;
  InputEventQueue& queue = *GetInputEventQueue();
  int frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < kEventsPerFrame; ++i) {
      const bool down = ((frame + i) & 1) != 0;
      input->SetKeyState(kKeys[i], down);
      InputEvent event;
      event.type = down ? InputEvent::kKeyDown : InputEvent::kMouseMove;
      event.keyCode = uint16_t(kKeys[i]);
      event.mousePosition[0] = float(i);
      queue.Push(event);
    }
    input->ProcessInput(kDeltaTime);
    benchmark::DoNotOptimize(input->GetAxis("Horizontal"));
    input->NextFrame();
    queue.Clear();
    ++frame;
  }
  SetManagerInSlot(kInputManagerSlot, nullptr);
  DestroyObject(input);
}
BENCHMARK(BM_InputPass_20Axes10Events);

/// The same work over flat data: key bits, 20 axes of (value, positive key, negative key), a
/// vector of small event records.
struct PlainAxis {
  float value = 0.0f;
  int32_t positive = 0;
  int32_t negative = 0;
  float sensitivity = 3.0f;
  float gravity = 3.0f;
};
struct PlainEvent {
  int32_t type;
  int32_t key;
  float x;
};

void BM_PlainLoop_20Axes10Events(benchmark::State& state) {
  std::vector<PlainAxis> axes(kAxes);
  for (int i = 0; i < kAxes; ++i) {
    axes[size_t(i)].positive = kKeys[i % kEventsPerFrame];
    axes[size_t(i)].negative = kKeys[(i + 1) % kEventsPerFrame];
  }
  std::bitset<570> held, pressed;
  std::vector<PlainEvent> events;
  events.reserve(kEventsPerFrame);
  int frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < kEventsPerFrame; ++i) {
      const bool down = ((frame + i) & 1) != 0;
      if (down && !held[size_t(kKeys[i])]) pressed[size_t(kKeys[i])] = true;
      held[size_t(kKeys[i])] = down;
      events.push_back({down ? 4 : 2, kKeys[i], float(i)});
    }
    for (PlainAxis& axis : axes) {
      const bool positive = held[size_t(axis.positive)];
      const bool negative = held[size_t(axis.negative)];
      if (positive && !negative)
        axis.value = std::min(axis.value + kDeltaTime * axis.sensitivity, 1.0f);
      else if (negative && !positive)
        axis.value = std::max(axis.value - kDeltaTime * axis.sensitivity, -1.0f);
      else if (axis.value > 0.0f)
        axis.value = std::max(axis.value - kDeltaTime * axis.gravity, 0.0f);
      else
        axis.value = std::min(axis.value + kDeltaTime * axis.gravity, 0.0f);
    }
    benchmark::DoNotOptimize(axes[0].value);
    pressed.reset();
    events.clear();
    ++frame;
  }
}
BENCHMARK(BM_PlainLoop_20Axes10Events);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  RegisterPlayerClasses();
  RegisterAllNativeClasses();
  InitializeAllClasses();
  InitializeManagerTable();
  RunClassInitializers();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CleanupRuntime();
  return 0;
}
