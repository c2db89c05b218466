// CRC-32 throughput of the engine's kernels against zlib's crc32 on the same buffers.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Hash/CRC32Kernels.h"

namespace {
// Feeds one pseudo-random byte buffer to three CRC-32 routines and reports bytes per second. The
// buffer only grows, and each growth refills it from the same seed, so a given prefix has the same
// bytes at every size. It may be longer than asked for, so Run passes the size itself, and it
// takes the data pointer after the growth, which can move the bytes.
const std::vector<uint8_t>& Buffer(size_t size) {
  static std::vector<uint8_t> bytes;
  if (bytes.size() < size) {
    bytes.resize(size);
    uint32_t x = 0x12345678u;
    for (auto& b : bytes) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(x >> 24);
    }
  }
  return bytes;
}

void Run(benchmark::State& state, uint32_t (*crc)(const uint8_t*, size_t)) {
  const size_t size = static_cast<size_t>(state.range(0));
  const uint8_t* data = Buffer(size).data();
  for (auto _ : state) benchmark::DoNotOptimize(crc(data, size));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_CRC32Engine(benchmark::State& state) {
  Run(state, [](const uint8_t* p, size_t n) { return CRC32End(CRC32Update(CRC32Begin(), p, n)); });
}
void BM_CRC32EngineTable(benchmark::State& state) {
  Run(state, [](const uint8_t* p, size_t n) { return CRC32End(CRC32UpdateTable(CRC32Begin(), p, n)); });
}
// zlib's crc32 applies the initial and final inversion itself, so it starts from 0 and needs no
// begin or end step.
void BM_CRC32Zlib(benchmark::State& state) {
  Run(state, [](const uint8_t* p, size_t n) { return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n))); });
}
}  // namespace

// 64 bytes: a short name; 4 KB: a small block; 128 KB: an archive block; 4 MB: a large file.
BENCHMARK(BM_CRC32Engine)->Arg(64)->Arg(4 << 10)->Arg(128 << 10)->Arg(4 << 20);
BENCHMARK(BM_CRC32EngineTable)->Arg(64)->Arg(4 << 10)->Arg(128 << 10)->Arg(4 << 20);
BENCHMARK(BM_CRC32Zlib)->Arg(64)->Arg(4 << 10)->Arg(128 << 10)->Arg(4 << 20);

BENCHMARK_MAIN();
