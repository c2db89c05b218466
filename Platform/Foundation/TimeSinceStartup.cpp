#include "Platform/Foundation/TimeSinceStartup.h"

#include <time.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace {

double SystemMonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// One origin per clock: the first call records it under std::call_once, so threads that race
// on the first call all see the same origin and later calls take no lock.
struct Origin {
  MonotonicSecondsClock clock = &SystemMonotonicSeconds;
  std::once_flag once;
  double seconds = 0;
};

struct StartupClock {
  std::mutex replaceMutex;     // only SetTimeSinceStartupClock takes it
  std::deque<Origin> origins;  // kept alive: a reader may still hold an older one
  std::atomic<Origin*> current{nullptr};
  StartupClock() { current.store(&origins.emplace_back(), std::memory_order_release); }
};

StartupClock& Clock() {
  static StartupClock clock;
  return clock;
}

}  // namespace

double GetTimeSinceStartup() {
  Origin& origin = *Clock().current.load(std::memory_order_acquire);
  bool first = false;
  std::call_once(origin.once, [&origin, &first] {
    origin.seconds = origin.clock();
    first = true;
  });
  return first ? 0.0 : origin.clock() - origin.seconds;  // the first call answers 0 exactly
}

void SetTimeSinceStartupClock(MonotonicSecondsClock clock) {
  StartupClock& c = Clock();
  std::lock_guard<std::mutex> lock(c.replaceMutex);
  Origin& fresh = c.origins.emplace_back();
  fresh.clock = clock ? clock : &SystemMonotonicSeconds;
  c.current.store(&fresh, std::memory_order_release);
}
