// The widget showcase's menu button from its data folder, run headless at a fixed frame time
// with an input file of two taps on it: the first plays the click and opens the menu with its
// legacy clip (the menu's backdrop then covers the showcase at its place), the second plays the
// click again, closes it backward and hides it. The open frame is locked by its golden within
// 1 per channel; VELTO_WRITE_GOLDENS=1 writes the current frame as the golden instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/Classes/CapturedFrames.h"

namespace {
namespace fs = std::filesystem;

class WidgetMenuRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-widget-menu-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  /// The RGB of the frame's pixel at design position (x, y) on the 960 x 640 view.
  std::vector<int> PixelAt(int frame, float x, float y) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", frame);
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> pixels = ReadCapturedPixels(m_Root / "capture" / name, w, h);
    if (pixels.empty()) return {};
    const size_t column = size_t(float(w) / 2.0f + x), row = size_t(float(h) / 2.0f - y);
    const uint8_t* p = &pixels[(row * w + column) * 4];
    return {p[0], p[1], p[2]};
  }
  fs::path m_Root;
};

// The button is at design (0, -290): screen (480, 610) from the top. Taps at frames 5 and 20;
// the clip lasts 0.25 s, five frames of 0.05 s.
TEST_F(WidgetMenuRun, TwoTapsClickAndOpenThenCloseTheMenu) {
  {
    std::ofstream(m_Root / "input.txt") << "5 touch 1 began 480 610\n6 touch 1 ended 480 610\n"
                                           "20 touch 1 began 480 610\n21 touch 1 ended 480 610\n";
  }
  fs::create_directories(m_Root / "capture");
  const std::string command = std::string(VELTO_PLAYER_PROGRAM) +
                              " --headless --frame-pace 0 --frames 30 --frame-time 0.05 --size 960x640 --data '" +
                              VELTO_WIDGET_SHOWCASE_DATA + "' --input '" + (m_Root / "input.txt").string() +
                              "' --capture '" + (m_Root / "capture").string() + "' --capture-every 1 >'" +
                              (m_Root / "log.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadCaptureLog(m_Root / "log.txt");
  const std::string log = ReadCaptureLog(m_Root / "log.txt");
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("WidgetMenu: ", 0) == 0) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"WidgetMenu: played Click", "WidgetMenu: the menu is open",
                                             "WidgetMenu: played Click", "WidgetMenu: the menu closed"}))
      << log;
  // Open: the menu's 320 x 200 backdrop (230, 120, 60) centred on (0, 60) covers the showcase's
  // backdrop (48, 64, 96) there; closed again, the showcase shows.
  const std::vector<int> menu = {230, 120, 60}, backdrop = {48, 64, 96};
  auto near = [](const std::vector<int>& got, const std::vector<int>& want) {
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < got.size(); ++i)
      if (std::abs(got[i] - want[i]) > 1) return false;
    return true;
  };
  EXPECT_TRUE(near(PixelAt(2, 100, 150), backdrop)) << "before the tap, the menu is hidden";
  EXPECT_TRUE(near(PixelAt(15, 100, 150), menu)) << "open";
  EXPECT_TRUE(near(PixelAt(15, -150, -30), menu)) << "open, near its lower left corner";
  EXPECT_TRUE(near(PixelAt(29, 100, 150), backdrop)) << "closed";
  // The open frame, after the key pixels above, locked whole.
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "capture" / "frame_000015.png", "widget_menu_open", 1));
}

}  // namespace
