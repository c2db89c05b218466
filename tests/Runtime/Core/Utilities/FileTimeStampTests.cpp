/*
 * Checks a time stamp that splits a count of seconds into a 16-bit high and a 32-bit low part, and
 * that the current time lands in it correctly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "Runtime/Core/Utilities/FileTimeStamp.h"

TEST(FileTimeStamp, PacksFortyEightBitsOfSeconds) {
  FileTimeStamp stamp;
  FileTimeStamp::FromSeconds(0x123456789ABCull, stamp);
  EXPECT_EQ(stamp.high, 0x1234);
  EXPECT_EQ(stamp.reserved, 0);
  EXPECT_EQ(stamp.low, 0x56789ABCu);
  EXPECT_EQ(stamp.Seconds(), 0x123456789ABCull);
  uint8_t bytes[8];
  std::memcpy(bytes, &stamp, 8);
  // On a little-endian machine the first two bytes are 0x34 and 0x12, which combine to 0x1234.
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 0x1234) << "high part first in memory";

  FileTimeStamp::FromSeconds(0xFFFF123456789ABCull, stamp);
  EXPECT_EQ(stamp.Seconds(), 0x123456789ABCull) << "bits above 47 are dropped";
  FileTimeStamp::Clear(stamp);
  EXPECT_EQ(stamp.Seconds(), 0u);
}

TEST(FileTimeStamp, NowIsTheCurrentTime) {
  // Reading the clock on both sides lets the second change during the test without a false
  // failure.
  const uint64_t before = static_cast<uint64_t>(std::time(nullptr));
  const FileTimeStamp now = FileTimeStamp::Now();
  const uint64_t after = static_cast<uint64_t>(std::time(nullptr));
  EXPECT_GE(now.Seconds(), before);
  EXPECT_LE(now.Seconds(), after);
  EXPECT_EQ(now.reserved, 0);
}
