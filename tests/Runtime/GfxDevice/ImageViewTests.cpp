// Image views: what a view accepts, sub-rectangles that must lie inside the image, and
// format conversion between the formats of read-back and uploads.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/ImageView.h"

namespace {

// Each rejected view changes one argument of the accepted one, whose 4 rows of 16 bytes fill the
// 64-byte array exactly. A row of 12 bytes fails because four RGBA32 pixels need 4 * 4 = 16.
TEST(ImageView, KeepsPixelsOnlyForASupportedFormatAndSize) {
  uint8_t pixels[64] = {};
  EXPECT_TRUE(ImageView(4, 4, 16, kImageFormatRGBA32, pixels).IsValid());
  EXPECT_FALSE(ImageView(0, 4, 16, kImageFormatRGBA32, pixels).IsValid());
  EXPECT_FALSE(ImageView(4, 4, 16, 10, pixels).IsValid()) << "a block-compressed format";
  EXPECT_FALSE(ImageView(4, 4, 12, kImageFormatRGBA32, pixels).IsValid()) << "rows shorter than the width";
  EXPECT_FALSE(ImageView(4, 4, 16, kImageFormatRGBA32, nullptr).IsValid());

  const ImageView image(4, 4, 16, kImageFormatRGBA32, pixels);
  const ImageView inner = image.SubView(1, 2, 3, 2);
  ASSERT_TRUE(inner.IsValid());
  // Two rows of 16 bytes and one pixel of 4 bytes put the sub-view's first pixel at byte 36.
  EXPECT_EQ(inner.GetPixels(), pixels + 2 * 16 + 4);
  // The sub-view keeps the parent's row stride, although its own three pixels take only 12 bytes;
  // a shorter stride would make its second row start in the wrong place.
  EXPECT_EQ(inner.GetRowBytes(), 16);
  // In a 4 by 4 image these fail in turn because 2 + 3 = 5 columns, 3 + 2 = 5 rows, x is negative,
  // and the width is zero.
  const int outside[][4] = {{2, 0, 3, 1}, {0, 3, 1, 2}, {-1, 0, 1, 1}, {0, 0, 0, 1}};  // x, y, width, height
  for (const auto& r : outside)
    EXPECT_FALSE(image.SubView(r[0], r[1], r[2], r[3]).IsValid()) << r[0] << "," << r[1] << " " << r[2] << "x" << r[3];
}

TEST(ImageView, ConvertsBetweenReadBackFormats) {
  const uint8_t rgba[8] = {255, 0, 128, 64, 0, 255, 255, 255};
  // The cast is needed because the view takes a mutable pixel pointer; the array itself is const
  // and must never be written through it.
  const ImageView source(2, 1, 8, kImageFormatRGBA32, const_cast<uint8_t*>(rgba));
  struct Case {
    int32_t format;
    std::vector<uint8_t> expected;
  };
  // Expected bytes are in memory order, so 16-bit words appear low byte first: the first RGB565
  // pixel is 31 << 11 | 16 = 0xF810, stored as 0x10, 0xF8.
  const Case cases[] = {
      {kImageFormatAlpha8, {64, 255}},
      {kImageFormatRGB24, {255, 0, 128, 0, 255, 255}},
      {kImageFormatARGB32, {64, 255, 0, 128, 255, 0, 255, 255}},
      {kImageFormatRGB565, {0x10, 0xF8, 0xFF, 0x07}},  // (31, 0, 16) and (0, 63, 31)
      {kImageFormatBGR24, {128, 0, 255, 255, 255, 0}},
      {kImageFormatBGRA32, {128, 0, 255, 64, 255, 255, 0, 255}},
      {kImageFormatARGB4444, {0x08, 0x4F, 0xFF, 0xF0}},  // words 0x4F08 (a 4, r 15, g 0, b 8), 0xF0FF
      {kImageFormatRGBA4444, {0x84, 0xF0, 0xFF, 0x0F}},  // words 0xF084, 0x0FFF
  };
  for (const Case& c : cases) {
    // No expected byte equals the 0xCD fill, so a byte the conversion leaves unwritten fails the
    // comparison.
    std::vector<uint8_t> out(c.expected.size(), 0xCD);
    const ImageView destination(2, 1, int32_t(out.size()), c.format, out.data());
    ASSERT_TRUE(ImageView::CopyConverted(destination, source));
    EXPECT_EQ(out, c.expected) << c.format;
  }
  // Through floats and halves and back to bytes, nothing is lost.
  float floats[8];
  uint16_t halves[8];
  uint8_t back[8] = {};
  ASSERT_TRUE(ImageView::CopyConverted(ImageView(2, 1, 32, kImageFormatRGBAFloat, floats), source));
  EXPECT_FLOAT_EQ(floats[2], 128.0f / 255.0f);
  ASSERT_TRUE(ImageView::CopyConverted(ImageView(2, 1, 16, kImageFormatRGBAHalf, halves),
                                       ImageView(2, 1, 32, kImageFormatRGBAFloat, floats)));
  ASSERT_TRUE(ImageView::CopyConverted(ImageView(2, 1, 8, kImageFormatRGBA32, back),
                                       ImageView(2, 1, 16, kImageFormatRGBAHalf, halves)));
  // Halves just below 1 are 1/2048 apart, much finer than the 1/255 step of a byte, so rounding
  // back can recover each value exactly.
  EXPECT_EQ(std::memcmp(back, rgba, 8), 0);
  // ARGB floats keep alpha first; RGBA floats through them come back unchanged.
  float argb[8], rgbaAgain[8];
  ASSERT_TRUE(ImageView::CopyConverted(ImageView(2, 1, 32, kImageFormatARGBFloat, argb),
                                       ImageView(2, 1, 32, kImageFormatRGBAFloat, floats)));
  EXPECT_EQ(std::vector<float>(argb, argb + 4), (std::vector<float>{floats[3], floats[0], floats[1], floats[2]}));
  ASSERT_TRUE(ImageView::CopyConverted(ImageView(2, 1, 32, kImageFormatRGBAFloat, rgbaAgain),
                                       ImageView(2, 1, 32, kImageFormatARGBFloat, argb)));
  // Comparing bytes allows no tolerance: swapping the channel order must move the floats without
  // changing a bit.
  EXPECT_EQ(std::memcmp(rgbaAgain, floats, sizeof(floats)), 0);
  EXPECT_FALSE(ImageView::CopyConverted(ImageView(), source));
}

}  // namespace
