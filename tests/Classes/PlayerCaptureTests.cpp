// The player's frame captures at a chosen view size: `--size` sets the layer, the capture is a
// PNG of that size holding the layer's pixels, and a window run under SDL's offscreen video
// driver captures the same bytes as a headless run (one read-back serves both).
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/Classes/CapturedFrames.h"
#include "tests/TestSupport/ReferenceRaster.h"

namespace {
namespace fs = std::filesystem;

/// Runs the player on the built data folder for `frames` frames with captures into `folder`; its
/// exit status.
int RunCapturing(const std::string& environment, const std::string& mode, const fs::path& folder,
                 const char* size = "1136x640", int frames = 3) {
  fs::create_directories(folder);
  const std::string command = environment + " " VELTO_PLAYER_PROGRAM " " + mode + " --frames " +
                              std::to_string(frames) + " --size " + size + " --capture '" + folder.string() + "' >'" +
                              (folder / "log.txt").string() + "' 2>&1";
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
  ASSERT_EQ(RunCapturing("", "--headless --frame-pace 0", m_Root / "headless"), 0)
      << ReadCaptureLog(m_Root / "headless" / "log.txt");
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
// What the built-in scene's numbers (the data builder's) give for a 128 x 96 view: the camera
// clears to (0.125, 0.25, 0.5) and sees 1 unit up and down (48 pixels a unit); the default
// sprite material draws the quad mesh with its declared "white" texture, so its vertex colours
// opaque (red, green, blue, white at its corners), and the three sprites of the 4 x 4 quadrant
// texture times their tints (bytes of 0.5 are 128).
reference::Frame BuiltinSceneReference() {
  using namespace reference;
  Frame frame(OrthoView{128, 96, 1.0f}, Bytes(32, 64, 128));
  const Color corners[4] = {Bytes(255, 0, 0), Bytes(0, 255, 0), Bytes(0, 0, 255), Bytes(255, 255, 255)};
  frame.DrawCornerColoredQuad(Around(-0.25f, 0.125f, 0.5f, 0.5f), corners);
  uint8_t texels[16 * 4];
  const uint8_t quadrants[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 4; ++c) texels[(y * 4 + x) * 4 + c] = quadrants[(y / 2) * 2 + x / 2][c];
  // The sprite is half a unit across (4 pixels at 8 a unit) around its pivot.
  frame.DrawSprite(Around(-0.5f, -0.5f, 0.25f, 0.25f), texels, 4, 4, Bytes(255, 255, 255), false);
  frame.DrawSprite(Around(0.5f, 0.0f, 0.375f, 0.375f), texels, 4, 4, Bytes(255, 128, 255), true);
  frame.DrawSprite(Around(-0.25f, 0.625f, 0.125f, 0.125f), texels, 4, 4, Bytes(128, 128, 128), false);
  return frame;
}

/// The quad's four corner pixels (columns 28 and 75, rows 18 and 65) are within 8 per channel
/// of its vertex colours: green top left, blue top right, red bottom left, white bottom right.
::testing::AssertionResult QuadCornersAreItsVertexColours(const std::vector<uint8_t>& pixels) {
  const struct {
    int column, row;
    int rgb[3];
  } corners[] = {{28, 18, {0, 255, 0}}, {75, 18, {0, 0, 255}}, {28, 65, {255, 0, 0}}, {75, 65, {255, 255, 255}}};
  for (const auto& corner : corners) {
    const uint8_t* p = &pixels[(size_t(corner.row) * 128 + size_t(corner.column)) * 4];
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(p[c]) - corner.rgb[c]) > 8)
        return ::testing::AssertionFailure()
               << "corner (" << corner.column << ", " << corner.row << ") channel " << c << " is " << int(p[c]);
    if (p[3] != 255) return ::testing::AssertionFailure() << "corner alpha " << int(p[3]);
  }
  return ::testing::AssertionSuccess();
}

// The built-in scene through the engine's render loop, with the default resources' sprite
// material: the toolkit-style quad mesh under its vertex colours and three sprites of one
// texture, plain, tinted and flipped, and small. The frame holds what the scene's numbers give
// (the reference above), and then exactly the golden frame (Mesa) as a lock on the rest.
// VELTO_WRITE_GOLDENS=1 writes the current frame as the golden instead.
TEST_F(PlayerCapture, TheBuiltInSceneDrawsItsMeshAndSpritesAsItsGoldenFrame) {
  ASSERT_EQ(RunCapturing("", "--headless --frame-pace 0", m_Root, "128x96"), 0) << ReadCaptureLog(m_Root / "log.txt");
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = ReadCapturedPixels(m_Root / "frame_000003.png", width, height);
  EXPECT_TRUE(
      reference::MatchesReference("the frame", pixels, int(width), int(height), BuiltinSceneReference(), 3, 4000));
  EXPECT_TRUE(QuadCornersAreItsVertexColours(pixels));
  EXPECT_TRUE(MatchesCapturedGolden(m_Root / "frame_000003.png", "builtin_scene"));
}

// The golden itself holds what the scene's numbers give.
TEST(PlayerGoldens, TheBuiltInSceneGoldenHoldsWhatTheSceneGives) {
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels =
      ReadCapturedPixels(std::filesystem::path(VELTO_PLAYER_GOLDEN_DIR) / "builtin_scene.png", width, height);
  EXPECT_TRUE(reference::MatchesReference("builtin_scene.png", pixels, int(width), int(height), BuiltinSceneReference(),
                                          3, 4000));
  EXPECT_TRUE(QuadCornersAreItsVertexColours(pixels));
}
}  // namespace

// A data folder that lists Metal first: the player draws through the Metal device, and each
// capture, the launch frame's included, holds the camera's clear colour read from the presented
// drawable (a camera clear after the frame's first pass had ended once left that frame black).
TEST_F(PlayerCapture, AMetalDataFolderIsDrawnThroughTheMetalDeviceAndCaptured) {
  const fs::path data = m_Root / "Data";
  fs::copy(fs::path(VELTO_PLAYER_SOUNDS).parent_path(), data, fs::copy_options::recursive);
  const std::string make = std::string(VELTO_MAKE_PLAYER_DATA) + " '" + data.string() + "' --metal >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ASSERT_EQ(RunCapturing("", "--headless --frame-pace 0 --data '" + data.string() + "'", m_Root / "out", "640x480"), 0)
      << ReadCaptureLog(m_Root / "out" / "log.txt");
  EXPECT_NE(ReadCaptureLog(m_Root / "out" / "log.txt").find("Initializing Metal device caps: Velto Metal Stand-in"),
            std::string::npos);
  // A window run shows the presented drawables and captures the same frames.
  ASSERT_EQ(RunCapturing("SDL_VIDEODRIVER=offscreen", "--data '" + data.string() + "'", m_Root / "window", "640x480"),
            0)
      << ReadCaptureLog(m_Root / "window" / "log.txt");
  // The launch frame, then the three frames asked for.
  for (const char* name : {"frame_000001.png", "frame_000002.png", "frame_000003.png", "frame_000004.png"}) {
    EXPECT_TRUE(ReadCaptureLog(m_Root / "out" / name) == ReadCaptureLog(m_Root / "window" / name)) << name;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (m_Root / "out" / name).c_str())) << name;
    EXPECT_EQ(image.width, 640u);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    const std::vector<uint8_t> clear{32, 64, 128, 255};
    for (size_t at : {size_t(0), pixels.size() / 2, pixels.size() - 4})
      EXPECT_EQ((std::vector<uint8_t>(pixels.begin() + long(at), pixels.begin() + long(at) + 4)), clear)
          << name << " at byte " << at;
  }
}

namespace {
// A copy of the built data folder remade as one scene of the data maker, listing Metal first or
// not, with anisotropic filtering left to each texture (its own level, 1 here): bilinear textures
// forced to an anisotropy of 9, as the default quality level does, are filtered by Mesa's software
// driver as a blur of about 0.2 of each neighbouring texel even at one texel a pixel, where a
// Metal device, and the stand-in, read the texel itself.
bool MakeSceneData(const fs::path& data, const std::string& sceneArguments, bool metal) {
  fs::create_directories(data.parent_path());
  fs::copy(fs::path(VELTO_PLAYER_SOUNDS).parent_path(), data, fs::copy_options::recursive);
  const std::string make = std::string(VELTO_MAKE_PLAYER_DATA) + " '" + data.string() + "' " + sceneArguments +
                           " --anisotropy-per-texture" + (metal ? " --metal" : "") + " >/dev/null 2>&1";
  return std::system(make.c_str()) == 0;
}

struct FrameDifference {
  size_t overOne = 0;      // pixels with a channel more than 1 apart
  size_t painted[2] = {};  // pixels unlike the first pixel (the clear colour), per frame
  size_t magenta = 0;      // pixels of the first frame in the error shader's magenta
};
FrameDifference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  FrameDifference d;
  for (size_t p = 0; p + 4 <= a.size() && p + 4 <= b.size(); p += 4) {
    int worst = 0;
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a[p + c]) - int(b[p + c])));
    if (worst > 1) ++d.overOne;
    if (a[p] == 255 && a[p + 1] == 0 && a[p + 2] == 255) ++d.magenta;
    if (!std::equal(a.begin() + long(p), a.begin() + long(p) + 4, a.begin())) ++d.painted[0];
    if (!std::equal(b.begin() + long(p), b.begin() + long(p) + 4, b.begin())) ++d.painted[1];
  }
  return d;
}
}  // namespace

// The same scenes drawn through the Metal device and through OpenGL ES (MakeSceneData): the
// built-in scene, the text showcase, the immediate-mode GUI's clipped boxes and texts, the managed
// UI's masked graphics, the particle showcase (a fixed frame time, so both runs simulate the
// same particles), the lighting showcase (the lit shader's base and added passes, the sun's
// shadow map compared in hardware, the lamp's falloff), the deferred showcase (a light pre-pass
// camera beside a forward one, each clearing its half of the view), the 3D and 2D physics
// showcases (a fixed frame time, so both runs step the same bodies) and the LOD and lens-flare
// showcase past its zoom (its 22nd frame, the flares faded in) within 1 per channel everywhere,
// but for two pixels on the boundary between two overlapping particles; the sprite scene with
// every shape in place and the same amount drawn, apart (all but one pixel) along the bottom rows
// of its three text lines, whose glyph quads end exactly on a row of pixel centres: OpenGL ES
// fills the row under such a bottom edge, the stand-in keeps Metal's top-left rule and leaves it.
// No built-in shader the scenes use lacks a Metal program, and nothing is drawn in the error
// shader's magenta.
TEST_F(PlayerCapture, TheMetalDeviceDrawsTheScenesAsOpenGLESDoes) {
  struct Case {
    const char* name;
    const char* arguments;
    const char* runArguments;
    size_t differing;     // pixels more than 1 per channel apart, at most
    double paintedShare;  // how far apart the counts of drawn pixels may be
    int frames = 3;       // the frame compared, the run's last
  };
  const Case cases[] = {{"builtin", "", "", 0, 0.0},
                        {"sprites", "--sprite-scene", "", 320 * 240 / 50, 0.2},
                        {"text", "--showcase text", "", 0, 0.0},
                        {"imgui", "--imgui-scene", "", 0, 0.0},
                        {"ui-graphics", "--showcase ui-graphics", "", 0, 0.0},
                        {"particles", "--showcase particles", "--frame-time 0.1 --random-seed 7 ", 2, 0.001},
                        {"lighting", "--showcase lighting", "", 0, 0.0},
                        {"deferred", "--showcase deferred", "", 0, 0.0},
                        {"physics3d", "--showcase physics3d", "--frame-time 0.1 ", 0, 0.0},
                        {"physics2d", "--showcase physics2d", "--frame-time 0.1 ", 0, 0.0},
                        {"lod-flares", "--showcase lod-flares", "--frame-time 0.2 ", 0, 0.0, 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> frames[2];
    for (int metal = 0; metal < 2; ++metal) {
      const fs::path run = m_Root / c.name / (metal ? "metal" : "gles");
      ASSERT_TRUE(MakeSceneData(run / "Data", c.arguments, metal == 1));
      ASSERT_EQ(RunCapturing("",
                             std::string("--headless --frame-pace 0 ") + c.runArguments + "--data '" +
                                 (run / "Data").string() + "'",
                             run / "out", "320x240", c.frames),
                0)
          << ReadCaptureLog(run / "out" / "log.txt");
      const std::string log = ReadCaptureLog(run / "out" / "log.txt");
      EXPECT_EQ(log.find("Render pipeline state creation failed"), std::string::npos) << log;
      EXPECT_EQ(log.find("Shader Unsupported"), std::string::npos) << log;
      uint32_t width = 0, height = 0;
      char frame[24];
      std::snprintf(frame, sizeof frame, "frame_%06d.png", c.frames);
      frames[metal] = ReadCapturedPixels(run / "out" / frame, width, height);
      ASSERT_EQ(width * height * 4, frames[metal].size());
    }
    const FrameDifference d = Compare(frames[1], frames[0]);
    EXPECT_LE(d.overOne, c.differing) << d.overOne << " pixels differ";
    EXPECT_GT(d.painted[1], 0u);
    EXPECT_EQ(d.magenta, 0u) << "the Metal frame has pixels of the error shader";
    EXPECT_NEAR(double(d.painted[0]), double(d.painted[1]), c.paintedShare * double(d.painted[1]))
        << "Metal drew " << d.painted[0] << " pixels, OpenGL ES " << d.painted[1];
  }
}
