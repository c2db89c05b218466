// Streamed Texture2D pixels: queued when loading filled the object, read by the read thread,
// uploaded as they are or as scaled and padded copies while the load completes, stream records
// that do not lie inside their file refused; and an unreadable texture read again from its
// serialized file when the device needs it again, keeping its run-time sampling settings.

#include <gtest/gtest.h>

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

namespace {

// Callback for nftw. std::remove deletes a directory only when it is empty, so the walk must visit
// contents first; a non-zero result stops the walk.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// Gives each test its own temporary folder for stream files, a running read manager and known
// device limits. The capabilities are global state, so they are saved first and put back at the
// end.
class Texture2DStreamingTest : public TextureWorldTest<UploadRecordingDevice> {
 protected:
  void SetUp() override {
    TextureWorldTest::SetUp();
    m_Caps = GetGpuCapabilities();
    // With full support for sizes that are not powers of two, textures upload unchanged; the
    // scaling test lowers this itself.
    GetGpuCapabilities().npotSupport = kNPOTFull;
    GetGpuCapabilities().maxTextureSize = 4096;
    // An existing file system is used as it is, and only one created here is destroyed in
    // TearDown.
    if (!GetFileSystem()) {
      CreateFileSystem();
      m_OwnsFileSystem = true;
    }
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/velto-streaming-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
    CreateAsyncReadManager();
    ASSERT_NE(GetAsyncUploadManager(), nullptr);
  }
  // The order matters: the base cleans up while the read manager still exists, the folder goes
  // once that manager is gone, and the file system is needed until last.
  void TearDown() override {
    TextureWorldTest::TearDown();
    DestroyAsyncReadManager();
    // FTW_DEPTH visits files before the folder that holds them, and FTW_PHYS keeps the walk from
    // following symbolic links out of it.
    nftw(m_Folder.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    if (m_OwnsFileSystem) DestroyFileSystem();
    GetGpuCapabilities() = m_Caps;
  }

  // Returns the full path, which the tests store as the stream path of a texture.
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = m_Folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
  }
  /// A texture read from stored data whose pixels lie in the stream file, loaded to the end.
  Texture2D* LoadStreamed(const StoredTexture& stored) {
    // Follows the steps of a load in order: read the fields, complete the loaded data, then report
    // the load as complete. The tests inspect the recorded uploads as soon as this returns.
    Texture2D* texture = MakeObject<Texture2D>();
    ReadInto(*texture, TextureStream(stored, ByteOrder::kLittle), ByteOrder::kLittle);
    texture->CompleteLoadedData();
    texture->OnLoadComplete(kLoadCompleteAfterFileLoad);
    return texture;
  }
  // Describes an unreadable texture of four bytes per pixel with no pixels of its own (dataSize
  // 0), only a stream record. For 4 x 2 both sizes are 32 bytes. A test with several images must
  // raise streamSize itself.
  static StoredTexture Streamed(const std::string& path, int32_t width, int32_t height, uint32_t offset) {
    StoredTexture stored;
    stored.width = width, stored.height = height;
    stored.imageSize = width * height * 4;
    stored.readable = 0;
    stored.dataSize = 0;
    stored.streamPath = path;
    stored.streamOffset = offset;
    stored.streamSize = uint32_t(stored.imageSize);
    return stored;
  }

  GpuCapabilities m_Caps;
  bool m_OwnsFileSystem = false;
  std::string m_Folder;
};

// Since 13 is odd, the values repeat only after 256 bytes, so data read from a wrong offset shows
// up. Byte 0 is 1, while byte 32 is 32 * 13 + 1 = 417, stored as 161.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 13 + 1);
  return bytes;
}

TEST_F(Texture2DStreamingTest, StreamedPixelsUploadAsTheyAreWhileTheLoadCompletes) {
  // 32 leading bytes that must not be uploaded, then 4 x 2 pixels of four bytes, 64 bytes in all.
  const std::vector<uint8_t> file = Pattern(32 + 4 * 2 * 4);
  const std::string path = WriteFile("tex.resS", file);
  Texture2D* texture = LoadStreamed(Streamed(path, 4, 2, 32));
  ASSERT_EQ(device.uploads.size(), 1u);
  EXPECT_EQ(device.uploads[0].id, texture->GetMainTextureId());
  EXPECT_EQ(device.uploads[0].bytes, std::vector<uint8_t>(file.begin() + 32, file.end()));
  EXPECT_EQ(device.uploads[0].flags, 3u);
  EXPECT_TRUE(AsyncUploadManager::IsUploadDone(texture->GetAsyncUploadHandle()));
  EXPECT_TRUE(texture->IsUploaded());
  EXPECT_EQ(texture->GetSharedData(), nullptr);
  // The free function must give the same request as the texture's own handle.
  EXPECT_EQ(GetAsyncUploadHandle(*texture).request, texture->GetAsyncUploadHandle().request);
}

TEST_F(Texture2DStreamingTest, ANonPowerOfTwoStreamUploadsTheScaledCopyAndThePaddedCopy) {
  GetGpuCapabilities().npotSupport = kNPOTRestricted;
  StoredTexture stored;
  stored.width = stored.height = 100;
  // The full chain for 100 is 100, 50, 25, 12, 6, 3, 1: seven levels.
  stored.mipCount = 7;
  stored.imageSize = int32_t(FullMipChainByteSize(100, 100, kTexFormatRGBA32));
  stored.readable = 0;
  stored.dataSize = 0;
  const std::vector<uint8_t> file = Pattern(size_t(stored.imageSize));
  stored.streamPath = WriteFile("npot.resS", file);
  stored.streamSize = uint32_t(stored.imageSize);
  Texture2D* texture = LoadStreamed(stored);
  // One stream feeds two device textures: the scaled copy under the main id and the padded copy
  // under the second id. Both are 128 wide and high, the next power of two above 100.
  ASSERT_EQ(device.uploads.size(), 2u);
  EXPECT_EQ(device.uploads[0].id, texture->GetMainTextureId());
  EXPECT_EQ(device.uploads[1].id, texture->GetSecondTextureId());
  for (const Upload& upload : device.uploads) {
    EXPECT_EQ(upload.width, 128);
    EXPECT_EQ(upload.height, 128);
  }
  EXPECT_EQ(texture->GetTextureId(), texture->GetSecondTextureId());
  // The padded copy holds the image unscaled at the top left, its last column repeated.
  const std::vector<uint8_t>& padded = device.uploads[1].bytes;
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(padded[size_t(c)], file[size_t(c)]);
    // Column 120 lies in the padding, which spans columns 100 to 127, so in the first row it must
    // equal column 99, the last one of the image.
    EXPECT_EQ(padded[size_t(120 * 4 + c)], file[size_t(99 * 4 + c)]);
  }
}

TEST_F(Texture2DStreamingTest, AStreamedCubemapUploadsItsSixFacesWholeAndClamped) {
  const std::vector<uint8_t> file = Pattern(6 * 64);
  StoredTexture stored = Streamed(WriteFile("cube.resS", file), 4, 4, 0);
  stored.imageCount = 6;
  // The helper sized the record for one face of 4 x 4 x 4 = 64 bytes; six faces need 384, and a
  // smaller record would be refused.
  stored.streamSize = 6 * 64;
  std::vector<uint8_t> bytes = TextureStream(stored, ByteOrder::kLittle);
  bytes.insert(bytes.end(), 4, 0);  // "m_SourceTextures": none
  Cubemap* cube = MakeObject<Cubemap>();
  ReadInto(*cube, bytes, ByteOrder::kLittle);
  cube->CompleteLoadedData();
  cube->OnLoadComplete(kLoadCompleteAfterFileLoad);
  // The six faces arrive as one upload holding the whole file, not as six uploads.
  ASSERT_EQ(device.uploads.size(), 1u);
  EXPECT_EQ(device.uploads[0].id, cube->GetMainTextureId());
  EXPECT_EQ(device.uploads[0].width, 4);
  EXPECT_EQ(device.uploads[0].bytes, file);
  EXPECT_EQ(cube->GetSettings().wrapMode, 1);
}

TEST_F(Texture2DStreamingTest, AStreamRecordOutsideItsFileIsRefused) {
  const std::string path = WriteFile("short.resS", Pattern(40));
  struct Case {
    const char* what;
    uint32_t offset, size;
  };
  // The images need 32 bytes and the file has 40. The first record fits the file but holds only 16
  // bytes; the second starts beyond byte 40; the third starts inside but would end at 16 + 32 =
  // 48.
  for (const Case& c : {Case{"size below the images", 0, 16}, Case{"offset past the end", 41, 32},
                        Case{"file shorter than offset and size", 16, 32}}) {
    SCOPED_TRACE(c.what);
    // The device is shared by all the cases, so uploads must be cleared for the emptiness check to
    // speak for this one.
    device.uploads.clear();
    StoredTexture stored = Streamed(path, 4, 2, c.offset);
    stored.streamSize = c.size;
    LogCapture log;
    Texture2D* texture = LoadStreamed(stored);
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_TRUE(texture->GetAsyncUploadHandle().IsEmpty());
    EXPECT_NE(log.Text().find("Texture2D stream data does not lie within its file"), std::string::npos);
  }
}

// Adds the persistent manager, which lets a texture be loaded from a serialized file and found
// there again later.
class Texture2DReloadTest : public Texture2DStreamingTest {
 protected:
  void SetUp() override {
    Texture2DStreamingTest::SetUp();
    CreatePersistentManager();
  }
  // Queued work is integrated while everything still exists, and the manager is destroyed only
  // after the base teardown is through.
  void TearDown() override {
    GetPersistentManager()->IntegrateAllQueued();
    Texture2DStreamingTest::TearDown();
    DestroyPersistentManager();
  }
};

TEST_F(Texture2DReloadTest, AnUnreadableTextureIsReadAgainFromItsFileKeepingItsSamplingSettings) {
  StoredTexture stored;
  stored.readable = 0;
  stored.pixels = Pattern(32);
  SerializedFileWriter writer(15);
  writer.SetTypeTrees(false);
  // The pixels lie inside the object here, not in a stream file. Local id 1 is the one the lookup
  // below asks for.
  writer.AddObjectBytes(1, 28, TextureStream(stored, ByteOrder::kLittle));
  const std::string path = m_Folder + "/assets";
  ASSERT_TRUE(writer.WriteToFile(path));

  const int32_t id = GetPersistentManager()->InstanceIDFromPathAndLocalID(path, 1);
  Texture2D* texture = dynamic_object_cast<Texture2D>(PPtrDereference(id));
  ASSERT_NE(texture, nullptr);
  // The texture came from the persistent manager and not from MakeObject, so it is added to the
  // fixture's list by hand.
  made.push_back(texture);
  ASSERT_EQ(device.uploads.size(), 1u);
  EXPECT_EQ(texture->GetSharedData(), nullptr);  // unreadable: the CPU copy went after upload

  texture->GetSettings().filterMode = 0;  // a run-time change the file does not hold
  texture->UnloadFromDevice(false);
  // No CPU copy is left, so these bytes can only come from the file. Reading it again must restore
  // the pixels without overwriting the changed filter mode, and the CPU copy must be gone again
  // afterwards.
  texture->UploadToDevice();
  ASSERT_EQ(device.uploads.size(), 2u);
  EXPECT_EQ(device.uploads[1].bytes, stored.pixels);
  EXPECT_EQ(device.uploads[1].id, texture->GetMainTextureId());
  EXPECT_EQ(texture->GetSettings().filterMode, 0);
  EXPECT_EQ(texture->GetSharedData(), nullptr);
}

}  // namespace
