// The platform's input, in one run. Touches: a frame of 10 or 120 moving fingers merged into
// the touch table and published (ProcessTouches, then UpdateTouchesForFrame; no input manager,
// so no mouse is emulated) against a loop copying the same number of 68-byte touch records.
// Native plug-ins' messages: 1000 messages queued from 4 threads at once into a send-message
// queue (each a deep copy of object name, method name and text under the queue's recursive
// lock) against the same three texts pushed into a std::mutex-guarded std::vector.

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/SendMessageQueue.h"
#include "Runtime/Platform/iOS/TouchInput.h"

namespace {

constexpr int kThreads = 4;
constexpr int kMessagesPerThread = 250;
const char* const kTexts[] = {"score 120", "achievement unlocked", "rating prompt dismissed", "ad closed"};

void BM_ProcessAndUpdateTouches(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  InitTouchInput();
  std::vector<SystemTouchRef> fingers;
  for (int32_t i = 0; i < count; ++i) {
    auto finger = std::make_shared<SystemTouch>();
    finger->location[0] = float(i);
    finger->location[1] = 100.0f;
    fingers.push_back(finger);
  }
  ProcessTouches(fingers.data(), count, fingers.data(), count);
  UpdateTouchesForFrame();
  double time = 0;
  for (auto _ : state) {
    time += 1.0 / 60.0;
    for (const SystemTouchRef& finger : fingers) {
      finger->phase = kTouchMoved;
      finger->previousLocation[0] = finger->location[0];
      finger->previousLocation[1] = finger->location[1];
      finger->location[1] += 1.0f;
      finger->timestamp = time;
    }
    ProcessTouches(fingers.data(), count, fingers.data(), count);
    UpdateTouchesForFrame();
    benchmark::DoNotOptimize(GetTouchCount());
  }
  ShutdownTouchInput();
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ProcessAndUpdateTouches)->Arg(10)->Arg(120);

void BM_CopyTouchRecords(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  std::vector<TouchRecord> from(static_cast<size_t>(count)), to(static_cast<size_t>(count));
  for (auto _ : state) {
    for (int32_t i = 0; i < count; ++i) {
      from[size_t(i)].position[1] += 1.0f;
      to[size_t(i)] = from[size_t(i)];
    }
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CopyTouchRecords)->Arg(10)->Arg(120);

template <class Queue>
void FromThreads(Queue&& queue) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&queue, t] {
      for (int i = 0; i < kMessagesPerThread; ++i) queue("Player", "OnPluginMessage", kTexts[(t + i) % 4]);
    });
  for (std::thread& thread : threads) thread.join();
}

void BM_SendMessageQueueFromFourThreads(benchmark::State& state) {
  for (auto _ : state) {
    SendMessageQueue queue;
    FromThreads([&queue](const char* object, const char* method, const char* text) {
      QueueTextMessage(queue, object, method, text);
    });
    benchmark::DoNotOptimize(queue.GetCount());
  }
  state.SetItemsProcessed(state.iterations() * kThreads * kMessagesPerThread);
}
BENCHMARK(BM_SendMessageQueueFromFourThreads)->UseRealTime();

void BM_MutexVectorFromFourThreads(benchmark::State& state) {
  struct Message {
    std::string object, method, text;
  };
  for (auto _ : state) {
    std::mutex mutex;
    std::vector<Message> messages;
    FromThreads([&](const char* object, const char* method, const char* text) {
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back({object, method, text});
    });
    benchmark::DoNotOptimize(messages.size());
  }
  state.SetItemsProcessed(state.iterations() * kThreads * kMessagesPerThread);
}
BENCHMARK(BM_MutexVectorFromFourThreads)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
