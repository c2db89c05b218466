/*
 * Checks the conversions into and out of four-byte colours: from HTML text, from floats and from a
 * packed 32-bit word. The cases fix the behaviour at the edges, such as refused text, out-of-range
 * channels, NaN and the byte order of the word.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Math/Color.h"

TEST(Color, HtmlColorTextsParse) {
  struct Case {
    const char* text;
    bool ok;
    ColorRGBA32 color;
  };
  // Refused text yields opaque white as well as a false result.
  const ColorRGBA32 white(255, 255, 255, 255);
  // Three or four digits are doubled, so F80 reads as FF8800 and 8 becomes 0x88 = 136. Without
  // alpha digits the alpha is 255. Names match in any letter case, but a trailing space is
  // refused.
  const Case cases[] = {
      {"#F80", true, {255, 136, 0, 255}},
      {"#ff880080", true, {255, 136, 0, 128}},
      {"#1234", true, {0x11, 0x22, 0x33, 0x44}},
      {"#00A0fF", true, {0, 0xA0, 0xFF, 255}},
      {"RED", true, {255, 0, 0, 255}},
      {"Red", true, {255, 0, 0, 255}},
      {"lightblue", true, {173, 216, 230, 255}},
      {"darkBlue", true, {0, 0, 160, 255}},
      {"brown", true, {165, 42, 42, 255}},
      {"magenta", true, {255, 0, 255, 255}},
      {"grey", true, {128, 128, 128, 255}},
      {"gray", false, white},
      {"#12", false, white},
      {"#123456789A", false, white},
      {"#12345", false, white},  // six characters
      {"#1234567", false, white},
      {"#", false, white},
      {"#GG0000", false, white},
      {"", false, white},
      {"red ", false, white},
  };
  for (const Case& c : cases) {
    ColorRGBA32 out(1, 2, 3, 4);
    EXPECT_EQ(HtmlColorToRGBA(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.color) << c.text;
  }
}

TEST(Color, FloatColoursRoundToBytesAndWordsAreLittleEndian) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const ColorRGBA32 c = ColorRGBAf(-0.5f, 0.5f, 1.5f, 1.0f).ToColorRGBA32();
  EXPECT_EQ(c, ColorRGBA32(0, 128, 255, 255));  // 0.5 * 255 + 0.5 = 128
  // Conversion truncates after adding one half: 0.998 * 255 + 0.5 = 254.99 gives 254. NaN becomes
  // 0.
  EXPECT_EQ(ColorRGBAf(0.0f, 1.0f / 255.0f, 0.998f, nan).ToColorRGBA32(), ColorRGBA32(0, 1, 254, 0));

  const ColorRGBA32 word(0x80FF4020u);
  // Red is the lowest byte and alpha the highest.
  EXPECT_EQ(word, ColorRGBA32(0x20, 0x40, 0xFF, 0x80));
  EXPECT_EQ(word.AsUInt32(), 0x80FF4020u);
  EXPECT_FLOAT_EQ(word.ToColorRGBAf().b, 1.0f);
}
