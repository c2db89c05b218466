#include "Platform/Foundation/TimeSinceStartup.h"

#include <time.h>

#include <mutex>

namespace {

double SystemMonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct StartupClock {
  std::mutex mutex;
  MonotonicSecondsClock clock = &SystemMonotonicSeconds;
  bool started = false;
  double origin = 0;
};

StartupClock& Clock() {
  static StartupClock clock;
  return clock;
}

}  // namespace

double GetTimeSinceStartup() {
  StartupClock& c = Clock();
  std::lock_guard<std::mutex> lock(c.mutex);
  double now = c.clock();
  if (!c.started) {
    c.started = true;
    c.origin = now;
  }
  return now - c.origin;
}

void SetTimeSinceStartupClock(MonotonicSecondsClock clock) {
  StartupClock& c = Clock();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.clock = clock ? clock : &SystemMonotonicSeconds;
  c.started = false;
}
