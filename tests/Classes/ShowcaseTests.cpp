// The showcase data folders, one scene per engine subsystem, each run by the player headless
// with captures: the run ends with exit 0 and no error line, the frames change where the scene
// moves, and the last frame's key pixels (and those of frames on the way, where a movement is
// checked as it happens) are the ones worked out by hand from the scene's numbers (its colours,
// sizes, positions and where its bodies come to rest).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/HostOptions.h"
#include "tests/Classes/CapturedFrames.h"

namespace showcase_runs {
namespace fs = std::filesystem;

/// Every showcase is seen at 320 x 240, by cameras at (x, y, -10) looking along +z: an
/// orthographic one `size` world units high above and below its centre, or a perspective one of
/// a vertical field of view of `size` degrees, drawing into a vertical strip of the view.
constexpr uint32_t kWidth = 320, kHeight = 240;

struct RGB {
  uint8_t r, g, b;
};
struct View {
  bool perspective;
  float x, y, size;
  float left = 0, width = 1;  // the strip, normalised
};
/// A world point and the colour it must show in the last frame, each channel within `tolerance`.
struct Probe {
  const char* what;
  float x, y;
  RGB colour;
  float z = 0;
  int tolerance = 0;
};
/// A line of text: the pixel box (from the top left, right and bottom exclusive) its glyphs must
/// stay inside, holding pixels more than half covered by them (each channel nearer the text's
/// colour than the background's).
struct TextBox {
  const char* what;
  int32_t left, top, right, bottom;
  RGB colour;
};
struct ShowcaseCase {
  const char* name;
  int32_t frames;
  std::vector<View> views;
  bool moves;
  std::vector<Probe> lastFrame;
  std::vector<TextBox> text = {};
  /// Lines the run's scripts must log, each exactly once.
  std::vector<std::string> loggedOnce = {};
  /// More player options (a fixed frame time where the scene fades by time).
  std::string options = {};
  /// Key pixels of frames before the last (frame 1 is the first captured), where the scene's
  /// movement is checked on its way.
  struct FrameProbes {
    int32_t frame;
    std::vector<Probe> probes;
  };
  std::vector<FrameProbes> onTheWay = {};
};

/// The pixel (from the top left) a world point falls on in the view.
void PixelOf(const View& view, const Probe& probe, int32_t& px, int32_t& py) {
  const float stripWidth = view.width * kWidth, aspect = stripWidth / kHeight;
  const float halfHeight = view.perspective ? (probe.z + 10) * std::tan(view.size * float(M_PI) / 360.0f) : view.size;
  const float nx = (probe.x - view.x) / (halfHeight * aspect), ny = (probe.y - view.y) / halfHeight;
  px = int32_t(std::floor(view.left * kWidth + (nx + 1) / 2 * stripWidth));
  py = int32_t(std::floor((1 - ny) / 2 * kHeight));
}

const View kOrthographic{false, 0, 2, 3};

// The scenes' flat colours, 8-bit: each channel c of the material's colour is c x 255.
constexpr RGB kBackground{0, 0, 51};      // (0, 0, 0.2)
constexpr RGB kFloorGrey{102, 102, 102};  // 0.4
constexpr RGB kRed{204, 51, 51};          // (0.8, 0.2, 0.2)
constexpr RGB kOrange{255, 153, 51};      // (1, 0.6, 0.2)
constexpr RGB kGreen{51, 204, 51};        // (0.2, 0.8, 0.2)
constexpr RGB kYellow{255, 204, 51};      // (1, 0.8, 0.2)
constexpr RGB kBlue{51, 102, 255};        // (0.2, 0.4, 1)

const RGB kSunlit{204, 102, 51};
const std::vector<Probe> kLitProbes = {
    {"the sunlit wall", -2.2f, 4.5f, kSunlit, 1, 1},
    {"the box's shadow on the wall", -2, 1.5f, {0, 0, 0}, 1, 1},
    {"the box's sunlit face", -1.8f, 3, kSunlit, -1.5f, 1},
    {"the middle of the ball", 1, 3, kSunlit, -1.5f, 6},
    {"the wall behind the lamp", 2.5f, 0.5f, {204, 102, 107}, 1, 1},
    {"the wall further from the lamp", 0, 0.5f, {204, 102, 60}, 1, 1},
};

// Rest heights: the floor (height 0.5 about y = 0) has its top at 0.25, so a unit box rests with
// its centre at 0.75, a unit box on it at 1.75, a sphere of radius 0.5 at 0.75 and a box of
// height 0.6 at 0.55. The bodies start at 3.5 and above, so the places they fell from are empty.
const ShowcaseCase kCases[] = {
    {"physics3d",
     600,
     {kOrthographic},
     true,
     {{"the box at rest on the floor", -2.5f, 0.75f, kRed},
      {"the second box at rest on the first", -2.5f, 1.75f, kOrange},
      {"the ball at rest on the floor, through the trigger", -0.8f, 0.75f, kGreen},
      {"where the box started", -2.5f, 3.5f, kBackground},
      {"where the ball started", -0.8f, 4.0f, kBackground},
      {"the floor", 0, 0, kFloorGrey},
      {"the character controller standing where it was put", 3, 1.3f, kYellow},
      {"the sky above everything", -3.5f, 4.5f, kBackground}}},
    {"physics2d",
     600,
     {kOrthographic},
     true,
     {{"the box at rest on the edge", -2.5f, 0.75f, kRed},
      {"the second box at rest on the first", -2.5f, 1.75f, kOrange},
      {"the small box at rest on the edge", 0, 0.55f, kGreen},
      {"where the box started", -2.5f, 3.5f, kBackground},
      {"where the small box started", 0, 4.0f, kBackground},
      {"the floor", 1, 0, kFloorGrey},
      {"the kinematic box where it was put", 2.5f, 2.5f, kYellow}}},
    // The fountain at (-2, 0) emits quads of 0.3 upward at 1 unit a second that live 1.5 seconds:
    // a column up to 1.65 at most. The burst's quads of 0.6 stay on (1.5, 2.5). The rain falls
    // from (0, 3) onto the plane at 1.5 that kills it, so nothing of it is below the plane.
    {"particles",
     900,
     {kOrthographic},
     true,
     {{"the fountain's column", -2, 0.75f, kYellow},
      {"above the fountain's reach", -2, 2.3f, kBackground},
      {"the burst's particles", 1.5f, 2.5f, kRed},
      {"the rain above the plane", 0, 2.5f, kBlue},
      {"below the rain's collision plane", 0, 0.9f, kBackground},
      {"the sky", -3.5f, 4.5f, kBackground}}},
    // The lit scene: white albedo, a black ambient, the sun's colour (1, 0.5, 0.25) shining along
    // (0, -0.6, 0.8), so a face towards the camera gets 0.8 of it: (204, 102, 51); the box 2.5
    // units before the wall shades the wall 1.875 below it (from y = 0.625 to 2.375 for the box
    // from 2.5 to 3.5), where only the lamp could light and is out of range: black. The blue lamp
    // at (2.5, 0.5, -0.5), range 4, adds 255 x (n . l) / (1 + 25 d^2 / 16) to the blue channel:
    // 56.5 on the wall straight behind it (d = 1.5), 9.2 at (0, 0.5) (d^2 = 8.5, n . l = 0.514).
    // The ball's tessellated normals shade its middle a little under the exact 0.8.
    {"lighting", 6, {kOrthographic}, false, kLitProbes},
    // The same scene through a light pre-pass camera on the left and a deferred-shading one
    // (forward on this device) on the right, both of 40 degrees.
    {"deferred", 6, {{true, 0, 2, 40, 0, 0.5f}, {true, 0, 2, 40, 0.5f, 0.5f}}, false, kLitProbes},
    // Screen-space text, each line's top left at its viewport position (x 0.1 or 0.6 of 320, y
    // 0.9 or 0.4 of 240 from the bottom), as wide as its advances and as high as the font's line
    // (DejaVu Sans, 2048 units to the em: ascent 1901 + descent 483): "HELLO" at 40 pixels is
    // (1540 + 1294 + 2 x 1141 + 1612) / 2048 x 40 = 131.4 wide and 46.6 high; "small text" at 16
    // is 10184 / 2048 x 16 = 79.6 wide; bold "BOLD" at 24 is (1563 + 1741 + 1305 + 1702) / 2048 x
    // 24 = 74 wide; the two CJK ideographs at 32 come from the system's CJK fallback, one em each.
    // Every box gets 2 pixels of slack for the glyphs' antialiased edges.
    {"text",
     6,
     {kOrthographic},
     false,
     {{"the sky between the lines", 0, 2, kBackground}},
     {{"\"HELLO\" at 40 pixels", 30, 22, 166, 73, kYellow},
      {"\"small text\" at 16 pixels", 30, 142, 114, 165, {255, 255, 255}},
      {"bold \"BOLD\" at 24 pixels", 190, 142, 268, 174, kGreen},
      {"two CJK ideographs at 32 pixels", 190, 22, 258, 63, {255, 255, 255}}}},
    // Both clips last a second and hold their last key for ever: at the end the red box of side 1
    // stands at (2, 3.5), covering x 1.5 to 2.5, four units right of where it started, and the
    // yellow box at (0, 1) is 1.5 wide (x -0.75 to 0.75), three times its stored half-width of
    // 0.25. The slide's one event, half way, reaches the red box's script once.
    {"legacy-animation",
     300,
     {kOrthographic},
     true,
     {{"the red box at the end of its slide", 2, 3.5f, kRed},
      {"where the red box started", -2, 3.5f, kBackground},
      {"half way along the slide, passed", 0, 3.5f, kBackground},
      {"the yellow box's middle", 0, 1, kYellow},
      {"the yellow box grown past its stored size", 0.6f, 1, kYellow},
      {"beside the grown yellow box", 0.9f, 1, kBackground}},
     {},
     {"ClipEventProbe: halfway"}},
    // The overlay canvas maps one unit to a pixel with its origin at the view's centre (160, 120
    // from the bottom left), so the red panel covers pixels x 40 to 160 and y 100 to 180 from the
    // bottom, the green one x 100 to 220 and y 80 to 160 (over the red where they meet), and the
    // faded white one x 220 to 300 and y 20 to 80, half of white over the sky: (127.5, 127.5,
    // 153). In world units of the view a pixel (px, py from the bottom) is at (px / 40 - 4,
    // py / 40 - 1).
    {"canvas",
     6,
     {kOrthographic},
     false,
     {{"the red panel alone", -2.25f, 2.5f, kRed, 0, 1},
      {"the green panel over the red one", -0.75f, 2.25f, kGreen, 0, 1},
      {"the green panel alone", 0.75f, 1.5f, kGreen, 0, 1},
      {"the faded white panel", 2.5f, 0.25f, {128, 128, 153}, 0, 2},
      {"the sky above the faded panel", 2.5f, 2.5f, kBackground},
      {"the sky left of the panels", -3.5f, 0, kBackground}},
     {},
     {"CanvasPanels: 3 panels drawn"}},
    // The red box covers x -1 to 1 and y 2 to 3; the buffer's cube, scaled by 2 about (1, 2.5),
    // covers x 0 to 2 and y 1.5 to 3.5 in blue, over the box where they meet, since the camera
    // replays the buffer after everything else it draws. No renderer of the scene is blue.
    {"command-buffers",
     6,
     {kOrthographic},
     false,
     {{"the box's left half, left of the buffer's square", -0.5f, 2.5f, kRed},
      {"the buffer's square over the box", 0.5f, 2.5f, kBlue},
      {"the buffer's square below the box", 1, 1.75f, kBlue},
      {"the buffer's square above the box", 1.5f, 3.25f, kBlue},
      {"the sky right of the square", 2.5f, 2.5f, kBackground},
      {"the sky below the box", -0.5f, 1.5f, kBackground}},
     {},
     {"CommandBufferProbe: a mesh draw attached after everything"}},
    // Nothing is drawn; the speaker's script makes the mixer its source's stored output group
    // belongs to and listens at the head of that group's chain: the looping beep (a 880 Hz sine
    // at 0.6 of full scale) reaches it only through the mixer, within the run's first blocks.
    {"audio",
     300,
     {kOrthographic},
     false,
     {{"the sky", 0, 2, kBackground}},
     {},
     {"MixerProbe: the speaker plays through the mixer's master group",
      "MixerProbe: the mixer's master group mixed a block that is not silent"}},
    // The yellow sheet, 2 wide, hangs from its pinned row at y = 0 between x = -1 and 1 and swings
    // about it; by the end the swing has died down so far that the sheet seen from the front
    // reaches well past half a unit below the row (the half unit its script waits for). Nothing
    // of it rises above the row or reaches past its side edges. Its script logs once the cloth
    // update has let a free vertex fall half a unit, the pinned row staying where the mesh
    // stores it. The cloth steps by the frame's time: 120 frames of a fixed 1/60 s are 2 s of
    // swing however slow the machine's frames are.
    {"cloth",
     120,
     {kOrthographic},
     true,
     {{"the sheet just below its pinned row", 0, -0.1f, kYellow},
      {"the sheet half a unit down, near its left edge", -0.9f, -0.5f, kYellow},
      {"the sheet half a unit down, near its right edge", 0.9f, -0.5f, kYellow},
      {"above the pinned row", 0, 0.15f, kBackground},
      {"left of the sheet", -1.2f, -0.5f, kBackground},
      {"right of the sheet", 1.2f, -0.5f, kBackground},
      {"the sky", 0, 2, kBackground}},
     {},
     {"ClothProbe: the sheet's cloth is built",
      "ClothProbe: the cloth update let the free edge fall; the pinned row held"},
     "--frame-time 0.0166667"},
    // The camera ends zoomed out to a half height of 6 over (0, 2): the coarse level, a blue box
    // of side 1 there, shows alone; the fine level's red box (2 wide, behind it) is culled, so
    // the sky shows where only the red box reaches.
    // The lamp at (4, 4, 0) is (4, 2) from the view's centre, 10 units before the camera, inside
    // the view, with nothing to hide it: its flare is at full brightness. An element at position
    // p is centred (1 - p) x (4, 2) from the view's centre and is size x 10 x 0.01 = 0.5 from its
    // centre to its edges for size 5. Its colour is added to the sky's (0, 0, 51): the orange
    // (1, 0.6, 0.2) square at the lamp (p = 0) shows (255, 153, 102), the green (0.2, 0.8, 0.2)
    // one at p = 1.5 is centred (-2, -1) from the centre, at (-2, 1), and shows (51, 204, 102).
    // Flares fade in at 3 a second: frames of 0.05 seconds bring it to full brightness by the
    // seventh frame.
    // The hidden lamp at (-3, 4.5, 0) is (-3, 2.5) from the centre; the wall half way to it hides
    // it from the camera, so neither its square at the lamp nor the one at (1.5, 0.75) (centred
    // -0.5 x (-3, 2.5) from the centre) is drawn.
    {"lod-flares",
     60,
     {{false, 0, 2, 6}},
     true,
     {{"the coarse box's middle", 0, 2, kBlue},
      {"the coarse box near its corner", 0.35f, 2.35f, kBlue},
      {"where only the culled fine box reaches, right", 0.8f, 2, kBackground},
      {"where only the culled fine box reaches, below", -0.7f, 1.25f, kBackground},
      {"the sky", -4, 4.5f, kBackground},
      {"the flare's square at the lamp", 4, 4, {255, 153, 102}, 0, 1},
      {"the flare's square at the lamp, near its corner", 4.4f, 3.6f, {255, 153, 102}, 0, 1},
      {"right of the flare's square at the lamp", 4.7f, 4, kBackground},
      {"above the flare's square at the lamp", 4, 4.7f, kBackground},
      {"the flare's square past the view's centre", -2, 1, {51, 204, 102}, 0, 1},
      {"the square past the centre, near its corner", -1.6f, 1.4f, {51, 204, 102}, 0, 1},
      {"left of the square past the centre", -2.7f, 1, kBackground},
      {"below the square past the centre", -2, 0.3f, kBackground},
      {"the hidden lamp's square at the lamp, not drawn", -3, 4.5f, kBackground},
      {"the hidden lamp's square past the centre, not drawn", 1.5f, 0.75f, kBackground}},
     {},
     {"LODProbe: a group of two levels is registered", "LODProbe: the fine level shows at the near size",
      "LODProbe: the coarse level shows at the far size"},
     "--frame-time 0.05"},
    // Host ticks of 0.05 seconds at the player's 30 frames a second (a frame every second tick):
    // after its first few short frames each frame is 0.1 seconds of engine time, so the eleventh
    // is about a second in and the twentieth about two.
    // The controller waits a second in "Wait" with the red box of side 1 held at (-2, 3.5), then
    // its exit-time transition starts "Slide", which moves the box from (-2, 1) to (2, 1) in a
    // second and holds it there: from two seconds on the box covers x 1.5 to 2.5 and y 0.5 to
    // 1.5. Its stored avatar is a rig of the object and the box.
    // The humanoid "Figure" stands with its hips at (1.5, 3); its right upper arm's joint is 0.2
    // and 0.45 above them and 0.3 to the right, at S = (1.8, 3.65), and the arm points along +x:
    // the upper arm's green box (0.16 thick) from S to the elbow 0.4 out, the lower arm's yellow
    // box (0.2 thick) to the wrist 0.4 further, the hand's orange box of 0.2 beyond. "Raise"
    // takes "Right Arm Down-Up" from 0 to 1 in two seconds; with the rig's plain joint axes and
    // limits of a quarter turn a value u turns the upper arm by u x 90 degrees about z (the
    // joint's rotation has the tangent of half the angle on z), so the lower arm's box centre is
    // at S + 0.6 x (cos, sin) of the angle: straight out at the start, at 45 degrees about a
    // second in, (1.8, 4.25) and straight up from two seconds on. A frame either side moves it
    // 4.5 degrees, 0.05 units at that radius, well inside the box's half thickness of 0.1. The
    // figure's mass is all in its hips, so the raised arm does not move the rest of it.
    {"animator",
     80,
     {kOrthographic},
     true,
     {{"the box where the slide ends", 2, 1, kRed},
      {"the box near its corner", 2.4f, 0.6f, kRed},
      {"right of the box", 2.7f, 1, kBackground},
      {"where the box waited", -2, 3.5f, kBackground},
      {"where the slide started", -2, 1, kBackground},
      {"half way along the slide, passed", 0, 1, kBackground},
      {"the raised lower arm's middle", 1.8f, 4.25f, kYellow},
      {"the raised lower arm near its top", 1.8f, 4.35f, kYellow},
      {"beside the raised lower arm", 1.95f, 4.25f, kBackground},
      {"the hand above it", 1.8f, 4.55f, kOrange},
      {"the upper arm below it", 1.8f, 3.85f, kGreen},
      {"where the lower arm started", 2.4f, 3.65f, kBackground},
      {"the left lower arm, still out", 0.6f, 3.65f, kYellow},
      {"the head", 1.5f, 4, kBlue}},
     {},
     {"AnimatorProbe: the animator plays Wait", "AnimatorProbe: the transition took the animator from Wait to Slide",
      "AnimatorProbe: the animator binds the avatar Box Rig of 2 nodes"},
     "--frame-time 0.05",
     {{1, {{"the right lower arm straight out at the launch", 2.4f, 3.65f, kYellow}}},
      {11,
       {{"the right lower arm at 45 degrees", 2.2243f, 4.0743f, kYellow},
        {"where the lower arm started, left", 2.4f, 3.65f, kBackground},
        {"where the lower arm ends, not yet reached", 1.8f, 4.25f, kBackground}}}}},
};

/// The run's error lines: anything that says error, exception, failure or a missing piece, but
/// the device's extension list and the look-ups of managed classes no showcase uses yet (their
/// managed API belongs elsewhere).
std::vector<std::string> ErrorLines(const std::string& log) {
  static const std::regex kError("error|exception|fail|could not|cannot|unable|missing|not derived|not found",
                                 std::regex::icase);
  static const std::regex kAllowed(
      "^ ?GL_|GL_KHR_no_error|^Unable to find (method|type) .*VeltoEngine\\.(Display|RectTransform|SendMouseEvents|"
      "SocialPlatforms\\.)");
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, kError) && !std::regex_search(line, kAllowed)) lines.push_back(line);
  return lines;
}

/// One showcase folder's run. Each folder is a suite of its own ("Showcases/<name>/ShowcaseRun",
/// registered below from the table), so that ctest runs the folders side by side.
class ShowcaseRun : public ::testing::Test {
 public:
  explicit ShowcaseRun(const ShowcaseCase& c) : m_Case(c) {}

 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-showcase-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  void TestBody() override;
  const ShowcaseCase& m_Case;
  fs::path m_Root;
};

void ShowcaseRun::TestBody() {
  const ShowcaseCase& c = m_Case;
  const fs::path data = fs::path(VELTO_SHOWCASE_DATA) / c.name;
  ASSERT_TRUE(fs::exists(data / "level0")) << data;
  // Every frame is captured: the first is the launch frame, the scene as stored.
  const std::string command = std::string(VELTO_PLAYER_PROGRAM) + " --headless --frame-pace 0 --frames " +
                              std::to_string(c.frames) + " --size 320x240 " + c.options + " --data '" + data.string() +
                              "' --capture '" + m_Root.string() + "' >'" + (m_Root / "log.txt").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string log = ReadCaptureLog(m_Root / "log.txt");
  ASSERT_EQ(status, 0) << log;
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << c.name << ": " << line;
  for (const std::string& wanted : c.loggedOnce) {
    int32_t count = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) count += line == wanted ? 1 : 0;
    EXPECT_EQ(count, 1) << c.name << ": \"" << wanted << "\" logged " << count << " times\n" << log;
  }

  int64_t lastFrame = 0;
  while (fs::exists(CaptureFileName(m_Root, lastFrame + 1))) ++lastFrame;
  ASSERT_GE(lastFrame, c.frames);
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> first = ReadCapturedPixels(CaptureFileName(m_Root, 1), width, height);
  const std::vector<uint8_t> last = ReadCapturedPixels(CaptureFileName(m_Root, lastFrame), width, height);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(last.empty());
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  if (c.moves) {
    EXPECT_NE(first, last) << c.name << ": nothing moved between the launch frame and frame " << lastFrame;
  }
  std::vector<bool> inText(size_t(kWidth) * kHeight, false);
  for (const TextBox& box : c.text) {
    bool solid = false;
    for (int32_t y = box.top; y < box.bottom; ++y)
      for (int32_t x = box.left; x < box.right; ++x) {
        const uint8_t* at = &last[(size_t(y) * kWidth + size_t(x)) * 4];
        const auto nearer = [](uint8_t got, uint8_t text, uint8_t sky) {
          return std::abs(int(got) - int(text)) <= std::abs(int(got) - int(sky));
        };
        solid = solid || (nearer(at[0], box.colour.r, kBackground.r) && nearer(at[1], box.colour.g, kBackground.g) &&
                          nearer(at[2], box.colour.b, kBackground.b));
        inText[size_t(y) * kWidth + size_t(x)] = true;
      }
    EXPECT_TRUE(solid) << c.name << ": no pixel of " << box.what << " is mostly its colour";
  }
  if (!c.text.empty()) {
    int32_t stray = 0;
    for (size_t i = 0; i < inText.size(); ++i) {
      const uint8_t* at = &last[i * 4];
      if (!inText[i] && (at[0] != kBackground.r || at[1] != kBackground.g || at[2] != kBackground.b)) ++stray;
    }
    EXPECT_EQ(stray, 0) << c.name << ": pixels drawn outside every line's box";
  }
  const auto checkProbes = [&](const std::vector<uint8_t>& pixels, const std::vector<Probe>& probes, int64_t frame) {
    for (const View& view : c.views)
      for (const Probe& probe : probes) {
        int32_t px = 0, py = 0;
        PixelOf(view, probe, px, py);
        ASSERT_TRUE(px >= 0 && py >= 0 && px < int32_t(kWidth) && py < int32_t(kHeight)) << probe.what;
        const uint8_t* at = &pixels[(size_t(py) * kWidth + size_t(px)) * 4];
        const auto near = [&](uint8_t got, uint8_t want) { return std::abs(int(got) - int(want)) <= probe.tolerance; };
        EXPECT_TRUE(near(at[0], probe.colour.r) && near(at[1], probe.colour.g) && near(at[2], probe.colour.b))
            << c.name << ", frame " << frame << ": " << probe.what << " at pixel (" << px << ", " << py << ") is ("
            << int(at[0]) << ", " << int(at[1]) << ", " << int(at[2]) << "), not (" << int(probe.colour.r) << ", "
            << int(probe.colour.g) << ", " << int(probe.colour.b) << ")";
      }
  };
  checkProbes(last, c.lastFrame, lastFrame);
  for (const ShowcaseCase::FrameProbes& on : c.onTheWay) {
    const std::vector<uint8_t> pixels = ReadCapturedPixels(CaptureFileName(m_Root, on.frame), width, height);
    ASSERT_EQ(pixels.size(), last.size()) << c.name << ": frame " << on.frame;
    checkProbes(pixels, on.probes, on.frame);
  }
}

// Registered while the program starts, after the table above (one translation unit initialises
// in order), before the test entry runs the tests.
const bool kShowcaseRunsRegistered = [] {
  for (const ShowcaseCase& c : kCases) {
    std::string name = c.name;
    for (char& ch : name)
      if (ch == '-') ch = '_';
    ::testing::RegisterTest(("Showcases/" + name + "/ShowcaseRun").c_str(),
                            "RunsHeadlessAndItsLastFrameShowsTheWorkedOutPixels", nullptr, c.name, __FILE__, __LINE__,
                            [&c]() -> ::testing::Test* { return new ShowcaseRun(c); });
  }
  return true;
}();

}  // namespace showcase_runs
