// The managed UI's scene of the default control builders (Showcase/ui-input, written by the data
// builder with --ui-input-scene) run headless at 640 x 480 (one canvas unit a pixel, y up from
// the bottom-left corner) with an --input script: a tap on the name field (40..280 x 150..190),
// the text "Velto" typed into the on-screen keyboard and its Done button; a tap on the password
// field (40..280 x 80..120), "abc" and Done; a tap on the name field again (its caret at the end)
// and shift with left twice, which selects "to". Both fields' ends of editing are logged with
// their texts. The key pixels are worked out from the scene's numbers: each builder sprite is
// 8 x 8 texels, a 2-texel ring around its centre in the script's colours, sliced with a 2-unit
// border (a texel a unit) or stretched (the knob, the check mark, the arrow); the builders'
// sizes and anchors place the parts; the panel colour's alpha is the byte 99 (0.392); the
// texts sit inside their offsets, the selection's colour (168, 206, 255, 192) over white, and its
// box from DejaVu Sans's advances at size 20 (2048 units an em: "V" 1401, "e" 1260, "l" 569,
// "t" 803, "o" 1253), from the text's top edge down one line. Each frame is then locked by its
// golden within 1 per channel. VELTO_WRITE_GOLDENS=1 writes the current frames as the goldens
// instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/Classes/ShowcaseCapture.h"

namespace ui_input_capture {
using showcase_capture::kClear;
using showcase_capture::Rgb;

// Input points count y from the top of the 480-pixel view: the name field's middle is at 310,
// the password field's at 380.
constexpr const char* kInputScript =
    "2 touch 1 began 160 310\n3 touch 1 ended 160 310\n6 text \"Velto\"\n8 text done\n"
    "10 touch 2 began 160 380\n11 touch 2 ended 160 380\n14 text \"abc\"\n16 text done\n"
    "18 touch 3 began 160 310\n19 touch 3 ended 160 310\n"
    "22 key left shift down\n23 key left down\n24 key left up\n25 key left down\n26 key left up\n27 key left shift "
    "up\n";

constexpr Rgb kWhite{255, 255, 255};
/// The selection colour at alpha 192/255 over white.
constexpr int Over(int c) { return (c * 192 + 255 * (255 - 192)) / 255; }
constexpr Rgb kSelection{Over(168), Over(206), 255};
constexpr Rgb Grey(int v) { return Rgb{v, v, v}; }
// The sprites' rings and centres (the script's colours).
constexpr Rgb kStandardRing = Grey(80), kStandardCentre = Grey(220), kBackgroundRing = Grey(60),
              kBackgroundCentre = Grey(160);
constexpr Rgb kFieldRing = Grey(128), kKnobCentre{240, 200, 40}, kCheckRing{20, 120, 20}, kCheckCentre{40, 160, 40};
constexpr Rgb kArrowCentre{200, 60, 60};
/// A colour at the panel's alpha (99 / 255) over another.
constexpr int PanelOver(int c, int under) { return (c * 99 + under * (255 - 99) + 127) / 255; }
constexpr Rgb PanelOver(Rgb c, Rgb under) {
  return Rgb{PanelOver(c.r, under.r), PanelOver(c.g, under.g), PanelOver(c.b, under.b)};
}
// The name field's text rect: 50..270 x 156..183.
constexpr int kTextLeft = 50, kTextRight = 270, kNameTextBottom = 156, kNameTextTop = 183;
constexpr int kPasswordTextBottom = 86, kPasswordTextTop = 113;
/// Advances at size 20 in pixels.
constexpr double Advance(int units) { return units * 20.0 / 2048.0; }

class UIInputCapture : public showcase_capture::ShowcaseCapture {
 protected:
  void SetUp() override { RunShowcase("ui-input", kInputScript, 32, 640, 480); }
  static bool Near(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
  }
  /// Pixels of the box x0..x1 x y0..y1 that are not white (text ink).
  int Inked(const std::vector<uint8_t>& f, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += !Near(At(f, x, y), kWhite);
    return n;
  }
  /// Pixels of the box that differ from the colour (text ink over a plain ground).
  int InkedOver(const std::vector<uint8_t>& f, int x0, int y0, int x1, int y1, Rgb ground) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += !Near(At(f, x, y), ground);
    return n;
  }
  /// What every frame shows: the clear colour around the controls, each in its sprite's colours.
  void ExpectControls(const std::vector<uint8_t>& f) const {
    ExpectNear(At(f, 5, 470), kClear, "the clear colour");
    ExpectNear(At(f, 160, 135), kClear, "between the fields");
    ExpectNear(At(f, 39, 170), kClear, "left of the name field");
    ExpectNear(At(f, 281, 170), kClear, "right of the name field");
    // The fields: the input-field sprite's ring, then its white centre.
    ExpectNear(At(f, 40, 170), kFieldRing, "the name field's ring");
    ExpectNear(At(f, 279, 100), kFieldRing, "the password field's ring");
    for (int y : {153, 187}) ExpectNear(At(f, 45, y), kWhite, "the name field's box");
    for (int y : {83, 117}) ExpectNear(At(f, 275, y), kWhite, "the password field's box");
    EXPECT_EQ(Inked(f, 42, 152, 49, 188), 0) << "the name field's left margin stays white";
    // The button (340..500 x 420..450) with its centred label.
    ExpectNear(At(f, 340, 435), kStandardRing, "the button's ring");
    ExpectNear(At(f, 345, 425), kStandardCentre, "the button's centre");
    EXPECT_GT(InkedOver(f, 350, 425, 490, 445, kStandardCentre), 30) << "the button's label";
    // The toggle (340..500 x 390..410): its check mark stretched over the 20 x 20 box at the left.
    ExpectNear(At(f, 350, 400), kCheckCentre, "the check mark's centre");
    ExpectNear(At(f, 341, 400), kCheckRing, "the check mark's ring");
    EXPECT_GT(InkedOver(f, 363, 392, 495, 409, kClear), 30) << "the toggle's label";
    // The slider (340..500 x 360..380) at 0: the knob over 340..360, the track over y 365..375.
    ExpectNear(At(f, 350, 370), kKnobCentre, "the knob's centre");
    ExpectNear(At(f, 450, 370), kBackgroundCentre, "the slider's track");
    ExpectNear(At(f, 450, 365), kBackgroundRing, "the track's ring");
    ExpectNear(At(f, 450, 362), kClear, "below the track");
    // The scroll bar (340..500 x 330..350) at 0 with a fifth of its length: the handle from 340.
    ExpectNear(At(f, 360, 340), kStandardCentre, "the scroll bar's handle");
    ExpectNear(At(f, 450, 340), kBackgroundCentre, "the scroll bar's track");
    // The drop-down (340..500 x 280..310): its arrow 20 x 20 centred 15 from the right edge.
    ExpectNear(At(f, 485, 295), kArrowCentre, "the drop-down's arrow");
    ExpectNear(At(f, 345, 285), kStandardCentre, "the drop-down's box");
    EXPECT_GT(InkedOver(f, 350, 287, 470, 303, kStandardCentre), 30) << "the drop-down's caption";
    ExpectNear(At(f, 420, 270), kClear, "the drop-down's template stays hidden");
    EXPECT_GT(InkedOver(f, 340, 240, 500, 270, kClear), 30) << "the text";
    // The image (340..440 x 120..220) under the panel, and the raw image (460..560 x 120..220).
    ExpectNear(At(f, 390, 170), PanelOver(kBackgroundCentre, kWhite), "the panel over the image");
    ExpectNear(At(f, 340, 170), PanelOver(kBackgroundRing, kWhite), "the panel's ring over the image");
    ExpectNear(At(f, 510, 170), kWhite, "the raw image");
    // The scroll view (40..240 x 240..440): its background at the panel colour over the clear
    // colour, the vertical bar (220..240) with its handle two thirds long at the top.
    ExpectNear(At(f, 100, 340), PanelOver(kBackgroundCentre, kClear), "the scroll view");
    ExpectNear(At(f, 230, 420), kStandardCentre, "the vertical bar's handle");
    ExpectNear(At(f, 230, 250), kBackgroundCentre, "the vertical bar's track");
  }
};

TEST_F(UIInputCapture, TypedTextEndsEachEditAndShiftLeftSelectsAsTheGoldenFrames) {
  ASSERT_EQ(m_Status, 0) << m_Log;
  EXPECT_NE(m_Log.find("UIInput: built"), std::string::npos) << m_Log;
  EXPECT_NE(m_Log.find("UIInput: Name Field ended with \"Velto\""), std::string::npos) << m_Log;
  EXPECT_NE(m_Log.find("UIInput: Password Field ended with \"abc\""), std::string::npos) << m_Log;
  EXPECT_EQ(m_Log.find("Exception"), std::string::npos) << m_Log;
  EXPECT_NE(m_Log.find("velto: 16 scripted input events applied"), std::string::npos) << m_Log;

  // Before any input: both placeholders are drawn inside their text rects, no selection.
  const std::vector<uint8_t> before = Frame(1);
  ExpectControls(before);
  EXPECT_GT(Inked(before, kTextLeft, kNameTextBottom, kTextRight, kNameTextTop), 50) << "the name placeholder";
  EXPECT_GT(Inked(before, kTextLeft, kPasswordTextBottom, kTextRight, kPasswordTextTop), 50)
      << "the password placeholder";

  // After shift-left twice: "to" of "Velto" selected, the password field showing three masks.
  const std::vector<uint8_t> after = Frame(31);
  ExpectControls(after);
  EXPECT_GT(Inked(after, kTextLeft, kPasswordTextBottom, kTextRight, kPasswordTextTop), 20) << "the masks";
  int left = 640, right = -1, bottom = 480, top = -1, count = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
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
