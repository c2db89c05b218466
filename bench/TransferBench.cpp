// Transfer of a large float array through the binary write and read kinds over memory,
// against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"

namespace {

// Payload for both directions: the single Transfer template serves the write and the read kind, so
// the benchmarks visit the same field in the same way.
struct FloatArray {
  dynamic_array<float> m_Values;
  static const char* GetTypeString() { return "FloatArray"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    t.Transfer(m_Values, "m_Values");
  }
};

FloatArray MakeArray(size_t count) {
  FloatArray a;
  a.m_Values.resize_initialized(count);
  // Multiples of 0.5 are exact in a float for the count used here, so each element differs from
  // its neighbours.
  for (size_t i = 0; i < count; ++i) a.m_Values[i] = float(i) * 0.5f;
  return a;
}

void BM_TransferWriteFloats(benchmark::State& state) {
  FloatArray a = MakeArray(size_t(state.range(0)));
  for (auto _ : state) {
    // Buffer, writer and transfer are rebuilt in every iteration, so their setup and the buffer's
    // growth from empty are part of the measured time.
    SerializedByteBuffer buffer;
    MemoryCacheWriter writer(buffer);
    BinaryWriteTransfer transfer;
    transfer.GetCache().Init(&writer);
    a.Transfer(transfer);
    transfer.GetCache().End();
    benchmark::DoNotOptimize(buffer.data());
  }
  // Counts the floats alone, 4 bytes each: 1 << 20 elements give 4,194,304 bytes per iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 4);
}

// The same write into storage that is already mapped (as memcpy's destination is), so the
// figure shows the transfer itself rather than the page faults of a fresh buffer.
void BM_TransferWriteFloatsIntoReservedStorage(benchmark::State& state) {
  FloatArray a = MakeArray(size_t(state.range(0)));
  // The vector zero-fills itself here, which touches its pages before timing starts; the extra
  // 1024 bytes leave room beyond the floats.
  std::vector<uint8_t> storage(size_t(state.range(0)) * 4 + 1024);
  for (auto _ : state) {
    SerializedByteBuffer buffer;
    // The storage is declared outside the loop and must outlive each buffer that borrows it.
    buffer.assign_external(storage.data(), 0, storage.size());
    MemoryCacheWriter writer(buffer);
    BinaryWriteTransfer transfer;
    transfer.GetCache().Init(&writer);
    a.Transfer(transfer);
    transfer.GetCache().End();
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 4);
}

// Serializes the array once, untimed, then reads those same bytes back in every iteration.
void BM_TransferReadFloats(benchmark::State& state) {
  FloatArray a = MakeArray(size_t(state.range(0)));
  SerializedByteBuffer buffer;
  {
    MemoryCacheWriter writer(buffer);
    BinaryWriteTransfer transfer;
    transfer.GetCache().Init(&writer);
    a.Transfer(transfer);
    transfer.GetCache().End();
  }
  // Kept across iterations, so from the second read on the target array already holds its
  // elements.
  FloatArray b;
  for (auto _ : state) {
    MemoryCacheReader reader(buffer);
    BinaryReadTransfer transfer;
    // The read range is the whole buffer, from offset 0 to the size the untimed write produced.
    transfer.GetCache().Init(&reader, 0, buffer.size());
    b.Transfer(transfer);
    transfer.GetCache().End();
    benchmark::DoNotOptimize(b.m_Values.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 4);
}

void BM_MemcpyFloats(benchmark::State& state) {
  FloatArray a = MakeArray(size_t(state.range(0)));
  std::vector<float> out(size_t(state.range(0)));
  for (auto _ : state) {
    memcpy(out.data(), a.m_Values.data(), a.m_Values.size() * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 4);
}

}  // namespace

// All four run with the same element count, so their bytes per second compare directly.
BENCHMARK(BM_TransferWriteFloats)->Arg(1 << 20);
BENCHMARK(BM_TransferWriteFloatsIntoReservedStorage)->Arg(1 << 20);
BENCHMARK(BM_TransferReadFloats)->Arg(1 << 20);
BENCHMARK(BM_MemcpyFloats)->Arg(1 << 20);

int main(int argc, char** argv) {
  // Comes before the run because the benchmark bodies create the engine's arrays and buffers;
  // these are gone again by the time CleanupRuntime is called.
  InitializeRuntime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CleanupRuntime();
  return 0;
}
