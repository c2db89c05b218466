// Software decoding of compressed levels: which formats need it, the warning lines, what is
// decoded, and the texels written for levels and destinations that are not whole blocks; the
// block-row copy and edge replication. ETC and ASTC texels are checked against a GL driver's
// decoder in the OpenGL ES tests, PVRTC texels against an independent reference decoder.

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

TEST(TextureDecompression, OnlyUnsupportedCompressedFormatsNeedIt) {
  GpuCapabilities caps;
  caps.textureFormatSupport[12] = 1;
  struct Case {
    int32_t format;
    bool needed;
  };
  const Case cases[] = {{10, true},  {12, false}, {24, false}, {28, true}, {34, true},
                        {37, false}, {41, true},  {59, true},  {4, false}, {60, false}};
  for (const Case& c : cases) EXPECT_EQ(NeedsSoftwareDecompression(caps, c.format), c.needed) << c.format;
}

TEST(TextureDecompression, LevelsWriteOnlyTheTexelsInsideTheDestination) {
  // Four ETC1 blocks of one flat colour each, read by a 6 x 6 level.
  std::vector<uint8_t> blocks;
  for (uint8_t level : {0x10, 0x50, 0x90, 0xD0})
    blocks.insert(blocks.end(), {level, level, level, 0x00, 0x00, 0x00, 0x00, 0x00});
  std::vector<uint8_t> wide(8 * 8 * 4, 0xCD), exact(6 * 6 * 4 + 4, 0xCD);
  ASSERT_TRUE(DecompressTextureLevel(34, 6, 6, blocks.data(), blocks.size(), 8, 8, wide.data()));
  ASSERT_TRUE(DecompressTextureLevel(34, 6, 6, blocks.data(), blocks.size(), 6, 6, exact.data()));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(exact[(y * 6 + x) * 4 + c], wide[(y * 8 + x) * 4 + c]) << x << "," << y;
  EXPECT_EQ(exact[6 * 6 * 4], 0xCD) << "nothing past the destination";
  EXPECT_NE(wide[(7 * 8 + 7) * 4 + 3], 0xCD) << "whole blocks fill a destination of whole blocks";

  // Punch-through alpha: a texel coded transparent is (0, 0, 0, 0); index 0 takes no modifier.
  const uint8_t punch[8] = {0x80, 0x80, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00};
  std::vector<uint8_t> texels(4 * 4 * 4, 0xCD);
  ASSERT_TRUE(DecompressTextureLevel(46, 4, 4, punch, sizeof(punch), 4, 4, texels.data()));
  EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(texels.begin() + 4, texels.begin() + 8), (std::vector<uint8_t>{132, 132, 132, 255}));

  // Formats without a decoder write nothing.
  std::vector<uint8_t> untouched(4 * 4 * 4, 0xCD);
  EXPECT_FALSE(DecompressTextureLevel(12, 4, 4, blocks.data(), blocks.size(), 4, 4, untouched.data()));
  EXPECT_EQ(untouched, std::vector<uint8_t>(4 * 4 * 4, 0xCD));
}

TEST(TextureDecompression, ShortLevelsReadOnlyTheBytesTheyHold) {
  // Levels sized by the byte-size rule hold less than their whole blocks (6 x 6 ETC1: 18 of
  // 32 bytes); a caller may also hold less than the rule. Nothing past the bytes is read (the
  // sanitizer build sees any such read) and the missing bytes decode as zeros.
  struct Case {
    TextureFormat format;
    int32_t width, height;
    size_t held;  // 0: the level's rule size
  };
  const Case cases[] = {{kTexFormatETC_RGB4, 6, 6, 0},       {kTexFormatETC2_RGBA8, 6, 6, 0},
                        {kTexFormatETC2_RGBA1, 5, 9, 0},     {kTexFormatPVRTC_RGBA4, 8, 8, 20},
                        {kTexFormatASTC_RGBA_5x5, 7, 3, 24}, {kTexFormatETC2_RGB, 4, 4, 0}};
  uint32_t x = 7;
  for (const Case& c : cases) {
    const size_t held = c.held ? c.held : ImageLevelByteSize(c.width, c.height, c.format);
    const size_t whole = DecodedBlockBytes(c.format, c.width, c.height);
    std::vector<uint8_t> level(held);
    for (uint8_t& b : level) b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
    std::vector<uint8_t> padded(level);
    padded.resize(std::max(whole, held), 0);
    const size_t texels = size_t(c.width) * size_t(c.height) * 4;
    std::vector<uint8_t> fromLevel(texels, 0xCD), fromPadded(texels, 0xAB);
    ASSERT_TRUE(DecompressTextureLevel(c.format, c.width, c.height, level.data(), level.size(), c.width, c.height,
                                       fromLevel.data()));
    ASSERT_TRUE(DecompressTextureLevel(c.format, c.width, c.height, padded.data(), padded.size(), c.width, c.height,
                                       fromPadded.data()));
    EXPECT_EQ(fromLevel, fromPadded) << c.format << " " << c.width << "x" << c.height;
  }
  EXPECT_EQ(ImageLevelByteSize(6, 6, kTexFormatETC_RGB4), 18u);
  EXPECT_EQ(DecodedBlockBytes(kTexFormatETC_RGB4, 6, 6), 32u);
}

TEST(TextureDecompression, WarningLinesNameTheFamily) {
  struct Case {
    TextureFormat format;
    const char* line;
  };
  const Case cases[] = {
      {kTexFormatDXT5, "WARNING: DXT texture format is not supported, decompressing texture\n"},
      {kTexFormatPVRTC_RGB2, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
      {kTexFormatETC_RGB4, "WARNING: ETC texture format is not supported, decompressing texture\n"},
      {kTexFormatATC_RGBA8, "WARNING: ATC texture format is not supported, decompressing texture\n"},
      {kTexFormatEAC_RG, "WARNING: EAC texture format is not supported, decompressing texture\n"},
      {kTexFormatETC2_RGBA1, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
      {kTexFormatASTC_RGBA_8x8, "WARNING: ASTC texture format is not supported, decompressing texture\n"},
      {kTexFormatCrunchedA, "WARNING: Crunch texture format is not supported, decompressing texture\n"},
      {24, "WARNING: Compressed texture format (24) is not supported, decompressing texture\n"},
  };
  for (const Case& c : cases) {
    LogCapture capture;
    WarnTextureFormatDecompressed(c.format);
    EXPECT_NE(capture.Text().find(std::string(c.line).substr(0, std::string(c.line).size() - 1)), std::string::npos)
        << c.format << ": " << capture.Text();
  }
}

TEST(TextureDecompression, ASTCChannelsOutsideZeroToOneClampAndNaNReadsAsZero) {
  // A fuzz find: an HDR block decoded to NaN, whose conversion to an integer was undefined.
  struct Case {
    float value;
    uint8_t byte;
  };
  for (const Case& c : {Case{std::nanf(""), 0}, Case{-std::nanf(""), 0}, Case{-1.0f, 0}, Case{0.0f, 0}, Case{0.5f, 128},
                        Case{1.0f, 255}, Case{7.0f, 255}, Case{INFINITY, 255}, Case{-INFINITY, 0}})
    EXPECT_EQ(ASTCFloatToByte(c.value), c.byte) << c.value;
}

TEST(TextureDecompression, ASTCDecodesThroughTheCodecAtAnyLevelSize) {
  // Void-extent blocks of one colour each (16-bit channels, multiples of 257 for exact bytes).
  auto voidExtent = [](uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
    std::vector<uint8_t> block = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (uint16_t v : {r, g, b, a}) block.push_back(uint8_t(v)), block.push_back(uint8_t(v >> 8));
    return block;
  };
  std::vector<uint8_t> blocks = voidExtent(255 * 257, 128 * 257, 0, 255 * 257);
  const std::vector<uint8_t> second = voidExtent(0, 0, 64 * 257, 32 * 257);
  blocks.insert(blocks.end(), second.begin(), second.end());
  std::vector<uint8_t> texels(7 * 3 * 4 + 4, 0xCD);
  ASSERT_TRUE(DecompressTextureLevel(kTexFormatASTC_RGBA_5x5, 7, 3, blocks.data(), blocks.size(), 7, 3, texels.data()));
  EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4), (std::vector<uint8_t>{255, 128, 0, 255}));
  const size_t last = (2 * 7 + 6) * 4;
  EXPECT_EQ(std::vector<uint8_t>(texels.begin() + last, texels.begin() + last + 4),
            (std::vector<uint8_t>{0, 0, 64, 32}));
  EXPECT_EQ(texels[7 * 3 * 4], 0xCD) << "nothing past the level";

  // Each byte is the top 8 bits of the 16-bit texel, also for multiples of 256 above 0x8000
  // and for the values just below them.
  const std::vector<uint8_t> steps = voidExtent(0x8A00, 0x80FF, 0xFF00, 0x8100);
  std::vector<uint8_t> step(4 * 4 * 4, 0xCD);
  ASSERT_TRUE(DecompressTextureLevel(kTexFormatASTC_RGBA_4x4, 4, 4, steps.data(), steps.size(), 4, 4, step.data()));
  EXPECT_EQ(std::vector<uint8_t>(step.end() - 4, step.end()), (std::vector<uint8_t>{0x8A, 0x80, 0xFF, 0x81}));
  EXPECT_EQ(GetASTCBlockEdge(kTexFormatASTC_RGB_12x12), 12);
  EXPECT_EQ(GetASTCBlockEdge(kTexFormatETC_RGB4), 0);
}

TEST(TextureDecompression, FormatsWithoutADecoderReportFalse) {
  GpuCapabilities caps;
  EXPECT_TRUE(NeedsSoftwareDecompression(caps, kTexFormatDXT5));
  std::vector<uint8_t> blocks(16, 0), untouched(16 * 4, 0xCD);
  for (TextureFormat f : {kTexFormatDXT1, kTexFormatDXT5, kTexFormatCrunchedA, kTexFormatATC_RGB4, kTexFormatEAC_R,
                          kTexFormatEAC_RG_SIGNED, kTexFormatRGBA32})
    EXPECT_FALSE(DecompressTextureLevel(f, 4, 4, blocks.data(), blocks.size(), 4, 4, untouched.data())) << f;
  EXPECT_EQ(untouched, std::vector<uint8_t>(16 * 4, 0xCD));
}

TEST(TextureDecompression, BlockRowsCopyIntoALargerLayout) {
  std::vector<uint8_t> level(16, 0xAB), destination(4 * 16, 0xCD);
  CopyCompressedBlockRows(kTexFormatDXT5, level.data(), 4, 4, destination.data(), 8, 8, true);
  EXPECT_EQ(std::vector<uint8_t>(destination.begin(), destination.begin() + 16), std::vector<uint8_t>(16, 0xAB));
  EXPECT_EQ(std::vector<uint8_t>(destination.begin() + 16, destination.end()), std::vector<uint8_t>(48, 0));
  std::vector<uint8_t> etc(16, 0x11), kept(32, 0xCD);
  CopyCompressedBlockRows(kTexFormatETC_RGB4, etc.data(), 8, 4, kept.data(), 16, 4, false);
  EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.begin() + 16), std::vector<uint8_t>(16, 0x11));
  EXPECT_EQ(kept[16], 0xCD) << "without clear the rest stays";
}

TEST(TextureDecompression, EdgesRepeatIntoTheMargin) {
  std::vector<uint8_t> pixels = {1, 2, 0, 0,  //
                                 3, 4, 0, 0,  //
                                 0, 0, 0, 0};
  ReplicateImageEdges(ImageView(4, 3, 4, kTexFormatAlpha8, pixels.data()), 2, 2);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4}));
}

// The blocks of a case: bytes of a 31-bit linear congruential sequence, as the reference
// decoder (tools/pvrtc_reference.py) makes them.
std::vector<uint8_t> GeneratedBlocks(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count * 8);
  uint64_t x = seed;
  for (uint8_t& b : bytes) {
    x = (1103515245u * x + 12345u) % (uint64_t(1) << 31);
    b = uint8_t(x >> 16);
  }
  return bytes;
}

TEST(TextureDecompression, PVRTCMatchesTheReferenceDecoder) {
  struct Case {
    TextureFormat format;
    int32_t width, height;
    uint32_t seed, crc;  // CRC-32 of the reference decoder's RGBA bytes
  };
  const Case cases[] = {
      {33, 8, 8, 1, 0x42F604CE},   {32, 16, 8, 2, 0x486686C1},  {33, 8, 16, 3, 0xB8123624},
      {33, 16, 16, 4, 0x27031314}, {33, 4, 4, 5, 0x614B6365},   {31, 16, 8, 6, 0x35B73915},
      {30, 32, 16, 7, 0xA6A02D16}, {31, 16, 32, 8, 0xA075BDA3}, {31, 8, 8, 9, 0x5F6D9B3E},
  };
  for (const Case& c : cases) {
    const int32_t wordWidth = c.format <= kTexFormatPVRTC_RGBA2 ? 8 : 4;
    const size_t words = size_t(std::max(c.width / wordWidth, 2)) * size_t(std::max(c.height / 4, 2));
    const std::vector<uint8_t> blocks = GeneratedBlocks(words, c.seed);
    std::vector<uint8_t> texels(size_t(c.width) * size_t(c.height) * 4 + 4, 0xCD);
    ASSERT_TRUE(DecompressTextureLevel(c.format, c.width, c.height, blocks.data(), blocks.size(), c.width, c.height,
                                       texels.data()));
    EXPECT_EQ(CRC32End(CRC32Update(CRC32Begin(), texels.data(), texels.size() - 4)), c.crc)
        << c.format << " " << c.width << "x" << c.height;
    EXPECT_EQ(texels[texels.size() - 4], 0xCD) << "a 4x4 level of a 2x2 grid writes only its texels";
  }
}

}  // namespace
