// The battle showcase (its own data folder, written by the data builder with --battle-scene)
// drawn headless on Mesa at 960 x 640: the four participants' main units stand at their slots'
// spawn points, facing the other side, each under its nameplate, playing its idle clip (stepped
// by a fixed frame time, so frame 3 shows the clip's first pose and frame 10 its second).
// VELTO_WRITE_GOLDENS=1 writes the current frames as the goldens instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/Classes/CapturedFrames.h"

namespace {
namespace fs = std::filesystem;

class BattleShowcaseCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-battle-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  fs::path m_Root;
};

// What the scene's numbers give: the toolkit camera shows 50 pixels a unit around the screen's
// centre (480, 320) on (0.16, 0.24, 0.14); the slots' spawn points are (-7.5, 0.7), (7.5, 0.7),
// (-7.5, -0.7) and (7.5, -0.7), each unit's 32-pixel frame drawn at two screen pixels a texel
// around its point, its nameplate 0.95 units above.
constexpr int kBackground[3] = {41, 61, 36};
struct Slot {
  float x, y;
};
constexpr Slot kSlots[] = {{-7.5f, 0.7f}, {7.5f, 0.7f}, {-7.5f, -0.7f}, {7.5f, -0.7f}};
int ColumnOf(float x) { return int(480.0f + 50.0f * x); }
int RowOf(float y) { return int(320.0f - 50.0f * y); }

bool IsBackground(const uint8_t* p) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(int(p[k]) - kBackground[k]) > 2) return false;
  return true;
}

// How many pixels of the box around (column, row) are not the background.
int DrawnPixels(const std::vector<uint8_t>& pixels, uint32_t width, int column, int row, int half) {
  int drawn = 0;
  for (int y = row - half; y <= row + half; ++y)
    for (int x = column - half; x <= column + half; ++x)
      drawn += !IsBackground(&pixels[(size_t(y) * width + size_t(x)) * 4]);
  return drawn;
}

TEST_F(BattleShowcaseCapture, TheFourMainUnitsStandAtTheirSpawnPointsUnderTheirNameplates) {
  const std::string command = std::string(VELTO_PLAYER_PROGRAM) +
                              " --headless --frame-pace 0 --frames 10 --size 960x640 --data '" +
                              VELTO_BATTLE_SHOWCASE_DATA + "' --capture '" + m_Root.string() + "' >'" +
                              (m_Root / "log.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadCaptureLog(m_Root / "log.txt");
  const std::string log = ReadCaptureLog(m_Root / "log.txt");
  for (const char* placed : {"BattleShowcase: Ada's King at (-7.5, 0.7)", "BattleShowcase: Bo's King at (7.5, 0.7)",
                             "BattleShowcase: Cy's Queen at (-7.5, -0.7)", "BattleShowcase: Di's Queen at (7.5, -0.7)"})
    EXPECT_NE(log.find(placed), std::string::npos) << placed << "\n" << log;
  EXPECT_EQ(log.find("BattleShowcase: the scene"), std::string::npos) << log;
  EXPECT_EQ(log.find("no sprite named"), std::string::npos) << log;

  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> first = ReadCapturedPixels(m_Root / "frame_000003.png", width, height);
  ASSERT_EQ(width, 960u);
  ASSERT_EQ(height, 640u);
  const std::vector<uint8_t> later = ReadCapturedPixels(m_Root / "frame_000010.png", width, height);
  ASSERT_EQ(later.size(), first.size());
  EXPECT_TRUE(IsBackground(&first[0]));
  EXPECT_TRUE(IsBackground(&first[(size_t(639) * width + 959) * 4]));
  EXPECT_TRUE(IsBackground(&first[(size_t(320) * width + 480) * 4])) << "the field's middle is empty";
  for (const Slot& slot : kSlots) {
    const int column = ColumnOf(slot.x), row = RowOf(slot.y);
    EXPECT_GT(DrawnPixels(first, width, column, row, 16), 100) << "a unit at (" << slot.x << ", " << slot.y << ")";
    EXPECT_EQ(DrawnPixels(first, width, column, row - 160, 16), 0) << "nothing far above it";
    EXPECT_GT(DrawnPixels(first, width, column, RowOf(slot.y + 0.95f), 8), 0) << "its nameplate";
    // The idle clip's second pose (frame 8 on) moves the body.
    bool moved = false;
    for (int y = row - 32; y <= row + 32 && !moved; ++y)
      for (int x = column - 32; x <= column + 32 && !moved; ++x)
        for (int k = 0; k < 3; ++k)
          moved |= first[(size_t(y) * width + size_t(x)) * 4 + k] != later[(size_t(y) * width + size_t(x)) * 4 + k];
    EXPECT_TRUE(moved) << "the idle clip plays at (" << slot.x << ", " << slot.y << ")";
  }
  // The left units face right, the right ones are mirrored: the top pair's shapes mirror about
  // the screen's middle column (rows from the crown to the waist, clear of the nameplates); each
  // side wears its own colour, so the shape is what mirrors.
  int mirrored = 0, compared = 0;
  for (int y = RowOf(0.7f) - 24; y <= RowOf(0.7f) + 12; ++y)
    for (int dx = -32; dx <= 32; ++dx) {
      const uint8_t* left = &first[(size_t(y) * width + size_t(ColumnOf(-7.5f) + dx)) * 4];
      const uint8_t* right = &first[(size_t(y) * width + size_t(959 - (ColumnOf(-7.5f) + dx))) * 4];
      if (IsBackground(left) && IsBackground(right)) continue;
      ++compared;
      mirrored += IsBackground(left) == IsBackground(right);
    }
  EXPECT_GT(compared, 100);
  EXPECT_GT(mirrored * 10, compared * 9) << mirrored << " of " << compared << " pixels mirror";

  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000003.png", "battle_showcase_frame3", 1));
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000010.png", "battle_showcase_frame10", 1));
}
}  // namespace
