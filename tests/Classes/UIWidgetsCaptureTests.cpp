// The managed UI's widget scene (Showcase/ui-widgets, written by the data builder with
// --ui-widgets-scene) run headless at 320 x 240 (one canvas unit a pixel, y up from the
// bottom-left corner) with an --input script: the slider's handle dragged from 0.25 to 0.75, the
// scroll view's content dragged 135 left and 135 up (clamped at its bottom-right corner: 130 and
// 110), a tap on the drop-down, which opens its list, and a tap on its last item ("Blue"), which
// chooses it and fades the list out. Looks change at once (fade 0) and the list's 0.15 s fades
// (unscaled time) are over long before the frames looked at: 1 (as built), 20 (the list open)
// and 30 (the option chosen). The key pixels of the first and last frames
// are worked out from the scene's numbers: colours as truncated bytes of the scene's floats over
// the clear colour (20, 24, 36); the 130 x 110 viewport at (10, 70) shows the top-left (blue)
// quarter of the 260 x 220 picture hung from its top-left corner, and after the drag its
// bottom-right (green) quarter; each scrollbar's handle is half its bar (viewport over
// content), at first the vertical one at the top (value 1, bottom to top) and the horizontal one
// at the left, after the drag at the bottom and the right; the slider over 170..310 fills to 170 + 140 v with its 10
// wide handle centred there; the list hangs 72 high below the drop-down, filled by its three 24 high items (0.4 grey,
// the chosen first one tinted by the selected colour 245 / 255, so 0.4 * 245 / 255 * 255 = 98). Glyphs are white DejaVu
// Sans at 20 pixels (2048 units an em), left-aligned 8 (labels) or 0 (texts) into their rects and centred on their
// heights: the "H" of "Hello" has its stems over 201..403 and 1138..1339 units (x 12.0..13.9 and 21.1..23.1 from the
// text's left edge 10), its bar over 727..930 units above the baseline, and the baseline sits
// (30 - 2384 / 2048 * 20) / 2 + 483 / 2048 * 20 = 8.1 above the rect's bottom 200 (DejaVu's
// ascender 1901, descender 483); the "R" of an item's label has its stem over 201..403 units
// from the label's left edge 178. Each frame is then locked by its golden within 1 per channel.
// VELTO_WRITE_GOLDENS=1 writes the current frames as the goldens instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/Classes/ShowcaseCapture.h"

namespace ui_widgets_capture {
using showcase_capture::Byte;
using showcase_capture::kClear;
using showcase_capture::Rgb;

// Input points count y from the top of the 240-pixel view: the slider's middle is at 80, the
// viewport spans 70..180 from the top, the drop-down's middle is at 128 and its list's last item
// spans 188..212.
constexpr const char* kWidgetsInput =
    "2 touch 1 began 205 80\n3 touch 1 moved 225 80\n4 touch 1 moved 250 80\n5 touch 1 moved 275 80\n"
    "6 touch 1 ended 275 80\n"
    "8 touch 3 began 135 165\n9 touch 3 moved 100 130\n10 touch 3 moved 40 70\n11 touch 3 moved 0 30\n"
    "12 touch 3 ended 0 30\n"                                // the scroll view
    "14 touch 2 began 240 128\n15 touch 2 ended 240 128\n"   // the drop-down
    "22 touch 4 began 240 200\n23 touch 4 ended 240 200\n";  // its last item

constexpr Rgb Grey(float v) { return Rgb{Byte(v), Byte(v), Byte(v)}; }
const Rgb kTrack = Grey(0.3f), kHandle = Grey(0.9f), kFill{Byte(0.2f), Byte(0.6f), Byte(1.0f)};
const Rgb kDropdown{Byte(0.2f), Byte(0.4f), Byte(0.8f)};
const Rgb kItem = Grey(0.4f), kChosenItem = Grey(0.4f * 245.0f / 255.0f);
const Rgb kSelectedDropdown{Byte(0.2f * 245.0f / 255.0f), Byte(0.4f * 245.0f / 255.0f), Byte(0.8f * 245.0f / 255.0f)};

class UIWidgetsCapture : public showcase_capture::ShowcaseCapture {
 protected:
  void SetUp() override { RunShowcase("ui-widgets", kWidgetsInput, 30, 320, 240); }
  /// A pixel well inside a white glyph's stroke over `under`: white blended by one coverage a
  /// in every channel (c + a (255 - c)), more than half covered.
  static void ExpectGlyph(Rgb got, const char* where, Rgb under = kClear) {
    const float a = float(got.r - under.r) / float(255 - under.r);
    EXPECT_GT(a, 0.5f) << where;
    EXPECT_NEAR(got.g, under.g + a * float(255 - under.g), 1.5f) << where;
    EXPECT_NEAR(got.b, under.b + a * float(255 - under.b), 1.5f) << where;
  }
  /// How many pixels of the box x0..x1 x y0..y1 differ from the background (the clear colour).
  int Lit(const std::vector<uint8_t>& f, int x0, int y0, int x1, int y1, Rgb background = kClear) const {
    int lit = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const Rgb c = At(f, float(x), float(y));
        lit += c.r != background.r || c.g != background.g || c.b != background.b;
      }
    return lit;
  }
  /// What every frame shows whatever the input did.
  void ExpectStill(const std::vector<uint8_t>& f) const {
    ExpectNear(At(f, 5, 230), kClear, "the clear colour");
    EXPECT_GT(Lit(f, 10, 200, 150, 230), 50) << "the English text is drawn";
    // The "H" of "Hello": glyphs, not boxes. Its left stem and bar are lit white, the clear
    // colour shows between its stems below the bar and left of it.
    ExpectGlyph(At(f, 12.5f, 212), "the H's left stem");
    ExpectGlyph(At(f, 22.5f, 210), "the H's right stem");
    EXPECT_GT(Lit(f, 15, 213, 20, 218), 0) << "the H's bar";
    EXPECT_EQ(Lit(f, 15, 208, 20, 212), 0) << "inside the H, below its bar";
    ExpectNear(At(f, 10.5f, 212), kClear, "left of the H");
    EXPECT_GT(Lit(f, 170, 200, 310, 230), 50) << "the Chinese text is drawn";
    EXPECT_EQ(Lit(f, 0, 185, 320, 198), 0) << "nothing between the texts and the widgets";
    ExpectNear(At(f, 145, 65), Grey(0.15f), "the scroll view's corner between the bars");
    ExpectNear(At(f, 155, 120), kClear, "right of the scroll view: the content is clipped");
  }
  /// The scroll view before the drag: the picture's top-left quarter, clipped at the bars, the
  /// vertical handle at the top and the horizontal one at the left.
  void ExpectViewAtTopLeft(const std::vector<uint8_t>& f) const {
    ExpectNear(At(f, 12, 178), {0, 0, 255}, "viewport, top left");
    ExpectNear(At(f, 138, 72), {0, 0, 255}, "viewport, bottom right");
    ExpectNear(At(f, 145, 178), kHandle, "vertical handle, top");
    ExpectNear(At(f, 145, 126), kHandle, "vertical handle, bottom");
    ExpectNear(At(f, 145, 123), kTrack, "vertical bar below its handle");
    ExpectNear(At(f, 12, 65), kHandle, "horizontal handle, left");
    ExpectNear(At(f, 74, 65), kHandle, "horizontal handle, right");
    ExpectNear(At(f, 77, 65), kTrack, "horizontal bar right of its handle");
  }
  /// After the drag: the bottom-right quarter, the vertical handle over 70..125 and the
  /// horizontal one over 75..140.
  void ExpectViewAtBottomRight(const std::vector<uint8_t>& f) const {
    ExpectNear(At(f, 12, 178), {0, 255, 0}, "dragged viewport, top left");
    ExpectNear(At(f, 138, 72), {0, 255, 0}, "dragged viewport, bottom right");
    ExpectNear(At(f, 145, 72), kHandle, "vertical handle, bottom");
    ExpectNear(At(f, 145, 123), kHandle, "vertical handle, top");
    ExpectNear(At(f, 145, 128), kTrack, "vertical bar above its handle");
    ExpectNear(At(f, 138, 65), kHandle, "horizontal handle, right");
    ExpectNear(At(f, 77, 65), kHandle, "horizontal handle, left");
    ExpectNear(At(f, 72, 65), kTrack, "horizontal bar left of its handle");
  }
  /// The slider at 0.75: filled to 275, the handle over 270..280.
  void ExpectSliderAtThreeQuarters(const std::vector<uint8_t>& f) const {
    ExpectNear(At(f, 212, 160), kFill, "fill past the old handle");
    ExpectNear(At(f, 268, 160), kFill, "fill end");
    ExpectNear(At(f, 271, 160), kHandle, "handle left");
    ExpectNear(At(f, 279, 160), kHandle, "handle right");
    ExpectNear(At(f, 282, 160), kTrack, "track");
  }
};

TEST_F(UIWidgetsCapture, SliderAndViewDragsAndADropDownChoiceShowAsTheGoldenFrames) {
  ASSERT_EQ(m_Status, 0) << m_Log;
  EXPECT_NE(m_Log.find("UIWidgets: built"), std::string::npos) << m_Log;
  EXPECT_NE(m_Log.find("UIWidgets: slider at 0.75"), std::string::npos) << m_Log;
  EXPECT_NE(m_Log.find("UIWidgets: drop-down chose 2"), std::string::npos) << m_Log;
  EXPECT_EQ(m_Log.find("drop-down chose 1"), std::string::npos) << "one choice, the last item";
  EXPECT_EQ(m_Log.find("Exception"), std::string::npos) << m_Log;
  EXPECT_NE(m_Log.find("velto: 14 scripted input events applied"), std::string::npos) << m_Log;

  const std::vector<uint8_t> before = Frame(1);
  ExpectStill(before);
  ExpectViewAtTopLeft(before);
  ExpectNear(At(before, 305, 104), kDropdown, "before: the drop-down, right of its caption");
  // The slider at 0.25: filled to 205, the handle over 200..210.
  ExpectNear(At(before, 172, 160), kFill, "before: fill start");
  ExpectNear(At(before, 198, 160), kFill, "before: fill end");
  ExpectNear(At(before, 201, 160), kHandle, "before: handle left");
  ExpectNear(At(before, 209, 160), kHandle, "before: handle right");
  ExpectNear(At(before, 212, 160), kTrack, "before: track");
  ExpectNear(At(before, 240, 60), kClear, "before: no list");
  EXPECT_EQ(Lit(before, 170, 28, 310, 99), 0) << "before: the template stays hidden";

  const std::vector<uint8_t> open = Frame(20);
  ExpectStill(open);
  ExpectViewAtBottomRight(open);
  ExpectSliderAtThreeQuarters(open);
  ExpectNear(At(open, 305, 104), kDropdown, "open: the selection is on the chosen item, not the drop-down");
  // The list: 170..310 x 28..100, three items of 24 from its top.
  EXPECT_GT(Lit(open, 170, 28, 310, 100), 140 * 72 / 2) << "open: the list is open";
  // Its items from the top: "Red" (chosen) over 76..100, "Green" over 52..76, "Blue" over 28..52.
  ExpectNear(At(open, 308, 98), kChosenItem, "open: the chosen item's top-right corner");
  ExpectNear(At(open, 308, 77), kChosenItem, "open: the chosen item's bottom-right corner");
  ExpectNear(At(open, 308, 74), kItem, "open: the second item");
  ExpectNear(At(open, 172, 30), kItem, "open: the last item's bottom-left corner");
  ExpectNear(At(open, 240, 26), kClear, "open: below the list");
  // Each item's label: the stem of the "R" of "Red", and the labels' glyphs in each row.
  ExpectGlyph(At(open, 180.5f, 84), "open: the chosen item's label", kChosenItem);
  EXPECT_GT(Lit(open, 178, 52, 240, 76, kItem), 20) << "open: the second item's label";
  EXPECT_GT(Lit(open, 178, 28, 240, 52, kItem), 20) << "open: the last item's label";
  EXPECT_EQ(Lit(open, 250, 28, 310, 76, kItem), 0) << "open: right of the short labels, the items alone";

  const std::vector<uint8_t> chosen = Frame(30);
  ExpectStill(chosen);
  ExpectViewAtBottomRight(chosen);
  ExpectSliderAtThreeQuarters(chosen);
  // The drop-down's own colour, tinted or not by its selection (the golden keeps which).
  const Rgb face = At(chosen, 305, 104);
  EXPECT_TRUE(std::abs(face.b - kDropdown.b) <= 1 || std::abs(face.b - kSelectedDropdown.b) <= 1) << face.b;
  EXPECT_EQ(Lit(chosen, 170, 20, 310, 99), 0) << "chosen: the list faded out";
  // The caption's "B" of "Blue": its stem over 201..403 units from the caption's left edge 178.
  ExpectGlyph(At(chosen, 180.5f, 112), "chosen: the caption's B", face);

  EXPECT_TRUE(MatchesCapturedGolden(FramePath(1), "ui_widgets_before", 1));
  EXPECT_TRUE(MatchesCapturedGolden(FramePath(20), "ui_widgets_after", 1));
  EXPECT_TRUE(MatchesCapturedGolden(FramePath(30), "ui_widgets_chosen", 1));
}

}  // namespace ui_widgets_capture
