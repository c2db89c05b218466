// The managed UI's layout scene (Showcase/ui-layout, written by the data builder with
// --showcase ui-layout) run headless at two window sizes. The canvas scaler matches the
// 320 x 240 reference on the height, so 320 x 240 is drawn at scale 1 over a 320 x 240 canvas
// and 600 x 360 at scale 1.5 over a 400 x 240 one. The vertical root (padding 10, spacing 10)
// gives each of its two rows (20 / 40 / 1 high: their cells') (240 - 110) / 2 + 40 = 105 units,
// from 10 and from 125 below the top, and the canvas width less 20. The first row's three
// flexible cells (40 / 60 / 1 wide, spacing 10) share what the preferred 200 leaves: 93.33 units
// each at 300, 120 at 380. The second row's fixed 60-unit cells are centred: from 50 at 300
// and 90 at 380. Those key pixels are checked; each frame is then compared with an rsvg-convert
// rendering of the rectangles tests/Managed/UI/layout_model.py computes (within 2 per channel,
// 2 pixels away from their edges) and locked by its golden within 1 per channel.
// VELTO_WRITE_GOLDENS=1 writes the current frames as the goldens instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/Classes/CapturedFrames.h"

namespace ui_layout_capture {
namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
};
constexpr int Byte(float channel) { return int(channel * 255.0f); }
constexpr Rgb Of(float r, float g, float b) { return Rgb{Byte(r), Byte(g), Byte(b)}; }
constexpr Rgb kClear{20, 24, 36};
const Rgb kRed = Of(0.8f, 0.2f, 0.2f), kGreen = Of(0.2f, 0.8f, 0.2f), kBlue = Of(0.2f, 0.4f, 1.0f),
          kYellow = Of(1.0f, 0.8f, 0.2f), kOrange = Of(1.0f, 0.6f, 0.2f), kWhite = Of(1, 1, 1);

/// A rectangle of the model's SVG, y down from the top.
struct Box {
  float x, y, w, h;
};

class UILayoutCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-ui-layout-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }

  /// Runs the scene at the size; its third frame's pixels (top row first).
  std::vector<uint8_t> Run(int width, int height, fs::path& frame) {
    const fs::path folder = m_Root / (std::to_string(width) + "x" + std::to_string(height));
    fs::create_directories(folder);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string command = std::string(VELTO_PLAYER_PROGRAM) + " --headless --frame-pace 0 --frames 3 --size " +
                                size + " --frame-time 0.05 --data '" + std::string(VELTO_SHOWCASE_DATA) +
                                "/ui-layout' --capture '" + folder.string() + "' >'" + (folder / "log.txt").string() +
                                "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadCaptureLog(folder / "log.txt");
    const std::string log = ReadCaptureLog(folder / "log.txt");
    EXPECT_NE(log.find("UILayout: built"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    frame = folder / "frame_000003.png";
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> pixels = ReadCapturedPixels(frame, w, h);
    EXPECT_EQ(int(w), width);
    EXPECT_EQ(int(h), height);
    return pixels;
  }
  /// The model's rectangles at the size and rsvg-convert's rendering of them.
  std::vector<uint8_t> Reference(int width, int height, std::vector<Box>& boxes) {
    const std::string stem = "model-" + std::to_string(width) + "x" + std::to_string(height);
    const fs::path svg = m_Root / (stem + ".svg"), png = m_Root / (stem + ".png");
    const std::string model = std::string(VELTO_PYTHON) + " '" + std::string(VELTO_UI_LAYOUT_MODEL) + "' --scene-svg " +
                              std::to_string(width) + " " + std::to_string(height) + " >'" + svg.string() + "'";
    EXPECT_EQ(std::system(model.c_str()), 0) << model;
    const std::string text = ReadCaptureLog(svg);
    for (size_t at = text.find("<rect x='"); at != std::string::npos; at = text.find("<rect x='", at + 1)) {
      Box b{};
      if (std::sscanf(text.c_str() + at, "<rect x='%f' y='%f' width='%f' height='%f'", &b.x, &b.y, &b.w, &b.h) == 4)
        boxes.push_back(b);
    }
    EXPECT_EQ(boxes.size(), 6u) << text;
    const std::string render = std::string(VELTO_RSVG_CONVERT) + " -o '" + png.string() + "' '" + svg.string() + "'";
    EXPECT_EQ(std::system(render.c_str()), 0) << render;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> pixels = ReadCapturedPixels(png, w, h);
    EXPECT_EQ(int(w), width);
    EXPECT_EQ(int(h), height);
    return pixels;
  }
  /// The pixel at (x, y) pixels from the top-left corner.
  static Rgb At(const std::vector<uint8_t>& f, int width, float x, float y) {
    const uint8_t* p = &f[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return Rgb{p[0], p[1], p[2]};
  }
  static void ExpectNear(Rgb got, Rgb want, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, 1) << where;
    EXPECT_NEAR(got.g, want.g, 1) << where;
    EXPECT_NEAR(got.b, want.b, 1) << where;
  }
  static void ExpectLikeReference(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& reference, int width,
                                  int height, const std::vector<Box>& boxes) {
    int compared = 0, differing = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        bool nearEdge = false;
        for (const Box& b : boxes) {
          const bool besideX = cy > b.y - 2 && cy<b.y + b.h + 2, besideY = cx> b.x - 2 && cx < b.x + b.w + 2;
          if ((besideX && (std::fabs(cx - b.x) < 2 || std::fabs(cx - b.x - b.w) < 2)) ||
              (besideY && (std::fabs(cy - b.y) < 2 || std::fabs(cy - b.y - b.h) < 2)))
            nearEdge = true;
        }
        if (nearEdge) continue;
        ++compared;
        const Rgb got = At(frame, width, cx, cy), want = At(reference, width, cx, cy);
        if (std::abs(got.r - want.r) > 2 || std::abs(got.g - want.g) > 2 || std::abs(got.b - want.b) > 2)
          if (differing++ < 5)
            ADD_FAILURE() << width << "x" << height << ": (" << x << ", " << y << ") is " << got.r << "," << got.g
                          << "," << got.b << ", the model's " << want.r << "," << want.g << "," << want.b;
      }
    EXPECT_GT(compared, width * height / 2);
    EXPECT_EQ(differing, 0);
  }
  fs::path m_Root;
};

TEST_F(UILayoutCapture, NestedGroupsUnderTheScalerFillBothWindowSizesAsTheModelComputes) {
  struct Key {
    float x, y;
    Rgb colour;
    const char* what;
  };
  // Pixels from the top-left corner, inside each cell by more than 2 (the sizes above times the scale).
  const struct {
    int width, height;
    const char* golden;
    std::vector<Key> keys;
  } sizes[] = {
      {320,
       240,
       "ui_layout_320x240",
       {{12, 12, kRed, "red cell, top left (10, 10)"},
        {101, 113, kRed, "red cell, bottom right (103.3, 115)"},
        {106, 60, kClear, "between red and green (103.3..113.3)"},
        {116, 60, kGreen, "green cell from 113.3"},
        {307, 60, kBlue, "blue cell to 310"},
        {312, 60, kClear, "right padding"},
        {60, 120, kClear, "between the rows (115..125)"},
        {55, 170, kClear, "left of the centred row (from 60)"},
        {62, 127, kYellow, "yellow cell from (60, 125)"},
        {125, 170, kClear, "between yellow and orange (120..130)"},
        {188, 228, kOrange, "orange cell to (190, 230)"},
        {258, 170, kWhite, "white cell to 260"},
        {263, 170, kClear, "right of the centred row"},
        {160, 234, kClear, "bottom padding (230..240)"}}},
      {600,
       360,
       "ui_layout_600x360",
       {{17, 17, kRed, "red cell, top left (15, 15)"},
        {193, 170, kRed, "red cell, bottom right (195, 172.5)"},
        {202, 90, kClear, "between red and green (195..210)"},
        {212, 90, kGreen, "green cell from 210"},
        {583, 90, kBlue, "blue cell to 585"},
        {592, 90, kClear, "right padding"},
        {300, 180, kClear, "between the rows (172.5..187.5)"},
        {145, 260, kClear, "left of the centred row (from 150)"},
        {152, 190, kYellow, "yellow cell from (150, 187.5)"},
        {247, 260, kClear, "between yellow and orange (240..255)"},
        {343, 342, kOrange, "orange cell to (345, 345)"},
        {448, 260, kWhite, "white cell to 450"},
        {455, 260, kClear, "right of the centred row"},
        {300, 352, kClear, "bottom padding (345..360)"}}},
  };
  for (const auto& size : sizes) {
    fs::path frame;
    const std::vector<uint8_t> pixels = Run(size.width, size.height, frame);
    ASSERT_FALSE(pixels.empty()) << size.golden;
    for (const Key& key : size.keys)
      ExpectNear(At(pixels, size.width, key.x, key.y), key.colour, std::string(size.golden) + ": " + key.what);
    std::vector<Box> boxes;
    const std::vector<uint8_t> reference = Reference(size.width, size.height, boxes);
    ASSERT_FALSE(reference.empty());
    ExpectLikeReference(pixels, reference, size.width, size.height, boxes);
    EXPECT_TRUE(MatchesCapturedGolden(frame, size.golden, 1));
  }
}

}  // namespace ui_layout_capture
