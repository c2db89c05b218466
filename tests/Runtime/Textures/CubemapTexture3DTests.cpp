// Cube maps and volume textures: their creation checks, the whole-cube upload that ends
// clamped (and stops at its error), volume sizes, filling, mip building, upload, and stored
// volumes refused unless their byte count agrees with their levels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"

namespace {

// Records each upload as a row of integers in argument order, leaving out the pixel pointer. The
// flags are therefore entry 6 of a cube row and entry 7 of a volume row, which the cases index
// directly.
class VolumeRecordingDevice : public GfxDeviceNull {
 public:
  void UploadTextureCube(TextureID texture, const uint8_t*, int32_t dataSize, int32_t faceDataSize, int32_t size,
                         int32_t format, int32_t mipCount, uint32_t flags, int32_t) override {
    cubes.push_back({texture.m_ID, dataSize, faceDataSize, size, format, mipCount, int32_t(flags)});
  }
  void UploadTexture3D(TextureID texture, const uint8_t*, int32_t dataSize, int32_t width, int32_t height,
                       int32_t depth, int32_t format, int32_t mipCount, uint32_t flags) override {
    volumes.push_back({texture.m_ID, dataSize, width, height, depth, format, mipCount, int32_t(flags)});
  }
  std::vector<std::vector<int32_t>> cubes, volumes;
};

class CubemapTexture3DTest : public TextureWorldTest<VolumeRecordingDevice> {
 protected:
  void TearDown() override {
    TextureWorldTest::TearDown();
    // The capabilities are global, and a case here switches volumes off. Restoring the flag keeps
    // that from leaking into later cases, even when a failed assertion ends the case early.
    GetGpuCapabilities().has3DTextures = had3D;
  }
  template <class T>
  T* Make() {
    return MakeObject<T>();
  }

  // Read while the fixture is constructed, so before a case body can change it.
  bool had3D = GetGpuCapabilities().has3DTextures;
};

TEST_F(CubemapTexture3DTest, CubemapsNeedSquarePowerOfTwoFacesAndUploadClamped) {
  struct Case {
    int32_t width, height;
    const char* log;
  };
  // Each size breaks one rule only: 64 and 32 are both powers of two but differ, while 48 x 48 is
  // square.
  const Case cases[] = {{64, 32, "Cubemap faces must be square"}, {48, 48, "Texture has non-power of two size"}};
  for (const Case& c : cases) {
    Cubemap* cube = Make<Cubemap>();
    // A new capture for each case, so a message from the previous one cannot satisfy the check.
    LogCapture capture;
    EXPECT_FALSE(cube->InitTexture(c.width, c.height, kTexFormatRGBA32, 0, 1, -1, 0));
    EXPECT_NE(capture.Text().find(c.log), std::string::npos) << capture.Text();
  }

  Cubemap* cube = Make<Cubemap>();
  ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, kTextureCreateMipMaps, 1, -1, 0));
  EXPECT_EQ(cube->GetImageCount(), 6);
  EXPECT_EQ(cube->GetDimension(), kTextureDimensionCube);
  EXPECT_EQ(cube->GetSettings().wrapMode, 0);
  cube->UploadTexture(false);
  // Levels of 16, 8, 4, 2 and 1 hold 256 + 64 + 16 + 4 + 1 = 341 texels, or 1364 bytes per face
  // and 8184 for the six faces.
  const int32_t face = int32_t(FullMipChainByteSize(16, 16, kTexFormatRGBA32));
  ASSERT_EQ(device.cubes.size(), 1u);
  EXPECT_EQ(device.cubes[0],
            (std::vector<int32_t>{cube->GetMainTextureId().m_ID, 6 * face, face, 16, kTexFormatRGBA32, 5, 3}));
  EXPECT_EQ(cube->GetSettings().wrapMode, 1) << "always sampled clamped after upload";
  EXPECT_EQ(Texture::FindTextureByID(cube->GetMainTextureId()), cube);
  cube->UploadTexture(false);
  // Entry 6 is the flags: 3 on the first upload and 1 once the texture exists on the device.
  EXPECT_EQ(device.cubes[1][6], 1) << "an update";

  // Without pixels the upload reports and stops.
  Cubemap* empty = Make<Cubemap>();
  LogCapture capture;
  empty->UploadTexture(false);
  EXPECT_NE(capture.Text().find("GetGLWidth() != GetGLHeight() || GetImageCount() != 6"), std::string::npos);
  EXPECT_EQ(device.cubes.size(), 2u);
  // Has no check of its own: it must simply return when there are no pixels to build levels from.
  empty->RebuildMipMaps();
}

TEST_F(CubemapTexture3DTest, VolumesCheckTheirSidesAndFormatAndCountEveryLevel) {
  Texture3D* volume = Make<Texture3D>();
  ASSERT_TRUE(volume->InitTexture(32, 32, 32, kTexFormatRGBA32, true));
  EXPECT_EQ(volume->CountMipmaps(), 6);
  // The six levels hold 32768 + 4096 + 512 + 64 + 8 + 1 = 37449 texels of four bytes, which is
  // 149796.
  EXPECT_EQ(volume->GetDataSize(), 149796u);
  EXPECT_EQ(volume->GetPixels()[0], 205);
  // The last byte is tested along with the first, to show that the initial fill reaches the end of
  // the smallest level.
  EXPECT_EQ(volume->GetPixels()[149795], 205);
  EXPECT_EQ(volume->EstimateMemoryUsage(), 149796u);
  struct Case {
    int32_t width, height, depth, format;
    const char* log;
  };
  // Each row is valid but for one thing. 4096 is a power of two but too long a side, and the 2048
  // x 2048 x 1024 volume has acceptable sides but would need 2^36 bytes at 16 bytes per texel.
  const Case cases[] = {
      {32, 32, 32, kTexFormatRGBA4444, "Invalid texture format for Texture3D"},
      {4096, 4, 4, kTexFormatAlpha8, "Texture3D has out of range width / height / depth"},
      {4, 3, 4, kTexFormatAlpha8, "Texture3D has non-power of two size"},
      {2048, 2048, 1024, kTexFormatARGBFloat, "Texture3D is too large"},
  };
  for (const Case& c : cases) {
    LogCapture capture;
    EXPECT_FALSE(volume->InitTexture(c.width, c.height, c.depth, c.format, false)) << c.log;
    EXPECT_NE(capture.Text().find(c.log), std::string::npos) << capture.Text();
    EXPECT_EQ(volume->GetDataSize(), 149796u) << "a failed init leaves the texture as it was";
  }

  // Level 1 of an 8 x 8 x 2 volume averages its two slices.
  Texture3D* slices = Make<Texture3D>();
  ASSERT_TRUE(slices->InitTexture(8, 8, 2, kTexFormatAlpha8, true));
  // Level 0 takes 128 bytes: the first slice is bytes 0 to 63 and the second 64 to 127. Level 1 is
  // 4 x 4 x 1 and starts at byte 128, where (10 + 30) / 2 = 20 is expected.
  std::fill(slices->GetPixels(), slices->GetPixels() + 64, uint8_t(10));
  std::fill(slices->GetPixels() + 64, slices->GetPixels() + 128, uint8_t(30));
  GetGpuCapabilities().has3DTextures = false;
  // The levels are built in memory whether or not the device has volumes; it is the upload that is
  // skipped.
  slices->Apply(true);
  EXPECT_EQ(slices->GetPixels()[128], 20);
  EXPECT_TRUE(device.volumes.empty()) << "no volume textures on the device: nothing uploaded";
  GetGpuCapabilities().has3DTextures = true;
  slices->Apply(false);
  ASSERT_EQ(device.volumes.size(), 1u);
  // Four levels, 8 x 8 x 2 down to one texel, make 128 + 16 + 4 + 1 = 149 bytes. The closing 2 is
  // the flags of a first upload, which drop to 0 on the next.
  EXPECT_EQ(device.volumes[0], (std::vector<int32_t>{slices->GetTextureId().m_ID, int32_t(slices->GetDataSize()), 8, 8,
                                                     2, kTexFormatAlpha8, 4, 2}));
  slices->Apply(false);
  EXPECT_EQ(device.volumes[1][7], 0) << "an update";
}

// Writes the fields in the order the volume reads them. The declared data size and the number of
// bytes that follow are separate parameters, so that a case can make them disagree.
std::vector<uint8_t> VolumeStream(int32_t side, int32_t format, int32_t mipCount, uint32_t dataSize, uint32_t bytes) {
  ByteStreamWriter w;
  w.I32(0);  // "m_Name"
  w.I32(side);
  w.I32(side);
  w.I32(side);
  w.I32(format);
  w.I32(mipCount);
  w.U32(dataSize);
  w.I32(1), w.I32(1), w.F32(0), w.I32(0);  // sampling settings
  w.U32(bytes);
  // Each byte holds its own index, so a value read back shows where in the data it came from.
  for (uint32_t i = 0; i < bytes; ++i) w.U8(uint8_t(i));
  // The fields before the bytes are four bytes wide, so 73 bytes of pixels are followed by 3 of
  // padding.
  w.Align4();
  return w.Bytes();
}

// Runs the stream through the binary reader. The cache must be given its range before TransferRead
// and closed after it, while buffer and reader are still alive.
void ReadVolume(Texture3D& volume, const std::vector<uint8_t>& bytes) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  for (uint8_t b : bytes) buffer.push_back(b);
  MemoryCacheReader reader(buffer);
  BinaryReadTransfer transfer(0);
  transfer.GetCache().Init(&reader, 0, buffer.size());
  volume.TransferRead(transfer);
  transfer.GetCache().End();
}

TEST_F(CubemapTexture3DTest, StoredVolumesNeedAByteCountThatAgreesWithTheirLevels) {
  Texture3D* good = Make<Texture3D>();
  // A 4 x 4 x 4 volume has levels of 64, 8 and 1 bytes, 73 together, so the declared size, the
  // stored bytes and the levels agree.
  ReadVolume(*good, VolumeStream(4, kTexFormatAlpha8, 3, 64 + 8 + 1, 73));
  EXPECT_EQ(good->GetDataSize(), 73u);
  EXPECT_EQ(good->GetPixels()[72], 72);
  struct Case {
    const char* what;
    int32_t side, format, mips;
    uint32_t dataSize, bytes;
  };
  // One disagreement per row. A single level of side 4 is 64 bytes, so 100 is too many and 32 too
  // few. Side 4 has three levels at most, not 9. The 27 bytes do match 3 x 3 x 3, leaving the side
  // itself as the reason.
  const Case cases[] = {
      {"data size beyond the levels", 4, kTexFormatAlpha8, 1, 100, 100},
      {"bytes short of the data size", 4, kTexFormatAlpha8, 1, 64, 32},
      {"a compressed format", 4, kTexFormatDXT5, 1, 16, 16},
      {"too many levels", 4, kTexFormatAlpha8, 9, 64, 64},
      {"a side that is no power of two", 3, kTexFormatAlpha8, 1, 27, 27},
  };
  for (const Case& c : cases) {
    Texture3D* volume = Make<Texture3D>();
    LogCapture capture;
    ReadVolume(*volume, VolumeStream(c.side, c.format, c.mips, c.dataSize, c.bytes));
    // A refused volume ends up empty, with no pixels and size 0, instead of keeping part of the
    // data.
    EXPECT_EQ(volume->GetPixels(), nullptr) << c.what;
    EXPECT_EQ(volume->GetDataSize(), 0u) << c.what;
    EXPECT_NE(capture.Text().find("Texture3D data has"), std::string::npos) << c.what;
  }
}

}  // namespace
