#pragma once
// What the kit's tests hand the kit: an allocator that counts its live blocks, an error callback
// that records, dispatchers that run tasks on threads of their own or inline, and a completion
// task with a done flag.

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/PhysX/PhysX.h"

namespace kit_test_support {

using namespace physx;

class CountingAllocator final : public PxAllocatorCallback {
 public:
  void* allocate(size_t size, const char*, const char*, int) override {
    live.fetch_add(1);
    if (size >= (1u << 20)) large.fetch_add(1);
    return std::aligned_alloc(16, (size + 15) & ~size_t(15));
  }
  void deallocate(void* ptr) override {
    if (!ptr) return;
    live.fetch_sub(1);
    std::free(ptr);
  }
  std::atomic<int> live{0};
  std::atomic<int> large{0};  // allocations of 1 MiB or more
};

class RecordingErrors final : public PxErrorCallback {
 public:
  void reportError(int32_t code, const char* message, const char*, int) override {
    codes.push_back(code);
    messages.push_back(message);
  }
  std::vector<int32_t> codes;
  std::vector<std::string> messages;
};

/// Runs every task on a thread of its own (the step then truly runs off the caller's thread).
/// Tasks submit their followers from their own threads, so the thread list is locked.
class ThreadDispatcher final : public PxCpuDispatcher {
 public:
  ~ThreadDispatcher() override { Join(); }
  void submitTask(PxBaseTask& task) override {
    std::lock_guard<std::mutex> lock(mutex);
    threads.emplace_back([&task] {
      task.run();
      task.release();
    });
  }
  uint32_t getWorkerCount() const override { return 1; }
  void Join() {
    for (;;) {
      std::vector<std::thread> taken;
      {
        std::lock_guard<std::mutex> lock(mutex);
        taken.swap(threads);
      }
      if (taken.empty()) return;
      for (std::thread& t : taken)
        if (t.joinable()) t.join();
    }
  }
  std::mutex mutex;
  std::vector<std::thread> threads;
};

class InlineDispatcher final : public PxCpuDispatcher {
 public:
  void submitTask(PxBaseTask& task) override {
    task.run();
    task.release();
  }
  uint32_t getWorkerCount() const override { return 0; }
};

class Completion final : public PxLightCpuTask {
 public:
  void run() override { done.store(true, std::memory_order_release); }
  const char* getName() const override { return "Completion Task"; }
  std::atomic<bool> done{false};
};

}  // namespace kit_test_support
