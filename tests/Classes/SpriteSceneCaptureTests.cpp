// The sprite toolkit's scene (its own data folder, written by the data builder with
// --sprite-scene) drawn headless on Mesa at the native 960 x 640 and on two other screens: the
// toolkit camera keeps the design's pixel size on 1136 x 640 (the extra width left and right)
// and snaps 2048 x 1536 to a scale of two, exactly as the golden frames.
// VELTO_WRITE_GOLDENS=1 writes the current frames as the goldens instead.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

std::string ReadSpriteSceneLog(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadSpriteScenePixels(const fs::path& path, uint32_t& width, uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = image.width;
  height = image.height;
  return pixels;
}

class SpriteSceneCapture : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-sprites-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  fs::path m_Root;
};

TEST_P(SpriteSceneCapture, TheAnimatedSpritesDrawAsTheGoldenFrame) {
  const std::string size = GetParam();
  const std::string command = std::string(VELTO_PLAYER_PROGRAM) + " --headless --frames 3 --size " + size + " --data '" +
                              VELTO_SPRITE_SCENE_DATA + "' --capture '" + m_Root.string() + "' >'" +
                              (m_Root / "log.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadSpriteSceneLog(m_Root / "log.txt");
  const std::string log = ReadSpriteSceneLog(m_Root / "log.txt");
  // The animators' frame events reach the scene's script; no toolkit error on the way.
  EXPECT_NE(log.find("SpriteParade: frame event of clip repeat at frame 1"), std::string::npos) << log;
  EXPECT_EQ(log.find("no sprite named"), std::string::npos) << log;
  EXPECT_EQ(log.find("refusing native size"), std::string::npos) << log;

  const fs::path frame = m_Root / "frame_000003.png";
  const fs::path golden = fs::path(VELTO_PLAYER_GOLDEN_DIR) / ("sprite_scene_" + size + ".png");
  const char* write = std::getenv("VELTO_WRITE_GOLDENS");
  if (write && write[0] == '1') fs::copy_file(frame, golden, fs::copy_options::overwrite_existing);
  uint32_t width = 0, height = 0, goldenWidth = 0, goldenHeight = 0;
  const std::vector<uint8_t> pixels = ReadSpriteScenePixels(frame, width, height);
  const std::vector<uint8_t> expected = ReadSpriteScenePixels(golden, goldenWidth, goldenHeight);
  ASSERT_FALSE(pixels.empty());
  ASSERT_FALSE(expected.empty()) << "no golden " << golden;
  ASSERT_EQ(width, goldenWidth);
  ASSERT_EQ(height, goldenHeight);
  for (size_t i = 0; i < pixels.size(); ++i)
    ASSERT_EQ(int(pixels[i]), int(expected[i])) << size << ": pixel (" << (i / 4) % width << ", " << (i / 4) / width
                                                << " from the top) channel " << i % 4;
}

INSTANTIATE_TEST_SUITE_P(Screens, SpriteSceneCapture, ::testing::Values("960x640", "1136x640", "2048x1536"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string("Screen") + info.param; });

}  // namespace
