// Texture2D: the creation checks, the uploads at the size the device stores (own record, scaled
// and padded copies, padding only, skipped top levels, the placeholder), the CPU copy of
// readable textures, copy on write, and reading stored data of either byte order, refusing
// data whose sizes do not hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

// Restores the capability record and the global texture quality a case changes.
class DeviceStateScope {
 public:
  // Copies the whole capability record by value, so the destructor can put back every field at
  // once, whichever of them a case has written through the reference.
  DeviceStateScope() : m_Caps(GetGpuCapabilities()), m_Quality(Texture::GetGlobalTextureQuality()) {}
  ~DeviceStateScope() {
    GetGpuCapabilities() = m_Caps;
    Texture::SetGlobalTextureQuality(m_Quality, false);
  }

 private:
  // Held as a value and not a reference, because a reference would follow the changes it has to
  // undo.
  GpuCapabilities m_Caps;
  int32_t m_Quality;
};

// The default device for the cases: a 100 x 100 texture is stored at its own size and none of the
// sides used here reaches the limit. Cases that need a stricter device change the capability
// record at their start.
class Texture2DTest : public TextureWorldTest<UploadRecordingDevice> {
 protected:
  // The base set-up runs first, so the two values written here are the ones a case starts with.
  void SetUp() override {
    TextureWorldTest::SetUp();
    GpuCapabilities& caps = GetGpuCapabilities();
    caps.npotSupport = kNPOTFull;
    caps.maxTextureSize = 4096;
  }

  Texture2D* Make() { return MakeObject<Texture2D>(); }
  /// An RGBA32 texture whose texel (x, y) is (x, y, level, 255) on every level.
  Texture2D* MakeRGBA(int32_t width, int32_t height, bool mips) {
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a pointer. A failed init therefore still reaches the loop below.
    Texture2D* texture = Make();
    EXPECT_TRUE(
        texture->InitTexture(width, height, kTexFormatRGBA32, mips ? uint32_t(kTextureCreateMipMaps) : 0u, 1, -1, 0));
    for (int32_t level = 0; level < texture->CountMipmaps(); ++level) {
      ImageView view;
      if (!GetImageReference(*texture->GetSharedData(), 0, level, view)) break;
      for (int32_t y = 0; y < view.GetHeight(); ++y)
        for (int32_t x = 0; x < view.GetWidth(); ++x) {
          // Four bytes per texel, and GetRow gives the start of the row. Coordinates are cut to
          // one byte, so texels are told apart only up to 255; the textures made here have sides
          // of at most 100.
          uint8_t* p = view.GetRow(y) + x * 4;
          p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(level), p[3] = 255;
        }
    }
    return texture;
  }

  // As a fixture member it is built before SetUp runs and destroyed after TearDown, so it saves
  // the record before SetUp overwrites it and restores it even when a case stops at an ASSERT.
  DeviceStateScope state;
};

TEST_F(Texture2DTest, InitTextureChecksSidesAndFormat) {
  struct Case {
    int32_t width, height, format;
    uint32_t flags;
    bool ok;
    const char* log;
  };
  // 16384 is the largest side accepted and 16385 the first refused. At four bytes a texel the
  // accepted row would be 1,073,741,824 bytes of pixels, and it is the one that passes
  // kTextureCreateNoCPUData.
  const Case cases[] = {
      {16384, 16384, kTexFormatRGBA32, kTextureCreateNoCPUData, true, nullptr},
      {16385, 4, kTexFormatRGBA32, 0, false, "Texture has out of range width / height"},
      {4, -1, kTexFormatRGBA32, 0, false, "Texture has out of range width / height"},
      {4, 4, 23, 0, false, "TextureFormat is invalid!"},
      {4, 4, 0, 0, false, "TextureFormat is invalid!"},
  };
  for (const Case& c : cases) {
    Texture2D* texture = Make();
    // A capture for each row, so a message logged by an earlier row cannot satisfy the check of a
    // later one.
    LogCapture capture;
    EXPECT_EQ(texture->InitTexture(c.width, c.height, c.format, c.flags, 1, -1, 0), c.ok) << c.width << "x" << c.height;
    if (c.log) {
      EXPECT_NE(capture.Text().find(c.log), std::string::npos) << capture.Text();
    }
    if (!c.ok) {
      EXPECT_EQ(texture->GetDataWidth(), 0) << "a failed init changes nothing";
    }
  }
  // Too many images for 32 bits fail without a message.
  Texture2D* huge = Make();
  LogCapture capture;
  // One image is 16384 * 16384 * 16 = 2^32 bytes, already one more than 32 bits can hold, and six
  // are asked for. Both sides and the format are valid, so only the size computation can refuse
  // it.
  EXPECT_FALSE(huge->InitTexture(16384, 16384, kTexFormatRGBAFloat, 0, 6, -1, 0));
  EXPECT_EQ(capture.Text(), "");

  Texture2D* chain = Make();
  ASSERT_TRUE(chain->InitTexture(64, 32, kTexFormatRGBA32, kTextureCreateMipMaps, 1, -1, 0));
  // The larger side sets the count: 64, 32, 16, 8, 4, 2, 1 are seven levels, the height staying at
  // 1 once it gets there.
  EXPECT_EQ(chain->CountMipmaps(), 7);
  EXPECT_EQ(chain->GetSharedData()->imageSize, int32_t(FullMipChainByteSize(64, 32, kTexFormatRGBA32)));
  // The buffer is four bytes longer than imageSize: the chain has 2731 texels, so imageSize is
  // 10924 and the buffer 10928. Code that needs the size of the image must not take it from the
  // buffer.
  EXPECT_EQ(chain->GetSharedData()->pixels.size(), FullMipChainByteSize(64, 32, kTexFormatRGBA32) + 4u);
  EXPECT_EQ(chain->GetSharedData()->pixels[100], 0) << "zero-filled";
  EXPECT_EQ(chain->GetTexelSizeX(), 1.0f / 64);
  Texture2D* three = Make();
  ASSERT_TRUE(three->InitTexture(64, 64, kTexFormatRGBA32, kTextureCreateMipMaps, 1, 3, 0));
  EXPECT_EQ(three->CountMipmaps(), 3);
  // The same object is initialised again, and the new size and count replace the old ones. A 4 x 4
  // chain has three levels; a request for nine is not cut to three but falls back to one.
  ASSERT_TRUE(three->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipMaps, 1, 9, 0));
  EXPECT_EQ(three->CountMipmaps(), 1) << "more levels than the size has leave one";
}

TEST_F(Texture2DTest, NonPowerOfTwoSizesUploadAScaledAndAPaddedCopyWhereTheDeviceNeedsThem) {
  GetGpuCapabilities().npotSupport = kNPOTRestricted;
  Texture2D* texture = MakeRGBA(100, 100, true);
  EXPECT_EQ(texture->GetDeviceWidth(), 128);
  texture->UploadTexture(false);
  // ASSERT and not EXPECT, since the next lines index both entries. The order is part of the
  // check: the scaled copy comes first, then the padded one.
  ASSERT_EQ(device.uploads.size(), 2u);
  const Upload& scaled = device.uploads[0];
  const Upload& padded = device.uploads[1];
  EXPECT_EQ(scaled.id, texture->GetMainTextureId());
  EXPECT_EQ(padded.id, texture->GetSecondTextureId());
  for (const Upload* u : {&scaled, &padded}) {
    EXPECT_EQ(u->width, 128);
    EXPECT_EQ(u->height, 128);
    // The copies get a full chain of the device size, 128 down to 1, which is eight levels, while
    // the 100 x 100 source has seven.
    EXPECT_EQ(u->mipCount, 8);
    EXPECT_EQ(u->format, kTexFormatRGBA32);
    EXPECT_EQ(u->bytes.size(), FullMipChainByteSize(128, 128, kTexFormatRGBA32));
  }
  // Bit 2 is set on a first upload only, as the second round below shows. Bit 16 goes with the
  // main id of a readable texture.
  EXPECT_EQ(scaled.flags, 3u | 16u) << "first upload of a readable texture";
  EXPECT_EQ(padded.flags, 3u) << "the padded copy never asks to stay readable";
  // The padded copy: the image at the top left, its last column and row repeated.
  auto texel = [](const Upload& u, int32_t x, int32_t y) {
    const uint8_t* p = u.bytes.data() + (size_t(y) * 128 + size_t(x)) * 4;
    return std::vector<uint8_t>(p, p + 4);
  };
  EXPECT_EQ(texel(padded, 42, 17), (std::vector<uint8_t>{42, 17, 0, 255}));
  // Column 120 lies past the image's last column, 99, and so repeats it, while row 50 is inside
  // and keeps its own value.
  EXPECT_EQ(texel(padded, 120, 50), (std::vector<uint8_t>{99, 50, 0, 255}));
  EXPECT_EQ(texel(padded, 127, 127), (std::vector<uint8_t>{99, 99, 0, 255}));
  // The scaled copy stretches the image over the whole device size (no repeated margin).
  EXPECT_EQ(texel(scaled, 0, 0), (std::vector<uint8_t>{0, 0, 0, 255}));
  // Texel 120 of 128 falls near column 120 * 100 / 128 = 93.75, where the padded copy holds 99.
  // The loose bounds tell the two copies apart without fixing the exact filter result.
  EXPECT_GE(texel(scaled, 127, 127)[0], 98);
  EXPECT_LT(texel(scaled, 120, 50)[0], 95);
  // With a padded copy present the texture reports the second id, yet a lookup by either id must
  // lead back to the same object.
  EXPECT_EQ(texture->GetTextureId(), texture->GetSecondTextureId());
  EXPECT_EQ(Texture::FindTextureByID(texture->GetSecondTextureId()), texture);
  EXPECT_EQ(Texture::FindTextureByID(texture->GetMainTextureId()), texture);

  // This ends the references scaled and padded, so the checks below index the list again.
  device.uploads.clear();
  texture->UploadTexture(false);
  ASSERT_EQ(device.uploads.size(), 2u);
  EXPECT_EQ(device.uploads[0].flags, 1u | 16u) << "an update of an uploaded texture";
  EXPECT_EQ(device.uploads[1].flags, 1u);
}

// The counterpart of the case above: under full support the same 100 x 100 texture goes out once,
// with its own seven levels (100, 50, 25, 12, 6, 3, 1) and no second copy.
TEST_F(Texture2DTest, DevicesThatStoreTheSizeTakeTheOwnRecordOnce) {
  Texture2D* texture = MakeRGBA(100, 100, true);
  texture->UploadTexture(false);
  ASSERT_EQ(device.uploads.size(), 1u);
  EXPECT_EQ(device.uploads[0].width, 100);
  EXPECT_EQ(device.uploads[0].mipCount, 7);
  EXPECT_EQ(texture->GetTextureId(), texture->GetMainTextureId());
  EXPECT_FALSE(texture->IsPaddedCopyUploaded());
  EXPECT_EQ(texture->GetSharedData()->GetRefCount(), 1) << "the device gave its references back";
}

TEST_F(Texture2DTest, PaddingUsageUploadsOnlyThePaddedCopyToTheMainId) {
  GetGpuCapabilities().npotSupport = kNPOTNone;
  Texture2D* texture = MakeRGBA(100, 60, false);
  // The usage has to be set before the upload, which reads it to decide which copies to send.
  texture->SetLightmapFormat(kTextureUsagePadded);
  texture->UploadTexture(false);
  ASSERT_EQ(device.uploads.size(), 1u);
  EXPECT_EQ(device.uploads[0].id, texture->GetMainTextureId());
  EXPECT_EQ(device.uploads[0].width, 128);
  EXPECT_EQ(device.uploads[0].height, 64);
  EXPECT_EQ(device.uploads[0].usage, kTextureUsagePadded);
  // The texel size follows the padded 128 x 64 size and not the 100 x 60 image. Both values are
  // powers of two, so the exact float comparison holds.
  EXPECT_EQ(texture->GetTexelSizeX(), 1.0f / 128);
  EXPECT_EQ(texture->GetTexelSizeY(), 1.0f / 64);
  EXPECT_FALSE(texture->IsPaddedCopyUploaded());
}

TEST_F(Texture2DTest, TextureQualitySkipsTopLevelsButKeepsEightTexelSides) {
  struct Case {
    int32_t width, height, quality, firstWidth, firstHeight, levels, skipped;
  };
  // 64 x 64 at quality 2 drops two of seven levels and starts at 16 x 16. 32 x 16 drops only one,
  // because the next level would be 8 x 4 and have a side below eight. 8 x 8 can drop none at any
  // quality.
  const Case cases[] = {
      {64, 64, 2, 16, 16, 5, 2}, {32, 16, 2, 16, 8, 5, 1}, {64, 64, 0, 64, 64, 7, 0}, {8, 8, 3, 8, 8, 4, 0}};
  for (const Case& c : cases) {
    // The device keeps recording across rows, so the list is emptied to make entry 0 this row's
    // upload.
    device.uploads.clear();
    Texture::SetGlobalTextureQuality(c.quality, false);
    Texture2D* texture = MakeRGBA(c.width, c.height, true);
    texture->UploadTexture(false);
    ASSERT_EQ(device.uploads.size(), 1u);
    const Upload& u = device.uploads[0];
    EXPECT_EQ(u.width, c.firstWidth) << c.width << "x" << c.height << " q" << c.quality;
    EXPECT_EQ(u.height, c.firstHeight) << c.width << "x" << c.height << " q" << c.quality;
    EXPECT_EQ(u.mipCount, c.levels) << c.width << "x" << c.height << " q" << c.quality;
    // MakeRGBA stores the level number in the third byte of each texel, so this byte shows which
    // source level was sent first.
    EXPECT_EQ(u.bytes[2], uint8_t(c.skipped)) << "the first uploaded texel is of that level";
  }
}

TEST_F(Texture2DTest, LevelsBeyondTheDeviceLimitAreSkippedOrReplacedByAPlaceholder) {
  // With a limit of 16 the chain loses its 64 and 32 levels, leaving five of seven. A texture with
  // a single level has no smaller one to fall back on, and a 1 x 1 image goes out in its place.
  GetGpuCapabilities().maxTextureSize = 16;
  Texture2D* chain = MakeRGBA(64, 64, true);
  chain->UploadTexture(false);
  ASSERT_EQ(device.uploads.size(), 1u);
  EXPECT_EQ(device.uploads[0].width, 16);
  EXPECT_EQ(device.uploads[0].mipCount, 5);

  device.uploads.clear();
  Texture2D* single = MakeRGBA(64, 64, false);
  single->UploadTexture(false);
  ASSERT_EQ(device.uploads.size(), 1u);
  EXPECT_EQ(device.uploads[0].width, 1);
  EXPECT_EQ(device.uploads[0].format, kTexFormatARGB32);
  EXPECT_EQ(device.uploads[0].bytes, (std::vector<uint8_t>{255, 128, 128, 255}));
}

TEST_F(Texture2DTest, UnreadableTexturesDropTheirCPUCopyAfterUpload) {
  Texture2D* texture = MakeRGBA(8, 8, false);
  texture->SetReadable(false);
  texture->UploadTexture(false);
  // Without bit 16, unlike the first upload of a readable texture.
  EXPECT_EQ(device.uploads[0].flags, 3u);
  EXPECT_EQ(texture->GetSharedData(), nullptr);
  LogCapture capture;
  texture->UploadTexture(false);
  EXPECT_NE(capture.Text().find("No texture data available to upload"), std::string::npos);
  // The image matches the texture in size and format, so the missing CPU copy is the only ground
  // for refusing.
  OwnedImage image(8, 8, kTexFormatRGBA32);
  EXPECT_FALSE(texture->ExtractImage(image, 0, false, 0));
  EXPECT_NE(capture.Text().find("Texture is not accessible."), std::string::npos);

  texture->UnloadFromDevice(false);
  // Only the main id is deleted, as no padded copy was made.
  EXPECT_EQ(device.deleted, std::vector<TextureID>{texture->GetMainTextureId()});
  EXPECT_FALSE(texture->IsUploaded());
}

TEST_F(Texture2DTest, ARecordTheDeviceStillHoldsIsCopiedBeforeItChanges) {
  Texture2D* texture = MakeRGBA(4, 4, false);
  SharedTextureData* held = texture->GetSharedData();
  // Stands in for the device's reference: the count goes from one to two, which is what makes the
  // next call copy instead of keeping the record.
  held->AddRef();
  texture->UnshareTextureData();
  ASSERT_NE(texture->GetSharedData(), held);
  EXPECT_EQ(texture->GetSharedData()->pixels.size(), held->pixels.size());
  // Byte 4 is the x of texel (1, 0), which is 1, so a copy that was merely zero-filled would fail
  // here.
  EXPECT_EQ(texture->GetSharedData()->pixels[4], held->pixels[4]);
  EXPECT_EQ(held->GetRefCount(), 1);
  // The texture gave up its reference when it copied, so this one is the last and must be released
  // by the case, after the final read of held.
  held->Release(kMemTexture);
}

// --- stored data ---------------------------------------------------------------------------------

TEST_F(Texture2DTest, StoredDataReadsInEitherByteOrderAndWritesBackTheSame) {
  for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    StoredTexture stored;
    stored.format = kTexFormatRGB565;
    stored.imageSize = stored.dataSize = 16;
    for (int i = 0; i < 8; ++i) {
      // The words 0xF800 to 0xF807 have two different bytes each, so a missing or doubled swap
      // shows: word 1 would read as 0x01F8. Eight words of two bytes fill the 4 x 2 image's 16
      // bytes.
      const uint16_t word = uint16_t(0xF800 + i);
      stored.pixels.push_back(order == ByteOrder::kBig ? uint8_t(word >> 8) : uint8_t(word));
      stored.pixels.push_back(order == ByteOrder::kBig ? uint8_t(word) : uint8_t(word >> 8));
    }
    Texture2D* texture = Make();
    const std::vector<uint8_t> bytes = TextureStream(stored, order);
    ReadInto(*texture, bytes, order);
    ASSERT_NE(texture->GetSharedData(), nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 4);
    EXPECT_EQ(texture->GetDataHeight(), 2);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB565);
    EXPECT_EQ(texture->GetColorSpace(), 1);
    EXPECT_EQ(texture->GetSettings().wrapMode, 1);
    const uint8_t* p = texture->GetSharedData()->pixels.data();
    EXPECT_EQ(uint16_t(p[2] | p[3] << 8), 0xF801) << "words in the device's order";
    // Reading keeps the stored filter mode of 5 and this call brings it to 2, which is why 5 is
    // put back before the texture is written.
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetSettings().filterMode, 2);
    // Only the little-endian round compares the written bytes; the big-endian stream holds the
    // same values in another order.
    if (order == ByteOrder::kLittle) {
      SerializedByteBuffer out(kMemTempAlloc);
      MemoryCacheWriter writer(out);
      BinaryWriteTransfer transfer(0);
      transfer.GetCache().Init(&writer);
      texture->GetSettings().filterMode = 5;  // as stored
      texture->TransferWrite(transfer);
      transfer.GetCache().End();
      EXPECT_EQ(TransferTest::ToVector(out), bytes);
    }
  }
}

TEST_F(Texture2DTest, StoredDataWhoseSizesDoNotHoldLeavesTheTextureEmpty) {
  struct Case {
    const char* what;
    void (*spoil)(StoredTexture&);
  };
  // Each row breaks one thing in a record that is otherwise sound: 4 x 2 texels in 32 bytes. With
  // three levels, for example, the chain needs 32 + 8 + 4 = 44 bytes, more than the 32 stated.
  const Case cases[] = {
      {"format", [](StoredTexture& t) { t.format = 23; }},
      {"width", [](StoredTexture& t) { t.width = 16385; }},
      {"negative height", [](StoredTexture& t) { t.height = -2; }},
      {"image size below the chain", [](StoredTexture& t) { t.mipCount = 3; }},
      {"negative image size", [](StoredTexture& t) { t.imageSize = -32; }},
      {"data smaller than the images", [](StoredTexture& t) { t.dataSize = 16, t.pixels.resize(16); }},
      {"image count", [](StoredTexture& t) { t.imageCount = 0; }},
      // A readable 16384 x 16384 texture without pixels or stream (a fuzz find: a few bytes
      // once asked for a gigabyte of zeroed memory).
      {"no image data and no stream",
       [](StoredTexture& t) {
         // The image size matches the sides and, at 1,073,741,824, still fits a signed 32-bit
         // integer, so only the absent data can give the record away.
         t.width = t.height = 16384, t.imageSize = 16384 * 16384 * 4;
         t.dataSize = 0, t.pixels.clear();
       }},
  };
  for (const Case& c : cases) {
    StoredTexture stored;
    stored.pixels.assign(32, 0x5A);
    // Runs after the pixels are filled, because some rows shorten or clear them.
    c.spoil(stored);
    Texture2D* texture = Make();
    LogCapture capture;
    ReadInto(*texture, TextureStream(stored, ByteOrder::kLittle), ByteOrder::kLittle);
    EXPECT_EQ(texture->GetSharedData(), nullptr) << c.what;
    EXPECT_EQ(texture->GetDataWidth(), 0) << c.what;
    EXPECT_NE(capture.Text().find("Texture2D data has"), std::string::npos) << c.what << ": " << capture.Text();
    texture->UploadTexture(false);  // nothing to upload, nothing read out of bounds
    EXPECT_TRUE(device.uploads.empty()) << c.what;
  }
}

}  // namespace
