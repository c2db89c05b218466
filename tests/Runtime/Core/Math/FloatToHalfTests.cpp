/*
 * Checks the table-driven conversion from 32-bit floats to 16-bit halves. Reference values cover
 * the range limits, and a sweep decodes each finite half with an independent formula and converts
 * it back. Most tests use a local zeroed table, which is filled on first use; the last one shares
 * the global table between threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "Runtime/Core/Math/FloatToHalf.h"

namespace {
// Copying the bits avoids an aliasing violation and allows exact NaN patterns to be built.
float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The exact float value of a finite half.
float HalfToFloat(uint16_t h) {
  // Exponent 0 means zero or a subnormal, with steps of 2^-24. Otherwise the hidden bit adds 1024:
  // 0x3C00 has exponent 15 and mantissa 0, giving 1024 * 2^-10 = 1. Exponent 31 is not handled, so
  // callers must pass finite halves.
  const int exponent = (h >> 10) & 0x1F;
  const int mantissa = h & 0x3FF;
  const float magnitude =
      exponent == 0 ? std::ldexp(float(mantissa), -24) : std::ldexp(float(mantissa + 1024), exponent - 25);
  return (h & 0x8000) ? -magnitude : magnitude;
}

uint16_t Convert(float f) {
  // A fresh table per call means that each conversion starts from the unbuilt state.
  FloatToHalfTable table{};
  uint16_t h = 0;
  FloatToHalf(table, f, h);
  return h;
}
}  // namespace

TEST(FloatToHalf, ConvertsTheReferenceValuesTruncating) {
  struct Case {
    float value;
    uint16_t half;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // 65504 is the largest finite half and 65536 overflows to infinity. At the small end, 2^-14 is
  // the smallest normal half, 2^-24 the smallest subnormal, and 1e-8 falls below that to zero.
  // Negative zero keeps its sign.
  const Case cases[] = {
      {1.0f, 0x3C00},
      {-2.0f, 0xC000},
      {65504.0f, 0x7BFF},
      {65536.0f, 0x7C00},
      {1e-8f, 0x0000},
      {inf, 0x7C00},
      {0.1f, 0x2E66},
      {-0.0f, 0x8000},
      {-inf, 0xFC00},
      {std::ldexp(1.0f, -24), 0x0001},
      {std::ldexp(1.0f, -15), 0x0200},
      {65519.0f, 0x7BFF},
      {-1e30f, 0xFC00},
      {std::ldexp(1.0f, -14), 0x0400},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.value), c.half) << c.value;
}

TEST(FloatToHalf, EveryFiniteHalfComesBackAndTheNextFloatTruncatesToIt) {
  FloatToHalfTable table{};
  for (uint32_t h = 0; h < 0x10000; ++h) {
    if (((h >> 10) & 0x1F) == 0x1F) continue;  // infinities and NaNs
    const float value = HalfToFloat(uint16_t(h));
    uint16_t back = 0, above = 0;
    FloatToHalf(table, value, back);
    ASSERT_EQ(back, h) << value;
    // The step goes away from zero. Because copysign also reads the sign of -0, the neighbour of
    // 0x8000 is a tiny negative float and must return to 0x8000.
    FloatToHalf(table, std::nextafter(value, std::copysign(1e9f, value)), above);
    ASSERT_EQ(above, h) << value;
  }
}

TEST(FloatToHalf, NaNStaysNaNAndArraysUseTheSameTable) {
  EXPECT_EQ(Convert(FromBits(0x7FC00000)), 0x7E00);
  // Just the lowest mantissa bit is set here. Dropping the low 13 bits alone would leave 0x7C00,
  // which is infinity, so the conversion must keep some mantissa bit set.
  const uint16_t lowPayload = Convert(FromBits(0x7F800001));
  EXPECT_EQ(lowPayload & 0x7C00, 0x7C00);
  EXPECT_NE(lowPayload & 0x03FF, 0);  // still a NaN, not infinity

  FloatToHalfTable table{};
  EXPECT_EQ(table.built, 0);
  const float in[5] = {1.0f, -2.0f, 0.1f, 65536.0f, 0.5f};
  // The sixth element lies past the count of 5 and must keep its value.
  uint16_t out[6] = {0, 0, 0, 0, 0, 0x1234};
  FloatToHalfArray(table, 5, in, out);
  EXPECT_EQ(table.built, 1);
  const uint16_t expected[6] = {0x3C00, 0xC000, 0x2E66, 0x7C00, 0x3800, 0x1234};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(FloatToHalf, TableBuiltOnFirstUseFromSeveralThreads) {
  FloatToHalfTable& shared = GetFloatToHalfTable();
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start, so each one writes its own slot without
  // a reallocation.
  std::vector<uint16_t> results(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared, &results, t] {
      uint16_t h = 0;
      for (int i = 0; i < 100; ++i) FloatToHalf(shared, 1.0f + float(t), h);
      results[size_t(t)] = h;
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(results[0], 0x3C00);
  EXPECT_EQ(results[1], 0x4000);
  EXPECT_EQ(results[2], 0x4200);
  EXPECT_EQ(results[3], 0x4400);
}
