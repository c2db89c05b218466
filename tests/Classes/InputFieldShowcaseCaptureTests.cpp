// The widget toolkit's input-field showcase (its own data folder, written by the data builder
// with --input-field-scene) drawn headless on Mesa at 960 x 640 with a fixed frame time: the
// script selects the name field ("a b") in frame 3, the field selects its whole text and opens
// the on-screen keyboard with its text hidden in frame 4; the scripted input deletes the
// selection in frame 8 (a backspace on the keyboard) and types "ab" in frame 14. Frames 6, 12
// and 18 match the kept goldens within 1 per channel; VELTO_WRITE_GOLDENS=1 writes them instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/Classes/CapturedFrames.h"

namespace {
namespace fs = std::filesystem;

class InputFieldShowcase : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-input-field-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  fs::path m_Root;
};

TEST_F(InputFieldShowcase, TypingIntoTheFieldDrawsAsTheGoldens) {
  std::ofstream(m_Root / "input.txt") << "8 text \"\\b\"\n14 text \"ab\"\n";
  const std::string command = std::string(VELTO_PLAYER_PROGRAM) +
                              " --headless --frame-pace 0 --frames 18 --size 960x640 --frame-time 0.01 --data '" +
                              VELTO_INPUT_FIELD_SHOWCASE_DATA + "' --input '" + (m_Root / "input.txt").string() +
                              "' --capture '" + m_Root.string() + "' --capture-every 6 >'" +
                              (m_Root / "log.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadCaptureLog(m_Root / "log.txt");
  const std::string log = ReadCaptureLog(m_Root / "log.txt");
  EXPECT_NE(log.find("InputFieldScreen: built the input field screen"), std::string::npos) << log;
  EXPECT_NE(log.find("InputFieldScreen: selected the name field"), std::string::npos) << log;
  EXPECT_NE(log.find("InputFieldScreen: name is \n"), std::string::npos) << "the backspace emptied the field: " << log;
  EXPECT_NE(log.find("InputFieldScreen: name is ab\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("UIDrawCall:"), std::string::npos) << log;
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000006.png", "input_field_selected_960x640", 1));
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000012.png", "input_field_emptied_960x640", 1));
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000018.png", "input_field_typed_960x640", 1));
}

// Key pixels from the scene's numbers: 640 design pixels fill the height (design (x, y) is
// pixel (480 + x, 320 - y)); the clear colour (20, 24, 36); the name field's backdrop (60, 66,
// 90) from (-300, 150), 400 x 40; its label from (-292, 144), 28 high. The selection highlight
// starts at the label's left edge and top: (255, 223, 141) at alpha 0.5 over the backdrop,
// (157.5, 144.5, 115.5); the caret at pen 0 covers the two columns either side of the label's
// left edge (2 wide, centred), (255, 255, 255) at alpha 0.8 over the backdrop, (216, 217.2, 222).
TEST(InputFieldShowcaseGolden, KeyPixelsHoldWhatTheSceneGives) {
  struct Probe {
    int x, y, r, g, b;
    const char* what;
  };
  auto check = [](const char* name, std::initializer_list<Probe> probes) {
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels =
        ReadCapturedPixels(fs::path(VELTO_PLAYER_GOLDEN_DIR) / (std::string(name) + ".png"), width, height);
    ASSERT_EQ(width, 960u) << name;
    ASSERT_EQ(height, 640u) << name;
    for (const Probe& p : probes) {
      const uint8_t* at = &pixels[(size_t(p.y) * width + size_t(p.x)) * 4];
      EXPECT_NEAR(int(at[0]), p.r, 1) << name << ": " << p.what;
      EXPECT_NEAR(int(at[1]), p.g, 1) << name << ": " << p.what;
      EXPECT_NEAR(int(at[2]), p.b, 1) << name << ": " << p.what;
    }
  };
  check("input_field_selected_960x640", {{10, 10, 20, 24, 36, "the clear colour"},
                                         {560, 190, 60, 66, 90, "the name field's backdrop"},
                                         {560, 290, 60, 66, 90, "the password field's backdrop"},
                                         {188, 176, 158, 145, 116, "the highlight's top-left pixel"},
                                         {189, 200, 158, 145, 116, "the highlight near its bottom"},
                                         {188, 175, 60, 66, 90, "above the label's top"},
                                         {187, 180, 60, 66, 90, "left of the label's edge"}});
  check("input_field_emptied_960x640", {{187, 180, 216, 217, 222, "the caret left of the edge"},
                                        {188, 200, 216, 217, 222, "the caret right of the edge"},
                                        {189, 180, 60, 66, 90, "right of the caret"},
                                        {186, 180, 60, 66, 90, "left of the caret"},
                                        {188, 175, 60, 66, 90, "above the caret"}});
  check("input_field_typed_960x640",
        {{188, 178, 60, 66, 90, "no highlight once typed over"}, {187, 178, 60, 66, 90, "the caret moved on"}});
}

}  // namespace
