// The managed UI's input scene (Showcase/ui-input, written by the data builder with
// --ui-input-scene) run headless at 320 x 240 (one canvas unit a pixel, y up from the
// bottom-left corner) with an --input script: a tap on the name field (40..280 x 150..190), the
// text "Velto" typed into the on-screen keyboard and its Done button; a tap on the password field
// (40..280 x 80..120), "abc" and Done; a tap on the name field again (its caret at the end) and
// shift with left twice, which selects "to". Both fields' ends of editing are logged with their
// texts. The key pixels are worked out from the scene's numbers: the boxes white (the builder's
// white images, looks that stay white), the texts inside their (10, 6) / (-10, -7) offsets, the
// selection's colour (168, 206, 255, 192) over white, and its box from DejaVu Sans's advances at
// size 20 (2048 units an em: "V" 1401, "e" 1260, "l" 569, "t" 803, "o" 1253), from the text's
// top edge down one line. Each frame is then locked by its golden within 1 per channel.
// VELTO_WRITE_GOLDENS=1 writes the current frames as the goldens instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/Classes/CapturedFrames.h"

namespace ui_input_capture {
namespace fs = std::filesystem;

// Input points count y from the top of the 240-pixel view: the name field's middle is at 70, the
// password field's at 140.
constexpr const char* kInputScript =
    "2 touch 1 began 160 70\n3 touch 1 ended 160 70\n6 text \"Velto\"\n8 text done\n"
    "10 touch 2 began 160 140\n11 touch 2 ended 160 140\n14 text \"abc\"\n16 text done\n"
    "18 touch 3 began 160 70\n19 touch 3 ended 160 70\n"
    "22 key left shift down\n23 key left down\n24 key left up\n25 key left down\n26 key left up\n27 key left shift up\n";

struct Rgb {
  int r, g, b;
};
constexpr Rgb kClear{20, 24, 36};
constexpr Rgb kWhite{255, 255, 255};
/// The selection colour at alpha 192/255 over white.
constexpr int Over(int c) { return (c * 192 + 255 * (255 - 192)) / 255; }
constexpr Rgb kSelection{Over(168), Over(206), 255};
// The name field's text rect: 50..270 x 156..183.
constexpr int kTextLeft = 50, kTextRight = 270, kNameTextBottom = 156, kNameTextTop = 183;
constexpr int kPasswordTextBottom = 86, kPasswordTextTop = 113;
/// Advances at size 20 in pixels.
constexpr double Advance(int units) { return units * 20.0 / 2048.0; }

class UIInputCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-ui-input-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    std::ofstream(m_Root / "input.txt") << kInputScript;
    const std::string data = std::string(VELTO_SHOWCASE_DATA) + "/ui-input";
    const std::string command = std::string(VELTO_PLAYER_PROGRAM) +
                                " --headless --frames 32 --size 320x240 --frame-time 0.05 --data '" + data + "' --input '" +
                                (m_Root / "input.txt").string() + "' --capture '" + m_Root.string() + "' >'" +
                                (m_Root / "log.txt").string() + "' 2>&1";
    m_Status = std::system(command.c_str());
    m_Log = ReadCaptureLog(m_Root / "log.txt");
  }
  void TearDown() override { fs::remove_all(m_Root); }
  fs::path FramePath(int index) const {
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06d.png", index);
    return m_Root / name;
  }
  std::vector<uint8_t> Frame(int index) {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> pixels = ReadCapturedPixels(FramePath(index), w, h);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 240u);
    return pixels;
  }
  /// The pixel whose square holds canvas point (x, y), y up from the bottom.
  static Rgb At(const std::vector<uint8_t>& frame, int x, int y) {
    const uint8_t* p = &frame[(size_t(239 - y) * 320 + size_t(x)) * 4];
    return Rgb{p[0], p[1], p[2]};
  }
  static bool Near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1; }
  static void ExpectNear(Rgb got, Rgb want, const char* where) {
    EXPECT_TRUE(Near(got, want)) << where << ": " << got.r << "," << got.g << "," << got.b;
  }
  /// Pixels of the box x0..x1 x y0..y1 that are not white (text ink).
  static int Inked(const std::vector<uint8_t>& f, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += !Near(At(f, x, y), kWhite);
    return n;
  }
  /// What every frame shows: the clear colour around two white boxes.
  static void ExpectBoxes(const std::vector<uint8_t>& f) {
    ExpectNear(At(f, 5, 230), kClear, "the clear colour");
    ExpectNear(At(f, 160, 135), kClear, "between the fields");
    ExpectNear(At(f, 39, 170), kClear, "left of the name field");
    ExpectNear(At(f, 281, 170), kClear, "right of the name field");
    for (int y : {151, 188}) ExpectNear(At(f, 45, y), kWhite, "the name field's box");
    for (int y : {81, 118}) ExpectNear(At(f, 275, y), kWhite, "the password field's box");
    EXPECT_EQ(Inked(f, 41, 151, 49, 189), 0) << "the name field's left margin stays white";
  }
  fs::path m_Root;
  int m_Status = -1;
  std::string m_Log;
};

TEST_F(UIInputCapture, TypedTextEndsEachEditAndShiftLeftSelectsAsTheGoldenFrames) {
  ASSERT_EQ(m_Status, 0) << m_Log;
  EXPECT_NE(m_Log.find("UIInput: built"), std::string::npos) << m_Log;
  EXPECT_NE(m_Log.find("UIInput: Name Field ended with \"Velto\""), std::string::npos) << m_Log;
  EXPECT_NE(m_Log.find("UIInput: Password Field ended with \"abc\""), std::string::npos) << m_Log;
  EXPECT_EQ(m_Log.find("Exception"), std::string::npos) << m_Log;
  EXPECT_NE(m_Log.find("velto: 16 scripted input events applied"), std::string::npos) << m_Log;

  // Before any input: both placeholders are drawn inside their text rects.
  const std::vector<uint8_t> before = Frame(1);
  ExpectBoxes(before);
  EXPECT_GT(Inked(before, kTextLeft, kNameTextBottom, kTextRight, kNameTextTop), 50) << "the name placeholder";
  EXPECT_GT(Inked(before, kTextLeft, kPasswordTextBottom, kTextRight, kPasswordTextTop), 50) << "the password placeholder";

  // After shift-left twice: "to" of "Velto" selected, the password field showing three masks.
  const std::vector<uint8_t> after = Frame(31);
  ExpectBoxes(after);
  EXPECT_GT(Inked(after, kTextLeft, kPasswordTextBottom, kTextRight, kPasswordTextTop), 20) << "the masks";
  int left = 320, right = -1, bottom = 240, top = -1, count = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      if (Near(At(after, x, y), kSelection)) {
        left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
        ++count;
      }
  ASSERT_GT(count, 0) << "no selection drawn";
  const double selectionLeft = kTextLeft + Advance(1401 + 1260 + 569);
  const double selectionWidth = Advance(803 + 1253);
  EXPECT_NEAR(left, selectionLeft, 2.0);
  EXPECT_NEAR(right + 1 - left, selectionWidth, 2.0);
  EXPECT_NEAR(top + 1, kNameTextTop, 1.0) << "from the text's top edge";
  // One line of DejaVu Sans at 20: its line spacing is 2384 / 2048 em.
  EXPECT_NEAR(top + 1 - bottom, 2384 * 20.0 / 2048.0, 1.5);

  EXPECT_TRUE(MatchesCapturedGolden(FramePath(1), "ui_input_before", 1));
  EXPECT_TRUE(MatchesCapturedGolden(FramePath(31), "ui_input_after", 1));
}

}  // namespace ui_input_capture
