// The immediate-mode GUI showcase (Showcase/imgui, written by the data builder with
// --imgui-scene) run headless with a scripted pointer and keyboard: an OnGUI script draws the
// default skin's box, button, label, text field and window; the pointer clicks the button and
// focuses the field, and typed text goes into it. The frames before and after match their
// goldens within 1 per channel, and their key pixels match what the skin's numbers give: the
// rectangles of the box, the button (with its overflow) and the window, their fills blended
// over the black clear, and the field's edge turning to the focused texture's blue.
// VELTO_WRITE_GOLDENS=1 writes the current frames as the goldens instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/Classes/CapturedFrames.h"

namespace {
namespace fs = std::filesystem;

constexpr int kWidth = 432, kHeight = 180;

/// The scripted input: the pointer over the button (80, 54 from the top) and a click, then over
/// the field (120, 112) and a click, the text, and the pointer away from every control.
constexpr const char* kInput =
    "2 pointer 80 126\n3 button 0 down\n4 button 0 up\n5 pointer 120 68\n6 button 0 down\n7 button 0 up\n"
    "8 text \"hello\"\n9 pointer 420 10\n";

struct GUIFrame {
  std::vector<uint8_t> pixels;
  uint32_t width = 0, height = 0;
  const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * width + size_t(x)) * 4]; }
};

/// A colour of the skin (0-1 channels, straight alpha) drawn over the frame's colour `below`
/// with the GUI's blending (source alpha over one minus source alpha, alpha included).
struct RGBA {
  double r, g, b, a;
};
RGBA Over(RGBA top, RGBA below) {
  const auto mix = [&](double t, double u) { return t * top.a + u * (1 - top.a); };
  return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), mix(top.a, below.a)};
}

::testing::AssertionResult PixelIs(const GUIFrame& frame, int x, int y, RGBA expected) {
  const uint8_t* p = frame.At(x, y);
  const double want[4] = {expected.r * 255, expected.g * 255, expected.b * 255, expected.a * 255};
  for (int c = 0; c < 4; ++c)
    if (std::fabs(p[c] - want[c]) > 1.5)
      return ::testing::AssertionFailure() << "(" << x << ", " << y << ") channel " << c << " is " << int(p[c])
                                           << ", the skin's numbers give " << want[c];
  return ::testing::AssertionSuccess();
}

// The skin's fills (GameSkin.txt) and the camera's clear.
constexpr RGBA kClear{0, 0, 0, 1};
constexpr RGBA kBoxFill{0.10, 0.10, 0.10, 0.80};
constexpr RGBA kButtonFill{0.25, 0.25, 0.25, 1};
constexpr RGBA kFieldFill{0.05, 0.05, 0.05, 1};
constexpr RGBA kWindowFill{0.16, 0.16, 0.16, 0.95};

class IMGUIShowcaseCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-imgui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  GUIFrame Read(int index) const {
    GUIFrame frame;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", index);
    frame.pixels = ReadCapturedPixels(m_Root / name, frame.width, frame.height);
    return frame;
  }
  fs::path m_Root;
};

TEST_F(IMGUIShowcaseCapture, TheDefaultSkinsControlsDrawClickAndTakeTypedText) {
  { std::ofstream(m_Root / "input.txt") << kInput; }
  const std::string command = std::string(VELTO_PLAYER_PROGRAM) + " --headless --frame-pace 0 --frames 12 --size " +
                              std::to_string(kWidth) + "x" + std::to_string(kHeight) + " --data '" +
                              VELTO_IMGUI_SHOWCASE_DATA + "' --input '" + (m_Root / "input.txt").string() +
                              "' --capture '" + m_Root.string() + "' >'" + (m_Root / "log.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadCaptureLog(m_Root / "log.txt");
  const std::string log = ReadCaptureLog(m_Root / "log.txt");
  EXPECT_NE(log.find("GUIShowcase: button clicked 1"), std::string::npos) << log;
  EXPECT_EQ(log.find("GUIShowcase: button clicked 2"), std::string::npos) << "one click, one report";
  EXPECT_NE(log.find("GUIShowcase: the field has the focus"), std::string::npos) << log;
  EXPECT_NE(log.find("GUIShowcase: the field reads \"hello\""), std::string::npos) << log;
  EXPECT_EQ(log.find("Exception"), std::string::npos) << log;

  const GUIFrame before = Read(1);
  const GUIFrame after = Read(12);
  ASSERT_EQ(before.width, uint32_t(kWidth));
  ASSERT_EQ(after.width, uint32_t(kWidth));
  const RGBA box = Over(kBoxFill, kClear);
  for (const GUIFrame* frame : {&before, &after}) {
    // Outside every control: the clear.
    EXPECT_TRUE(PixelIs(*frame, 300, 150, kClear));
    // The box (10, 10, 220, 150): the clear just outside, its fill just inside its border.
    for (auto [x, y] : {std::pair{9, 80}, {230, 80}, {100, 9}, {100, 160}}) EXPECT_TRUE(PixelIs(*frame, x, y, kClear));
    for (auto [x, y] : {std::pair{13, 150}, {226, 150}, {226, 13}}) EXPECT_TRUE(PixelIs(*frame, x, y, box));
    // The button (20, 40, 120, 28) with one pixel of overflow below: opaque from x 20 to 139
    // and y 40 to 68, the box's fill round it, its own fill inside.
    for (auto [x, y] : {std::pair{19, 54}, {140, 54}, {80, 39}, {80, 69}}) EXPECT_TRUE(PixelIs(*frame, x, y, box));
    for (auto [x, y] : {std::pair{20, 54}, {139, 54}, {80, 40}, {80, 68}})
      EXPECT_EQ(frame->At(x, y)[3], 255) << x << "," << y;
    for (auto [x, y] : {std::pair{23, 43}, {136, 43}, {23, 65}, {136, 65}})
      EXPECT_TRUE(PixelIs(*frame, x, y, Over(kButtonFill, box)));
    // The window (250, 10, 160, 100) over the clear.
    for (auto [x, y] : {std::pair{249, 60}, {410, 60}, {300, 110}}) EXPECT_TRUE(PixelIs(*frame, x, y, kClear));
    for (auto [x, y] : {std::pair{253, 100}, {405, 100}}) EXPECT_TRUE(PixelIs(*frame, x, y, Over(kWindowFill, kClear)));
    // The text field's fill (20, 100, 200, 24) right of any text.
    EXPECT_TRUE(PixelIs(*frame, 200, 112, Over(kFieldFill, box)));
  }
  // The field's left edge is a mix of its texture's edge and fill: grey (0.40) before, the
  // focused texture's blue (0.35, 0.55, 0.85) after. One mix weight fits all three channels.
  const uint8_t* grey = before.At(20, 112);
  EXPECT_EQ(grey[0], grey[1]);
  EXPECT_EQ(grey[1], grey[2]);
  const uint8_t* focused = after.At(20, 112);
  const double w = (focused[0] / 255.0 - 0.05) / (0.35 - 0.05);
  EXPECT_GT(w, 0.5);
  EXPECT_NEAR(focused[1], (0.05 + (0.55 - 0.05) * w) * 255, 2.0);
  EXPECT_NEAR(focused[2], (0.05 + (0.85 - 0.05) * w) * 255, 2.0);

  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000001.png", "imgui_showcase_before", 1));
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000012.png", "imgui_showcase_after", 1));
}

}  // namespace
