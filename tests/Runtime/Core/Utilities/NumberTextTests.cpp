/*
 * Checks conversions between numbers and text: integers at their limits, doubles with six
 * decimals, lenient integer and float reading, hex bytes and packed version numbers. The parsers
 * accept malformed text and stop where it no longer fits, so many cases fix the exact stopping
 * point or the value left in the output.
 */
#include <gtest/gtest.h>

#include <climits>

#include "Runtime/Core/Utilities/NumberText.h"

TEST(NumberText, NumbersToText) {
  EXPECT_EQ(IntToString(-5), "-5");
  EXPECT_EQ(IntToString(INT32_MIN), "-2147483648");
  EXPECT_EQ(UnsignedToString(4294967295u), "4294967295");
  EXPECT_EQ(Int64ToString(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(UInt64ToString(UINT64_MAX), "18446744073709551615");
  EXPECT_EQ(DoubleToString(0.5), "0.500000");
  EXPECT_EQ(DoubleToString(-1e6), "-1000000.000000");
}

TEST(NumberText, StringToIntReadsLikeAtol) {
  EXPECT_EQ(StringToInt("  -42abc"), -42);
  EXPECT_EQ(StringToInt("+7"), 7);
  EXPECT_EQ(StringToInt("abc"), 0);
  EXPECT_EQ(StringToInt(""), 0);
}

TEST(NumberText, ParseFloatReportsWhatItTook) {
  struct Case {
    const char* text;
    float value;
    // Characters taken. "7." takes 1 because a point without a digit after it is left, "+.5" takes
    // all 3, "3e5" stops before the exponent, and a lone "-" counts as 1 although it gives no
    // number.
    size_t consumed;
  } cases[] = {{"-12.5x", -12.5f, 5}, {"7.", 7.0f, 1},  {"abc", 0.0f, 0}, {"+.5", 0.5f, 3},
               {"0.125", 0.125f, 5},  {"3e5", 3.0f, 1}, {"-", 0.0f, 1},   {"1.2.3", 1.2f, 3}};
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so a parser that fails to write the count, even a
    // count of 0, is noticed.
    size_t consumed = 99;
    EXPECT_FLOAT_EQ(ParseFloat(c.text, &consumed), c.value) << c.text;
    EXPECT_EQ(consumed, c.consumed) << c.text;
  }
  EXPECT_FLOAT_EQ(ParseFloat("2.25", nullptr), 2.25f);
}

TEST(NumberText, HexTextBothWays) {
  const uint8_t bytes[] = {0x00, 0x0a, 0xff, 0x7b};
  EXPECT_EQ(BytesToHexString(bytes, 4), "000aff7b");
  EXPECT_EQ(BytesToHexString(bytes, 0), "");

  uint8_t out[2] = {1, 1};
  EXPECT_TRUE(HexStringToBytes("0aFF", 2, out));
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0xFF);

  // A text shorter than asked for stops at its end instead of reading past it.
  uint8_t three[3] = {9, 9, 9};
  // Three bytes need six digits. "12" gives the first byte, the single "a" gives none, and the
  // rest of the output is zeroed instead of keeping its 9s.
  EXPECT_FALSE(HexStringToBytes("12a", 3, three));
  EXPECT_EQ(three[0], 0x12);
  EXPECT_EQ(three[1], 0);
  EXPECT_EQ(three[2], 0);
}

TEST(NumberText, VersionTextPacksDigitsKindAndBuild) {
  struct Case {
    const char* text;
    // Hex digits from the top: two for the first number, one each for the second and third, one
    // for the kind, three for the build. "3.4.2b7" becomes 03 4 2 6 007. Kinds are p = A, f and r
    // = 8, b = 6, a = 4, d = 2, other letters 0; no letter counts as 8. A build of 1234 keeps its
    // first three digits, 123.
    uint32_t number;
  } cases[] = {{"3.4.2b7", 0x03426007},    {"10.2", 0x10208000},    {"4", 0x04008000},       {"", 0},
               {"5.6.3p12", 0x0563A012},   {"5.6.3f1", 0x05638001}, {"5.6.3r1", 0x05638001}, {"5.6.3d2", 0x05632002},
               {"5.6.3x9", 0x05630009},    {"5.6.3c1", 0x05630001}, {"2.", 0x02008000},      {"2.1.", 0x02108000},
               {"5.6.3a1234", 0x05634123}, {"5.6.3b", 0x05636000}};
  for (const Case& c : cases) EXPECT_EQ(VersionStringToNumber(c.text), c.number) << c.text;

  // Order of versions: final equals no letter; patch above, alpha below.
  EXPECT_EQ(VersionStringToNumber("5.3.4f0"), VersionStringToNumber("5.3.4"));
  // Plain integer comparison is enough: 0x0534A001 is above 0x05348009, because the kind digit
  // outranks the build.
  EXPECT_GT(VersionStringToNumber("5.3.4p1"), VersionStringToNumber("5.3.4f9"));
  EXPECT_LT(VersionStringToNumber("5.3.4a9"), VersionStringToNumber("5.3.4b1"));
  EXPECT_LT(VersionStringToNumber("5.3.4p9"), VersionStringToNumber("5.3.5a1"));
}
