#include "Runtime/Core/Threads/ProcessorCount.h"

#include <unistd.h>

#include <atomic>

namespace {
std::atomic<int> g_Override{0};

int ReadSystemProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : static_cast<int>(n);
}
}  // namespace

int QueryProcessorCount() {
  int forced = g_Override.load(std::memory_order_relaxed);
  if (forced > 0) return forced;
  static const int count = ReadSystemProcessorCount();
  return count;
}

int GetProcessorCount() { return QueryProcessorCount(); }
int EngineGetProcessorCount() { return QueryProcessorCount(); }

void SetProcessorCountOverride(int count) { g_Override.store(count > 0 ? count : 0, std::memory_order_relaxed); }
