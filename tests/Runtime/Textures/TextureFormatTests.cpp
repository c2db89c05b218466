// Format values and their size rules: bytes per pixel, level and chain sizes, mip counts, the
// predicates and the device size of a requested size.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Textures/TextureFormat.h"

namespace {

// Covers block formats, formats with a smallest size, plain pixel formats and input that has no
// size.
TEST(TextureFormat, LevelByteSizesFollowEachFamilysRule) {
  struct Case {
    int32_t width, height;
    TextureFormat format;
    uint32_t bytes;
  };
  // DXT5 and ASTC count whole blocks: 5 x 5 in DXT5 is 2 * 2 blocks of 16 bytes, 64. ETC counts
  // texels once past its smallest size: 6 x 6 at half a byte is 18, not the 32 of four blocks.
  // PVRTC raises 1 x 1 to its smallest level, 32 bytes. RGB24 rows are not padded, and an invalid
  // format or a side below one gives 0.
  const Case cases[] = {
      {1, 1, kTexFormatDXT1, 8},           {5, 5, kTexFormatDXT5, 64},
      {1, 1, kTexFormatPVRTC_RGB2, 32},    {1, 1, kTexFormatPVRTC_RGBA4, 32},
      {1, 1, kTexFormatETC_RGB4, 8},       {6, 6, kTexFormatETC_RGB4, 18},
      {1, 1, kTexFormatEAC_RG, 16},        {13, 13, kTexFormatASTC_RGBA_12x12, 64},
      {7, 3, kTexFormatASTC_RGBA_5x5, 32}, {3, 2, kTexFormatRGB24, 18},
      {2, 2, kTexFormatRGBAFloat, 64},     {4, 4, 24, 0},
      {0, 4, kTexFormatRGBA32, 0},         {4, -1, kTexFormatDXT1, 0},
      {16, 16, kTexFormatETC2_RGBA8, 256},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ImageLevelByteSize(c.width, c.height, c.format), c.bytes)
        << c.width << "x" << c.height << " " << c.format;
}

TEST(TextureFormat, MipChainsAndLevelCounts) {
  // Nine levels of a 256 x 256 image hold 87381 texels, at four bytes each.
  EXPECT_EQ(MipChainByteSize(256, 256, kTexFormatRGBA32, 9), 349524u);
  EXPECT_EQ(MipChainByteSize(256, 256, kTexFormatRGBA32, 0), 0u);
  EXPECT_EQ(MipChainByteSize(0, 256, kTexFormatRGBA32, 3), 0u);
  // The height stays at 1 while the width halves, giving 4, 2 and 1 texels.
  EXPECT_EQ(FullMipChainByteSize(4, 1, kTexFormatAlpha8), 4u + 2u + 1u);
  EXPECT_EQ(MipLevelCount(1, 1, 1), 1);
  EXPECT_EQ(MipLevelCount(256, 100, 1), 9);
  EXPECT_EQ(MipLevelCount(1024, 1, 1), 11);
  EXPECT_EQ(MipLevelCount(0, 0, 0), 0);
  // The sides need one and two halvings, and the larger number wins. A target bigger than the
  // image gives level 0.
  EXPECT_EQ(MipLevelForSize(1024, 512, 256, 256), 2);
  EXPECT_EQ(MipLevelForSize(100, 100, 200, 200), 0);
  // The height decides: 1000 halved three times is 125, still at least 100, and a fourth halving
  // would fall below it.
  EXPECT_EQ(MipLevelForSize(100, 1000, 100, 100), 3);
}

TEST(TextureFormat, PredicatesMatchTheFormatTable) {
  // Starts below zero and runs past the last valid value, so the gaps and both ends are checked.
  // The two predicates are independent: 28 and 29 count as compressed without being valid, while
  // 60 and 61 are valid and not compressed.
  for (TextureFormat f = -2; f < 70; ++f) {
    const bool valid = (f >= 1 && f <= 22) || (f >= 30 && f <= 36) || (f >= 41 && f <= 61);
    EXPECT_EQ(IsValidTextureFormat(f), valid) << f;
    const bool compressed = (f >= 10 && f <= 12) || (f >= 28 && f <= 36) || (f >= 41 && f <= 59);
    EXPECT_EQ(IsCompressedTextureFormat(f), compressed) << f;
    if (compressed) {
      EXPECT_EQ(GetBytesPerPixel(f), 0) << f;
      EXPECT_EQ(RowByteCount(16, f), 0) << f;
    }
    EXPECT_EQ(GetUncompressedBytesPerPixel(f), compressed ? 0 : GetBytesPerPixel(f)) << f;
  }
  // Invalid as a texture format, yet it has a pixel size, so a nonzero size does not prove a
  // format valid.
  EXPECT_FALSE(IsValidTextureFormat(kTexFormatABGR32));
  EXPECT_EQ(GetBytesPerPixel(kTexFormatABGR32), 4);
  for (TextureFormat f : {1, 2, 4, 5, 6, 9, 11, 12, 13, 14, 17, 20, 31, 33, 36, 46, 47, 54, 59})
    EXPECT_TRUE(HasAlphaTextureFormat(f)) << f;
  for (TextureFormat f : {3, 7, 8, 10, 15, 30, 34, 45, 48, 53}) EXPECT_FALSE(HasAlphaTextureFormat(f)) << f;
  EXPECT_EQ(GetTextureFormatBlockSize(kTexFormatETC2_RGBA8), 4);
  // ASTC reports 1 here although its blocks are larger, so this value cannot be used to count ASTC
  // blocks.
  EXPECT_EQ(GetTextureFormatBlockSize(kTexFormatASTC_RGB_6x6), 1);
  EXPECT_EQ(GetTextureFormatMinimumSize(kTexFormatPVRTC_RGB2), 16);
  EXPECT_EQ(GetTextureFormatMinimumSize(kTexFormatPVRTC_RGBA4), 8);
  EXPECT_EQ(GetTextureFormatMinimumSize(kTexFormatDXT1), 4);
}

TEST(TextureFormat, DeviceSizeRaisesToBlocksAndPowersOfTwo) {
  // One record is changed step by step, so each check depends on the settings above it and the
  // order matters.
  GpuCapabilities caps;
  caps.npotSupport = kNPOTRestricted;
  EXPECT_EQ(GetDeviceTextureSize(caps, 100, true, kTexFormatRGBA32), 128);
  EXPECT_EQ(GetDeviceTextureSize(caps, 100, false, kTexFormatRGBA32), 100);
  EXPECT_EQ(GetDeviceTextureSize(caps, 30, false, kTexFormatETC_RGB4), 32);
  // 36 is already a multiple of four; only this setting raises it to 64.
  caps.compressedTexturesNeedPOT = true;
  EXPECT_EQ(GetDeviceTextureSize(caps, 36, false, kTexFormatETC_RGB4), 64);
  caps.npotSupport = kNPOTFull;
  EXPECT_EQ(GetDeviceTextureSize(caps, 100, true, kTexFormatRGBA32), 100);
  // Full support lifts the power-of-two rule for plain formats, but 30 still has to reach a
  // multiple of four.
  EXPECT_EQ(GetDeviceTextureSize(caps, 30, true, kTexFormatETC_RGB4), 32);
  caps.npotSupport = kNPOTNone;
  // Zero stays zero and is not raised to one.
  EXPECT_EQ(GetDeviceTextureSize(caps, 0, false, kTexFormatRGBA32), 0);
  EXPECT_EQ(GetDeviceTextureSize(caps, 64, false, kTexFormatRGBA32), 64);
}

TEST(TextureFormat, LayoutDescriptorsDescribeTheChannels) {
  const PixelLayoutDescriptor& rgb565 = GetPixelLayoutDescriptor(kTexFormatRGB565);
  EXPECT_EQ(rgb565.kind, kPixelLayoutInteger);
  EXPECT_EQ(rgb565.green.bits, 6);
  EXPECT_EQ(rgb565.green.mask, 0x07E0);
  EXPECT_EQ(rgb565.alpha.mask, 0);
  const PixelLayoutDescriptor& argbFloat = GetPixelLayoutDescriptor(kTexFormatARGBFloat);
  EXPECT_EQ(argbFloat.kind, kPixelLayoutFloat);
  EXPECT_EQ(argbFloat.alpha.shift, 0);
  EXPECT_EQ(argbFloat.blue.mask, 8);
  EXPECT_EQ(GetPixelLayoutDescriptor(kTexFormatRGBAHalf).kind, kPixelLayoutHalf);
  // Compares addresses: a compressed format has no channel layout of its own and shares the RGBA32
  // descriptor.
  EXPECT_EQ(&GetPixelLayoutDescriptor(kTexFormatDXT1), &GetPixelLayoutDescriptor(kTexFormatRGBA32));
  // The mask uses the top bit, so the cast keeps the comparison unsigned.
  EXPECT_EQ(uint32_t(GetPixelLayoutDescriptor(kTexFormatABGR32).red.mask), 0xFF000000u);
  EXPECT_TRUE(RenderTextureFormatDisallowsAniso(3));
  EXPECT_FALSE(RenderTextureFormatDisallowsAniso(2));
  EXPECT_TRUE(RenderTextureFormatNeedsFilterCapA(15));
  EXPECT_TRUE(RenderTextureFormatNeedsFilterCapB(14));
}

}  // namespace
