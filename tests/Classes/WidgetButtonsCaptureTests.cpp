// The widget button showcase (Showcase/widget-buttons, written by the data builder) run headless
// at 960 x 640 (one design pixel a pixel) with a fixed frame time and an --input script: a right
// click on empty ground makes the mouse the event camera's scheme (the player starts it on
// touch), the pointer hovers the scaled button, moves to the press button, holds the left
// button down and releases it there, clicks the second toggle, then right-clicks the press
// button and the toggle. The player draws every second display tick, so a frame is 0.1 s: the
// 0.2 s state tweens are half way one frame after they start and end on the next. Key pixels
// of the mid-scale, hover, pressed and toggle frames are worked out from the atlas's texels,
// the buttons' state colours and the eased scale; each frame is locked by its golden within 1
// per channel. VELTO_WRITE_GOLDENS=1 writes the current frames as the goldens instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/Classes/CapturedFrames.h"

namespace widget_buttons_capture {
namespace fs = std::filesystem;

constexpr const char* kButtonInput =
    "2 button 1 down\n3 button 1 up\n"                        // the mouse scheme
    "5 pointer 380 470\n"                                     // over Scaled: hover
    "13 pointer 580 470\n14 button 0 down\n"                  // over Press, held
    "23 button 0 up\n"                                        // released over it: a click
    "25 pointer 480 220\n26 button 0 down\n27 button 0 up\n"  // the second toggle
    "38 pointer 580 470\n39 button 1 down\n40 button 1 up\n"  // right clicks: no click, no toggle
    "41 pointer 480 220\n42 button 1 down\n43 button 1 up\n";

struct Texel {
  int r, g, b;
};
// The atlas's state sprites (WidgetSpritesShowcase.cpp) and the clear colour.
constexpr Texel kNormal{200, 200, 200}, kHover{240, 220, 120}, kPressed{120, 200, 120}, kDisabled{160, 160, 160};
constexpr Texel kBox{90, 90, 110}, kCheck{250, 250, 250}, kClear{20, 24, 36};
// The button's state colours, out of 255: hover, pressed, and the disabled grey of one half.
constexpr Texel kHoverTint{225, 200, 150}, kPressedTint{183, 163, 123};

// A texel drawn with a tint, channel by channel (the widget shader multiplies them).
Texel Tinted(Texel t, float r, float g, float b) {
  return Texel{int(std::lround(float(t.r) * r)), int(std::lround(float(t.g) * g)), int(std::lround(float(t.b) * b))};
}
Texel Tinted(Texel t, Texel tint) {
  return Tinted(t, float(tint.r) / 255.0f, float(tint.g) / 255.0f, float(tint.b) / 255.0f);
}
// Half way from white to the tint (the colour tween is linear).
Texel HalfTint(Texel t, Texel tint) {
  return Tinted(t, (1.0f + float(tint.r) / 255.0f) / 2.0f, (1.0f + float(tint.g) / 255.0f) / 2.0f,
                (1.0f + float(tint.b) / 255.0f) / 2.0f);
}

class WidgetButtonsCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-widget-buttons-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    std::ofstream(m_Root / "input.txt") << kButtonInput;
    const std::string data = std::string(VELTO_SHOWCASE_DATA) + "/widget-buttons";
    const std::string command = std::string(VELTO_PLAYER_PROGRAM) +
                                " --headless --frame-pace 0 --frames 44 --size 960x640 --frame-time 0.05 --data '" +
                                data + "' --input '" + (m_Root / "input.txt").string() + "' --capture '" +
                                m_Root.string() + "' >'" + (m_Root / "log.txt").string() + "' 2>&1";
    m_Status = std::system(command.c_str());
    m_Log = ReadCaptureLog(m_Root / "log.txt");
  }
  void TearDown() override { fs::remove_all(m_Root); }
  std::vector<uint8_t> Frame(int index) {
    uint32_t w = 0, h = 0;
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06d.png", index);
    std::vector<uint8_t> pixels = ReadCapturedPixels(m_Root / name, w, h);
    EXPECT_EQ(w, 960u);
    EXPECT_EQ(h, 640u);
    return pixels;
  }
  /// The pixel at design point (x, y), y up from the screen's centre.
  static Texel At(const std::vector<uint8_t>& frame, float x, float y) {
    const size_t column = size_t(480.0f + x), row = size_t(320.0f - y);
    const uint8_t* p = &frame[(row * 960 + column) * 4];
    return Texel{p[0], p[1], p[2]};
  }
  static void ExpectTexel(const std::vector<uint8_t>& frame, float x, float y, Texel want, const std::string& what) {
    const Texel got = At(frame, x, y);
    EXPECT_NEAR(got.r, want.r, 1) << what;
    EXPECT_NEAR(got.g, want.g, 1) << what;
    EXPECT_NEAR(got.b, want.b, 1) << what;
  }
  /// A button of 140 x 70 centred at (cx, 150) scaled by s shows `inside` 2 pixels within its
  /// edges and the clear colour 2 pixels outside them.
  static void ExpectButton(const std::vector<uint8_t>& frame, float cx, float s, Texel inside,
                           const std::string& what) {
    const float hw = 70.0f * s, hh = 35.0f * s;
    ExpectTexel(frame, cx, 150.0f, inside, what + " centre");
    for (float side : {-1.0f, 1.0f}) {
      ExpectTexel(frame, cx + side * (hw - 2.0f), 150.0f, inside, what + " inside the side edge");
      ExpectTexel(frame, cx + side * (hw + 2.0f), 150.0f, kClear, what + " outside the side edge");
      ExpectTexel(frame, cx, 150.0f + side * (hh - 2.0f), inside, what + " inside the top or bottom");
      ExpectTexel(frame, cx, 150.0f + side * (hh + 2.0f), kClear, what + " outside the top or bottom");
    }
  }
  fs::path m_Root;
  int m_Status = -1;
  std::string m_Log;
};

TEST_F(WidgetButtonsCapture, StatesTweensAndTheToggleGroupDrawAsTheSceneGives) {
  ASSERT_EQ(m_Status, 0) << m_Log;
  EXPECT_NE(m_Log.find("WidgetButtons: built the button screen"), std::string::npos) << m_Log;
  EXPECT_EQ(m_Log.find("UIDrawCall:"), std::string::npos) << m_Log;
  // The click list ran once: the right click on the same button ran nothing. The toggles told
  // their start state, then the click turned the first off before the second on; the right
  // click on the second changed nothing.
  const std::string clicked = "WidgetButtons: clicked Press";
  ASSERT_NE(m_Log.find(clicked), std::string::npos) << m_Log;
  EXPECT_EQ(m_Log.find(clicked), m_Log.rfind(clicked)) << m_Log;
  const size_t start = m_Log.find("WidgetButtons: First on");
  const size_t firstOff = m_Log.find("WidgetButtons: First off"), secondOn = m_Log.find("WidgetButtons: Second on");
  ASSERT_NE(start, std::string::npos) << m_Log;
  ASSERT_NE(firstOff, std::string::npos) << m_Log;
  ASSERT_NE(secondOn, std::string::npos) << m_Log;
  EXPECT_LT(start, firstOff);
  EXPECT_LT(firstOff, secondOn);
  EXPECT_EQ(m_Log.find("WidgetButtons: ", secondOn + 1), std::string::npos)
      << "nothing after the second turned on: " << m_Log;

  const Texel plain = kNormal, off = Tinted(kDisabled, 0.5f, 0.5f, 0.5f);
  // Frame 8, half way through the hover: the hover sprite, half the hover tint, 1.05 of the size
  // (ease-in-out is 0.5 at half time).
  const std::vector<uint8_t> middle = Frame(8);
  ExpectButton(middle, -100.0f, 1.05f, HalfTint(kHover, kHoverTint), "mid-scale");
  ExpectButton(middle, -300.0f, 1.0f, plain, "normal");
  ExpectButton(middle, 300.0f, 1.0f, off, "disabled");
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000008.png", "widget_buttons_midscale", 1));
  // Frame 12: hovered, 1.1 of the size.
  const std::vector<uint8_t> hovered = Frame(12);
  ExpectButton(hovered, -100.0f, 1.1f, Tinted(kHover, kHoverTint), "hover");
  ExpectButton(hovered, 100.0f, 1.0f, plain, "not yet pressed");
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000012.png", "widget_buttons_hover", 1));
  // Frame 22: held down on the press button; the scaled one is back at rest.
  const std::vector<uint8_t> held = Frame(22);
  ExpectButton(held, 100.0f, 1.0f, Tinted(kPressed, kPressedTint), "pressed");
  ExpectButton(held, -100.0f, 1.0f, plain, "scaled back");
  ExpectButton(held, 300.0f, 1.0f, off, "still disabled");
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000022.png", "widget_buttons_pressed", 1));
  // Frame 36: the second toggle's check shows, the first's has faded out; the released press
  // button rests again.
  const std::vector<uint8_t> toggled = Frame(36);
  ExpectTexel(toggled, -200.0f, -100.0f, kBox, "the first toggle's check faded out");
  ExpectTexel(toggled, 0.0f, -100.0f, kCheck, "the second toggle's check");
  ExpectTexel(toggled, 0.0f, -100.0f + 25.0f, kBox, "the second toggle's box round its check");
  ExpectTexel(toggled, 200.0f, -100.0f, kBox, "the third toggle");
  ExpectTexel(toggled, 0.0f, -100.0f + 32.0f, kClear, "above the second toggle");
  ExpectButton(toggled, 100.0f, 1.0f, plain, "released");
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000036.png", "widget_buttons_toggles", 1));
}

}  // namespace widget_buttons_capture
