/*
 * Keeps the callback pairs in one fixed array that is sorted by key when start-up runs, then
 * walked forwards to initialise and backwards to clean up.
 */
#include "Runtime/Core/Runtime/StartupCallbacks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
struct StartupEntry {
  int order;
  void* userData;
  StartupCallback initialize;
  StartupCallback cleanup;
  bool initialized;
};

// Zero-initialised static storage: usable from any static initialiser regardless of order.
StartupEntry g_Entries[kMaxStartupCallbacks];
int g_Count;
}  // namespace

void AddStartupCallbacks(StartupCallback initialize, StartupCallback cleanup, int order, void* userData) {
  if (g_Count >= kMaxStartupCallbacks) {
    std::fputs("Too many start-up callbacks registered; raise kMaxStartupCallbacks.\n", stderr);
    std::abort();
  }
  g_Entries[g_Count++] = StartupEntry{order, userData, initialize, cleanup, false};
}

void RunStartupCallbacks() {
  // std::sort is not stable, so entries with equal keys may run in either sequence; a dependency
  // between two services needs distinct keys.
  std::sort(g_Entries, g_Entries + g_Count,
            [](const StartupEntry& a, const StartupEntry& b) { return a.order < b.order; });
  // An entry appended during this walk runs after those already present, whatever its key, because
  // the sorting is over.
  for (int i = 0; i < g_Count; ++i) {  // g_Count is re-read: callbacks may append entries
    StartupEntry& e = g_Entries[i];
    if (e.initialize && !e.initialized) {
      e.initialize(e.userData);
      g_Entries[i].initialized = true;
    }
  }
}

void RunShutdownCallbacks() {
  for (int i = g_Count - 1; i >= 0; --i)
    if (g_Entries[i].cleanup) g_Entries[i].cleanup(g_Entries[i].userData);
}
