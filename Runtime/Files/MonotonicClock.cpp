/*
 * Converts the steady clock's time since its epoch to whole nanoseconds.
 */
#include "Runtime/Files/MonotonicClock.h"

#include <chrono>

uint64_t MonotonicNanoseconds() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}
