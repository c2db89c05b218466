// The showcase data folders, one scene per engine subsystem, each run by the player headless
// with captures: the run ends with exit 0 and no error line, the frames change where the scene
// moves, and the last frame's key pixels are the ones worked out by hand from the scene's numbers
// (its colours, sizes, positions and where its bodies come to rest).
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

namespace {
namespace fs = std::filesystem;

/// Every showcase is seen at 320 x 240 by an orthographic camera at (cameraX, cameraY) that is
/// `halfHeight` world units high above and below its centre.
constexpr uint32_t kWidth = 320, kHeight = 240;

struct RGB {
  uint8_t r, g, b;
};
/// A world point (on the camera's plane) and the colour it must show in the last frame.
struct Probe {
  const char* what;
  float x, y;
  RGB colour;
};
struct ShowcaseCase {
  const char* name;
  int32_t frames;
  float cameraX, cameraY, halfHeight;
  bool moves;
  std::vector<Probe> lastFrame;
};

// The scenes' flat colours, 8-bit: each channel c of the material's colour is c x 255.
constexpr RGB kBackground{0, 0, 51};    // (0, 0, 0.2)
constexpr RGB kFloorGrey{102, 102, 102};  // 0.4
constexpr RGB kRed{204, 51, 51};        // (0.8, 0.2, 0.2)
constexpr RGB kOrange{255, 153, 51};    // (1, 0.6, 0.2)
constexpr RGB kGreen{51, 204, 51};      // (0.2, 0.8, 0.2)
constexpr RGB kYellow{255, 204, 51};    // (1, 0.8, 0.2)
constexpr RGB kBlue{51, 102, 255};      // (0.2, 0.4, 1)

// Rest heights: the floor (height 0.5 about y = 0) has its top at 0.25, so a unit box rests with
// its centre at 0.75, a unit box on it at 1.75, a sphere of radius 0.5 at 0.75 and a box of
// height 0.6 at 0.55. The bodies start at 3.5 and above, so the places they fell from are empty.
const ShowcaseCase kCases[] = {
    {"physics3d", 600, 0, 2, 3, true,
     {{"the box at rest on the floor", -2.5f, 0.75f, kRed},
      {"the second box at rest on the first", -2.5f, 1.75f, kOrange},
      {"the ball at rest on the floor, through the trigger", -0.8f, 0.75f, kGreen},
      {"where the box started", -2.5f, 3.5f, kBackground},
      {"where the ball started", -0.8f, 4.0f, kBackground},
      {"the floor", 0, 0, kFloorGrey},
      {"the character controller standing where it was put", 3, 1.3f, kYellow},
      {"the sky above everything", -3.5f, 4.5f, kBackground}}},
    {"physics2d", 600, 0, 2, 3, true,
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
    {"particles", 900, 0, 2, 3, true,
     {{"the fountain's column", -2, 0.75f, kYellow},
      {"above the fountain's reach", -2, 2.3f, kBackground},
      {"the burst's particles", 1.5f, 2.5f, kRed},
      {"the rain above the plane", 0, 2.5f, kBlue},
      {"below the rain's collision plane", 0, 0.9f, kBackground},
      {"the sky", -3.5f, 4.5f, kBackground}}},
};

/// The run's error lines: anything that says error, exception, failure or a missing piece, but
/// the device's extension list and the look-ups of managed classes no showcase uses yet (their
/// managed API belongs elsewhere).
std::vector<std::string> ErrorLines(const std::string& log) {
  static const std::regex kError("error|exception|fail|could not|cannot|unable|missing|not derived|not found",
                                 std::regex::icase);
  static const std::regex kAllowed(
      "^ ?GL_|GL_KHR_no_error|^Unable to find (method|type) .*VeltoEngine\\.(Display|Experimental\\.Director\\."
      "Playable|HostData|iOS\\.(Local|Remote)Notification|RectTransform|SendMouseEvents|SocialPlatforms\\.)");
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, kError) && !std::regex_search(line, kAllowed)) lines.push_back(line);
  return lines;
}

class ShowcaseRun : public ::testing::TestWithParam<ShowcaseCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-showcase-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  fs::path m_Root;
};

TEST_P(ShowcaseRun, RunsHeadlessAndItsLastFrameShowsTheWorkedOutPixels) {
  const ShowcaseCase& c = GetParam();
  const fs::path data = fs::path(VELTO_SHOWCASE_DATA) / c.name;
  ASSERT_TRUE(fs::exists(data / "level0")) << data;
  const int32_t every = c.frames / 6;
  const std::string command = std::string(VELTO_PLAYER_PROGRAM) + " --headless --frames " + std::to_string(c.frames) +
                              " --size 320x240 --data '" + data.string() + "' --capture '" + m_Root.string() +
                              "' --capture-every " + std::to_string(every) + " >'" + (m_Root / "log.txt").string() +
                              "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string log = ReadCaptureLog(m_Root / "log.txt");
  ASSERT_EQ(status, 0) << log;
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << c.name << ": " << line;

  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> first = ReadCapturedPixels(CaptureFileName(m_Root, every), width, height);
  const std::vector<uint8_t> last = ReadCapturedPixels(CaptureFileName(m_Root, c.frames), width, height);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(last.empty());
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  if (c.moves) {
    EXPECT_NE(first, last) << c.name << ": nothing moved between frame " << every << " and " << c.frames;
  }
  const float pixelsPerUnit = float(kHeight) / (2 * c.halfHeight);
  for (const Probe& probe : c.lastFrame) {
    const int32_t px = int32_t(std::floor((probe.x - c.cameraX) * pixelsPerUnit + kWidth / 2.0f));
    const int32_t py = int32_t(std::floor(kHeight / 2.0f - (probe.y - c.cameraY) * pixelsPerUnit));
    ASSERT_TRUE(px >= 0 && py >= 0 && px < int32_t(kWidth) && py < int32_t(kHeight)) << probe.what;
    const uint8_t* at = &last[(size_t(py) * kWidth + size_t(px)) * 4];
    EXPECT_TRUE(at[0] == probe.colour.r && at[1] == probe.colour.g && at[2] == probe.colour.b)
        << c.name << ": " << probe.what << " at pixel (" << px << ", " << py << ") is (" << int(at[0]) << ", "
        << int(at[1]) << ", " << int(at[2]) << "), not (" << int(probe.colour.r) << ", " << int(probe.colour.g) << ", "
        << int(probe.colour.b) << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Showcases, ShowcaseRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ShowcaseCase>& run) {
                           std::string name = run.param.name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
