#pragma once
// Test aids for what the collector keeps: work on a thread that then ends, so that no stack
// the collector scans keeps what it made (only the handles it takes do), and collections with
// the heap churned around them, so that memory freed by a wrong collection is overwritten.
#include <functional>
#include <thread>

#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace collector_test {

inline void OnFinishedThread(const std::function<void()>& work) {
  std::thread t([&] {
    RuntimeApi::AttachThread(RuntimeApi::GetDomain());
    work();
    RuntimeApi::DetachThread(RuntimeApi::CurrentThread());
  });
  t.join();
}

/// Fills the heap with pointer-free strings, collects (running the finalizers that became
/// due), and fills it again.
inline void ChurnAndCollect() {
  OnFinishedThread([] {
    for (int i = 0; i < 20000; ++i) MakeManagedString("churn churn churn churn");
  });
  RuntimeApi::GcCollect();
  OnFinishedThread([] {
    for (int i = 0; i < 20000; ++i) MakeManagedString("later later later later");
  });
}

}  // namespace collector_test
