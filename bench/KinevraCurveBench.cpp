// Streamed clip sampling: 60 curves keyed at 30 Hz over 10 seconds, sampled forward, at random
// and backward through the streamed-key cache, against the standard peer of a binary search
// (std::upper_bound) over each curve's own sorted keys for every sample.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Animation/Kinevra/ClipCurves.h"

namespace {

// Builds one synthetic clip in two layouts, a single byte stream ordered by time and a sorted key
// list per curve, and samples both at the same list of times. The clip is made once and only read
// afterwards, so the two benchmarks work on identical coefficients. 300 key frames at 30 Hz give
// 10 seconds, and 600 samples over that span put two samples in each key interval.
constexpr int kCurves = 60;
constexpr int kFrames = 300;
constexpr float kRate = 30.0f;
constexpr int kSamples = 600;

// A cubic segment that starts at time: with x = t - time, its value is ((a*x + b)*x + c)*x + d.
// The four coefficients must stay adjacent and in this order, as the stream writer copies 16 bytes
// starting at a.
struct Key {
  float time, a, b, c, d;
};

struct Clip {
  std::vector<uint8_t> stream;
  std::unique_ptr<kinevra::ClipCurveData> data = std::make_unique<kinevra::ClipCurveData>();
  std::vector<std::vector<Key>> keys = std::vector<std::vector<Key>>(kCurves);
  Clip() {
    auto put = [&](const void* p, size_t n) {
      const uint8_t* b = static_cast<const uint8_t*>(p);
      stream.insert(stream.end(), b, b + n);
    };
    // A frame is written as time, count, then count records of a curve index and four
    // coefficients. With 60 curves that is 8 + 60 * 20 = 1208 bytes, so the stream takes 300 *
    // 1208 + 8 = 362408 bytes. The extra last frame has no keys and a time beyond any sample,
    // which closes the stream.
    for (int f = 0; f <= kFrames; ++f) {
      const float t = f == kFrames ? 1e30f : float(f) / kRate;
      const int32_t count = f == kFrames ? 0 : kCurves;
      put(&t, 4);
      put(&count, 4);
      for (int32_t c = 0; c < count; ++c) {
        const Key k{t, 0.01f * float(c), 0.1f, 1.0f, float(f + c)};
        put(&c, 4);
        put(&k.a, 16);
        keys[size_t(c)].push_back(k);
      }
    }
    // The address is taken only once the stream is complete, since each insert may move the
    // vector's storage. The curve data borrows these bytes, and the clip keeps them alive.
    data->m_StreamSize = uint32_t(stream.size());
    data->m_Stream = stream.data();
    data->m_StreamedCurveCount = kCurves;
  }
};

const Clip& TheClip() {
  static const Clip clip;
  return clip;
}

std::vector<float> SampleTimes(int order) {
  std::vector<float> times(kSamples);
  const float length = float(kFrames) / kRate;
  // Times run from 0 in steps of 1/60 s to about 9.983, so the clip's end itself is never sampled.
  for (int i = 0; i < kSamples; ++i) times[size_t(i)] = length * float(i) / float(kSamples);
  // The fixed seed gives both benchmarks the same random order.
  if (order == 1) std::shuffle(times.begin(), times.end(), std::mt19937(7));
  if (order == 2) std::reverse(times.begin(), times.end());
  return times;
}

void StreamedKeyCache(benchmark::State& state) {
  const Clip& clip = TheClip();
  const std::vector<float> times = SampleTimes(int(state.range(0)));
  kinevra::memory::KinevraAllocator alloc;
  // The cache lives across iterations, so each pass starts from the state the previous one left.
  // Sampling forward, that means one jump from 9.983 back to 0 per pass.
  kinevra::StreamedKeyCache* cache = kinevra::CreateStreamedKeyCache(*clip.data, kCurves, alloc);
  kinevra::CurveSampleBuffer* buffer = kinevra::CreateClipSampleBuffer(*clip.data, alloc);
  for (auto _ : state) {
    for (float t : times) {
      kinevra::EvaluateAllCurves(*clip.data, t, *cache, *buffer);
      benchmark::DoNotOptimize(buffer->values[kCurves - 1]);
    }
  }
  state.SetItemsProcessed(state.iterations() * kSamples * kCurves);
  kinevra::DestroyCurveSampleBuffer(buffer, alloc);
  kinevra::DestroyStreamedKeyCache(cache, alloc);
}

void UpperBoundPerCurve(benchmark::State& state) {
  const Clip& clip = TheClip();
  const std::vector<float> times = SampleTimes(int(state.range(0)));
  std::vector<float> out(kCurves);
  for (auto _ : state) {
    for (float t : times) {
      for (int c = 0; c < kCurves; ++c) {
        const std::vector<Key>& k = clip.keys[size_t(c)];
        // Finds the first key later than t, so the key before it is the active one. For t = 0.05
        // the search stops at key 2 (0.0667), and key 1 (0.0333) is evaluated with x = 0.0167.
        auto it = std::upper_bound(k.begin(), k.end(), t, [](float v, const Key& key) { return v < key.time; });
        if (it == k.begin()) {
          out[size_t(c)] = 0.0f;
          continue;
        }
        const Key& key = *(it - 1);
        const float x = t - key.time;
        out[size_t(c)] = ((key.a * x + key.b) * x + key.c) * x + key.d;
      }
      benchmark::DoNotOptimize(out[kCurves - 1]);
    }
  }
  state.SetItemsProcessed(state.iterations() * kSamples * kCurves);
}

}  // namespace

// Argument: 0 forward, 1 random, 2 backward.
BENCHMARK(StreamedKeyCache)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(UpperBoundPerCurve)->Arg(0)->Arg(1)->Arg(2);

BENCHMARK_MAIN();
