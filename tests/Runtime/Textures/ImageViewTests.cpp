// CPU images: what a view accepts, clipped sub-rectangles, owned storage and its reuse,
// conversion between the formats of read-back and uploads, paste, clear, row flips,
// filtered resampling, mip chains and the HDR decode constants.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/ImageView.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Covers the two halves of the contract: the constructor drops pixels that cannot form an image,
// and SubRect cuts a rectangle to what its image holds.
TEST(ImageView, KeepsPixelsOnlyForAnImageFormatAndSize) {
  uint8_t pixels[64] = {};
  EXPECT_TRUE(ImageView(4, 4, 16, kTexFormatRGBA32, pixels).IsValid());
  EXPECT_FALSE(ImageView(0, 4, 16, kTexFormatRGBA32, pixels).IsValid());
  EXPECT_FALSE(ImageView(4, 4, 16, 10, pixels).IsValid()) << "a block-compressed format";
  EXPECT_FALSE(ImageView(4, 4, 8, 9, pixels).IsValid()) << "R16 holds no image";
  EXPECT_FALSE(ImageView(4, 4, 16, kTexFormatRGBA32, nullptr).IsValid());

  const ImageView image(4, 4, 16, kTexFormatRGBA32, pixels);
  // A sub-rectangle shares the pixels of its image. It starts two rows of 16 bytes and one 4-byte
  // pixel in, and keeps the row size of the whole image, not that of its own width.
  const ImageView inner = image.SubRect(1, 2, 3, 2);
  ASSERT_TRUE(inner.IsValid());
  EXPECT_EQ(inner.GetPixels(), pixels + 2 * 16 + 4);
  EXPECT_EQ(inner.GetRowBytes(), 16);
  // Clipped to the image; a negative origin moves to 0 without shortening the size.
  struct Clip {
    int32_t x, y, width, height, clippedWidth, clippedHeight, offset;
  };
  // Offsets are in bytes from the first pixel. In the first entry x = 2 leaves room for 2 of the 3
  // columns and starts at 2 * 4 = 8. In the third, x = -1 becomes 0 and the width stays 1. The
  // last asks for huge sides and gets the whole 4x4 image.
  const Clip clips[] = {{2, 0, 3, 1, 2, 1, 8}, {0, 3, 1, 2, 1, 1, 48}, {-1, 0, 1, 1, 1, 1, 0},
                        {0, 0, 0, 1, 0, 1, 0}, {5, 5, 2, 2, 0, 0, 0},  {0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 4, 4, 0}};
  for (const Clip& c : clips) {
    const ImageView clipped = image.SubRect(c.x, c.y, c.width, c.height);
    EXPECT_EQ(clipped.GetWidth(), c.clippedWidth) << c.x << "," << c.y;
    EXPECT_EQ(clipped.GetHeight(), c.clippedHeight) << c.x << "," << c.y;
    // A rectangle clipped to nothing has no pixel address worth comparing.
    if (clipped.IsValid()) {
      EXPECT_EQ(clipped.GetPixels(), pixels + c.offset) << c.x << "," << c.y;
    }
  }
  uint8_t ten[10 * 10] = {};
  // The width stays 5 although three of the requested columns lie left of the image, and only rows
  // 8 and 9 exist, so the height drops to 2. The start is 8 rows of 10 bytes in.
  const ImageView corner = ImageView(10, 10, 10, kTexFormatAlpha8, ten).SubRect(-3, 8, 5, 5);
  EXPECT_EQ(corner.GetWidth(), 5);
  EXPECT_EQ(corner.GetHeight(), 2);
  EXPECT_EQ(corner.GetPixels(), ten + 80);
  // Taken from a view that holds no pixels, the result still reports the format, but with no size.
  const ImageView empty = ImageView(4, 4, 16, 10, pixels).SubRect(0, 0, 2, 2);
  EXPECT_EQ(empty.GetFormat(), 10);
  EXPECT_EQ(empty.GetWidth(), 0);
  EXPECT_FALSE(empty.IsValid());
}

TEST(ImageView, ConvertsBetweenReadBackFormats) {
  const uint8_t rgba[8] = {255, 0, 128, 64, 0, 255, 255, 255};
  // The cast only satisfies the constructor; this view is used as a source below.
  const ImageView source(2, 1, 8, kTexFormatRGBA32, const_cast<uint8_t*>(rgba));
  struct Case {
    int32_t format;
    std::vector<uint8_t> expected;
  };
  // The two pixels are (255, 0, 128, 64) and (0, 255, 255, 255). Words of 16 bits are listed low
  // byte first, so the first RGB565 word, 31 << 11 | 16 = 0xF810, reads 0x10, 0xF8.
  const Case cases[] = {
      {kTexFormatAlpha8, {64, 255}},
      {kTexFormatRGB24, {255, 0, 128, 0, 255, 255}},
      {kTexFormatARGB32, {64, 255, 0, 128, 255, 0, 255, 255}},
      {kTexFormatRGB565, {0x10, 0xF8, 0xFF, 0x07}},  // (31, 0, 16) and (0, 63, 31)
      {kTexFormatBGR24, {128, 0, 255, 255, 255, 0}},
      {kTexFormatBGRA32, {128, 0, 255, 64, 255, 255, 0, 255}},
      {kTexFormatARGB4444, {0x08, 0x4F, 0xFF, 0xF0}},  // words 0x4F08 (a 4, r 15, g 0, b 8), 0xF0FF
      {kTexFormatRGBA4444, {0x84, 0xF0, 0xFF, 0x0F}},  // words 0xF084, 0x0FFF
  };
  for (const Case& c : cases) {
    // The output length doubles as the row size, as the image is a single row.
    std::vector<uint8_t> out(c.expected.size(), 0xCD);
    const ImageView destination(2, 1, int32_t(out.size()), c.format, out.data());
    ImageView::CopyConverted(destination, source);
    EXPECT_EQ(out, c.expected) << c.format;
  }
  // Through floats and halves and back to bytes, nothing is lost.
  float floats[8];
  uint16_t halves[8];
  uint8_t back[8] = {};
  ImageView::CopyConverted(ImageView(2, 1, 32, kTexFormatRGBAFloat, floats), source);
  EXPECT_FLOAT_EQ(floats[2], 128.0f / 255.0f);
  // A half between 0.5 and 1 is at most 2^-12 off, which is about 0.06 of a byte step, so rounding
  // back to bytes finds the original value.
  ImageView::CopyConverted(ImageView(2, 1, 16, kTexFormatRGBAHalf, halves),
                           ImageView(2, 1, 32, kTexFormatRGBAFloat, floats));
  ImageView::CopyConverted(ImageView(2, 1, 8, kTexFormatRGBA32, back), ImageView(2, 1, 16, kTexFormatRGBAHalf, halves));
  EXPECT_EQ(std::memcmp(back, rgba, 8), 0);
  // ARGB floats keep alpha first; RGBA floats through them come back unchanged.
  float argb[8], rgbaAgain[8];
  ImageView::CopyConverted(ImageView(2, 1, 32, kTexFormatARGBFloat, argb),
                           ImageView(2, 1, 32, kTexFormatRGBAFloat, floats));
  EXPECT_EQ(std::vector<float>(argb, argb + 4), (std::vector<float>{floats[3], floats[0], floats[1], floats[2]}));
  ImageView::CopyConverted(ImageView(2, 1, 32, kTexFormatRGBAFloat, rgbaAgain),
                           ImageView(2, 1, 32, kTexFormatARGBFloat, argb));
  // Reordering only moves the floats, so the result has to match bit for bit.
  EXPECT_EQ(std::memcmp(rgbaAgain, floats, sizeof(floats)), 0);
  ImageView::CopyConverted(ImageView(), source);  // nothing to write into: no effect
}

TEST(OwnedImage, ReformatKeepsStorageThatIsLargeEnough) {
  // 4 * 4 pixels of 4 bytes make 64 bytes. The 8x2 image below needs the same 64 and keeps the
  // storage, 8x8 needs 256 and has to grow, and 2x2 with 16 bytes fits into what is there.
  OwnedImage image(4, 4, kTexFormatARGB32);
  uint8_t* const first = image.GetPixels();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(image.GetRowBytes(), 16);
  image.Reformat(8, 2, kTexFormatARGB32, false);
  EXPECT_EQ(image.GetPixels(), first) << "same size";
  EXPECT_EQ(image.GetRowBytes(), 32);
  image.Reformat(8, 8, kTexFormatARGB32, false);
  EXPECT_NE(image.GetPixels(), nullptr);
  EXPECT_EQ(image.GetHeight(), 8);
  uint8_t* const large = image.GetPixels();
  image.Reformat(2, 2, kTexFormatARGB32, false);
  EXPECT_EQ(image.GetPixels(), large) << "smaller fits";
  image.Reformat(1, 1, kTexFormatARGB32, true);
  // Only non-null is asked for, since an allocator may hand the same address out again.
  EXPECT_NE(image.GetPixels(), nullptr) << "exact: another size reallocates";
  // A side of zero leaves the image without storage, as does the block-compressed format below.
  image.Reformat(0, 3, kTexFormatARGB32, true);
  EXPECT_EQ(image.GetPixels(), nullptr);
  EXPECT_EQ(OwnedImage(4, 4, kTexFormatDXT1).GetPixels(), nullptr);

  OwnedImage converted(2, 1, kTexFormatRGBA32);
  std::memcpy(converted.GetPixels(), "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  // Converts the image in place: the first pixel 1, 2, 3, 4 in RGBA order becomes 4, 1, 2, 3.
  converted.Convert(2, 1, kTexFormatARGB32, kImageFilterCopy);
  EXPECT_EQ(converted.GetFormat(), kTexFormatARGB32);
  EXPECT_EQ(converted.GetPixels()[0], 4);
  EXPECT_EQ(converted.GetPixels()[1], 1);
  OwnedImage copy;
  copy.CopyFrom(converted, false);
  EXPECT_EQ(std::memcmp(copy.GetPixels(), converted.GetPixels(), 8), 0);
}

TEST(ImageView, PasteClipsAndConverts) {
  std::vector<uint8_t> source(4 * 4), destination(8 * 8, 0);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i + 1);
  // With the origin at (-2, -2) the first two rows and columns of the source fall outside. Its
  // pixel (2, 2) lands on (0, 0), and only a 2x2 corner is written, so byte 2 and the third row at
  // byte 16 stay 0.
  ImageView::Paste(ImageView(8, 8, 8, kTexFormatAlpha8, destination.data()), -2, -2,
                   ImageView(4, 4, 4, kTexFormatAlpha8, source.data()));
  EXPECT_EQ(destination[0], source[2 * 4 + 2]);
  EXPECT_EQ(destination[1], source[2 * 4 + 3]);
  EXPECT_EQ(destination[8], source[3 * 4 + 2]);
  EXPECT_EQ(destination[2], 0);
  EXPECT_EQ(destination[16], 0);
  std::vector<uint8_t> argb(2 * 2 * 4, 0);
  // Only source pixel (0, 0) fits, at (1, 1) of the target. That pixel begins at byte 12, 8 bytes
  // per row plus 4 per pixel, and ARGB32 stores alpha first.
  ImageView::Paste(ImageView(2, 2, 8, kTexFormatARGB32, argb.data()), 1, 1,
                   ImageView(4, 4, 4, kTexFormatAlpha8, source.data()));
  EXPECT_EQ(argb[12], 1) << "alpha of the pasted pixel";
  EXPECT_EQ(argb[0], 0);
  ImageView::Paste(ImageView(2, 2, 8, kTexFormatARGB32, argb.data()), 0x7FFFFFF0, 0,
                   ImageView(4, 4, 4, kTexFormatAlpha8, source.data()));  // far outside: nothing
}

TEST(ImageView, ClearSetsChannelsByMask) {
  std::vector<uint16_t> rgb565(4, 0x1234);
  // Flag bit 0 clears the colour channels and bit 1 alpha; 3 asks for both. Red 255 gives 31 and
  // green 128 gives 32, so the word is 31 << 11 | 32 << 5 = 0xFC00.
  ImageView::Clear(ImageView(2, 2, 4, kTexFormatRGB565, rgb565.data()), ColorRGBA32(255, 128, 0, 255), 3);
  EXPECT_EQ(rgb565, std::vector<uint16_t>(4, 0xFC00));
  std::vector<uint8_t> argb = {9, 9, 9, 9};
  ImageView::Clear(ImageView(1, 1, 4, kTexFormatARGB32, argb.data()), ColorRGBA32(1, 2, 3, 4), 1);
  EXPECT_EQ(argb, (std::vector<uint8_t>{9, 1, 2, 3})) << "alpha kept without flag bit 1";
  std::vector<uint16_t> rgba4444(1, 0);
  // The upper four bits of each channel are kept: F, 8, 1 and F.
  ImageView::Clear(ImageView(1, 1, 2, kTexFormatRGBA4444, rgba4444.data()), ColorRGBA32(0xF0, 0x80, 0x10, 0xFF), 3);
  EXPECT_EQ(rgba4444[0], 0xF81F);
  std::vector<uint8_t> rgb(3, 0);
  ImageView::Clear(ImageView(1, 1, 3, kTexFormatBGR24, rgb.data()), ColorRGBA32(1, 2, 3, 4), 3);
  EXPECT_EQ(rgb, (std::vector<uint8_t>{3, 2, 1}));
  std::vector<uint16_t> halves(4, 0x3C00);
  LogCapture capture;
  // A float format is refused with a log line and its pixels stay as they were.
  ImageView::Clear(ImageView(1, 1, 8, kTexFormatRGBAHalf, halves.data()), ColorRGBA32(0, 0, 0, 0), 3);
  EXPECT_NE(capture.Text().find("Clearing float images not supported in player"), std::string::npos);
  EXPECT_EQ(halves, std::vector<uint16_t>(4, 0x3C00));
}

TEST(ImageView, FlipSwapsRowsByFormatUnit) {
  std::vector<uint8_t> one = {1, 2, 3};
  ImageView::FlipY(ImageView(3, 1, 3, kTexFormatAlpha8, one.data()));
  EXPECT_EQ(one, (std::vector<uint8_t>{1, 2, 3}));
  // With an odd number of rows the middle one has no partner and stays in place.
  std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ImageView::FlipY(ImageView(1, 3, 3, kTexFormatRGB24, rows.data()));
  EXPECT_EQ(rows, (std::vector<uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
  // One RGFloat pixel is 8 bytes, so both floats of a row must travel together and keep their
  // order.
  std::vector<float> floats = {1, 2, 3, 4};
  ImageView::FlipY(ImageView(1, 2, 8, kTexFormatRGFloat, floats.data()));
  EXPECT_EQ(floats, (std::vector<float>{3, 4, 1, 2}));
  // Padded rows: only the pixels move.
  std::vector<uint8_t> padded = {1, 2, 0xEE, 0xEE, 3, 4, 0xDD, 0xDD};
  ImageView::FlipY(ImageView(2, 2, 4, kTexFormatAlpha8, padded.data()));
  EXPECT_EQ(padded, (std::vector<uint8_t>{3, 4, 0xEE, 0xEE, 1, 2, 0xDD, 0xDD}));
}

TEST(ImageView, FilteredResampleGoesThroughAWorkingFormat) {
  std::vector<uint16_t> source(4 * 4, 0xF00F), destination(8 * 8, 0);
  // The result must equal the source exactly, so neither the filter weights nor the trip through
  // the working format may shift a flat colour.
  ImageView::Blit(ImageView(8, 8, 16, kTexFormatRGBA4444, destination.data()),
                  ImageView(4, 4, 8, kTexFormatRGBA4444, source.data()), kImageFilterResample);
  EXPECT_EQ(destination, std::vector<uint16_t>(64, 0xF00F)) << "a flat image stays flat";
  std::vector<uint8_t> bytes(4 * 4 * 4, 200), half(2 * 2 * 4, 0);
  // Here the source comes first and the destination second, the reverse of Blit. The answer is 1
  // for a format it can filter and 0 for RGB565, which is refused.
  EXPECT_EQ(ResampleImage(ImageView(4, 4, 16, kTexFormatRGBA32, bytes.data()),
                          ImageView(2, 2, 8, kTexFormatRGBA32, half.data())),
            1);
  EXPECT_EQ(half, std::vector<uint8_t>(16, 200));
  EXPECT_EQ(ResampleImage(ImageView(4, 4, 8, kTexFormatRGB565, bytes.data()),
                          ImageView(2, 2, 4, kTexFormatRGB565, half.data())),
            0);
}

TEST(ImageView, MipChainsAverageDownwards) {
  // 4x1 Alpha8: levels 2x1 and 1x1 follow level 0.
  std::vector<uint8_t> chain = {0, 100, 200, 250, 0xCD, 0xCD, 0xCD};
  BuildMipChainInPlace(chain.data(), 4, 1, 1, kTexFormatAlpha8);
  EXPECT_EQ(chain[4], 50);
  EXPECT_EQ(chain[5], 225);
  // Each level is averaged from the one before it, and (50 + 225) / 2 = 137.5 is rounded down.
  EXPECT_EQ(chain[6], 137);
  // A 2x2x2 volume: one 1x1x1 level, the average of its two slices.
  std::vector<uint8_t> volume = {10, 10, 10, 10, 30, 30, 30, 30, 0xCD};
  BuildMipChainInPlace(volume.data(), 2, 2, 2, kTexFormatAlpha8);
  EXPECT_EQ(volume[8], 20);
  std::vector<uint8_t> single = {7};
  // A 1x1x1 image has no smaller level, and its buffer has no room for one.
  BuildMipChainInPlace(single.data(), 1, 1, 1, kTexFormatAlpha8);
  EXPECT_EQ(single[0], 7);
}

TEST(ImageView, HdrDecodeConstants) {
  struct Case {
    int32_t mode;
    bool linear;
    float x, y, z;
  };
  // 34.493244 is 5 to the power 2.2 and 4.5947938 is 2 to the power 2.2: for modes 2 and 1 the
  // linear flag raises the factor in x to that power. Mode 4 gives the same constants for either
  // flag and is the one here with a z of -1.
  const Case cases[] = {{2, true, 34.493244f, 2.2f, 0},  {2, false, 5, 1, 0},
                        {4, true, 2, 0.01f, -1},         {4, false, 2, 0.01f, -1},
                        {1, true, 4.5947938f, 0.01f, 0}, {7, false, 2, 0.01f, 0},
                        {0, true, 1, 0.01f, 0},          {5, true, 34.493244f, 2.2f, 0}};
  for (const Case& c : cases) {
    const HdrDecodeConstants k = GetHdrDecodeConstants(c.mode, c.linear);
    EXPECT_FLOAT_EQ(k.x, c.x) << c.mode << c.linear;
    EXPECT_FLOAT_EQ(k.y, c.y) << c.mode << c.linear;
    EXPECT_FLOAT_EQ(k.z, c.z) << c.mode << c.linear;
    EXPECT_EQ(k.w, 0.0f);
  }
  // The scale multiplies x. In linear mode it is first taken through the gamma-to-linear curve, so
  // 0.5 becomes about 0.214 for mode 0, while a scale of 1 changes nothing for mode 2.
  EXPECT_FLOAT_EQ(GetHdrDecodeConstantsScaled(0, false, 0.5f).x, 0.5f);
  EXPECT_FLOAT_EQ(GetHdrDecodeConstantsScaled(0, true, 0.5f).x, std::pow((0.5f + 0.055f) / 1.055f, 2.4f));
  EXPECT_FLOAT_EQ(GetHdrDecodeConstantsScaled(2, true, 1.0f).x, 34.493244f);
  EXPECT_FLOAT_EQ(GetHdrDecodeConstantsScaled(2, false, 2.0f).x, 10.0f);
  EXPECT_FLOAT_EQ(GetHdrDecodeConstantsScaled(1, true, 1.0f).x, std::pow(2.0f, 2.2f));
  // Modes 4 and 3 ignore the scale: 9 has no effect on x.
  EXPECT_FLOAT_EQ(GetHdrDecodeConstantsScaled(4, true, 9.0f).x, 2.0f);
  EXPECT_FLOAT_EQ(GetHdrDecodeConstantsScaled(3, true, 9.0f).x, 1.0f);
  // 0.04 lies below the sRGB threshold of 0.04045, where the curve is a straight line; at 1 the
  // result has to be exact.
  EXPECT_FLOAT_EQ(GammaToLinearSpace(0.04f), 0.04f / 12.92f);
  EXPECT_EQ(GammaToLinearSpace(1.0f), 1.0f);
}

}  // namespace
