// The device's uploads and read-backs convert and decode images through the texture side's
// hooks; every case of this program runs with them installed.

#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/GfxDevice/GfxTextureServices.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/TextureDeviceHooks.h"

namespace {

// Runs once per program, before the first test, because the device functions reach the conversion
// and decoding code through these hooks.
class TextureImageHooksEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { InstallTextureDeviceHooks(); }
};
// Registration happens during static initialisation, ahead of the test run; GoogleTest owns the
// object and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new TextureImageHooksEnvironment);

TEST(TextureImageHooks, DeviceConvertsAndDecodesThroughTheTextureSide) {
  const uint8_t rgba[4] = {10, 20, 30, 40};
  uint8_t argb[4] = {};
  ASSERT_TRUE(DeviceConvertImage(ImageView(1, 1, 4, kTexFormatARGB32, argb),
                                 ImageView(1, 1, 4, kTexFormatRGBA32, const_cast<uint8_t*>(rgba))));
  // Alpha 40 moves from the last byte to the first, and red 10 follows it.
  EXPECT_EQ(argb[0], 40);
  EXPECT_EQ(argb[1], 10);

  GpuCapabilities caps;
  // Fresh capabilities mark the format unsupported, so decoding is needed until its entry is set
  // to 1.
  EXPECT_TRUE(DeviceNeedsSoftwareDecompression(caps, kTexFormatETC_RGB4));
  caps.textureFormatSupport[kTexFormatETC_RGB4] = 1;
  EXPECT_FALSE(DeviceNeedsSoftwareDecompression(caps, kTexFormatETC_RGB4));
  const uint8_t block[8] = {0x80, 0x80, 0x80, 0, 0, 0, 0, 0};
  uint8_t texels[64] = {};
  EXPECT_TRUE(DeviceDecompressTextureLevel(kTexFormatETC_RGB4, 4, 4, block, sizeof(block), 4, 4, texels));
  // ETC_RGB4 carries no alpha, so its texels decode as opaque.
  EXPECT_EQ(texels[3], 255);
  EXPECT_FALSE(DeviceDecompressTextureLevel(kTexFormatDXT5, 4, 4, block, sizeof(block), 4, 4, texels));
}

}  // namespace
