// Pixel access by format: the per-format codec with its own rules (Alpha8 reads white, bytes
// divide by 255, halves truncate), addressing, bilinear sampling, compressed reads and the
// rectangle checks with their messages.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Textures/HalfFloat.h"
#include "Runtime/Textures/ImageBlitter.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/PixelAccess.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Runs the pixel codec, the addressed and bilinear readers and the rectangle functions on small
// in-memory images, without a graphics device. Expected values come from three sources: numbers
// worked out by hand, the per-pixel codec used as a reference for rectangles, and the whole-level
// decompressor used as a reference for block reads. Refusals are checked by return value and by
// log text, so a LogCapture has to exist before the call under test. Each test builds its own
// buffers, so the tests share no state and can run in any order.
bool Logged(const LogCapture& capture, const std::string& text) {
  return capture.Text().find(text) != std::string::npos;
}

TEST(PixelAccess, CodecRulesDifferFromTheBlitters) {
  const uint8_t alpha = 0x40;
  const ColorRGBA32 white = DecodePixelToBytes(&alpha, kTexFormatAlpha8);
  EXPECT_EQ(white, ColorRGBA32(255, 255, 255, 0x40));
  uint8_t rgba[4] = {};
  // The destination view comes first and the source second. The const_cast is there because the
  // view is built from a mutable pointer, though the source is only read.
  ImageView::Blit(ImageView(1, 1, 4, kTexFormatRGBA32, rgba),
                  ImageView(1, 1, 1, kTexFormatAlpha8, const_cast<uint8_t*>(&alpha)), kImageFilterCopy);
  EXPECT_EQ(ColorRGBA32(rgba[0], rgba[1], rgba[2], rgba[3]), ColorRGBA32(0, 0, 0, 0x40)) << "the blitter's black";

  const uint8_t byte = 51;
  // Compared for exact equality, so the decoder has to give the same float as dividing by 255.
  EXPECT_EQ(DecodePixelToColor(&byte, kTexFormatAlpha8).a, 51 / 255.0f);

  uint8_t word[2];
  EncodePixelFromColor(word, ColorRGBAf(1.2f, 0.5f, -3.0f, 0.25f), kTexFormatRGB565);
  // Red 1.2 clamps to 31, green 0.5 * 63 = 31.5 rounds up to 32, blue -3 clamps to 0 and alpha has
  // no bits: 31 << 11 | 32 << 5 = 0xFC00.
  EXPECT_EQ(uint16_t(word[0] | word[1] << 8), 0xFC00);
  EncodePixelFromBytes(word, ColorRGBA32(0xF0, 0x80, 0x10, 0xFF), kTexFormatARGB4444);
  // Byte input keeps the top four bits of a channel instead of rounding: 0xF0 gives 15, where
  // rounding 240 * 15 / 255 would give 14.
  EXPECT_EQ(uint16_t(word[0] | word[1] << 8), 0xFF81);
  // A nibble widens by repeating itself, so 8 reads as 0x88. The 0xF0 written above therefore
  // comes back as 0xFF.
  EXPECT_EQ(DecodePixelToBytes(word, kTexFormatARGB4444), ColorRGBA32(0xFF, 0x88, 0x11, 0xFF));
  // Little-endian 0xF81F: red and blue are 31 and green is 0. With no alpha bits in the format,
  // alpha reads as 1.
  const uint8_t rgb565[2] = {0x1F, 0xF8};
  const ColorRGBAf c = DecodePixelToColor(rgb565, kTexFormatRGB565);
  EXPECT_EQ(c.r, 31 * 0.032258064f);
  EXPECT_EQ(c.b, 31 * 0.032258064f);
  EXPECT_EQ(c.a, 1.0f);

  // Every format written and read back keeps a representable colour.
  const TextureFormat formats[] = {kTexFormatRGB24,     kTexFormatRGBA32,  kTexFormatARGB32,   kTexFormatBGR24,
                                   kTexFormatBGRA32,    kTexFormatRHalf,   kTexFormatRGBAHalf, kTexFormatRFloat,
                                   kTexFormatRGBAFloat, kTexFormatRGBA4444};
  for (TextureFormat f : formats) {
    // Sixteen bytes hold the largest pixel in the list, RGBAFloat with four 4-byte channels.
    uint8_t pixel[16] = {};
    EncodePixelFromBytes(pixel, ColorRGBA32(255, 0, 255, 255), f);
    // Just red is compared, because RHalf and RFloat store no other channel.
    EXPECT_EQ(DecodePixelToBytes(pixel, f).r, 255) << f;
  }
  // Reading and writing log different texts: the read message also mentions compressed formats,
  // which can be decoded here but not written.
  LogCapture capture;
  uint8_t abgr[4] = {};
  EXPECT_EQ(DecodePixelToBytes(abgr, kTexFormatABGR32), ColorRGBA32(0, 0, 0, 0));
  EXPECT_TRUE(Logged(capture,
                     "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
                     "RGBAFloat, RGBAHalf or one of supported compressed formats."));
  EncodePixelFromColor(abgr, ColorRGBAf(0, 0, 0, 0), kTexFormatR16);
  EXPECT_TRUE(Logged(capture,
                     "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"));
}

TEST(PixelAccess, TruncatingHalves) {
  // The step between halves just above 1 is 1/1024. The first input is one whole step above 1 and
  // the second is half a step, which truncation drops. 70000 is past the largest finite half,
  // 65504, and becomes infinity.
  EXPECT_EQ(FloatToHalfTruncating(1.0009766f), 0x3C01);
  EXPECT_EQ(FloatToHalfTruncating(1.0004883f), 0x3C00);
  EXPECT_EQ(FloatToHalfTruncating(70000.0f), 0x7C00);
  EXPECT_EQ(FloatToHalfTruncating(-0.0f), 0x8000);
  EXPECT_EQ(FloatToHalf(1.0004883f), 0x3C01) << "the blitter rounds";
  uint8_t half[2];
  // Shows that the codec takes the truncating conversion: the rounding one would store 0x3C01 for
  // this value.
  EncodePixelFromColor(half, ColorRGBAf(1.0004883f, 0, 0, 0), kTexFormatRHalf);
  EXPECT_EQ(uint16_t(half[0] | half[1] << 8), 0x3C00);
}

TEST(PixelAccess, AddressingClampsOrRepeats) {
  std::vector<uint8_t> row(4, 0);
  const ImageView image(4, 1, 4, kTexFormatAlpha8, row.data());
  // The bool is the clamp flag. When false, coordinates repeat, so x = -1 lands on the last pixel,
  // 3.
  SetImagePixel(image, -1, 0, false, ColorRGBAf(0, 0, 0, 1));
  EXPECT_EQ(row, (std::vector<uint8_t>{0, 0, 0, 255}));
  SetImagePixel(image, -1, 0, true, ColorRGBAf(0, 0, 0, 0.5f));
  EXPECT_EQ(row, (std::vector<uint8_t>{128, 0, 0, 255}));
  // Both coordinates wrap: 9 mod 4 = 1 and 5 mod 1 = 0, and 0.2 * 255 = 51.
  SetImagePixel(image, 9, 5, false, ColorRGBAf(0, 0, 0, 0.2f));
  EXPECT_EQ(row[1], 51);
  // Clamping takes x = 100 to 3 and y = -7 to 0, which reads the 255 written first.
  EXPECT_EQ(GetImagePixel(row.data(), 4, 1, kTexFormatAlpha8, true, 100, -7).a, 1.0f);
  EXPECT_EQ(GetImagePixel(row.data(), 4, 1, kTexFormatAlpha8, false, -4, 0).a, 128 / 255.0f);
}

TEST(PixelAccess, BilinearSamplesFourTexels) {
  // 2x2 RGBAFloat: texel (1, 1) is returned at (0.5, 0.5), the other three addressed back in.
  const std::vector<float> texels = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1};
  auto sample = [&](float u, float v, bool clamp) {
    return SampleImageBilinear(reinterpret_cast<const uint8_t*>(texels.data()), 2, 2, kTexFormatRGBAFloat, clamp, u, v);
  };
  // The sample position is u times the width with no half-texel shift, so 0.5 * 2 = 1 falls
  // exactly on a texel and no blending happens.
  EXPECT_EQ(sample(0.5f, 0.5f, true), ColorRGBAf(0, 0, 1, 1));
  EXPECT_EQ(sample(0.25f, 0.0f, false), ColorRGBAf(0.5f, 0, 0, 0));
  // -0.25 * 2 = -0.5 lies halfway between texel -1, which wraps to 1, and texel 0: 0.5 * 1 + 0.5 *
  // 0 = 0.5.
  EXPECT_EQ(sample(-0.25f, 0.0f, false), ColorRGBAf(0.5f, 0, 0, 0)) << "repeat from the far end";
  EXPECT_EQ(sample(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), true),
            ColorRGBAf(0, 0, 0, 0))
      << "non-finite coordinates read as 0";
  // 3.0e9 * 2 does not fit a 32-bit integer, so the position has to be brought into range before
  // it becomes a texel index.
  const ColorRGBAf far = sample(3.0e9f, -3.0e9f, true);
  EXPECT_TRUE(std::isfinite(far.r));
  LogCapture capture;
  std::vector<uint8_t> dxt(16, 0);
  // An undecodable format reads as opaque white through the float path, unlike the zero colour
  // DecodePixelToBytes returned for ABGR32.
  EXPECT_EQ(SampleImageBilinear(dxt.data(), 4, 4, kTexFormatDXT5, true, 0.5f, 0.5f), ColorRGBAf(1, 1, 1, 1));
  EXPECT_EQ(GetImagePixel(dxt.data(), 4, 4, kTexFormatDXT5, true, 1, 1), ColorRGBAf(1, 1, 1, 1));
  EXPECT_TRUE(Logged(capture, "Unsupported texture format - needs to be ARGB32"));
}

TEST(PixelAccess, RectangleChecksAndMessages) {
  std::vector<uint8_t> pixels(4 * 4 * 4, 0);
  std::vector<ColorRGBAf> colors(16, ColorRGBAf(1, 0, 0, 1));
  struct Case {
    int32_t x, y, w, h;
    int64_t count;
    const char* message;
  };
  // In the last case x + w is 2147483649. Computed in 32 bits it would wrap to a negative number
  // and pass a test against the width of 4.
  const Case sets[] = {
      {0, 0, 0, 1, 16, "Width and height must be positive"},
      {0, 0, 2, 2, 3, "Array size must be at least width*height"},
      {3, 0, 2, 1, 16, "Texture rectangle is out of bounds"},
      {0x7FFFFFFF, 0, 2, 1, 16, "Texture rectangle is out of bounds"},  // no pass by overflow
  };
  for (const Case& c : sets) {
    // A fresh capture per case keeps an earlier case's message from satisfying the check.
    LogCapture capture;
    EXPECT_EQ(SetImagePixelsRect(pixels.data(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, c.count, colors.data()), 0);
    EXPECT_TRUE(Logged(capture, c.message)) << capture.Text();
  }
  EXPECT_EQ(pixels, std::vector<uint8_t>(64, 0)) << "nothing written for a refused rectangle";

  // The first case is negative on both axes and expects the message that names y. The third
  // expects the two operands printed, not their sum, which would overflow. The count field is
  // unused by the readers.
  const Case gets[] = {
      {-1, -2, 1, 1, 0, "Texture rectangle is out of bounds (-2 < 0)"},
      {3, 0, 2, 1, 0, "Texture rectangle is out of bounds (3 + 2 > 4)"},
      {0, 0x7FFFFFFF, 1, 2, 0, "Texture rectangle is out of bounds (2147483647 + 2 > 4)"},
      {0, 0, -1, 1, 0, "Width and height must be positive"},
  };
  for (const Case& c : gets) {
    LogCapture capture;
    ColorRGBAf out[4];
    ColorRGBA32 out32[4];
    EXPECT_EQ(GetImagePixelsRect(pixels.data(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out), 0);
    EXPECT_EQ(GetImagePixels32Rect(pixels.data(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out32), 0);
    EXPECT_TRUE(Logged(capture, c.message)) << capture.Text();
  }

  ASSERT_EQ(SetImagePixelsRect(pixels.data(), 4, 4, kTexFormatRGBA32, 1, 1, 2, 2, 4, colors.data()), 1);
  ColorRGBA32 read[4];
  ASSERT_EQ(GetImagePixels32Rect(pixels.data(), 4, 4, kTexFormatRGBA32, 1, 1, 2, 2, read), 1);
  // Index 3 is the last pixel of the 2x2 rectangle, image pixel (2, 2). Pixel (0, 0) lies outside
  // and must stay 0.
  EXPECT_EQ(read[3], ColorRGBA32(255, 0, 0, 255));
  EXPECT_EQ(pixels[0], 0);
  LogCapture capture;
  EXPECT_EQ(SetImagePixelsRect(pixels.data(), 4, 4, kTexFormatETC_RGB4, 0, 0, 1, 1, 1, colors.data()), 0);
  // BGRA32 is refused for rectangle writes even though EncodePixelFromBytes can write it.
  EXPECT_EQ(SetImagePixelsRect(pixels.data(), 4, 4, kTexFormatBGRA32, 0, 0, 1, 1, 1, colors.data()), 0);
  EXPECT_TRUE(Logged(capture, "or one of float formats"));
}

// A rectangle is written with each pixel's bytes as the per-pixel codec writes them, in the
// rectangle's rows of a wider image only.
TEST(PixelAccess, RectangleWritesThePerPixelCodecsBytes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Some values sit just beside a rounding edge: 0.0019 * 255 = 0.48 gives 0, 0.002 * 255 = 0.51
  // gives 1, and 0.998 * 255 = 254.49 gives 254.
  const ColorRGBAf colors[6] = {{0.5f, 0.2f, 1.0f, 0.0f},        {-1.0f, 2.0f, nan, 0.998f},
                                {0.0019f, 0.002f, 0.25f, 1.0f},  {1.0f, 0.75f, 0.1f, 0.5f},
                                {0.3333f, 0.6667f, -0.0f, 7.0f}, {0.8f, 0.01f, 0.49f, 0.51f}};
  // RGBA32 by hand: a channel times 255, rounded to nearest; 0 below 0 and for NaN, 255 above 1.
  const uint8_t rgba[6][4] = {{128, 51, 255, 0},   {0, 255, 0, 254},  {0, 1, 64, 255},
                              {255, 191, 26, 128}, {85, 170, 0, 255}, {204, 3, 125, 130}};
  const TextureFormat formats[] = {kTexFormatRGBA32, kTexFormatARGB32,   kTexFormatRGB24,     kTexFormatAlpha8,
                                   kTexFormatRGB565, kTexFormatRGBAHalf, kTexFormatRGBAFloat, kTexFormatRFloat};
  for (TextureFormat f : formats) {
    const int32_t bpp = GetBytesPerPixel(f), width = 5, height = 4;
    // Both images start filled with 0xAB, so the full comparison below also catches a write
    // outside the rectangle.
    std::vector<uint8_t> image(size_t(width * height * bpp), 0xAB), want = image;
    ASSERT_EQ(SetImagePixelsRect(image.data(), width, height, f, 1, 1, 3, 2, 6, colors), 1) << f;
    // Colour i goes to column 1 + i % 3 of row 1 + i / 3. For i = 4 that is pixel (1 + 1) * 5 + 1
    // + 1 = 12.
    for (int32_t i = 0; i < 6; ++i)
      EncodePixelFromColor(want.data() + size_t(((1 + i / 3) * width + 1 + i % 3) * bpp), colors[i], f);
    EXPECT_EQ(image, want) << f;
    // The wanted image is made by the codec itself, so the hand-worked table gives RGBA32 an
    // independent check.
    if (f != kTexFormatRGBA32) continue;
    for (int32_t i = 0; i < 6; ++i)
      EXPECT_EQ(0, std::memcmp(image.data() + size_t(((1 + i / 3) * width + 1 + i % 3) * 4), rgba[i], 4)) << i;
  }
}

// A channel's byte over a sweep of values and the edges (infinities, NaN, -0, just past 1): 0
// below 0 and for NaN, 255 above 1, else the value times 255 rounded to nearest.
TEST(PixelAccess, AChannelsByteClampsAndRounds) {
  std::vector<float> values = {std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               -0.0f,
                               1.0000001f,
                               -1e-30f,
                               1e-30f};
  // Steps of 1/4096 from -0.5 to 1.5 are exact in a float. These 8193 values and the 7 edges make
  // 8200, already a multiple of four.
  for (int i = -2048; i <= 6144; ++i) values.push_back(float(i) / 4096.0f);
  while (values.size() % 4) values.push_back(0.0f);
  std::vector<ColorRGBAf> colors;
  // Four consecutive values fill one colour, so byte i of the RGBA32 output belongs to values[i].
  for (size_t i = 0; i < values.size(); i += 4)
    colors.emplace_back(values[i], values[i + 1], values[i + 2], values[i + 3]);
  const int32_t n = int32_t(colors.size());
  std::vector<uint8_t> bytes(values.size());
  ASSERT_EQ(SetImagePixelsRect(bytes.data(), n, 1, kTexFormatRGBA32, 0, 0, n, 1, n, colors.data()), 1);
  for (size_t i = 0; i < values.size(); ++i) {
    const float v = values[i];
    // Written as !(v >= 0) because comparisons with NaN are false, which sends NaN to 0. Negative
    // zero passes the test and still gives int(0.5) = 0.
    const int want = !(v >= 0.0f) ? 0 : v > 1.0f ? 255 : int(v * 255.0f + 0.5f);
    EXPECT_EQ(bytes[i], want) << v;
  }
}

TEST(PixelAccess, CompressedFormatsReadThroughTheirBlocks) {
  // A 4x8 ETC1 image of two flat blocks: pixel reads and rectangles decode the block they need.
  std::vector<uint8_t> blocks = {0x10, 0x10, 0x10, 0, 0, 0, 0, 0, 0xD0, 0xD0, 0xD0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> level(4 * 8 * 4);
  ASSERT_TRUE(DecompressTextureLevel(kTexFormatETC_RGB4, 4, 8, blocks.data(), blocks.size(), 4, 8, level.data()));
  const ColorRGBAf top = GetImagePixel(blocks.data(), 4, 8, kTexFormatETC_RGB4, true, 2, 1);
  EXPECT_EQ(top.r, level[(1 * 4 + 2) * 4] / 255.0f);
  const ColorRGBAf bottom = GetImagePixel(blocks.data(), 4, 8, kTexFormatETC_RGB4, true, 3, 6);
  EXPECT_EQ(bottom.g, level[(6 * 4 + 3) * 4 + 1] / 255.0f);
  ColorRGBA32 rect[2 * 3];
  // Rows 3 to 5 cross the block edge at row 4, so the first row comes from the upper block and the
  // other two from the lower one.
  ASSERT_EQ(GetImagePixels32Rect(blocks.data(), 4, 8, kTexFormatETC_RGB4, 1, 3, 2, 3, rect), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(std::memcmp(&rect[y * 2 + x], &level[((3 + y) * 4 + 1 + x) * 4], 4), 0) << x << "," << y;

  // ASTC reads align to the format's own block edge (here 5), so a pixel off block
  // boundaries finds its block.
  auto voidExtent = [](uint8_t r) {
    // The red byte is stored twice to fill 16 bits, so it reads back as exactly r / 255.
    std::vector<uint8_t> b = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, r, r, 0, 0, 0, 0, 0xFF, 0xFF};
    return b;
  };
  std::vector<uint8_t> astc;
  for (uint8_t r : {10, 20, 30, 40}) {
    const std::vector<uint8_t> b = voidExtent(r);
    astc.insert(astc.end(), b.begin(), b.end());
  }
  // The 10x10 image is two by two blocks in row order, red 10, 20, 30 and 40. Pixel (7, 2) is in
  // block (1, 0), which holds 20.
  EXPECT_EQ(GetImagePixel(astc.data(), 10, 10, kTexFormatASTC_RGBA_5x5, true, 7, 2).r, 20 / 255.0f);
  EXPECT_EQ(GetImagePixel(astc.data(), 10, 10, kTexFormatASTC_RGBA_5x5, true, 3, 8).r, 30 / 255.0f);
  EXPECT_EQ(GetImagePixel(astc.data(), 10, 10, kTexFormatASTC_RGBA_5x5, true, 9, 9).r, 40 / 255.0f);
  // 0.45 * 10 = 4.5 lies between texels 4 and 5, which belong to different blocks, so both blocks
  // are decoded and blended equally.
  EXPECT_EQ(SampleImageBilinear(astc.data(), 10, 10, kTexFormatASTC_RGBA_5x5, true, 0.45f, 0.0f).r,
            (10 / 255.0f) * 0.5f + (20 / 255.0f) * 0.5f);

  // PVRTC reads only whole images.
  std::vector<uint8_t> pvrtc(4 * 8, 0);
  ColorRGBAf whole[8 * 8];
  EXPECT_EQ(GetImagePixelsRect(pvrtc.data(), 8, 8, kTexFormatPVRTC_RGBA4, 0, 0, 8, 8, whole), 1);
  LogCapture capture;
  // The same data that just decoded as a whole is refused for a 4x4 part: the result is 0 and the
  // unsupported-format message is logged.
  EXPECT_EQ(GetImagePixelsRect(pvrtc.data(), 8, 8, kTexFormatPVRTC_RGBA4, 0, 0, 4, 4, whole), 0);
  EXPECT_TRUE(Logged(capture, "one of supported compressed formats."));
}

}  // namespace
