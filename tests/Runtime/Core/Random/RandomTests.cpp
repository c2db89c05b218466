#include <gtest/gtest.h>

#include <ctime>

#include "Runtime/Core/Random/Random.h"

TEST(Random, SeedFillsWordsByTheMultiplierRecurrence) {
  RandomState s;
  SeedRandom(s, 0);
  EXPECT_EQ(s.x, 0u);
  EXPECT_EQ(s.y, 1u);
  EXPECT_EQ(s.z, 1812433254u);
  EXPECT_EQ(s.w, 1900727103u);
  SeedRandom(s, 12345);
  EXPECT_EQ(s.y, 2003863422u);
  EXPECT_EQ(s.z, 878305975u);
  EXPECT_EQ(s.w, 684417332u);
}

TEST(Random, StepsFollowXorshift128AndRepeatForTheSameSeed) {
  RandomState a, b;
  SeedRandom(a, 0);
  const std::uint32_t expected[] = {1900725526u, 1900725046u, 559298752u, 107093222u};
  for (std::uint32_t e : expected) EXPECT_EQ(NextRandom(a), e);
  EXPECT_EQ(a.w, 107093222u);
  EXPECT_EQ(a.z, 559298752u);

  // Two processes started in the same second seed alike and draw the same sequence.
  SeedRandom(a, 1700000000u);
  SeedRandom(b, 1700000000u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(NextRandom(a), NextRandom(b));
}

TEST(Random, GlobalStateIsSeededFromTheCalendarClockBeforeMain) {
  const std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr));
  RandomState& global = GetGlobalRandom();
  EXPECT_EQ(&global, &GetGlobalRandom());
  // The seed is a past reading of the clock; the other words follow from it.
  EXPECT_LE(global.x, now);
  EXPECT_GT(global.x, now - 24u * 3600u);
  RandomState expected;
  SeedRandom(expected, global.x);
  EXPECT_EQ(global.y, expected.y);
  EXPECT_EQ(global.z, expected.z);
  EXPECT_EQ(global.w, expected.w);
}
