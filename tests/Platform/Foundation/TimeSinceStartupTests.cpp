#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "Platform/Foundation/TimeSinceStartup.h"

namespace {
double g_Now = 0;
double FakeClock() { return g_Now; }
}  // namespace

TEST(TimeSinceStartup, CountsFromTheFirstCall) {
  g_Now = 1000.0;
  SetTimeSinceStartupClock(&FakeClock);
  g_Now = 1005.0;
  EXPECT_EQ(GetTimeSinceStartup(), 0.0) << "the first call sets the origin";
  g_Now = 1006.5;
  EXPECT_EQ(GetTimeSinceStartup(), 1.5);
  SetTimeSinceStartupClock(&FakeClock);
  EXPECT_EQ(GetTimeSinceStartup(), 0.0) << "a new clock starts again";
  SetTimeSinceStartupClock(nullptr);
  const double first = GetTimeSinceStartup();
  EXPECT_EQ(first, 0.0);
  EXPECT_GE(GetTimeSinceStartup(), first) << "the system clock is monotonic";
}

namespace {
std::atomic<int64_t> g_Ticks{0};
double TickingClock() { return double(g_Ticks.fetch_add(1) + 1000); }
}  // namespace

// Threads racing on the first call share one origin: no answer is negative and no thread ever
// sees its time go back (a second origin recorded later would pull later answers back).
TEST(TimeSinceStartup, RacingFirstCallsShareOneOrigin) {
  SetTimeSinceStartupClock(&TickingClock);
  std::atomic<bool> go{false};
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      double last = -1;
      for (int i = 0; i < 200; ++i) {
        const double now = GetTimeSinceStartup();
        if (now < 0 || now < last) faults.fetch_add(1);
        last = now;
      }
    });
  go.store(true);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(faults.load(), 0);
  SetTimeSinceStartupClock(nullptr);
}
