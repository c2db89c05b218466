// Decoding a 2048 x 2048 PNG (zlib level 1) and a quality-90 JPEG into a texture against the
// same bytes decoded by libpng's simplified png_image API and by a plain libjpeg scan-line loop
// into a buffer of the same size.

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureClasses.h"

namespace {

constexpr int32_t kSize = 2048;
// Filled once by MakeFixtures before any benchmark runs and only read afterwards, so both decoders
// of a format get identical bytes.
std::vector<uint8_t> g_Png, g_Jpeg;
// Shared target of both texture benchmarks. It is created in main after the class setup and
// destroyed before the class cleanup.
Texture2D* g_Texture = nullptr;

// A picture with smooth areas and noise, so both codecs have real work.
void MakeFixtures() {
  OwnedImage image(kSize, kSize, kTexFormatRGB24);
  uint32_t x = 1;
  for (int32_t r = 0; r < kSize; ++r)
    for (int32_t c = 0; c < kSize; ++c) {
      uint8_t* p = image.GetRow(r) + c * 3;
      // The unsigned product wraps, giving a repeatable pseudo-random sequence from the fixed
      // start value. The top bits serve as noise: x >> 29 adds 0 to 7 to red, x >> 30 adds 0 to 3
      // to blue.
      x = x * 1664525u + 1013904223u;
      // Sums past 255 wrap in the cast: at c = 2047 red is 255 plus noise, so noise 7 gives 262,
      // stored as 6.
      p[0] = uint8_t(c / 8 + (x >> 29)), p[1] = uint8_t(r / 8), p[2] = uint8_t((c + r) / 16 + (x >> 30));
    }
  // Temporary buffers for the encoders; the results are copied into the globals, which outlive
  // this function.
  dynamic_array<uint8_t> png(kMemTempAlloc), jpeg(kMemTempAlloc);
  EncodeImageToPng(image, png);
  EncodeImageToJpeg(image, jpeg, 90);
  g_Png.assign(png.begin(), png.end());
  g_Jpeg.assign(jpeg.begin(), jpeg.end());
}

void BM_PngIntoTexture(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(DecodePngIntoTexture(*g_Texture, g_Png.data(), g_Png.size(), kTexFormatARGB32));
  // Counts decoded bytes, 2048 * 2048 * 4 = 16,777,216 per iteration, not the size of the
  // compressed input.
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}
BENCHMARK(BM_PngIntoTexture)->Unit(benchmark::kMillisecond);

void BM_PngSimplifiedApi(benchmark::State& state) {
  std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
  for (auto _ : state) {
    png_image image{};
    // libpng checks the version field, so it must be set before the read begins.
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, g_Png.data(), g_Png.size());
    // Set after the header is read, because that step stores the file's own format here; the new
    // value selects the output layout.
    image.format = PNG_FORMAT_ARGB;
    // The negative stride of 8192 bytes per row stores the picture bottom row first, while the
    // pointer still names the start of the buffer. This call also releases what the begin call
    // allocated.
    png_image_finish_read(&image, nullptr, pixels.data(), -int32_t(kSize * 4), nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}
BENCHMARK(BM_PngSimplifiedApi)->Unit(benchmark::kMillisecond);

void BM_JpegIntoTexture(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(DecodeJpegIntoTexture(*g_Texture, g_Jpeg.data(), g_Jpeg.size(), kTexFormatRGB24));
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}
BENCHMARK(BM_JpegIntoTexture)->Unit(benchmark::kMillisecond);

void BM_JpegScanlineLoop(benchmark::State& state) {
  std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
  for (auto _ : state) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    // The error manager must be in place before the decompressor is created, since creation can
    // already report errors.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, g_Jpeg.data(), static_cast<unsigned long>(g_Jpeg.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels.data() + size_t(info.output_height - 1 - info.output_scanline) * kSize * 3;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}
BENCHMARK(BM_JpegScanlineLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  RegisterTextureClasses();
  RegisterAllNativeClasses();
  InitializeAllClasses();
  RunClassInitializers();
  // Needs the runtime up, as the encoders write into engine-allocated arrays.
  MakeFixtures();
  g_Texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Teardown mirrors the setup: first the texture, then the classes, then the runtime.
  DestroyObjectChecked(g_Texture, 0);
  CleanupAllClasses();
  CleanupRuntime();
  return 0;
}
