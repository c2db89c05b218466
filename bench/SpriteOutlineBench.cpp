// Tracing and simplifying the outlines of a 1024 x 1024 alpha mask with holes (discs with
// rings cut out, islands inside) against a linear marching-squares contour of the same mask:
// one pass over the cells emitting every boundary segment, the floor of any contour extraction.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Meshes/Outlines/SpriteOutlineGenerator.h"

namespace {
constexpr int32_t kSize = 1024;

std::vector<uint8_t> MakeMask() {
  std::vector<uint8_t> px(size_t(kSize) * kSize * 4, 0);
  const float centres[4][2] = {{300, 300}, {700, 320}, {330, 720}, {720, 700}};
  for (int32_t y = 0; y < kSize; ++y)
    for (int32_t x = 0; x < kSize; ++x) {
      bool opaque = false;
      for (const auto& c : centres) {
        const float r = std::hypot(float(x) - c[0], float(y) - c[1]);
        opaque |= r < 220.0f && (r < 60.0f || r > 120.0f);
      }
      px[(size_t(y) * kSize + size_t(x)) * 4 + 3] = opaque ? 255 : 0;
    }
  return px;
}

void BM_TraceAndSimplify(benchmark::State& state) {
  const std::vector<uint8_t> px = MakeMask();
  for (auto _ : state) {
    SpriteOutlineGenerator g;
    g.Generate(px.data(), kSize, kSize, 0, true, 1, 1, -1.0f, 1.0f);
    benchmark::DoNotOptimize(g.GetPathCount());
  }
}
BENCHMARK(BM_TraceAndSimplify)->Unit(benchmark::kMillisecond);

// Marching squares over the corner cells: a boundary segment per cell whose four samples differ.
void BM_MarchingSquares(benchmark::State& state) {
  const std::vector<uint8_t> px = MakeMask();
  std::vector<float> segments;
  segments.reserve(1 << 16);
  for (auto _ : state) {
    segments.clear();
    auto at = [&](int32_t x, int32_t y) { return px[(size_t(y) * kSize + size_t(x)) * 4 + 3] > 0 ? 1 : 0; };
    for (int32_t y = 0; y + 1 < kSize; ++y)
      for (int32_t x = 0; x + 1 < kSize; ++x) {
        const int32_t c = at(x, y) | at(x + 1, y) << 1 | at(x + 1, y + 1) << 2 | at(x, y + 1) << 3;
        if (c == 0 || c == 15) continue;
        const float fx = float(x), fy = float(y);
        segments.insert(segments.end(), {fx + 0.5f, fy, fx, fy + 0.5f, float(c)});
      }
    benchmark::DoNotOptimize(segments.data());
  }
}
BENCHMARK(BM_MarchingSquares)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
