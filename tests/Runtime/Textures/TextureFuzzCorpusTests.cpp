// Every input kept from fuzzing the PNG and JPEG decoders and the Texture2D read, replayed as
// a regression test; and the seeds the corpora started from.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "tests/Runtime/Textures/Fuzz/TextureFuzzEntries.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Replays the files of three corpus folders through the fuzz entry points, and holds a disabled
// case that writes the seeds for those folders. A replay lists a folder, reads a file whole and
// passes its bytes on without looking at a result, so what it guards against is a crash or a
// failure raised inside the entry point. Each case runs between a SetUp that builds the texture
// world and a TearDown that destroys the main device before cleaning up the texture class. The
// seed writer stores the same four pictures in each folder, so a seed number means the same
// picture everywhere.
std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    // The dot test drops "." and ".." along with hidden files. A folder that cannot be opened
    // yields an empty list, not an error.
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TextureFuzzCorpus : public ::testing::Test {
 protected:
  void SetUp() override { texture_fuzz::SetUpTextureFuzzWorld(); }
  void TearDown() override {
    DestroyMainGfxDevice();
    Texture::CleanupClass();
  }
  template <typename Replay>
  void ReplayCorpus(const char* name, Replay replay) {
    const std::string folder = std::string(VELTO_TEXTURE_FUZZ_DIR) + "/" + name;
    const std::vector<std::string> names = ListFiles(folder);
    // Without this a wrong path or an empty folder would replay nothing and pass. EXPECT lets the
    // remaining corpora run after one comes up short.
    EXPECT_GE(names.size(), 3u) << folder;
    LogCapture quiet;
    for (const std::string& file : names) {
      const std::string bytes = ReadAll(folder + "/" + file);
      replay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
  }
};

TEST_F(TextureFuzzCorpus, EveryKeptInputDecodesOrIsRefusedWithoutHarm) {
  ReplayCorpus("png_corpus", &texture_fuzz::FuzzPngDecoder);
  ReplayCorpus("jpeg_corpus", &texture_fuzz::FuzzJpegDecoder);
  ReplayCorpus("texture2dread_corpus", &texture_fuzz::FuzzTexture2DRead);
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Writes the seeds into the corpus folders; run by hand when the formats grow:
//   velto_textures_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteTextureFuzzSeeds*'
TEST_F(TextureFuzzCorpus, DISABLED_WriteTextureFuzzSeeds) {
  const std::string dir = VELTO_TEXTURE_FUZZ_DIR;
  struct Picture {
    int32_t width, height, format;
  };
  const Picture pictures[] = {
      {3, 2, kTexFormatARGB32}, {17, 5, kTexFormatRGB24}, {64, 64, kTexFormatRGBA32}, {1, 1, kTexFormatAlpha8}};
  int index = 0;
  for (const Picture& p : pictures) {
    OwnedImage image(p.width, p.height, p.format);
    // The inner loop counts bytes of a row, not pixels, and the value wraps at 256: byte 20 of row
    // 0 is 260, stored as 4.
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < image.GetRowBytes(); ++x) image.GetRow(y)[x] = uint8_t(x * 13 + y * 7);
    dynamic_array<uint8_t> png(kMemTempAlloc), jpeg(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPng(image, png));
    // The last argument is 30, 50, 70 and 90 over the four pictures.
    ASSERT_TRUE(EncodeImageToJpeg(image, jpeg, 30 + 20 * index));
    WriteFile(dir + "/png_corpus/seed" + std::to_string(index), png.data(), png.size());
    WriteFile(dir + "/jpeg_corpus/seed" + std::to_string(index), jpeg.data(), jpeg.size());

    // A stored texture of the picture (first byte: 0 for the device's byte order).
    Texture2D* texture = texture_fuzz::NewTexture();
    // Odd indices ask for mipmaps, so the 17x5 and 1x1 pictures are stored with them.
    ASSERT_TRUE(texture->InitTexture(p.width, p.height, p.format, index % 2 ? kTextureCreateMipMaps : 0u, 1, -1, 0));
    SerializedByteBuffer out(kMemTempAlloc);
    MemoryCacheWriter writer(out);
    BinaryWriteTransfer transfer(0);
    transfer.GetCache().Init(&writer);
    texture->TransferWrite(transfer);
    // The cached writer is ended before out is copied into the seed.
    transfer.GetCache().End();
    std::vector<uint8_t> seed(1, 0);
    seed.insert(seed.end(), out.begin(), out.end());
    WriteFile(dir + "/texture2dread_corpus/seed" + std::to_string(index), seed.data(), seed.size());
    DestroyObjectChecked(texture, 0);
    ++index;
  }
}

}  // namespace
