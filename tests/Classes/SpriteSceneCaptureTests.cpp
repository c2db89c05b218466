// The sprite toolkit's scene (its own data folder, written by the data builder with
// --sprite-scene) drawn headless on Mesa at the native 960 x 640 and on two other screens: the
// toolkit camera keeps the design's pixel size on 1136 x 640 (the extra width left and right)
// and snaps 2048 x 1536 to a scale of two, exactly as the golden frames. Beside the animated and
// still sprites it shows sliced, tiled and clipped sprites and text meshes in the scene's bitmap
// font (wrapped, tinted top to bottom, inline colours and a gradient command, kerned pairs).
// The scripted scene (--script-scene): a behaviour builds a mesh from code, draws it with a
// material of a shader it finds by name and a texture it loads from the data folder's
// resources, and moves the camera; the frame matches its golden. It finds the first scene the
// player loaded by index and name.
// VELTO_WRITE_GOLDENS=1 writes the current frames as the goldens instead.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/Classes/CapturedFrames.h"
#include "tests/TestSupport/ReferenceRaster.h"

namespace {
namespace fs = std::filesystem;

/// Runs the player headless for three frames on the data folder, capturing into `root`; its
/// exit status (the log is root/log.txt).
int RunCapturedScene(const char* data, const std::string& size, const fs::path& root) {
  const std::string command = std::string(VELTO_PLAYER_PROGRAM) + " --headless --frame-pace 0 --frames 3 --size " +
                              size + " --data '" + data + "' --capture '" + root.string() + "' >'" +
                              (root / "log.txt").string() + "' 2>&1";
  return std::system(command.c_str());
}

/// A fresh capture folder per case.
class CaptureFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-sprites-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  fs::path m_Root;
};

class SpriteSceneCapture : public CaptureFolder, public ::testing::WithParamInterface<const char*> {};

TEST_P(SpriteSceneCapture, TheAnimatedSpritesDrawAsTheGoldenFrame) {
  const std::string size = GetParam();
  ASSERT_EQ(RunCapturedScene(VELTO_SPRITE_SCENE_DATA, size, m_Root), 0) << ReadCaptureLog(m_Root / "log.txt");
  const std::string log = ReadCaptureLog(m_Root / "log.txt");
  // The animators' frame events reach the scene's script; no toolkit error on the way.
  EXPECT_NE(log.find("SpriteParade: frame event of clip repeat at frame 1"), std::string::npos) << log;
  EXPECT_EQ(log.find("no sprite named"), std::string::npos) << log;
  EXPECT_EQ(log.find("refusing native size"), std::string::npos) << log;
  EXPECT_EQ(log.find("SpriteParade: the scene has no"), std::string::npos) << log;

  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000003.png", "sprite_scene_" + size));
}

INSTANTIATE_TEST_SUITE_P(Screens, SpriteSceneCapture, ::testing::Values("960x640", "1136x640", "2048x1536"),
                         [](const ::testing::TestParamInfo<const char*>& screen) {
                           return std::string("Screen") + screen.param;
                         });

// Key pixels of the sprite scene's goldens from the scene's numbers: the toolkit camera shows
// 100 pixels a unit around the screen's centre (200 on the 2048 x 1536 screen, snapped to a
// scale of two) on (0.08, 0.1, 0.16); still sprite i of the atlas's eight shapes stands at
// (-3.6 + 1.05 i, -0.4 - 0.6 (i mod 2)) in the shape's colour times its tint
// (1 - 0.1 i, 0.5 + 0.05 i, 0.3 + 0.08 i) as bytes; the ring's and the frame's middles are open.
TEST(SpriteSceneGoldens, TheStillSpritesAndTheBackgroundHoldWhatTheSceneGives) {
  const int shapeColors[8][3] = {{255, 96, 64},  {64, 200, 96},  {80, 128, 255},  {255, 220, 64},
                                 {220, 80, 220}, {64, 220, 220}, {255, 255, 255}, {255, 160, 32}};
  const int background[3] = {20, 26, 41};
  const struct {
    const char* size;
    int centreX, centreY, pixelsPerUnit;
  } screens[] = {{"960x640", 480, 320, 100}, {"1136x640", 568, 320, 100}, {"2048x1536", 1024, 768, 200}};
  for (const auto& screen : screens) {
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = ReadCapturedPixels(
        fs::path(VELTO_PLAYER_GOLDEN_DIR) / (std::string("sprite_scene_") + screen.size + ".png"), width, height);
    ASSERT_FALSE(pixels.empty()) << screen.size;
    auto expectNear = [&](int column, int row, const int rgb[3], const char* what) {
      const uint8_t* p = &pixels[(size_t(row) * width + size_t(column)) * 4];
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(int(p[k]), rgb[k], 2) << screen.size << " " << what << " at (" << column << ", " << row << ")";
    };
    expectNear(2, 2, background, "the background");
    expectNear(int(width) - 3, int(height) - 3, background, "the background");
    for (int i = 0; i < 8; ++i) {
      const float x = -3.6f + 1.05f * float(i), y = -0.4f - 0.6f * float(i % 2);
      const int column = int(float(screen.centreX) + float(screen.pixelsPerUnit) * x);
      const int row = int(float(screen.centreY) - float(screen.pixelsPerUnit) * y);
      const float tint[3] = {1.0f - 0.1f * float(i), 0.5f + 0.05f * float(i), 0.3f + 0.08f * float(i)};
      int expected[3];
      for (int k = 0; k < 3; ++k) {
        const int tintByte = int(tint[k] * 255.0f + 0.5f);
        expected[k] = i == 3 || i == 7 ? background[k] : int(std::lround(shapeColors[i][k] * tintByte / 255.0));
      }
      for (int dy : {-2, 0, 2})
        for (int dx : {-2, 0, 2}) expectNear(column + dx, row + dy, expected, "a still sprite");
    }
  }
}

using ScriptSceneCapture = CaptureFolder;

// What the scripted scene's numbers give for a 96 x 64 view: the camera at (0.25, 0.25) sees 1
// unit up and down (32 pixels a unit) on grey 0.1; the fan over [-0.75, 0.75]^2 without its
// right triangle shows the data's 4 x 4 checker (blue and yellow, red in the first texel, white
// at half alpha in the last), point sampled and alpha blended.
reference::Frame ScriptSceneReference() {
  using namespace reference;
  Frame frame(OrthoView{96, 64, 1.0f, 0.25f, 0.25f}, Bytes(26, 26, 26));
  frame.SetBlend(Blend::kAlpha);
  uint8_t texels[16 * 4];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t yellow[4] = {240, 200, 40, 255}, blue[4] = {40, 120, 220, 255};
      const uint8_t* c = (x + y) % 2 ? yellow : blue;
      for (int k = 0; k < 4; ++k) texels[(y * 4 + x) * 4 + k] = c[k];
    }
  const uint8_t first[4] = {220, 40, 40, 255}, last[4] = {255, 255, 255, 128};
  for (int k = 0; k < 4; ++k) texels[k] = first[k], texels[15 * 4 + k] = last[k];
  const float positions[5][2] = {{0, 0}, {-0.75f, -0.75f}, {-0.75f, 0.75f}, {0.75f, 0.75f}, {0.75f, -0.75f}};
  const float uvs[5][2] = {{0.5f, 0.5f}, {0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (const auto& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}, std::array<int, 3>{0, 4, 1}}) {
    const float corners[3][2] = {{positions[t[0]][0], positions[t[0]][1]},
                                 {positions[t[1]][0], positions[t[1]][1]},
                                 {positions[t[2]][0], positions[t[2]][1]}};
    const float coordinates[3][2] = {
        {uvs[t[0]][0], uvs[t[0]][1]}, {uvs[t[1]][0], uvs[t[1]][1]}, {uvs[t[2]][0], uvs[t[2]][1]}};
    frame.DrawTexturedTriangle(corners, coordinates, texels, 4, 4, Bytes(255, 255, 255));
  }
  return frame;
}

TEST(ScriptSceneGolden, TheGoldenHoldsWhatTheSceneGives) {
  EXPECT_TRUE(reference::GoldenMatchesReference(std::string(VELTO_PLAYER_GOLDEN_DIR) + "/script_scene.png",
                                                ScriptSceneReference(), 1, 2000, 0x7));
}

TEST_F(ScriptSceneCapture, TheMeshAScriptBuildsDrawsWithItsLoadedTextureAsTheGoldenFrame) {
  ASSERT_EQ(RunCapturedScene(VELTO_SCRIPT_SCENE_DATA, "96x64", m_Root), 0) << ReadCaptureLog(m_Root / "log.txt");
  const std::string log = ReadCaptureLog(m_Root / "log.txt");
  EXPECT_NE(log.find("MeshPainter: painted the mesh"), std::string::npos) << log;
  // The first scene of the build, loaded by its index, answers the script by index and name.
  EXPECT_NE(log.find("MeshPainter: loaded scene 0 is Battle, build index 0 of 1"), std::string::npos) << log;
  EXPECT_EQ(log.find("is missing"), std::string::npos) << log;
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000003.png", "script_scene"));
}

}  // namespace
