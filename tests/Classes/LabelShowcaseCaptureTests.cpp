// The widget toolkit's label showcase (its own data folder, written by the data builder with
// --label-widgets-scene) drawn headless on Mesa at 960 x 640: wrapped, centred, coloured,
// shadowed, outlined and clamped labels in a bitmap font baked from DejaVu Sans, a Chinese line
// in one baked from Noto Sans CJK SC, and a line in the dynamic engine font over "Arial" (DejaVu
// Sans on this system) at 24, one draw call per font. The frame matches the kept golden within 1 per channel;
// VELTO_WRITE_GOLDENS=1 writes the current frame as the golden instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/Classes/CapturedFrames.h"

namespace {
namespace fs = std::filesystem;

class LabelShowcase : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-labels-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  fs::path m_Root;
};

TEST_F(LabelShowcase, TheLabelsDrawAsTheGolden) {
  const std::string command =
      std::string(VELTO_PLAYER_PROGRAM) + " --headless --frame-pace 0 --frames 3 --size 960x640 --data '" +
      VELTO_LABEL_SHOWCASE_DATA + "' --capture '" + m_Root.string() + "' >'" + (m_Root / "log.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadCaptureLog(m_Root / "log.txt");
  const std::string log = ReadCaptureLog(m_Root / "log.txt");
  EXPECT_NE(log.find("LabelScreens: built the label screen"), std::string::npos) << log;
  EXPECT_EQ(log.find("UIDrawCall:"), std::string::npos) << log;
  EXPECT_NE(log.find("draw calls mean 3.00"), std::string::npos) << "one draw call per font: " << log;
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000003.png", "label_showcase_960x640", 1));
}

// Key pixels from the scene's numbers: 640 design pixels fill the height; the clear colour
// (20, 24, 36) where no label is; the middle of the first full-block glyph, printed from the
// top-left corner (-440, -200) in the markup colour ff8000 at full coverage; and the middle of
// the dynamic font's first full block, printed from (20, -200) at 24 pixels (the block about 17
// wide from the pen and 24 tall from the ascender, 3 above the line top) in 40c0ff.
TEST(LabelShowcaseGolden, KeyPixelsHoldWhatTheSceneGives) {
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels =
      ReadCapturedPixels(fs::path(VELTO_PLAYER_GOLDEN_DIR) / "label_showcase_960x640.png", width, height);
  ASSERT_EQ(width, 960u);
  ASSERT_EQ(height, 640u);
  auto expectAt = [&](int x, int y, int r, int g, int b, const char* what) {
    const uint8_t* p = &pixels[(size_t(320 - y) * width + size_t(480 + x)) * 4];
    EXPECT_NEAR(int(p[0]), r, 1) << what;
    EXPECT_NEAR(int(p[1]), g, 1) << what;
    EXPECT_NEAR(int(p[2]), b, 1) << what;
  };
  expectAt(0, -300, 20, 24, 36, "the clear colour");
  expectAt(-200, -100, 20, 24, 36, "between the labels");
  expectAt(-436, -206, 255, 128, 0, "inside the full block");
  expectAt(27, -212, 64, 192, 255, "inside the dynamic font's full block");
  expectAt(400, -212, 20, 24, 36, "past the dynamic line's end");
}

}  // namespace
