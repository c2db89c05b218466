// Pixel-format conversion of a 2048 x 2048 image against the floors of the same work: copying
// the same bytes with memcpy, and converting floats to halves with F16C's vector instruction;
// and building a full mip chain with the bilinear blitter against stb_image_resize making each
// level from the one above.

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Textures/ImageView.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include "Runtime/Textures/StbImageResize.h"

namespace {

constexpr int32_t kSize = 2048;

// Repeatable bytes that are not uniform: each is bits 13 to 20 of the index times the constant, so
// v[0] is 0 and v[1] is 187.
std::vector<uint8_t> Pattern(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = uint8_t(i * 2654435761u >> 13);
  return v;
}

void Convert(benchmark::State& state, TextureFormat from, TextureFormat to) {
  std::vector<uint8_t> source = Pattern(size_t(kSize) * kSize * size_t(GetBytesPerPixel(from)));
  // Arbitrary bytes read as floats could be NaN, infinite or beyond a half's range. These values,
  // 0 to 0.999, are the ones the F16C peer converts too.
  if (from == kTexFormatRGBAFloat) {
    float* f = reinterpret_cast<float*>(source.data());
    for (size_t i = 0; i < source.size() / 4; ++i) f[i] = float(i % 1000) * 0.001f;
  }
  std::vector<uint8_t> destination(size_t(kSize) * kSize * size_t(GetBytesPerPixel(to)));
  // Both views have the same size, so the blit changes the format without scaling.
  const ImageView in(kSize, kSize, RowByteCount(kSize, from), from, source.data());
  const ImageView out(kSize, kSize, RowByteCount(kSize, to), to, destination.data());
  for (auto _ : state) {
    ImageView::Blit(out, in, kImageFilterCopy);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  // Throughput counts source bytes only: 16 MiB a pass for RGBA32 and 8 MiB for RGB565, the
  // amounts their memcpy peers report.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void BM_RGBA32ToARGB32(benchmark::State& state) { Convert(state, kTexFormatRGBA32, kTexFormatARGB32); }
void BM_RGB565ToRGBA32(benchmark::State& state) { Convert(state, kTexFormatRGB565, kTexFormatRGBA32); }
void BM_RGBAFloatToRGBAHalf(benchmark::State& state) { Convert(state, kTexFormatRGBAFloat, kTexFormatRGBAHalf); }

// Peer: the bytes of the conversion's source copied unchanged.
void MemcpyPeer(benchmark::State& state, size_t bytes) {
  std::vector<uint8_t> source = Pattern(bytes), destination(bytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
void BM_MemcpyRGBA32Bytes(benchmark::State& state) { MemcpyPeer(state, size_t(kSize) * kSize * 4); }
void BM_MemcpyRGB565Bytes(benchmark::State& state) { MemcpyPeer(state, size_t(kSize) * kSize * 2); }

// Peer: floats to halves eight at a time with F16C (rounding to nearest even).
__attribute__((target("f16c,avx"))) void BM_F16CFloatToHalf(benchmark::State& state) {
  const size_t count = size_t(kSize) * kSize * 4;
  std::vector<float> source(count);
  for (size_t i = 0; i < count; ++i) source[i] = float(i % 1000) * 0.001f;
  std::vector<uint16_t> destination(count);
  for (auto _ : state) {
    // The count, 16777216, is a multiple of 8, so no remainder is left over. Changing kSize must
    // keep that true. The loads and stores are the unaligned kind, as a vector's storage need not
    // be aligned to 32 bytes.
    for (size_t i = 0; i < count; i += 8) {
      const __m128i h = _mm256_cvtps_ph(_mm256_loadu_ps(&source[i]), _MM_FROUND_TO_NEAREST_INT);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&destination[i]), h);
    }
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * 4));
}

constexpr int32_t kMipSize = 1024;

void BM_MipChainBlitter(benchmark::State& state) {
  std::vector<uint8_t> chain(FullMipChainByteSize(kMipSize, kMipSize, kTexFormatRGBA32));
  const std::vector<uint8_t> top = Pattern(size_t(kMipSize) * kMipSize * 4);
  for (auto _ : state) {
    // The top level is copied in on every pass here and in the peer, so both times include the
    // same 4 MiB copy.
    std::memcpy(chain.data(), top.data(), top.size());
    BuildMipChainInPlace(chain.data(), kMipSize, kMipSize, 1, kTexFormatRGBA32);
    benchmark::DoNotOptimize(chain.data());
  }
}

void BM_MipChainStbImageResize(benchmark::State& state) {
  std::vector<uint8_t> chain(FullMipChainByteSize(kMipSize, kMipSize, kTexFormatRGBA32));
  const std::vector<uint8_t> top = Pattern(size_t(kMipSize) * kMipSize * 4);
  for (auto _ : state) {
    std::memcpy(chain.data(), top.data(), top.size());
    uint8_t* level = chain.data();
    int32_t w = kMipSize, h = kMipSize;
    // Ten passes take 1024 down to 1. The max keeps a side at 1 while a longer one is still being
    // halved.
    while (w > 1 || h > 1) {
      const int32_t nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
      // Levels lie back to back without padding: the second starts 1024 * 1024 * 4 = 4194304 bytes
      // in, and all eleven take 5592404 bytes. Source and destination therefore never overlap.
      uint8_t* next = level + size_t(w) * size_t(h) * 4;
      stbir_resize_uint8(level, w, h, w * 4, next, nw, nh, nw * 4, 4);
      level = next, w = nw, h = nh;
    }
    benchmark::DoNotOptimize(chain.data());
  }
}

// Benchmarks run in the order registered, so each one is reported directly above its peer.
BENCHMARK(BM_RGBA32ToARGB32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyRGBA32Bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGB565ToRGBA32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyRGB565Bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGBAFloatToRGBAHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_F16CFloatToHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipChainBlitter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipChainStbImageResize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
