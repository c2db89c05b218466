// A captured 640 x 480 RGBA frame written as a PNG file by the capture writer (WriteRGBA8PNG: zlib's
// fastest level, every row unfiltered) against libpng's simplified png_image API writing the same
// pixels to a file with its own settings.

#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/EGL/PNGWriter.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// A frame as the game's screens look: flat panels, bands of gradient and a little noise.
std::vector<uint8_t> Frame() {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  uint32_t x = 1;
  for (int y = 0; y < kHeight; ++y)
    for (int c = 0; c < kWidth; ++c) {
      uint8_t* p = &pixels[(size_t(y) * kWidth + c) * 4];
      x = x * 1664525u + 1013904223u;
      const bool panel = (c / 160 + y / 120) % 2 == 0;
      p[0] = panel ? 40 : uint8_t(c / 3);
      p[1] = panel ? 90 : uint8_t(y / 2);
      p[2] = uint8_t(panel ? 200 : 120 + ((c / 40) % 4 == 0 ? (x >> 30) : 0));
      p[3] = 255;
    }
  return pixels;
}

std::string Path(const char* name) { return std::string("/tmp/velto-pngwriterbench-") + name + ".png"; }

void CaptureWriterFrame(benchmark::State& state) {
  const std::vector<uint8_t> pixels = Frame();
  const std::string path = Path("capture");
  for (auto _ : state)
    benchmark::DoNotOptimize(WriteRGBA8PNG(path.c_str(), kWidth, kHeight, pixels.data(), kWidth * 4, false));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
  std::remove(path.c_str());
}
BENCHMARK(CaptureWriterFrame)->Unit(benchmark::kMillisecond);

void PngSimplifiedApiFrame(benchmark::State& state) {
  const std::vector<uint8_t> pixels = Frame();
  const std::string path = Path("simplified");
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth, image.height = kHeight, image.format = PNG_FORMAT_RGBA;
    benchmark::DoNotOptimize(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), kWidth * 4, nullptr));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
  std::remove(path.c_str());
}
BENCHMARK(PngSimplifiedApiFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
