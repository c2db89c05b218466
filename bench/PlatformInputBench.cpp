// Native plug-ins' messages: 1000 messages queued from 4 threads at once into a send-message
// queue (each a deep copy of object name, method name and text under the queue's recursive
// lock) against the same three texts pushed into a std::mutex-guarded std::vector.

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/SendMessageQueue.h"

namespace {

constexpr int kThreads = 4;
constexpr int kMessagesPerThread = 250;
const char* const kTexts[] = {"score 120", "achievement unlocked", "rating prompt dismissed", "ad closed"};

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
