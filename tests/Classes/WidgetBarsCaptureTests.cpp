// The bars showcase (Showcase/widget-bars) run headless at 960 x 640, one design pixel a screen
// pixel, with scripted touches: a finger drags the slider from 0.6 to 0.8, then another presses
// the scroll view's third row, drags the list 100 pixels up, holds it and lets it fling. The
// frame of the held drag matches its golden within 1 per channel; the golden's key pixels are
// the scene's flat colours where the scene's numbers put them (worked out below, not read off a
// run): the slider's fill and thumb at 0.8, the progress bar's fill at a quarter, the rows moved
// up by the drag and clipped by the 300 x 300 window, and the scroll bar's handle over the
// visible share of the list; the fling's resting place follows from the momentum's numbers.
// VELTO_WRITE_GOLDENS=1 writes the current frame as the golden instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/Classes/CapturedFrames.h"

namespace widget_bars_showcase {
namespace fs = std::filesystem;

constexpr int kWidth = 960, kHeight = 640;
struct RGB {
  int r, g, b;
};
constexpr RGB kClear{20, 24, 36}, kTrack{60, 64, 80}, kFill{80, 200, 120}, kThumb{240, 240, 240},
    kProgress{255, 160, 40};
constexpr RGB kEvenRow{70, 130, 220}, kOddRow{230, 90, 70}, kHandle{240, 240, 240};
// The slider's 300-wide track from x -350 to -50 at y 200; the list's window of 300 x 300 centred
// at (150, -50), its rows 40 high and 50 apart from the first row's centre at y 80; the scroll
// bar's 16-wide track at x 320 over the window's height.
constexpr double kTrackLeft = -350, kTrackWidth = 300, kSliderY = 200, kProgressY = 120;
constexpr double kWindowX = 150, kWindowTop = 100, kWindowBottom = -200, kFirstRow = 80, kRowPitch = 50, kRowHalf = 20;
constexpr double kDrag = 100;
constexpr int kRows = 12;

/// Screen pixel of a design point (x right, y up from the screen's centre).
int Column(double x) { return int(std::floor(kWidth / 2.0 + x)); }
int Row(double y) { return int(std::floor(kHeight / 2.0 - y)); }

::testing::AssertionResult PixelIs(const std::vector<uint8_t>& pixels, const char* what, double x, double y, RGB want) {
  const uint8_t* p = &pixels[(size_t(Row(y)) * kWidth + size_t(Column(x))) * 4];
  if (std::abs(p[0] - want.r) > 1 || std::abs(p[1] - want.g) > 1 || std::abs(p[2] - want.b) > 1)
    return ::testing::AssertionFailure() << what << " at (" << x << ", " << y << ") is (" << int(p[0]) << ", "
                                         << int(p[1]) << ", " << int(p[2]) << "), the scene gives (" << want.r << ", "
                                         << want.g << ", " << want.b << ")";
  return ::testing::AssertionSuccess();
}

/// Input points are the screen's pixels from the top left.
std::string InputFile() {
  const int sliderY = Row(kSliderY);
  const int from = Column(kTrackLeft + 0.6 * kTrackWidth), to = Column(kTrackLeft + 0.8 * kTrackWidth);
  const int rowX = Column(kWindowX), rowY = Row(kFirstRow - 2 * kRowPitch);
  std::string in = "2 touch 1 began " + std::to_string(from) + " " + std::to_string(sliderY) + "\n" +
                   "3 touch 1 moved " + std::to_string(to) + " " + std::to_string(sliderY) + "\n" + "4 touch 1 ended " +
                   std::to_string(to) + " " + std::to_string(sliderY) + "\n" + "6 touch 2 began " +
                   std::to_string(rowX) + " " + std::to_string(rowY) + "\n" + "7 touch 2 moved " +
                   std::to_string(rowX) + " " + std::to_string(rowY - int(kDrag / 2)) + "\n" + "8 touch 2 moved " +
                   std::to_string(rowX) + " " + std::to_string(rowY - int(kDrag)) + "\n";
  for (int frame = 9; frame <= 12; ++frame)
    in += std::to_string(frame) + " touch 2 stationary " + std::to_string(rowX) + " " +
          std::to_string(rowY - int(kDrag)) + "\n";
  in += "13 touch 2 ended " + std::to_string(rowX) + " " + std::to_string(rowY - int(kDrag)) + "\n";
  return in;
}

fs::path Golden() { return fs::path(VELTO_PLAYER_GOLDEN_DIR) / "widget_bars_held_drag.png"; }

/// The key pixels of a frame with the slider at 0.8 and the list dragged `drag` pixels up.
void ExpectKeyPixels(const std::vector<uint8_t>& pixels, double drag) {
  const double fillEnd = kTrackLeft + 0.8 * kTrackWidth;
  EXPECT_TRUE(PixelIs(pixels, "the slider's fill", fillEnd - 10, kSliderY, kFill));
  EXPECT_TRUE(PixelIs(pixels, "the slider's empty track", fillEnd + 10, kSliderY, kTrack));
  EXPECT_TRUE(PixelIs(pixels, "the thumb above the track", fillEnd, kSliderY + 16, kThumb));
  EXPECT_TRUE(PixelIs(pixels, "beside the thumb above the track", fillEnd - 20, kSliderY + 16, kClear));
  const double quarter = kTrackLeft + 0.25 * kTrackWidth;
  EXPECT_TRUE(PixelIs(pixels, "the progress bar's quarter", quarter - 10, kProgressY, kProgress));
  EXPECT_TRUE(PixelIs(pixels, "the progress bar's empty track", quarter + 10, kProgressY, kTrack));
  // Every row's middle, drawn inside the window and clipped outside it; the gaps between rows.
  for (int i = 0; i < kRows; ++i) {
    const double y = kFirstRow - i * kRowPitch + drag;
    if (y + kRowHalf <= kWindowTop && y - kRowHalf >= kWindowBottom) {
      EXPECT_TRUE(PixelIs(pixels, "a row's middle", kWindowX, y, i % 2 ? kOddRow : kEvenRow)) << "row " << i;
    } else if ((y - kRowHalf >= kWindowTop || y + kRowHalf <= kWindowBottom) && std::fabs(y) < kHeight / 2.0 - 1) {
      EXPECT_TRUE(PixelIs(pixels, "a clipped row", kWindowX, y, kClear)) << "row " << i;
    }
    const double gap = y - kRowPitch / 2;
    if (gap < kWindowTop && gap > kWindowBottom) {
      EXPECT_TRUE(PixelIs(pixels, "between rows", kWindowX, gap, kClear)) << i;
    }
  }
  // The handle covers the visible share of the 590-high list, whose first row's top sits on the
  // window's top at rest: drag / 590 of it hidden above.
  const double list = (kRows - 1) * kRowPitch + 2 * kRowHalf, window = kWindowTop - kWindowBottom;
  const double handleTop = kWindowTop - window * drag / list, handleBottom = handleTop - window * window / list;
  EXPECT_TRUE(PixelIs(pixels, "the handle's top", 320, handleTop - 3, kHandle));
  EXPECT_TRUE(PixelIs(pixels, "the handle's bottom", 320, handleBottom + 3, kHandle));
  if (handleTop + 3 < kWindowTop) {
    EXPECT_TRUE(PixelIs(pixels, "the track above the handle", 320, handleTop + 3, kTrack));
  }
  EXPECT_TRUE(PixelIs(pixels, "the track below the handle", 320, handleBottom - 3, kTrack));
}

class WidgetBarsCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-widget-bars-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  fs::path m_Root;
};

// The input file's frame n shows in capture n + 2: capture 12 is the drag held since frame 8;
// the list is released at frame 13 and comes to rest well before the run's end.
TEST_F(WidgetBarsCapture, TheDraggedSliderAndTheHeldListDrawAsTheSceneSays) {
  { std::ofstream(m_Root / "input.txt") << InputFile(); }
  const std::string command = std::string(VELTO_PLAYER_PROGRAM) +
                              " --headless --frame-pace 0 --frames 90 --frame-time 0.015625 --capture-every 6 --size " +
                              std::to_string(kWidth) + "x" + std::to_string(kHeight) + " --data '" +
                              VELTO_SHOWCASE_DATA + "/widget-bars' --input '" + (m_Root / "input.txt").string() +
                              "' --capture '" + m_Root.string() + "' >'" + (m_Root / "log.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadCaptureLog(m_Root / "log.txt");
  const std::string log = ReadCaptureLog(m_Root / "log.txt");
  EXPECT_NE(log.find("WidgetBars: built the bars screen"), std::string::npos) << log;
  EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
  EXPECT_NE(log.find("WidgetBars: slider 0.60\n"), std::string::npos) << "the press: " << log;
  EXPECT_NE(log.find("WidgetBars: slider 0.80\n"), std::string::npos) << "the drag: " << log;
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> rest = ReadCapturedPixels(m_Root / "frame_000006.png", width, height);
  ASSERT_EQ(width, uint32_t(kWidth));
  ExpectKeyPixels(rest, 0);
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000012.png", "widget_bars_held_drag", 1));
  // Released, the list flings on. A headless frame advances the clock by twice the frame time:
  // 1/32 s, 31 spring steps of 0.991 while held. Each drag step of 50 adds 0.67 x 35% of it to
  // the momentum; it is damped once after the first step and five times after the second (the
  // held frames 8 to 12), and the fling then covers momentum x 0.06 / -ln(0.991).
  const double held = std::pow(0.991, 31.0), step = 0.67 * 0.35 * kDrag / 2;
  const double momentum = (step * held + step) * std::pow(held, 5.0);
  const double restY = -50.0 + kDrag + momentum * 0.06 / -std::log(0.991);
  char line[64];
  std::snprintf(line, sizeof line, "WidgetBars: the list came to rest at %.1f\n", restY);
  EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

// The committed golden holds what the scene's numbers give, independently of a run.
TEST(WidgetBarsGolden, KeyPixelsHoldWhatTheSceneGives) {
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = ReadCapturedPixels(Golden(), width, height);
  ASSERT_EQ(width, uint32_t(kWidth));
  ASSERT_EQ(height, uint32_t(kHeight));
  ExpectKeyPixels(pixels, kDrag);
}

}  // namespace widget_bars_showcase
