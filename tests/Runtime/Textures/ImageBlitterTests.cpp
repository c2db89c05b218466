// The blitter: copies, conversions between integer formats through their direct converters or
// ARGB32, float and half conversions with their rounding, and point and bilinear scaling.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Textures/HalfFloat.h"
#include "Runtime/Textures/ImageBlitter.h"
#include "Runtime/Textures/ImageView.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Wraps a vector as a tightly packed image: the row size comes from width and format alone, with
// no padding. The vector's length is not checked here, so the caller must size it for width times
// height pixels and keep it alive while the view is used.
template <typename T>
ImageView View(int32_t width, int32_t height, TextureFormat format, std::vector<T>& storage) {
  return ImageView(width, height, RowByteCount(width, format), format, storage.data());
}

// Blits a single row of count pixels between two formats at equal width, so no scaling takes part.
// The output starts as 0xCD, which lets a caller tell a pair that was refused from one that wrote
// zeros.
std::vector<uint8_t> Convert(TextureFormat from, std::vector<uint8_t> pixels, TextureFormat to, int32_t count = 1) {
  std::vector<uint8_t> out(size_t(GetBytesPerPixel(to)) * size_t(count), 0xCD);
  ImageView::Blit(View(count, 1, to, out), View(count, 1, from, pixels), kImageFilterCopy);
  return out;
}

TEST(ImageBlitter, IntegerConversionsMatchChannelsByName) {
  struct Case {
    TextureFormat from;
    std::vector<uint8_t> source;
    TextureFormat to;
    std::vector<uint8_t> expected;
  };
  // 16-bit formats are listed as little-endian bytes. In the second case 200, 100 and 50 are cut
  // to 25, 25 and 6 by dropping low bits, which packs to 0xCB26 and is stored as 0x26, 0xCB. In
  // the ARGB4444 to RGB565 case the word is 0xF03A: green 3 widens to 0x33 and then narrows to 12,
  // blue 0xA widens to 0xAA and narrows to 21, giving 0x0195.
  const Case cases[] = {
      {kTexFormatRGB565, {0x00, 0xF8}, kTexFormatARGB32, {255, 255, 0, 0}},
      {kTexFormatARGB32, {255, 200, 100, 50}, kTexFormatRGB565, {0x26, 0xCB}},
      {kTexFormatARGB4444, {0x21, 0x84}, kTexFormatARGB32, {0x88, 0x44, 0x22, 0x11}},
      {kTexFormatRGB24, {10, 20, 30}, kTexFormatAlpha8, {255}},  // through ARGB32: opaque
      {kTexFormatAlpha8, {0x80}, kTexFormatRGBA32, {0, 0, 0, 0x80}},
      {kTexFormatARGB32, {1, 2, 3, 4}, kTexFormatABGR32, {1, 4, 3, 2}},
      {kTexFormatBGRA32, {3, 2, 1, 4}, kTexFormatRGBA32, {1, 2, 3, 4}},  // through ARGB32
      {kTexFormatRGB565, {0xFF, 0xFF}, kTexFormatRGBA4444, {0xFF, 0xFF}},
      {kTexFormatARGB4444, {0x3A, 0xF0}, kTexFormatRGB565, {0x95, 0x01}},  // 4 to 5 and 6 bits widen
      {kTexFormatRGBA4444, {0x12, 0x34}, kTexFormatBGR24, {0x11, 0x44, 0x33}},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.from, c.source, c.to), c.expected) << c.from << " to " << c.to;
}

TEST(ImageBlitter, EveryIntegerFormatReachesARGB32Directly) {
  for (TextureFormat f : {kTexFormatAlpha8, kTexFormatARGB4444, kTexFormatRGB24, kTexFormatRGBA32, kTexFormatRGB565,
                          kTexFormatBGR24, kTexFormatRGBA4444, kTexFormatBGRA32, kTexFormatABGR32}) {
    EXPECT_NE(GetPixelConverter(f, kTexFormatARGB32), nullptr) << f;
    EXPECT_NE(GetPixelConverter(kTexFormatARGB32, f), nullptr) << f;
  }
  // This pair has no converter of its own, so the plan below has to take two steps. Both formats
  // do have one to and from ARGB32, as the loop above checks.
  EXPECT_EQ(GetPixelConverter(kTexFormatBGR24, kTexFormatRGB24), nullptr);
  ConversionPlan plan;
  MakeConversionPlan(plan, kTexFormatBGR24, kTexFormatRGB24);
  EXPECT_TRUE(plan.twoStep);
  ConversionPlan none;
  MakeConversionPlan(none, kTexFormatPacked16, kTexFormatRGBA32);
  EXPECT_FALSE(none.IsValid());
  // With an invalid plan the blit must leave the destination alone, so the 0xCD fill of Convert
  // survives.
  std::vector<uint8_t> out = Convert(kTexFormatPacked16, {1, 2}, kTexFormatRGBA32);
  EXPECT_EQ(out, std::vector<uint8_t>(4, 0xCD)) << "a pair without converters is not converted";
}

TEST(ImageBlitter, FloatAndHalfConversions) {
  const float r[] = {0.5f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
  std::vector<uint8_t> source(sizeof(r));
  std::memcpy(source.data(), r, sizeof(r));
  // 0.5 becomes 127.5 and rounds up to 128, while -1 and NaN both end as 0. The channels that
  // RFloat lacks are filled with one, so green, blue and alpha come out as 255.
  EXPECT_EQ(Convert(kTexFormatRFloat, source, kTexFormatARGB32, 3),
            (std::vector<uint8_t>{255, 128, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255}));

  // 0.25 is a power of two and exact as a half, which is why the comparison below can ask for
  // equality.
  const uint16_t half = FloatToHalf(0.25f);
  std::vector<uint8_t> halfBytes(2);
  std::memcpy(halfBytes.data(), &half, 2);
  std::vector<uint8_t> rgba = Convert(kTexFormatRHalf, halfBytes, kTexFormatRGBAFloat);
  float floats[4];
  std::memcpy(floats, rgba.data(), 16);
  EXPECT_EQ(floats[0], 0.25f);
  EXPECT_EQ(floats[1], 1.0f);
  EXPECT_EQ(floats[3], 1.0f);

  // ARGB32 bytes become floats by the single-precision 1/255, multiplied.
  std::vector<uint8_t> toFloat = Convert(kTexFormatARGB32, {255, 51, 0, 1}, kTexFormatARGBFloat);
  std::memcpy(floats, toFloat.data(), 16);
  // Compared exactly: a division by 255 could differ from this product in the last bit. Index 0 is
  // alpha, since the target keeps the ARGB order.
  EXPECT_EQ(floats[0], 255 * 0.003921568859368563f);
  EXPECT_EQ(floats[1], 51 * 0.003921568859368563f);
  EXPECT_EQ(floats[3], 0.003921568859368563f);

  int pairs = 0;
  const TextureFormat family[] = {kTexFormatRFloat,    kTexFormatRGFloat, kTexFormatRGBFloat, kTexFormatRGBAFloat,
                                  kTexFormatARGBFloat, kTexFormatRHalf,   kTexFormatRGHalf,   kTexFormatRGBAHalf};
  for (TextureFormat a : family)
    for (TextureFormat b : family) {
      // A format paired with itself has no converter, so 8 by 8 combinations less the 8 equal ones
      // leave the 56 counted below.
      EXPECT_EQ(GetFloatConverter(a, b) != nullptr, a != b) << a << " " << b;
      pairs += GetFloatConverter(a, b) != nullptr;
    }
  EXPECT_EQ(pairs, 56);
}

TEST(ImageBlitter, FloatToHalfRoundsHalfUp) {
  struct Case {
    float value;
    uint16_t half;
  };
  // The edges of the half range. 65504 is the largest finite half, and 65520 lies midway to the
  // next step, so it rounds up to infinity. 1.00048828125 is 1 + 2^-11, midway between 0x3C00 and
  // 0x3C01; rounding ties to even would give 0x3C00 instead. 1.0e-8 is less than half of the
  // smallest subnormal, 2^-24, and becomes 0. Negative zero loses its sign.
  const Case cases[] = {{1.0f, 0x3C00},
                        {65504.0f, 0x7BFF},
                        {65520.0f, 0x7C00},
                        {1.0e-8f, 0x0000},
                        {-0.0f, 0x0000},
                        {std::ldexp(1.0f, -24), 0x0001},
                        {1.00048828125f, 0x3C01},
                        {-2.0f, 0xC000},
                        {std::numeric_limits<float>::infinity(), 0x7C00},
                        {1.0e6f, 0x7C00},
                        {std::ldexp(1.0f, -14), 0x0400}};
  for (const Case& c : cases) EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
  // Only the exponent bits are looked at; the sign and the mantissa of the result are left open.
  EXPECT_EQ(FloatToHalf(std::numeric_limits<float>::quiet_NaN()) & 0x7C00, 0x7C00);
}

TEST(ImageBlitter, HalfToFloatIsExactForEveryHalf) {
  // CRC-32 of the float32 bytes of every half that is not a NaN, as python3's struct 'e'
  // unpacks them (2046 halves are NaNs).
  uint32_t crc = CRC32Begin();
  int nans = 0;
  for (uint32_t h = 0; h < 65536; ++h) {
    const float f = HalfToFloatLookup(uint16_t(h));
    const float exact = HalfToFloat(uint16_t(h));
    // The table and the computed conversion are compared bit for bit, because a NaN is unequal to
    // itself under a float comparison.
    EXPECT_EQ(std::memcmp(&f, &exact, 4), 0) << h;
    // NaNs stay out of the checksum, as their payload bits may differ between implementations. The
    // rest enter in rising order of h, on which the CRC depends.
    if (std::isnan(f)) {
      ++nans;
      continue;
    }
    crc = CRC32Update(crc, &f, 4);
  }
  EXPECT_EQ(CRC32End(crc), 0x58A2254Bu);
  // An exponent of all ones with a nonzero mantissa is a NaN: 1023 mantissas for each of two
  // signs.
  EXPECT_EQ(nans, 2046);
  for (uint32_t h = 0; h < 65536; ++h) {
    const float f = HalfToFloat(uint16_t(h));
    if (!std::isnan(f) && h != 0x8000) {  // -0 gives 0x0000
      EXPECT_EQ(FloatToHalf(f), h) << h;
    }
  }
}

TEST(ImageBlitter, SameFormatCopiesTheOverlap) {
  std::vector<uint8_t> small = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<uint8_t> large(4 * 4 * 3, 0);
  // Rows are 6 bytes in the source and 12 in the destination, so the second source row lands at
  // byte 12. Byte 6 lies right of the overlap and byte 24 starts the third row; both must stay 0.
  ImageView::Blit(View(4, 4, kTexFormatRGB24, large), View(2, 2, kTexFormatRGB24, small), kImageFilterCopy);
  EXPECT_EQ(std::vector<uint8_t>(large.begin(), large.begin() + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(std::vector<uint8_t>(large.begin() + 12, large.begin() + 18), (std::vector<uint8_t>{7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(large[6], 0);
  EXPECT_EQ(large[24], 0);
}

TEST(ImageBlitter, PointAndBilinearScaling) {
  std::vector<uint8_t> row = {10, 20, 30, 40};
  std::vector<uint8_t> half(2);
  // Halving takes the source pixel under each target centre: (0 + 0.5) * 2 = 1 and (1 + 0.5) * 2 =
  // 3, hence 20 and 40.
  ImageView::Blit(View(2, 1, kTexFormatAlpha8, half), View(4, 1, kTexFormatAlpha8, row), kImageFilterPoint);
  EXPECT_EQ(half, (std::vector<uint8_t>{20, 40}));

  std::vector<uint8_t> two = {0, 255}, four(4);
  // The ends of the target map onto the ends of the source, so the ideal values are 0, 85, 170 and
  // 255. The fixed-point weights round down, which costs one from the second value on.
  ImageView::Blit(View(4, 1, kTexFormatAlpha8, four), View(2, 1, kTexFormatAlpha8, two), kImageFilterBilinear);
  EXPECT_EQ(four, (std::vector<uint8_t>{0, 84, 169, 254}));

  // RGB565 scales per 5- and 6-bit channel with 5-bit weights; converted targets scale in the
  // working format (here the destination's, since RGB24 precedes RGB565) and convert once per row.
  std::vector<uint16_t> words = {0xF800, 0x07E0};
  std::vector<uint16_t> wide(3);
  ImageView::Blit(View(3, 1, kTexFormatRGB565, wide), View(2, 1, kTexFormatRGB565, words), kImageFilterBilinear);
  EXPECT_EQ(wide[0], 0xF800);
  // Halfway between the two pixels, red 31 gives 15 and green 63 gives 31, both rounded down.
  EXPECT_EQ(wide[1], uint16_t(15 << 11 | 31 << 5));
  EXPECT_EQ(wide[2], 0x07E0);
  std::vector<uint8_t> rgb(9);
  ImageView::Blit(View(3, 1, kTexFormatRGB24, rgb), View(2, 1, kTexFormatRGB565, words), kImageFilterBilinear);
  // Byte 0 is the red of the first pixel and byte 7 the green of the third, so full 5- and 6-bit
  // channels must widen to 255.
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[7], 255);

  // Two rows into four: the second source row is reused, not read past.
  std::vector<uint8_t> column = {0, 200};
  std::vector<uint8_t> tall(4);
  ImageView::Blit(View(1, 4, kTexFormatAlpha8, tall), View(1, 2, kTexFormatAlpha8, column), kImageFilterBilinear);
  EXPECT_EQ(tall, (std::vector<uint8_t>{0, 66, 132, 199}));
}

TEST(ImageBlitter, FloatScalingOnlyForRGBAFloat) {
  // The output starts with a marker value, so a refused blit can be told from one that wrote
  // something.
  std::vector<uint16_t> halves(4 * 4, 0x3C00), halvesOut(2 * 4, 0x1234);
  {
    LogCapture capture;
    ImageView::Blit(View(2, 1, kTexFormatRGBAHalf, halvesOut), View(4, 1, kTexFormatRGBAHalf, halves),
                    kImageFilterBilinear);
    EXPECT_NE(capture.Text().find("Bilinear floating-point blitter is only supported for RGBA float formats"),
              std::string::npos);
  }
  EXPECT_EQ(halvesOut, std::vector<uint16_t>(8, 0x1234));
  std::vector<float> floats(4 * 4, 0.0f);
  // Equal sizes need no filtering, so the half format refused above is accepted here even with the
  // bilinear filter.
  ImageView::Blit(View(4, 1, kTexFormatRGBAFloat, floats), View(4, 1, kTexFormatRGBAHalf, halves),
                  kImageFilterBilinear);
  EXPECT_EQ(floats[5], 1.0f) << "same size converts";

  // Two RGBA pixels, opaque black and opaque white. The middle target pixel is 0.5 per colour
  // channel, which rounds to 128, with alpha first in the output.
  std::vector<float> gradient = {0, 0, 0, 1, 1, 1, 1, 1};
  std::vector<uint8_t> argb(3 * 4);
  ImageView::Blit(View(3, 1, kTexFormatARGB32, argb), View(2, 1, kTexFormatRGBAFloat, gradient), kImageFilterBilinear);
  EXPECT_EQ(argb, (std::vector<uint8_t>{255, 0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255}));

  std::vector<float> red = {0.5f, 0.5f};
  std::vector<uint8_t> untouched(3 * 4, 7);
  // This capture covers both remaining blits. Their messages differ, so the first cannot satisfy
  // the search for the second.
  LogCapture capture;
  ImageView::Blit(View(3, 1, kTexFormatARGB32, untouched), View(2, 1, kTexFormatRFloat, red), kImageFilterBilinear);
  EXPECT_NE(capture.Text().find("Bilinear floating-point blitter is only supported for RGBA float formats"),
            std::string::npos);
  EXPECT_EQ(untouched, std::vector<uint8_t>(12, 7));
  std::vector<uint16_t> halfTarget(3, 0);
  ImageView::Blit(View(3, 1, kTexFormatRHalf, halfTarget), View(2, 1, kTexFormatRGBAFloat, gradient),
                  kImageFilterBilinear);
  EXPECT_NE(capture.Text().find("Bilinear floating-point blitter is not supported for different pixel formats"),
            std::string::npos);
}

}  // namespace
