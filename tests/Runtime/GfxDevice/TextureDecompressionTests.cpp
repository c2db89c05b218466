// Software decoding of compressed levels: which formats need it, what is decoded, and the
// texels written for levels and destinations that are not whole blocks. The decoded texels
// themselves are checked against a GL driver's decoder in the OpenGL ES tests.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/TextureDecompression.h"

namespace {

TEST(TextureDecompression, OnlyUnsupportedCompressedFormatsNeedIt) {
  GpuCapabilities caps;
  caps.textureFormatSupport[12] = 1;
  struct Case {
    int32_t format;
    bool needed;
  };
  const Case cases[] = {{10, true}, {12, false}, {24, false}, {28, true}, {34, true}, {37, false},
                        {41, true}, {59, true}, {4, false}, {60, false}};
  for (const Case& c : cases) EXPECT_EQ(NeedsSoftwareDecompression(caps, c.format), c.needed) << c.format;
}

TEST(TextureDecompression, LevelsWriteOnlyTheTexelsInsideTheDestination) {
  // Four ETC1 blocks of one flat colour each, read by a 6 x 6 level.
  std::vector<uint8_t> blocks;
  for (uint8_t level : {0x10, 0x50, 0x90, 0xD0})
    blocks.insert(blocks.end(), {level, level, level, 0x00, 0x00, 0x00, 0x00, 0x00});
  std::vector<uint8_t> wide(8 * 8 * 4, 0xCD), exact(6 * 6 * 4 + 4, 0xCD);
  ASSERT_TRUE(DecompressTextureLevel(34, 6, 6, blocks.data(), 8, 8, wide.data()));
  ASSERT_TRUE(DecompressTextureLevel(34, 6, 6, blocks.data(), 6, 6, exact.data()));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(exact[(y * 6 + x) * 4 + c], wide[(y * 8 + x) * 4 + c]) << x << "," << y;
  EXPECT_EQ(exact[6 * 6 * 4], 0xCD) << "nothing past the destination";
  EXPECT_NE(wide[(7 * 8 + 7) * 4 + 3], 0xCD) << "whole blocks fill a destination of whole blocks";

  // Punch-through alpha: a texel coded transparent is (0, 0, 0, 0); index 0 takes no modifier.
  const uint8_t punch[8] = {0x80, 0x80, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00};
  std::vector<uint8_t> texels(4 * 4 * 4, 0xCD);
  ASSERT_TRUE(DecompressTextureLevel(46, 4, 4, punch, 4, 4, texels.data()));
  EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(texels.begin() + 4, texels.begin() + 8), (std::vector<uint8_t>{132, 132, 132, 255}));

  // Formats without a decoder write nothing.
  std::vector<uint8_t> untouched(4 * 4 * 4, 0xCD);
  EXPECT_FALSE(DecompressTextureLevel(12, 4, 4, blocks.data(), 4, 4, untouched.data()));
  EXPECT_EQ(untouched, std::vector<uint8_t>(4 * 4 * 4, 0xCD));
}

}  // namespace
