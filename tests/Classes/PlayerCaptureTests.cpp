// The player's frame captures at a chosen view size: `--size` sets the layer, the capture is a
// PNG of that size holding the layer's pixels, and a window run under SDL's offscreen video
// driver captures the same bytes as a headless run (one read-back serves both).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/Classes/CapturedFrames.h"

namespace {
namespace fs = std::filesystem;

/// Runs the player on the built data folder with captures into `folder`; its exit status.
int RunCapturing(const std::string& environment, const std::string& mode, const fs::path& folder,
                 const char* size = "1136x640") {
  fs::create_directories(folder);
  const std::string command = environment + " " VELTO_PLAYER_PROGRAM " " + mode + " --frames 3 --size " + size +
                              " --capture '" + folder.string() + "' >'" + (folder / "log.txt").string() + "' 2>&1";
  return std::system(command.c_str());
}

class PlayerCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-capture-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  fs::path m_Root;
};

TEST_F(PlayerCapture, ASizedViewIsCapturedAtItsSizeAndTheSameHeadlessAndInAWindow) {
  ASSERT_EQ(RunCapturing("", "--headless", m_Root / "headless"), 0) << ReadCaptureLog(m_Root / "headless" / "log.txt");
  ASSERT_EQ(RunCapturing("SDL_VIDEODRIVER=offscreen", "", m_Root / "window"), 0)
      << ReadCaptureLog(m_Root / "window" / "log.txt");
  // No GL error on either path (the window's surface must not take the engine's context).
  for (const char* run : {"headless", "window"})
    EXPECT_EQ(ReadCaptureLog(m_Root / run / "log.txt").find("OpenGLES error"), std::string::npos) << run;

  const fs::path headless = m_Root / "headless" / "frame_000003.png";
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, headless.c_str())) << image.message;
  EXPECT_EQ(image.width, 1136u);
  EXPECT_EQ(image.height, 640u);
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
  // The built-in scene's camera clears the whole layer to its background colour through the
  // render loop, corners included.
  EXPECT_EQ((std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4)), (std::vector<uint8_t>{32, 64, 128, 255}));
  EXPECT_EQ((std::vector<uint8_t>(pixels.end() - 4, pixels.end())), (std::vector<uint8_t>{32, 64, 128, 255}));

  for (const char* name : {"frame_000001.png", "frame_000002.png", "frame_000003.png"}) {
    const std::string a = ReadCaptureLog(m_Root / "headless" / name), b = ReadCaptureLog(m_Root / "window" / name);
    EXPECT_FALSE(a.empty()) << name;
    EXPECT_TRUE(a == b) << name << " differs between the headless and the window run";
  }
}
// The built-in scene through the engine's render loop, with the default resources' sprite
// material: the toolkit-style quad mesh under its vertex colours and three sprites of one
// texture, plain, tinted and flipped, and small, exactly as the golden frame (Mesa).
// VELTO_WRITE_GOLDENS=1 writes the current frame as the golden instead.
TEST_F(PlayerCapture, TheBuiltInSceneDrawsItsMeshAndSpritesAsItsGoldenFrame) {
  ASSERT_EQ(RunCapturing("", "--headless", m_Root, "128x96"), 0) << ReadCaptureLog(m_Root / "log.txt");
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000003.png", "builtin_scene"));
}
}  // namespace

// A data folder that lists Metal first: the player draws through the Metal device, and each
// capture holds the camera's clear colour read from the presented drawable.
TEST_F(PlayerCapture, AMetalDataFolderIsDrawnThroughTheMetalDeviceAndCaptured) {
  const fs::path data = m_Root / "Data";
  fs::copy(fs::path(VELTO_PLAYER_SOUNDS).parent_path(), data, fs::copy_options::recursive);
  const std::string make = std::string(VELTO_MAKE_PLAYER_DATA) + " '" + data.string() + "' --metal >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ASSERT_EQ(RunCapturing("", "--headless --data '" + data.string() + "'", m_Root / "out", "640x480"), 0)
      << ReadCaptureLog(m_Root / "out" / "log.txt");
  EXPECT_NE(ReadCaptureLog(m_Root / "out" / "log.txt").find("Initializing Metal device caps: Velto Metal Stand-in"),
            std::string::npos);
  // A window run shows the presented drawables and captures the same frames.
  ASSERT_EQ(RunCapturing("SDL_VIDEODRIVER=offscreen", "--data '" + data.string() + "'", m_Root / "window", "640x480"), 0)
      << ReadCaptureLog(m_Root / "window" / "log.txt");
  for (const char* name : {"frame_000002.png", "frame_000003.png"})
    EXPECT_TRUE(ReadCaptureLog(m_Root / "out" / name) == ReadCaptureLog(m_Root / "window" / name)) << name;
  for (const char* name : {"frame_000002.png", "frame_000003.png", "frame_000004.png"}) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (m_Root / "out" / name).c_str())) << name;
    EXPECT_EQ(image.width, 640u);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    EXPECT_EQ((std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4)), (std::vector<uint8_t>{32, 64, 128, 255}))
        << name;
    EXPECT_EQ((std::vector<uint8_t>(pixels.end() - 4, pixels.end())), (std::vector<uint8_t>{32, 64, 128, 255})) << name;
  }
}
