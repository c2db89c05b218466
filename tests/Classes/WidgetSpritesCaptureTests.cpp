// The widget sprite showcase (Showcase/widget-sprites, written by the data builder) drawn
// headless on Mesa at 960 x 640 and at 2048 x 1536 (640 design pixels fill the height, 2.4
// pixels each; the left-most sprite is cut by the narrower view): atlas sprites of every type from a UIAtlas prefab, a
// flip, the linear and radial fills, a gradient, the premultiplied twin atlas at half alpha, an engine sprite with
// transparent padding and a frame animation's first frame. The plain quads match
// tests/Classes/widget_sprites_reference.py within 1 per channel; the radial cuts and the
// gradient are checked at key pixels worked out from the scene's numbers; the golden locks the
// whole frame. VELTO_WRITE_GOLDENS=1 writes the current frame as the golden instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/Classes/CapturedFrames.h"

namespace {
namespace fs = std::filesystem;

class WidgetSpritesCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-widget-sprites-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  /// Draws the showcase at width x height and checks it against the reference, the key pixels
  /// and the golden of that size.
  void DrawAndCheck(uint32_t width, uint32_t height, const std::string& golden) {
    const std::string data = std::string(VELTO_SHOWCASE_DATA) + "/widget-sprites";
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string command = std::string(VELTO_PLAYER_PROGRAM) + " --headless --frame-pace 0 --frames 3 --size " +
                                size + " --data '" + data + "' --capture '" + m_Root.string() + "' >'" +
                                (m_Root / "log.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadCaptureLog(m_Root / "log.txt");
    const std::string log = ReadCaptureLog(m_Root / "log.txt");
    EXPECT_NE(log.find("WidgetSprites: built the sprite screen"), std::string::npos) << log;
    EXPECT_EQ(log.find("UIDrawCall:"), std::string::npos) << log;
    // In depth order: the atlas's sprites, the premultiplied twin, the engine sprite's texture
    // under the default shader, and the atlas again for the animated sprite.
    EXPECT_NE(log.find("draw calls mean 4.00"), std::string::npos) << log;

    uint32_t w = 0, h = 0, rw = 0, rh = 0;
    const std::vector<uint8_t> frame = ReadCapturedPixels(m_Root / "frame_000003.png", w, h);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    const fs::path drawn = m_Root / "reference.png";
    const std::string reference = std::string(VELTO_PYTHON) + " '" + VELTO_WIDGET_SPRITES_REFERENCE + "' '" +
                                  drawn.string() + "' " + std::to_string(width) + " " + std::to_string(height);
    ASSERT_EQ(std::system(reference.c_str()), 0);
    const std::vector<uint8_t> expected = ReadCapturedPixels(drawn, rw, rh);
    ASSERT_EQ(expected.size(), frame.size());
    size_t compared = 0, off = 0;
    for (size_t p = 0; p < frame.size(); p += 4) {
      if (expected[p + 3] == 0) continue;  // not a plain quad
      ++compared;
      for (size_t c = 0; c < 3; ++c)
        if (std::abs(int(frame[p + c]) - int(expected[p + c])) > 1) {
          if (off++ < 5)
            ADD_FAILURE() << "pixel (" << (p / 4) % w << ", " << (p / 4) / w << ") channel " << c << ": "
                          << int(frame[p + c]) << ", the reference " << int(expected[p + c]);
          break;
        }
    }
    EXPECT_EQ(off, 0u) << "of " << compared << " plain-quad pixels";

    // Key pixels of the cut and blended sprites, design point (x, y) with y up from the centre.
    const float scale = float(height) / 640.0f;
    auto expectAt = [&](float x, float y, int r, int g, int b, int tolerance, const char* what) {
      const int column = int(float(width) / 2.0f + x * scale), row = int(float(height) / 2.0f - y * scale);
      const uint8_t* p = &frame[(size_t(row) * w + size_t(column)) * 4];
      EXPECT_NEAR(int(p[0]), r, tolerance) << what << " at " << size;
      EXPECT_NEAR(int(p[1]), g, tolerance) << what << " at " << size;
      EXPECT_NEAR(int(p[2]), b, tolerance) << what << " at " << size;
    };
    // Radial 90 at 0.5 of 80 x 80 at (-140, 0): the triangle below the diagonal from (-180, -40).
    expectAt(-150, -30, 60, 160, 240, 1, "below the diagonal");
    expectAt(-170, 20, 20, 24, 36, 1, "above the diagonal");
    // Radial 360 at 0.25 of the 96 x 96 ring (texels three pixels wide, radius 8 to 16 texels)
    // at the origin: only the left-top quarter, from the top centre anticlockwise.
    expectAt(-25, 25, 220, 80, 220, 1, "the ring's left-top quarter");
    expectAt(25, 25, 20, 24, 36, 1, "the ring's right-top quarter is not drawn yet");
    expectAt(-25, -25, 20, 24, 36, 1, "nor its left-bottom one");
    expectAt(-5, 5, 20, 24, 36, 1, "the ring's hole");
    // The gradient of 80 x 80 at (300, 0): the top edge at the texel colour, the bottom at 0.7 of
    // it, blended between them (the middle row half way: 0.85).
    expectAt(300, 39, 60, 160, 240, 2, "the gradient's top");
    expectAt(300, -39, 42, 112, 168, 2, "the gradient's bottom");
    expectAt(300, 0, 51, 136, 204, 2, "the gradient's middle");

    EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000003.png", golden, 1));
  }
  fs::path m_Root;
};

TEST_F(WidgetSpritesCapture, EverySpriteTypeDrawsAsTheSceneGives) { DrawAndCheck(960, 640, "widget_sprites_960x640"); }

TEST_F(WidgetSpritesCapture, EverySpriteTypeDrawsAsTheSceneGivesAt2048x1536) {
  DrawAndCheck(2048, 1536, "widget_sprites_2048x1536");
}

}  // namespace
