#pragma once
// A headless player run over one of the built showcase data folders with an --input script, its
// frames captured into a fresh temporary folder: the run's exit status and whole log, then each
// frame's pixels read by canvas point (one canvas unit a pixel, y up from the bottom-left corner).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/Classes/CapturedFrames.h"

namespace showcase_capture {

struct Rgb {
  int r, g, b;
};
/// The showcase scenes' clear colour.
constexpr Rgb kClear{20, 24, 36};
/// A channel of a colour as the graphic's vertex bytes (truncated).
constexpr int Byte(float channel) { return int(channel * 255.0f); }

class ShowcaseCapture : public ::testing::Test {
 protected:
  /// Runs `frames` frames of 0.05 s at width x height over Showcase/<showcase>, the input script
  /// written beside the captured frames and the log.
  void RunShowcase(const char* showcase, const char* input, int frames, int width, int height) {
    m_Width = width;
    m_Height = height;
    const std::string pattern = std::string("/tmp/velto-") + showcase + "-XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    m_Root = folder.data();
    std::ofstream(m_Root / "input.txt") << input;
    const std::string data = std::string(VELTO_SHOWCASE_DATA) + "/" + showcase;
    const std::string command = std::string(VELTO_PLAYER_PROGRAM) + " --headless --frame-pace 0 --frames " +
                                std::to_string(frames) + " --size " + std::to_string(width) + "x" +
                                std::to_string(height) + " --frame-time 0.05 --data '" + data + "' --input '" +
                                (m_Root / "input.txt").string() + "' --capture '" + m_Root.string() + "' >'" +
                                (m_Root / "log.txt").string() + "' 2>&1";
    m_Status = std::system(command.c_str());
    m_Log = ReadCaptureLog(m_Root / "log.txt");
  }
  void TearDown() override {
    if (!m_Root.empty()) std::filesystem::remove_all(m_Root);
  }
  std::filesystem::path FramePath(int index) const {
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06d.png", index);
    return m_Root / name;
  }
  /// A PNG's pixels, checked to be the run's size.
  std::vector<uint8_t> Pixels(const std::filesystem::path& path) const {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> pixels = ReadCapturedPixels(path, w, h);
    EXPECT_EQ(w, uint32_t(m_Width)) << path;
    EXPECT_EQ(h, uint32_t(m_Height)) << path;
    return pixels;
  }
  std::vector<uint8_t> Frame(int index) const { return Pixels(FramePath(index)); }
  /// The pixel whose square holds canvas point (x, y), y up from the bottom.
  Rgb At(const std::vector<uint8_t>& frame, float x, float y) const {
    const size_t column = size_t(x), row = size_t(m_Height - 1 - int(y));
    const uint8_t* p = &frame[(row * size_t(m_Width) + column) * 4];
    return Rgb{p[0], p[1], p[2]};
  }
  static void ExpectNear(Rgb got, Rgb want, const char* where, int tolerance = 1) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
  }

  std::filesystem::path m_Root;
  int m_Status = -1;
  std::string m_Log;
  int m_Width = 0, m_Height = 0;
};

}  // namespace showcase_capture
