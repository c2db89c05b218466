// The managed UI's graphics scene (Showcase/ui-graphics, written by the data builder with
// --showcase ui-graphics) run headless at 320 x 240 (one canvas unit a pixel, y up from the
// bottom-left corner) with an --input tap on the white button, which fades it to orange over
// 0.2 s of unscaled time (four 0.05 s frames; the last frame is long after). The key pixels are
// worked out from the scene's numbers (tools/PlayerData/Showcase/UIGraphicsShowcase.cpp):
// colours as truncated bytes of the script's floats over the clear colour (20, 24, 36); the
// stencil mask's grey graphic shows over 20..120 x 120..200 and its green child only inside it
// (70..120 x 120..160 of 70..170 x 90..160); the rectangular mask's backdrop fills
// 180..300 x 120..200 and its blue child shows only inside it (180..240 x 120..160 of
// 150..240 x 100..160); the button covers 20..120 x 20..80. Both frames are also compared with
// an rsvg-convert rendering of the same rectangles, within 2 per channel away from their
// edges, and then locked by their goldens within 1 per channel. VELTO_WRITE_GOLDENS=1 writes the
// current frames as the goldens instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/Classes/ShowcaseCapture.h"

namespace ui_graphics_capture {
namespace fs = std::filesystem;
using showcase_capture::Byte;
using showcase_capture::kClear;
using showcase_capture::Rgb;

// Input points count y from the top of the 240-pixel view: the button's middle is at (70, 190).
constexpr const char* kGraphicsInput = "2 touch 1 began 70 190\n3 touch 1 ended 70 190\n";

constexpr Rgb Of(float r, float g, float b) { return Rgb{Byte(r), Byte(g), Byte(b)}; }
const Rgb kMaskGrey = Of(0.4f, 0.4f, 0.4f), kGreen = Of(0.2f, 0.8f, 0.2f), kBackdrop = Of(0.2f, 0.2f, 0.2f),
          kBlue = Of(0.2f, 0.4f, 1.0f), kWhite = Of(1, 1, 1), kOrange = Of(1.0f, 0.6f, 0.2f);

/// A rectangle x0..x1 x y0..y1 (y up) of one colour, as drawn.
struct Box {
  float x0, y0, x1, y1;
  Rgb colour;
};
/// What a frame shows, in drawing order, with the button's colour.
std::vector<Box> SceneBoxes(Rgb button) {
  return {{20, 120, 120, 200, kMaskGrey},
          {70, 120, 120, 160, kGreen},
          {180, 120, 300, 200, kBackdrop},
          {180, 120, 240, 160, kBlue},
          {20, 20, 120, 80, button}};
}

class UIGraphicsCapture : public showcase_capture::ShowcaseCapture {
 protected:
  void SetUp() override { RunShowcase("ui-graphics", kGraphicsInput, 12, 320, 240); }
  /// rsvg-convert's rendering of the boxes over the clear colour.
  std::vector<uint8_t> Reference(const std::vector<Box>& boxes, const char* name) {
    std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='320' height='240'>"
        "<rect width='320' height='240' fill='rgb(20,24,36)'/>";
    for (const Box& b : boxes)
      svg += "<rect x='" + std::to_string(b.x0) + "' y='" + std::to_string(240 - b.y1) + "' width='" +
             std::to_string(b.x1 - b.x0) + "' height='" + std::to_string(b.y1 - b.y0) + "' fill='rgb(" +
             std::to_string(b.colour.r) + "," + std::to_string(b.colour.g) + "," + std::to_string(b.colour.b) + ")'/>";
    svg += "</svg>";
    const fs::path source = m_Root / (std::string(name) + ".svg"), png = m_Root / (std::string(name) + ".png");
    std::ofstream(source) << svg;
    const std::string command =
        std::string(VELTO_RSVG_CONVERT) + " -o '" + png.string() + "' '" + source.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return Pixels(png);
  }
  /// The frame against the reference at every pixel whose centre is at least 2 from each box
  /// edge, within 2 per channel.
  void ExpectLikeReference(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& reference,
                           const std::vector<Box>& boxes, const char* which) const {
    int compared = 0, differing = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        bool nearEdge = false;
        for (const Box& b : boxes) {
          const bool alongX = cy > b.y0 - 2 && cy<b.y1 + 2, alongY = cx> b.x0 - 2 && cx < b.x1 + 2;
          if ((alongX && (std::fabs(cx - b.x0) < 2 || std::fabs(cx - b.x1) < 2)) ||
              (alongY && (std::fabs(cy - b.y0) < 2 || std::fabs(cy - b.y1) < 2)))
            nearEdge = true;
        }
        if (nearEdge) continue;
        ++compared;
        const Rgb got = At(frame, cx, cy), want = At(reference, cx, cy);
        if (std::abs(got.r - want.r) > 2 || std::abs(got.g - want.g) > 2 || std::abs(got.b - want.b) > 2) {
          if (differing++ < 5)
            ADD_FAILURE() << which << ": (" << x << ", " << y << ") is " << got.r << "," << got.g << "," << got.b
                          << ", the reference's " << want.r << "," << want.g << "," << want.b;
        }
      }
    EXPECT_GT(compared, 320 * 240 / 2) << which;
    EXPECT_EQ(differing, 0) << which;
  }
  /// What every frame shows whatever the input did.
  void ExpectMasks(const std::vector<uint8_t>& f) const {
    ExpectNear(At(f, 5, 230), kClear, "the clear colour");
    ExpectNear(At(f, 30, 190), kMaskGrey, "the stencil mask's own graphic");
    ExpectNear(At(f, 100, 140), kGreen, "the masked image inside the mask");
    ExpectNear(At(f, 118, 125), kGreen, "the masked image at the mask's lower right");
    ExpectNear(At(f, 140, 140), kClear, "the masked image right of the mask: cut away");
    ExpectNear(At(f, 100, 100), kClear, "the masked image below the mask: cut away");
    ExpectNear(At(f, 290, 190), kBackdrop, "the rect mask's backdrop");
    ExpectNear(At(f, 200, 140), kBlue, "the rect-masked image inside the mask");
    ExpectNear(At(f, 250, 140), kBackdrop, "right of the rect-masked image");
    ExpectNear(At(f, 170, 140), kClear, "the rect-masked image left of the mask: clipped");
    ExpectNear(At(f, 200, 110), kClear, "the rect-masked image below the mask: clipped");
  }
};

TEST_F(UIGraphicsCapture, MasksClipTheirImagesAndATapReachesTheButtonWhichFades) {
  ASSERT_EQ(m_Status, 0) << m_Log;
  EXPECT_NE(m_Log.find("UIGraphics: built"), std::string::npos) << m_Log;
  EXPECT_NE(m_Log.find("UIGraphics: Tap Target clicked"), std::string::npos) << m_Log;
  EXPECT_EQ(m_Log.find("Exception"), std::string::npos) << m_Log;
  EXPECT_NE(m_Log.find("velto: 2 scripted input events applied"), std::string::npos) << m_Log;

  const std::vector<uint8_t> before = Pixels(FramePath(1));
  ExpectMasks(before);
  ExpectNear(At(before, 70, 50), kWhite, "before: the button is white");
  ExpectLikeReference(before, Reference(SceneBoxes(kWhite), "before"), SceneBoxes(kWhite), "before");

  const std::vector<uint8_t> after = Pixels(FramePath(12));
  ExpectMasks(after);
  ExpectNear(At(after, 70, 50), kOrange, "after: the button faded to orange");
  ExpectNear(At(after, 22, 22), kOrange, "after: the button's lower-left corner");
  ExpectNear(At(after, 118, 78), kOrange, "after: the button's upper-right corner");
  ExpectNear(At(after, 70, 84), kClear, "after: above the button");
  ExpectLikeReference(after, Reference(SceneBoxes(kOrange), "after"), SceneBoxes(kOrange), "after");

  EXPECT_TRUE(MatchesCapturedGolden(FramePath(1), "ui_graphics_before", 1));
  EXPECT_TRUE(MatchesCapturedGolden(FramePath(12), "ui_graphics_after", 1));
}

}  // namespace ui_graphics_capture
