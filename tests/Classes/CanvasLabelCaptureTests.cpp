// The canvas label showcase (its own data folder, written by the data builder with
// --label-scene) drawn headless at 96 x 64: an overlay canvas over the screen, its label of
// 80 x 40 centred in it, whose script lays one full-block glyph out with the managed text
// generator (centred, size 32, colour (255, 204, 0)) in the scene's dynamic font and hands the
// quads, the default UI material and the font texture to the label's canvas renderer. The
// camera clears to (0.1, 0.2, 0.4). The frame's key pixels are checked against those numbers
// before the whole frame is held to its golden.
// VELTO_WRITE_GOLDENS=1 writes the current frame as the golden instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/Classes/CapturedFrames.h"

namespace {
namespace fs = std::filesystem;

class CanvasLabelCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-label-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  fs::path m_Root;
};

struct Pixel {
  int r, g, b;
};

}  // namespace

TEST_F(CanvasLabelCapture, TheLabelTheManagedGeneratorLaysOutDrawsAsTheGoldenFrame) {
  const std::string command = std::string(VELTO_PLAYER_PROGRAM) +
                              " --headless --frame-pace 0 --frames 3 --size 96x64 --data '" + VELTO_LABEL_SCENE_DATA +
                              "' --capture '" + m_Root.string() + "' >'" + (m_Root / "log.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadCaptureLog(m_Root / "log.txt");
  const std::string log = ReadCaptureLog(m_Root / "log.txt");
  EXPECT_NE(log.find("CanvasLabel: laid out 1 character in 1 line"), std::string::npos) << log;
  EXPECT_EQ(log.find("is missing"), std::string::npos) << log;

  const fs::path frame = m_Root / "frame_000003.png";
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = ReadCapturedPixels(frame, width, height);
  ASSERT_EQ(width, 96u);
  ASSERT_EQ(height, 64u);
  const auto at = [&](uint32_t x, uint32_t y) {
    const size_t i = (size_t(y) * width + x) * 4;
    return Pixel{pixels[i], pixels[i + 1], pixels[i + 2]};
  };
  const auto expectNear = [](Pixel got, Pixel want, const char* where) {
    EXPECT_NEAR(got.r, want.r, 1) << where;
    EXPECT_NEAR(got.g, want.g, 1) << where;
    EXPECT_NEAR(got.b, want.b, 1) << where;
  };
  // The clear colour in bytes: 0.1, 0.2 and 0.4 of 255.
  const Pixel background{26, 51, 102};
  // The glyph's solid body in the text colour, opaque: the screen's centre lies inside it (a
  // full block at size 32 spans most of the 32-pixel em each way, centred on the label, which is
  // centred on the screen); the points checked keep several pixels from its edges.
  const Pixel text{255, 204, 0};
  expectNear(at(48, 32), text, "the screen's centre");
  expectNear(at(46, 30), text, "just up-left of the centre");
  expectNear(at(50, 36), text, "just down-right of the centre");
  // Outside the glyph and the label: the cleared screen.
  expectNear(at(0, 0), background, "the top-left corner");
  expectNear(at(95, 63), background, "the bottom-right corner");
  expectNear(at(20, 32), background, "left of the glyph, inside the label");
  expectNear(at(76, 32), background, "right of the glyph, inside the label");
  expectNear(at(48, 2), background, "above the glyph");

  EXPECT_TRUE(MatchesCapturedGolden(frame, "canvas_label_scene"));
}
