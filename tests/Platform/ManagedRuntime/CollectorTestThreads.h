#pragma once
// What the collector tests share: work on a thread that then ends, so that no stack the
// collector scans keeps what it touched (only handles do), and a heap refilled around a
// collection, so that memory a wrong collection freed is overwritten.
#include <thread>

#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace collector_test {

template <class Work>
void OnFinishedThread(Work&& work) {
  std::thread t([&] {
    RuntimeApi::AttachThread(RuntimeApi::GetDomain());
    work();
    RuntimeApi::DetachThread(RuntimeApi::CurrentThread());
  });
  t.join();
}

/// Fills the heap with pointer-free strings on finished threads around a collection (which
/// runs the finalizers due).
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
