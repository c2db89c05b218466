/*
 * Checks which uploads a ProceduralTexture makes over its life, as seen by a device that records
 * them. One test follows a texture from its placeholder to generated images of the same and of
 * another size. The other writes a texture with baked pixels to bytes, reads them into a second
 * texture and completes its load. Both compare the recorded uploads with the upload state kept in
 * the output description.
 */
#include <gtest/gtest.h>

#include "Runtime/Materials/Procedural/ProceduralTexture.h"
#include "Runtime/Materials/Procedural/SubstanceSystem.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

namespace {

class ProceduralTextureTest : public TextureWorldTest<UploadRecordingDevice> {
 protected:
  ProceduralTexture* Make() {
    ProceduralTexture* texture = ProceduralTexture::CreateInstance(4, kMemBaseObject);
    made.push_back(texture);
    return texture;
  }
  // Serializes the texture into a byte vector that Read accepts. The write cache is ended before
  // the buffer is converted, so that the vector holds the complete stream.
  static std::vector<uint8_t> Write(ProceduralTexture& texture) {
    SerializedByteBuffer buffer(kMemTempAlloc);
    MemoryCacheWriter writer(buffer);
    BinaryWriteTransfer transfer(0);
    transfer.GetCache().Init(&writer);
    texture.TransferWrite(transfer);
    transfer.GetCache().End();
    return TransferTest::ToVector(buffer);
  }
  // Loads the fields only. A test calls OnLoadComplete afterwards to have baked pixels uploaded.
  static void Read(ProceduralTexture& texture, const std::vector<uint8_t>& bytes) {
    SerializedByteBuffer buffer = TransferTest::ToBuffer(bytes);
    MemoryCacheReader reader(buffer);
    BinaryReadTransfer transfer(0);
    transfer.GetCache().Init(&reader, 0, buffer.size());
    texture.TransferRead(transfer);
    transfer.GetCache().End();
  }
};

// The upload flags tell the cases apart: 1 for the placeholder, 2 when the texture is created at a
// new size, and 0 when an existing one is updated in place.
TEST_F(ProceduralTextureTest, LoadedWithoutBakedDataShowsThePlaceholderUntilTheFirstGeneratedImage) {
  ProceduralTexture* texture = Make();
  EXPECT_EQ(texture->GetOutputDesc().uploadState, kProceduralUploadPlaceholder);
  ASSERT_EQ(device.uploads.size(), 1u);
  EXPECT_EQ(device.uploads[0].width, 1);
  EXPECT_EQ(device.uploads[0].format, kTexFormatARGB32);
  EXPECT_EQ(device.uploads[0].flags, 1u);
  EXPECT_EQ(device.uploads[0].bytes, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(texture->GetDataWidth(), 0);  // the placeholder leaves the uploaded size alone

  // A 512 x 256 image with mip count 0 goes up with its full chain of 10 levels.
  std::vector<uint8_t> pixels(MipChainByteSize(512, 256, kTexFormatRGBA32, 10), 7);
  SubstanceOutputImage image;
  image.buffer = pixels.data();
  image.width = 512;
  image.height = 256;
  texture->UploadGeneratedImage(image);
  ASSERT_EQ(device.uploads.size(), 2u);
  // Halving the longer side from 512 down to 1 takes nine steps, which with level 0 makes ten
  // levels.
  EXPECT_EQ(device.uploads[1].mipCount, 10);
  EXPECT_EQ(device.uploads[1].flags, 2u);
  EXPECT_EQ(device.uploads[1].bytes.size(), pixels.size());
  EXPECT_EQ(texture->GetOutputDesc().uploadState, kProceduralUploadGenerated);
  EXPECT_EQ(texture->GetUploadedParameters(), (TextureParameters{512, 256, 10, kTexFormatRGBA32}));
  EXPECT_EQ(device.deleted.size(), 1u);  // the placeholder's texture

  // The same size again updates in place; another size deletes and recreates.
  image.mipCount = 0;
  texture->UploadGeneratedImage(image);
  EXPECT_EQ(device.uploads[2].flags, 0u);
  EXPECT_EQ(device.deleted.size(), 1u);
  // The same pixel buffer still serves, as a single 256 x 256 level needs 262144 bytes and the
  // chain above starts with 524288.
  image.width = 256;
  image.mipCount = 1;
  texture->UploadGeneratedImage(image);
  EXPECT_EQ(device.uploads[3].flags, 2u);
  EXPECT_EQ(device.deleted.size(), 2u);
}

TEST_F(ProceduralTextureTest, StoredFormatSevenLoadsAsZeroAndRequestsPvrtcAndBakedDataGoesOnce) {
  ProceduralTexture* source = Make();
  // The value 7 does not survive loading: it comes back as output format 0 with requested format
  // 33.
  source->GetOutputDesc().outputFormat = 7;
  // The halves differ, 5 and 9, so swapping or dropping one of them would show after the round
  // trip.
  source->GetOutputDesc().outputUID = 0x0000000500000009ull;
  // 64 bytes are one 4 x 4 level at four bytes per pixel, matching the parameters below.
  source->GetBakedData().assign(4 * 4 * 4, 9);
  source->GetBakedParameters() = {4, 4, 1, kTexFormatRGBA32};
  std::vector<uint8_t> bytes = Write(*source);

  ProceduralTexture* loaded = Make();
  // Counted after both textures were made, so their placeholder uploads are left out and exactly
  // one more is expected from the load.
  size_t before = device.uploads.size();
  Read(*loaded, bytes);
  loaded->OnLoadComplete(0);
  EXPECT_EQ(loaded->GetOutputDesc().outputFormat, 0);
  EXPECT_EQ(loaded->GetOutputDesc().requestedFormat, 33);
  EXPECT_EQ(loaded->GetOutputDesc().outputUID, 0x0000000500000009ull);
  // Its baked pixels went up (state 3) and are gone from memory afterwards.
  ASSERT_EQ(device.uploads.size(), before + 1);
  EXPECT_EQ(device.uploads.back().width, 4);
  EXPECT_EQ(loaded->GetOutputDesc().uploadState, kProceduralUploadBaked);
  EXPECT_TRUE(loaded->GetBakedData().empty());
  EXPECT_EQ(loaded->GetDataWidth(), 4);

  ProceduralOutputDesc desc;
  desc.usage = 3;
  desc.uploadState = 0;
  // Replacing the description takes over authored fields such as usage but not the upload state.
  // The texture still holds its baked pixels, so the 0 passed in must not reset it.
  loaded->SetOutputDesc(desc);
  EXPECT_EQ(loaded->GetOutputDesc().usage, 3);
  EXPECT_EQ(loaded->GetOutputDesc().uploadState, kProceduralUploadBaked);
  EXPECT_TRUE(loaded->GetOutputDesc().present);
}

}  // namespace
