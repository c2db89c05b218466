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

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/Classes/CapturedFrames.h"

namespace {
namespace fs = std::filesystem;

/// Runs the player headless for three frames on the data folder, capturing into `root`; its
/// exit status (the log is root/log.txt).
int RunCapturedScene(const char* data, const std::string& size, const fs::path& root) {
  const std::string command = std::string(VELTO_PLAYER_PROGRAM) + " --headless --frames 3 --size " + size + " --data '" +
                              data + "' --capture '" + root.string() + "' >'" + (root / "log.txt").string() + "' 2>&1";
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
                         [](const ::testing::TestParamInfo<const char*>& screen) { return std::string("Screen") + screen.param; });

using ScriptSceneCapture = CaptureFolder;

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
