/*
 * Checks a gradient's defaults, the repair of its key counts, the packed table built from its
 * keys, and direct evaluation. Colour and alpha keys share m_Keys but have separate counts and
 * times, so the cases vary one kind while watching the other. Times run from 0 to 65535, and
 * blending uses an 8-bit fraction, called f8 here, whose rounding the expected values depend on.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Curves/Gradient.h"

TEST(Gradient, DefaultIsOpaqueWhiteWithTwoKeysOfEachKind) {
  const Gradient g;
  EXPECT_EQ(g.m_NumColorKeys, 2);
  EXPECT_EQ(g.m_NumAlphaKeys, 2);
  EXPECT_EQ(g.m_Keys[0].AsUInt32(), 0xFFFFFFFFu);
  EXPECT_EQ(g.m_Keys[1].AsUInt32(), 0xFFFFFFFFu);
  EXPECT_EQ(g.m_ColorTimes[1], 65535);
  EXPECT_EQ(g.m_AlphaTimes[1], 65535);
  for (int i = 2; i < 8; ++i) {
    EXPECT_EQ(g.m_Keys[i].AsUInt32(), 0u);
    EXPECT_EQ(g.m_ColorTimes[i], 0);
    EXPECT_EQ(g.m_AlphaTimes[i], 0);
  }
}

TEST(Gradient, ValidationRepairsTooFewAndTooManyKeys) {
  Gradient g;
  g.m_Keys[0] = ColorRGBA32(10, 20, 30, 40);
  g.m_Keys[1] = ColorRGBA32(1, 2, 3, 4);
  g.m_ColorTimes[0] = 500;
  g.m_NumColorKeys = 1;
  g.ValidateColorKeys();
  EXPECT_EQ(g.m_NumColorKeys, 2);
  EXPECT_EQ(g.m_Keys[1], ColorRGBA32(10, 20, 30, 4));  // colour copied, alpha kept
  EXPECT_EQ(g.m_ColorTimes[0], 0);
  EXPECT_EQ(g.m_ColorTimes[1], 65535);

  g.m_NumAlphaKeys = 0;
  g.ValidateAlphaKeys();
  EXPECT_EQ(g.m_NumAlphaKeys, 2);
  // The colour repair above left this alpha at 4; the alpha repair now copies key 0's 40.
  EXPECT_EQ(g.m_Keys[1].a, 40);

  g.m_NumColorKeys = 200;  // damaged data
  g.m_NumAlphaKeys = 9;
  g.ValidateColorKeys();
  g.ValidateAlphaKeys();
  EXPECT_EQ(g.m_NumColorKeys, 8);
  EXPECT_EQ(g.m_NumAlphaKeys, 8);
}

TEST(Gradient, PackedTableOfSharedEndTimes) {
  Gradient g;
  g.m_Keys[0] = ColorRGBA32(0, 100, 200, 255);
  g.m_Keys[1] = ColorRGBA32(255, 0, 100, 0);
  OptimizedGradient table;
  // Both kinds of keys have times 0 and 65535, so four times merge into two entries.
  g.BuildOptimizedGradient(table);
  ASSERT_EQ(table.count, 2u);
  EXPECT_EQ(table.times[0], 0u);
  EXPECT_EQ(table.times[1], 65535u);
  EXPECT_EQ(table.reciprocals[1], 257u);  // 16777216 / 65535 = 256, plus 1
  EXPECT_EQ(table.colors[0], ColorRGBA32(0, 100, 200, 255).AsUInt32());
  EXPECT_EQ(table.colors[1], ColorRGBA32(255, 0, 100, 0).AsUInt32());
}

TEST(Gradient, PackedTableMergesColourAndAlphaTimes) {
  Gradient g;
  g.m_Keys[0] = ColorRGBA32(0, 200, 10, 255);
  // Blue rises by just 1, so halfway it is 10 + floor(128 / 256) = 10. Alpha reaches 51 at its own
  // last key and holds that value to the end.
  g.m_Keys[1] = ColorRGBA32(100, 0, 11, 51);
  g.m_AlphaTimes[1] = 32768;
  OptimizedGradient table;
  g.BuildOptimizedGradient(table);
  ASSERT_EQ(table.count, 3u);
  EXPECT_EQ(table.times[0], 0u);
  EXPECT_EQ(table.times[1], 32768u);
  EXPECT_EQ(table.times[2], 65535u);
  // Halfway on the colour keys (f8 = 128), the second alpha key's value.
  EXPECT_EQ(ColorRGBA32(table.colors[1]), ColorRGBA32(50, 100, 10, 51));
  EXPECT_EQ(ColorRGBA32(table.colors[2]), ColorRGBA32(100, 0, 11, 51));
  EXPECT_EQ(table.reciprocals[1], 16777216u / 32768u + 1);
  // The gap to the previous time is 65535 - 32768 = 32767. The integer division gives 512, so both
  // reciprocals are 513.
  EXPECT_EQ(table.reciprocals[2], 16777216u / 32767u + 1);
}

TEST(Gradient, PackedTableDropsDuplicatesAndSortsTheTimes) {
  Gradient g;
  g.m_NumColorKeys = 4;
  g.m_NumAlphaKeys = 3;
  const uint16_t colorTimes[4] = {0, 20000, 20000, 65535};
  const uint16_t alphaTimes[3] = {0, 40000, 65535};
  // Red becomes 0, 60, 120, 180 and alpha below 255, 155, 55, so each result names the key it came
  // from.
  for (int i = 0; i < 4; ++i) g.SetColorKey(i, uint8_t(60 * i), 0, 0, colorTimes[i]);
  for (int i = 0; i < 3; ++i) g.SetAlphaKey(i, uint8_t(255 - 100 * i), alphaTimes[i]);
  OptimizedGradient table;
  g.BuildOptimizedGradient(table);
  ASSERT_EQ(table.count, 4u);
  const uint32_t expected[4] = {0, 20000, 40000, 65535};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(table.times[i], expected[i]) << i;
  // At 20000 the first matching colour segment ends there: key 1's colour.
  EXPECT_EQ(ColorRGBA32(table.colors[1]).r, 60);
  EXPECT_EQ(ColorRGBA32(table.colors[2]).a, 155);
  EXPECT_EQ(ColorRGBA32(table.colors[3]), ColorRGBA32(180, 0, 0, 55));
}

TEST(Gradient, BlendFloorsDescendingChannels) {
  Gradient g;
  g.m_Keys[0] = ColorRGBA32(255, 0, 0, 255);
  g.m_Keys[1] = ColorRGBA32(0, 255, 0, 255);
  // f8 = 1 at time 257: 255 + floor(-255 / 256) = 254, 0 + floor(255 / 256) = 0.
  const ColorRGBA32 c = g.Evaluate(257);
  // Rounding toward zero would give 255 here.
  EXPECT_EQ(c.r, 254);
  EXPECT_EQ(c.g, 0);
  EXPECT_EQ(g.Evaluate(0), ColorRGBA32(255, 0, 0, 255));
  // The end must reach key 1 in full: a fraction of 255 / 256 would leave green at 254.
  EXPECT_EQ(g.Evaluate(65535), ColorRGBA32(0, 255, 0, 255));

  // Fewer than two colour keys (not yet validated): opaque white, alpha still blended.
  g.m_NumColorKeys = 1;
  // Two alpha keys remain, so the end time takes this 0 while the colour falls back to white.
  g.m_Keys[1].a = 0;
  const ColorRGBA32 white = g.Evaluate(65535);
  EXPECT_EQ(white, ColorRGBA32(255, 255, 255, 0));
}
