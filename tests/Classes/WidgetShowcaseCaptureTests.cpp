// The widget toolkit's showcase (its own data folder, written by the data builder with
// --widget-scene) drawn headless on Mesa at 960 x 640 and 2048 x 1536: texture widgets in a
// plain panel, a soft-clipped panel with a soft-clipped and a rotated panel nested in it, a
// texture-masked panel and a rotated soft-clipped one. The goldens are drawn from the scene's
// quads by tests/Classes/widget_showcase_reference.py; the frames match them within 1 per
// channel. VELTO_WRITE_GOLDENS=1 writes the current frames as the goldens instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/Classes/CapturedFrames.h"

namespace {
namespace fs = std::filesystem;

class WidgetShowcaseFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-widgets-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  int Run(const std::string& size) {
    const std::string command = std::string(VELTO_PLAYER_PROGRAM) + " --headless --frame-pace 0 --frames 3 --size " +
                                size + " --data '" + VELTO_WIDGET_SHOWCASE_DATA + "' --capture '" + m_Root.string() +
                                "' >'" + (m_Root / "log.txt").string() + "' 2>&1";
    return std::system(command.c_str());
  }
  fs::path m_Root;
};

class WidgetShowcaseCapture : public WidgetShowcaseFolder, public ::testing::WithParamInterface<const char*> {};

TEST_P(WidgetShowcaseCapture, TheClippedTextureWidgetsDrawAsTheReference) {
  const std::string size = GetParam();
  ASSERT_EQ(Run(size), 0) << ReadCaptureLog(m_Root / "log.txt");
  const std::string log = ReadCaptureLog(m_Root / "log.txt");
  EXPECT_NE(log.find("WidgetScreens: built the widget screen"), std::string::npos) << log;
  EXPECT_EQ(log.find("UIDrawCall:"), std::string::npos) << log;
  EXPECT_EQ(log.find("has no variant"), std::string::npos) << log;
  EXPECT_NE(log.find("draw calls mean 6.00"), std::string::npos) << "one draw call per panel: " << log;
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000003.png", "widget_showcase_" + size, 1));
}

INSTANTIATE_TEST_SUITE_P(Screens, WidgetShowcaseCapture, ::testing::Values("960x640", "2048x1536"),
                         [](const ::testing::TestParamInfo<const char*>& screen) {
                           return std::string("Screen") + screen.param;
                         });

// The reference script still draws the committed 960 x 640 golden byte for byte.
TEST_F(WidgetShowcaseFolder, TheGoldenIsTheReferenceDrawing) {
  const fs::path drawn = m_Root / "reference.png";
  const std::string command =
      std::string(VELTO_PYTHON) + " '" + VELTO_WIDGET_REFERENCE + "' 960 640 '" + drawn.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  uint32_t w = 0, h = 0, gw = 0, gh = 0;
  const std::vector<uint8_t> mine = ReadCapturedPixels(drawn, w, h);
  const std::vector<uint8_t> golden =
      ReadCapturedPixels(fs::path(VELTO_PLAYER_GOLDEN_DIR) / "widget_showcase_960x640.png", gw, gh);
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(w, gw);
  EXPECT_EQ(h, gh);
  EXPECT_TRUE(mine == golden);
}

// Key pixels of both goldens from the scene's numbers: 640 design pixels fill the height, the
// clear colour (20, 24, 36) outside the backdrop (48, 64, 96) of 880 x 560; the masked quad
// (255, 160, 40) at full alpha on the mask's left half and at 96 / 255 over the backdrop on its
// right half; the checker's blue and yellow texels well inside the soft-clipped panel.
TEST(WidgetShowcaseGoldens, KeyPixelsHoldWhatTheSceneGives) {
  for (const char* size : {"960x640", "2048x1536"}) {
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = ReadCapturedPixels(
        fs::path(VELTO_PLAYER_GOLDEN_DIR) / (std::string("widget_showcase_") + size + ".png"), width, height);
    ASSERT_FALSE(pixels.empty()) << size;
    const float scale = float(height) / 640.0f;
    auto expectAt = [&](float x, float y, int r, int g, int b, const char* what) {
      const int column = int(float(width) / 2.0f + x * scale), row = int(float(height) / 2.0f - y * scale);
      const uint8_t* p = &pixels[(size_t(row) * width + size_t(column)) * 4];
      EXPECT_NEAR(int(p[0]), r, 1) << size << " " << what;
      EXPECT_NEAR(int(p[1]), g, 1) << size << " " << what;
      EXPECT_NEAR(int(p[2]), b, 1) << size << " " << what;
    };
    const float a = 96.0f / 255.0f;
    auto over = [a](int top, int below) { return int(float(top) * a + float(below) * (1.0f - a) + 0.5f); };
    expectAt(-470, 310, 20, 24, 36, "the clear colour");
    expectAt(0, -250, 48, 64, 96, "the backdrop");
    expectAt(150, 150, 255, 160, 40, "the masked quad's full half");
    expectAt(350, 150, over(255, 48), over(160, 64), over(40, 96), "the masked quad's faint half");
    expectAt(-260, -70, 240, 200, 40, "a yellow checker texel");
    expectAt(-160, -70, 40, 120, 220, "a blue checker texel");
  }
}

}  // namespace
