#include <gtest/gtest.h>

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
