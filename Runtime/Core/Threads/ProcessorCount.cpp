/*
 * Answers processor queries from a test override first, then from the system: the online count is
 * cached, the affinity set is read anew.
 */
#include "Runtime/Core/Threads/ProcessorCount.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>

namespace {
std::atomic<int> g_Override{0};

int ReadSystemProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, which becomes 1 here.
  return n < 1 ? 1 : static_cast<int>(n);
}
}  // namespace

int QueryProcessorCount() {
  int forced = g_Override.load(std::memory_order_relaxed);
  if (forced > 0) return forced;
  static const int count = ReadSystemProcessorCount();
  return count;
}

int QueryUsableProcessorCount() {
  const int all = QueryProcessorCount();
  if (g_Override.load(std::memory_order_relaxed) > 0) return all;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return all;
  // With 8 processors online and 2 in the affinity set the result is 2.
  return std::clamp(CPU_COUNT(&set), 1, all);
}

int GetProcessorCount() { return QueryProcessorCount(); }
int EngineGetProcessorCount() { return QueryProcessorCount(); }

void SetProcessorCountOverride(int count) { g_Override.store(count > 0 ? count : 0, std::memory_order_relaxed); }
