#pragma once
// Golden images of the OpenGL ES tests: tiny flat-colour scenes read back from GL and
// compared exactly with PNGs kept beside the tests (golden/). Set VELTO_WRITE_GOLDENS=1 to
// write the current read-back as the new golden instead (then check the image by eye).

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/EGL/PNGWriter.h"

// The folder comes from the build (an absolute path), not from __FILE__, which a compiler cache
// may rewrite into a path relative to the build folder.
inline std::string GoldenImagePath(const char* name) {
  return std::string(VELTO_GOLDEN_IMAGE_DIR) + "/" + name + ".png";
}

/// Reads an 8-bit RGBA PNG, top row first; empty when it cannot be read.
inline std::vector<uint8_t> ReadRGBA8PNG(const std::string& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> pixels;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  width = int(image.width);
  height = int(image.height);
  return pixels;
}

/// Compares a GL read-back (bottom row first) with the golden image, exactly.
inline ::testing::AssertionResult MatchesGolden(const char* name, const std::vector<uint8_t>& readBack, int width,
                                                int height, int tolerance = 0) {
  const std::string path = GoldenImagePath(name);
  const char* write = std::getenv("VELTO_WRITE_GOLDENS");
  if (write && write[0] == '1') {
    if (!WriteRGBA8PNG(path.c_str(), width, height, readBack.data(), width * 4, true))
      return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  int goldenWidth = 0, goldenHeight = 0;
  std::vector<uint8_t> golden = ReadRGBA8PNG(path, goldenWidth, goldenHeight);
  if (golden.empty()) return ::testing::AssertionFailure() << "no golden image " << path;
  if (goldenWidth != width || goldenHeight != height)
    return ::testing::AssertionFailure() << "golden is " << goldenWidth << "x" << goldenHeight;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* a = &readBack[size_t((height - 1 - y) * width + x) * 4];
      const uint8_t* b = &golden[size_t(y * width + x) * 4];
      for (int c = 0; c < 4; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > tolerance)
          return ::testing::AssertionFailure() << name << ": pixel (" << x << ", " << y << " from the top) channel "
                                               << c << " is " << int(a[c]) << ", golden " << int(b[c]);
    }
  return ::testing::AssertionSuccess();
}
