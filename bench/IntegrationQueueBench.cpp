// The loading thread's hand-over of loaded objects to the main thread: the growing ring queue
// (lock-free, one producer and one consumer) against a std::deque behind a std::mutex, each
// moving 1M instance ids from a producer thread to the consumer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/GrowingRingQueue.h"

namespace {

constexpr int32_t kIDs = 1000000;

void BM_GrowingRingQueue(benchmark::State& state) {
  for (auto _ : state) {
    GrowingRingQueue queue(4096, kMemSerialization);
    std::thread producer([&] {
      for (int32_t i = 0; i < kIDs; ++i) queue.Push(&i, sizeof i);
    });
    int64_t sum = 0;
    for (int32_t received = 0; received < kIDs;) {
      const void* entry = queue.Peek(sizeof(int32_t));
      if (!entry) continue;
      int32_t id;
      memcpy(&id, entry, sizeof id);
      queue.Pop(sizeof(int32_t));
      sum += id;
      ++received;
    }
    producer.join();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kIDs);
}

void BM_MutexDeque(benchmark::State& state) {
  for (auto _ : state) {
    std::deque<int32_t> queue;
    std::mutex mutex;
    std::thread producer([&] {
      for (int32_t i = 0; i < kIDs; ++i) {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(i);
      }
    });
    int64_t sum = 0;
    for (int32_t received = 0; received < kIDs;) {
      std::lock_guard<std::mutex> lock(mutex);
      if (queue.empty()) continue;
      sum += queue.front();
      queue.pop_front();
      ++received;
    }
    producer.join();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kIDs);
}

}  // namespace

BENCHMARK(BM_GrowingRingQueue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutexDeque)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  InitializeRuntime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CleanupRuntime();
  return 0;
}
