// The managed UI's control scene (Showcase/ui-controls, written by the data builder with
// --ui-controls-scene) run headless at 320 x 240 (one canvas unit a pixel, y up from the
// bottom-left corner) with an --input script: a tap on toggle B, a tap on the selected button,
// then a press on the pressed button held to the end. Looks change at once (fade 0), so every
// frame shows settled states. The key pixels of the first and last frames are worked out from the
// scene's numbers: the buttons' colour (0.2, 0.4, 0.8) as bytes (51, 102, 204) times the default
// colour block's tints (245, 200 and 200 at alpha 128, out of 255) over the clear colour
// (20, 24, 36); the toggles' grey 0.3 and check (1, 0.8, 0) as truncated bytes; the frame
// sprite's 2-texel red ring around a green and blue centre (point sampled) sliced over 100 x 60
// and tiled in 4-unit tiles over 80 x 60; the Radial360 fill at 0.75 leaving its bottom-right
// quarter; the raw picture's four quadrants; the shadow's black at alpha 127 offset (4, -4)
// and the outline's white copies at (+-3, +-3). Each frame is then locked by its golden within 1
// per channel. VELTO_WRITE_GOLDENS=1 writes the current frames as the goldens instead.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/Classes/ShowcaseCapture.h"

namespace ui_controls_capture {
using showcase_capture::Byte;
using showcase_capture::kClear;
using showcase_capture::Rgb;

// Input points count y from the top of the 240-pixel view.
constexpr const char* kControlsInput =
    "2 touch 1 began 65 105\n3 touch 1 ended 65 105\n"  // toggle B
    "5 touch 2 began 120 40\n6 touch 2 ended 120 40\n"  // the selected button: a click
    "8 touch 3 began 200 40\n";                         // the pressed button, held

constexpr Rgb kButton{51, 102, 204};

/// A byte colour times a tint out of 255, then over the clear colour at alpha a out of 255.
Rgb Tinted(Rgb c, int tint, int alpha = 255) {
  const auto channel = [&](int v, int under) {
    const float lit = float(v) * float(tint) / 255.0f;
    const float a = float(alpha) / 255.0f;
    return int(std::lround(lit * a + float(under) * (1.0f - a)));
  };
  return Rgb{channel(c.r, kClear.r), channel(c.g, kClear.g), channel(c.b, kClear.b)};
}

class UIControlsCapture : public showcase_capture::ShowcaseCapture {
 protected:
  void SetUp() override { RunShowcase("ui-controls", kControlsInput, 12, 320, 240); }
  /// What every frame shows whatever the input did.
  void ExpectStill(const std::vector<uint8_t>& f) const {
    ExpectNear(At(f, 40, 200), kButton, "the normal button");
    ExpectNear(At(f, 280, 200), Tinted(kButton, 200, 128), "the disabled button over the clear colour");
    ExpectNear(At(f, 5, 230), kClear, "the clear colour");
    // Sliced: the ring, the stretched centre (24 pixels a texel, split at x 60).
    ExpectNear(At(f, 11, 50), {255, 0, 0}, "sliced left border");
    ExpectNear(At(f, 50, 79), {255, 0, 0}, "sliced top border");
    ExpectNear(At(f, 30, 50), {0, 255, 0}, "sliced centre, left half");
    ExpectNear(At(f, 59, 50), {0, 255, 0}, "sliced centre, last green column");
    ExpectNear(At(f, 61, 50), {0, 0, 255}, "sliced centre, right half");
    // Tiled: 4-unit tiles of 2 green and 2 blue columns from x 122, the last tile ending at 198.
    ExpectNear(At(f, 122, 50), {0, 255, 0}, "first tile, green");
    ExpectNear(At(f, 124, 50), {0, 0, 255}, "first tile, blue");
    ExpectNear(At(f, 126, 50), {0, 255, 0}, "second tile");
    ExpectNear(At(f, 196, 50), {0, 0, 255}, "last tile, blue");
    ExpectNear(At(f, 199, 50), {255, 0, 0}, "tiled right border");
    // Filled: three quarters of the square (250..310, 100..160), the bottom-right one empty.
    const Rgb fill{Byte(0.9f), Byte(0.3f), Byte(0.3f)};
    ExpectNear(At(f, 265, 115), fill, "fill, bottom-left quarter");
    ExpectNear(At(f, 265, 145), fill, "fill, top-left quarter");
    ExpectNear(At(f, 295, 145), fill, "fill, top-right quarter");
    ExpectNear(At(f, 295, 115), kClear, "fill, the empty quarter");
    // Raw: the picture's quadrants over 150..214 x 120..160.
    ExpectNear(At(f, 160, 125), {255, 0, 0}, "raw bottom left");
    ExpectNear(At(f, 200, 125), {0, 255, 0}, "raw bottom right");
    ExpectNear(At(f, 160, 155), {0, 0, 255}, "raw top left");
    ExpectNear(At(f, 200, 155), {255, 255, 0}, "raw top right");
    // Shadow: the image over 220..260 x 30..70, its copy 4 right and 4 down at alpha 127.
    const Rgb shade{int(std::lround(kClear.r * (1 - 127 / 255.0f))), int(std::lround(kClear.g * (1 - 127 / 255.0f))),
                    int(std::lround(kClear.b * (1 - 127 / 255.0f)))};
    ExpectNear(At(f, 240, 50), {Byte(0.9f), Byte(0.9f), Byte(0.9f)}, "the shadowed image");
    ExpectNear(At(f, 262, 40), shade, "shadow right of it");
    ExpectNear(At(f, 240, 28), shade, "shadow below it");
    ExpectNear(At(f, 222, 28), kClear, "left of the shadow");
    // Outline: the image over 270..310 x 30..70, white copies 3 away each diagonal way.
    ExpectNear(At(f, 290, 50), {Byte(0.2f), Byte(0.8f), Byte(0.4f)}, "the outlined image");
    ExpectNear(At(f, 268, 50), {255, 255, 255}, "outline left");
    ExpectNear(At(f, 290, 28), {255, 255, 255}, "outline below");
    ExpectNear(At(f, 312, 72), {255, 255, 255}, "outline's top-right corner");
    ExpectNear(At(f, 266, 50), kClear, "beyond the outline");
  }
};

TEST_F(UIControlsCapture, PressesReleasesAndToggleTapsShowAsTheGoldenFrames) {
  ASSERT_EQ(m_Status, 0) << m_Log;
  EXPECT_NE(m_Log.find("UIControls: built"), std::string::npos) << m_Log;
  const size_t off = m_Log.find("UIControls: Toggle A off");
  const size_t on = m_Log.find("UIControls: Toggle B on");
  const size_t clicked = m_Log.find("UIControls: Selected Button clicked");
  ASSERT_NE(off, std::string::npos) << m_Log;
  ASSERT_NE(on, std::string::npos);
  ASSERT_NE(clicked, std::string::npos);
  EXPECT_LT(off, on) << "the group turns A off before B reports on";
  EXPECT_LT(on, clicked);
  EXPECT_EQ(m_Log.find("Toggle C"), std::string::npos) << "C stays off and says nothing";
  EXPECT_EQ(m_Log.find("Pressed Button clicked"), std::string::npos) << "still held: no click";
  EXPECT_EQ(m_Log.find("Exception"), std::string::npos) << m_Log;
  EXPECT_NE(m_Log.find("velto: 5 scripted input events applied"), std::string::npos);

  const Rgb grey{Byte(0.3f), Byte(0.3f), Byte(0.3f)};
  const Rgb check{255, Byte(0.8f), 0};
  const std::vector<uint8_t> before = Frame(1);
  ExpectStill(before);
  ExpectNear(At(before, 120, 200), kButton, "before: the second button is normal");
  ExpectNear(At(before, 200, 200), kButton, "before: the third button is normal");
  ExpectNear(At(before, 25, 135), check, "before: A is on");
  ExpectNear(At(before, 65, 135), grey, "before: B is off");
  ExpectNear(At(before, 105, 135), grey, "before: C is off");

  const std::vector<uint8_t> after = Frame(12);
  ExpectStill(after);
  ExpectNear(At(after, 120, 200), Tinted(kButton, 245), "after: the clicked button is selected, highlighted");
  ExpectNear(At(after, 200, 200), Tinted(kButton, 200), "after: the held button is pressed");
  ExpectNear(At(after, 25, 135), grey, "after: A is off");
  ExpectNear(At(after, 65, 135), check, "after: B is on");
  ExpectNear(At(after, 52, 122), grey, "after: B's frame, no longer selected, is normal");
  ExpectNear(At(after, 105, 135), grey, "after: C is off");

  EXPECT_TRUE(MatchesCapturedGolden(FramePath(1), "ui_controls_before", 1));
  EXPECT_TRUE(MatchesCapturedGolden(FramePath(12), "ui_controls_after", 1));
}

}  // namespace ui_controls_capture
