// The joystick showcase (Showcase/touch-joystick) run headless at 1136 x 640 (each frame 1/32 s
// of play: a frame time of 1/64 s advances a headless run's clock twice that) with scripted
// touches: a finger deflects the default joystick to the right and a second one presses the
// Fire button. The character controller the joystick drives moves by exactly the logged values
// times the logged frame times, and the frames at rest and deflected match their goldens within
// 1 per channel; their key pixels are the control textures' flat colours at the rectangles the
// virtual screen's layout gives (worked out below from the layout's numbers, not read off a run).
// VELTO_WRITE_GOLDENS=1 writes the current frames as the goldens instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/Classes/CapturedFrames.h"

namespace joystick_showcase {
namespace fs = std::filesystem;

constexpr int kWidth = 1136, kHeight = 640;
// The virtual screen keeps 1024 across in landscape: 1136 / 1024 real pixels a virtual one,
// and a virtual height of 640 / that.
constexpr double kRatio = 1136.0 / 1024.0;
constexpr double kVirtualHeight = kHeight / kRatio;
// The default joystick, anchored lower left: its zone of radius 100 centred 130 in from the
// left and bottom, a dead zone of 20 and a knob of radius 30.
constexpr double kCentreX = 130, kCentreY = kVirtualHeight - 130;
// The buttons' 100 x 50 rectangles, anchored lower right with offsets (-10, -10) and (-120, -10).
constexpr double kFireLeft = 1024 - 100 - 10, kJumpLeft = 1024 - 100 - 120, kButtonTop = kVirtualHeight - 50 - 10;

struct RGB {
  int r, g, b;
};
// The camera's clear and the character's flat yellow; the control textures' texels (the data
// builder's) as they are, the GUI colour being white.
constexpr RGB kSky{0, 0, 51};
constexpr RGB kCharacter{255, 204, 51};
constexpr RGB kZone{25, 51, 127};
constexpr RGB kKnob{102, 25, 25};
constexpr RGB kDead{127, 127, 127};
constexpr RGB kFire{25, 102, 25};
constexpr RGB kJump{127, 76, 25};
constexpr RGB kPressed{51, 51, 51};

/// The pixel a virtual-screen point falls on (both from the top left).
int Px(double virtualX) { return int(std::floor(virtualX * kRatio)); }

struct Frame {
  std::vector<uint8_t> pixels;
  uint32_t width = 0, height = 0;
};

::testing::AssertionResult PixelIs(const Frame& frame, const char* what, double vx, double vy, RGB want) {
  const int x = Px(vx), y = Px(vy);
  const uint8_t* p = &frame.pixels[(size_t(y) * frame.width + size_t(x)) * 4];
  if (std::abs(p[0] - want.r) > 1 || std::abs(p[1] - want.g) > 1 || std::abs(p[2] - want.b) > 1)
    return ::testing::AssertionFailure() << what << " at pixel (" << x << ", " << y << ") is (" << int(p[0]) << ", "
                                         << int(p[1]) << ", " << int(p[2]) << "), the textures give (" << want.r << ", "
                                         << want.g << ", " << want.b << ")";
  return ::testing::AssertionSuccess();
}

/// The finger's points: the joystick's centre, then 60 virtual pixels right of it, and the Fire
/// button's centre; input points are the screen's pixels from the top left.
std::string InputFile() {
  const int cx = int(std::lround(kCentreX * kRatio)), cy = int(std::lround(kCentreY * kRatio));
  const int dx = int(std::lround((kCentreX + 60) * kRatio));
  const int fx = int(std::lround((kFireLeft + 50) * kRatio)), fy = int(std::lround((kButtonTop + 25) * kRatio));
  std::ostringstream in;
  in << "2 touch 1 began " << cx << ' ' << cy << "\n3 touch 1 moved " << dx << ' ' << cy << '\n';
  for (int frame = 4; frame <= 9; ++frame) {
    in << frame << " touch 1 stationary " << dx << ' ' << cy << '\n';
    if (frame >= 5) in << frame << " touch 2 " << (frame == 5 ? "began " : "stationary ") << fx << ' ' << fy << '\n';
  }
  in << "10 touch 1 ended " << dx << ' ' << cy << "\n10 touch 2 ended " << fx << ' ' << fy << '\n';
  return in.str();
}

class JoystickShowcaseCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-joystick-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  Frame Read(int index) const {
    Frame frame;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", index);
    frame.pixels = ReadCapturedPixels(m_Root / name, frame.width, frame.height);
    return frame;
  }
  fs::path m_Root;
};

TEST_F(JoystickShowcaseCapture, TheDeflectedJoystickMovesTheControllerAndTheControlsDrawWhereTheLayoutSays) {
  { std::ofstream(m_Root / "input.txt") << InputFile(); }
  const std::string command = std::string(VELTO_PLAYER_PROGRAM) +
                              " --headless --frame-pace 0 --frames 12 --frame-time 0.015625 --size " +
                              std::to_string(kWidth) + "x" + std::to_string(kHeight) + " --data '" +
                              VELTO_SHOWCASE_DATA + "/touch-joystick' --input '" + (m_Root / "input.txt").string() +
                              "' --capture '" + m_Root.string() + "' >'" + (m_Root / "log.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadCaptureLog(m_Root / "log.txt");
  const std::string log = ReadCaptureLog(m_Root / "log.txt");
  EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
  EXPECT_EQ(log.find("JoystickShowcase: no "), std::string::npos) << log;

  // The controller moves by the sum of value x frame time on x, and not at all on y or z (the
  // finger moved straight right, and the joystick gives no gravity).
  static const std::regex kStart(R"(JoystickShowcase: character starts at \(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\))");
  static const std::regex kStep(
      R"(JoystickShowcase: value \(([-0-9.]+), ([-0-9.]+)\) over ([-0-9.]+) s, character at \(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\))");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, kStart)) << log;
  double x = std::stod(m[1]), y = std::stod(m[2]), z = std::stod(m[3]);
  const double startX = x;
  int steps = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), kStep); it != std::sregex_iterator(); ++it, ++steps) {
    const std::smatch& s = *it;
    const double vx = std::stod(s[1]), vy = std::stod(s[2]), dt = std::stod(s[3]);
    EXPECT_NEAR(vx, 1.0, 0.04) << "60 virtual pixels right: axis (60 - 20) / (100 - 20), speed 2";
    EXPECT_NEAR(vy, 0, 1e-6);
    x += vx * dt;
    EXPECT_NEAR(std::stod(s[4]), x, 1e-4) << s.str();
    EXPECT_NEAR(std::stod(s[5]), y, 1e-4) << s.str();
    EXPECT_NEAR(std::stod(s[6]), z, 1e-4) << s.str();
  }
  EXPECT_GE(steps, 5) << log;
  EXPECT_GT(x - startX, 0.0);
  const size_t fire = log.find("JoystickShowcase: button Fire down");
  EXPECT_NE(fire, std::string::npos) << log;
  EXPECT_EQ(log.find("JoystickShowcase: button Fire down", fire + 1), std::string::npos) << "one press, one Down";
  EXPECT_EQ(log.find("JoystickShowcase: button Jump down"), std::string::npos) << log;

  // The input file's frame n shows in capture n + 2: capture 11 is the last held frame (9), the
  // knob deflected since frame 3 and Fire pressed since frame 5.
  const Frame rest = Read(1), deflected = Read(11);
  ASSERT_EQ(rest.width, uint32_t(kWidth));
  ASSERT_EQ(deflected.width, uint32_t(kWidth));
  const double cy = kCentreY, by = kButtonTop + 25;
  // At rest: the zone (30 to 230 across), the knob (100 to 160) round the dead zone (110 to 150).
  EXPECT_TRUE(PixelIs(rest, "the zone left of the knob", kCentreX - 80, cy, kZone));
  EXPECT_TRUE(PixelIs(rest, "the knob left of the dead zone", kCentreX - 25, cy, kKnob));
  EXPECT_TRUE(PixelIs(rest, "the knob above the dead zone", kCentreX, cy - 25, kKnob));
  EXPECT_TRUE(PixelIs(rest, "the dead zone", kCentreX, cy, kDead));
  EXPECT_TRUE(PixelIs(rest, "the zone right of the knob", kCentreX + 60, cy, kZone));
  EXPECT_TRUE(PixelIs(rest, "outside the zone", kCentreX + 105, cy, kSky));
  EXPECT_TRUE(PixelIs(rest, "the Fire button", kFireLeft + 50, by, kFire));
  EXPECT_TRUE(PixelIs(rest, "the Jump button", kJumpLeft + 50, by, kJump));
  EXPECT_TRUE(PixelIs(rest, "between the buttons", kFireLeft - 5, by, kSky));
  // Deflected: the knob 60 to the right (130 to 190 across), the zone where it rested, the dead
  // zone still drawn over the centre; the pressed Fire button shows its pressed texture.
  EXPECT_TRUE(PixelIs(deflected, "the knob, deflected", kCentreX + 60, cy, kKnob));
  EXPECT_TRUE(PixelIs(deflected, "the zone where the knob rested", kCentreX - 25, cy, kZone));
  EXPECT_TRUE(PixelIs(deflected, "the dead zone", kCentreX, cy, kDead));
  EXPECT_TRUE(PixelIs(deflected, "the zone right of the knob", kCentreX + 95, cy, kZone));
  EXPECT_TRUE(PixelIs(deflected, "the Fire button, pressed", kFireLeft + 50, by, kPressed));
  EXPECT_TRUE(PixelIs(deflected, "the Jump button", kJumpLeft + 50, by, kJump));
  // The character's block (0.8 wide about x = 2 at first, 2 high about y = 2) under a camera of
  // 3 units above and below (0, 2): 640 / 6 pixels a unit, in virtual units 1 / kRatio of that.
  const double unit = kHeight / 6.0 / kRatio, centreX = 1024 / 2.0;
  EXPECT_TRUE(PixelIs(rest, "the character", centreX + 2 * unit, kVirtualHeight / 2, kCharacter));
  EXPECT_TRUE(PixelIs(rest, "right of the character", centreX + 2.5 * unit, kVirtualHeight / 2, kSky));
  // Deflected (after the last logged step), the block's edges have moved right by the
  // logged amount: 2 pixels inside its new right edge is the block, 2 pixels left of its new
  // left edge the sky.
  const double moved = (x - startX) * unit, pixel = 1 / kRatio;
  EXPECT_GT(moved, 8 * pixel);
  EXPECT_TRUE(PixelIs(deflected, "inside the moved block's right edge", centreX + 2.4 * unit + moved - 2 * pixel,
                      kVirtualHeight / 2, kCharacter));
  EXPECT_TRUE(PixelIs(rest, "there at rest", centreX + 2.4 * unit + moved - 2 * pixel, kVirtualHeight / 2, kSky));
  EXPECT_TRUE(PixelIs(deflected, "left of the moved block", centreX + 1.6 * unit + moved - 2 * pixel,
                      kVirtualHeight / 2, kSky));

  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000001.png", "joystick_showcase_rest", 1));
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000011.png", "joystick_showcase_deflected", 1));
}

}  // namespace joystick_showcase
