#pragma once
// Frames the player captured (PNG files) and their goldens: the whole log of a run, a frame's
// pixels, and an exact comparison with a golden kept in golden/. VELTO_WRITE_GOLDENS=1 copies
// the frame over the golden instead (then check the image by eye).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string ReadCaptureLog(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// An 8-bit RGBA PNG's pixels, top row first; empty when it cannot be read.
inline std::vector<uint8_t> ReadCapturedPixels(const std::filesystem::path& path, uint32_t& width, uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = image.width;
  height = image.height;
  return pixels;
}

/// The captured frame against golden/<name>.png, exactly or within `tolerance` per channel.
inline ::testing::AssertionResult MatchesCapturedGolden(const std::filesystem::path& frame, const std::string& name,
                                                        int tolerance = 0) {
  const std::filesystem::path golden = std::filesystem::path(VELTO_PLAYER_GOLDEN_DIR) / (name + ".png");
  const char* write = std::getenv("VELTO_WRITE_GOLDENS");
  if (write && write[0] == '1') {
    std::filesystem::create_directories(golden.parent_path());
    std::filesystem::copy_file(frame, golden, std::filesystem::copy_options::overwrite_existing);
  }
  uint32_t width = 0, height = 0, goldenWidth = 0, goldenHeight = 0;
  const std::vector<uint8_t> pixels = ReadCapturedPixels(frame, width, height);
  const std::vector<uint8_t> expected = ReadCapturedPixels(golden, goldenWidth, goldenHeight);
  if (pixels.empty()) return ::testing::AssertionFailure() << "no frame " << frame;
  if (expected.empty()) return ::testing::AssertionFailure() << "no golden " << golden;
  if (width != goldenWidth || height != goldenHeight)
    return ::testing::AssertionFailure() << "the frame is " << width << " x " << height << ", the golden "
                                         << goldenWidth << " x " << goldenHeight;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (std::abs(int(pixels[i]) - int(expected[i])) > tolerance)
      return ::testing::AssertionFailure()
             << name << ": pixel (" << (i / 4) % width << ", " << (i / 4) / width << " from the top) channel " << i % 4
             << " is " << int(pixels[i]) << ", the golden's " << int(expected[i]);
  return ::testing::AssertionSuccess();
}
