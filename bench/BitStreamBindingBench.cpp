// 10,000 ints serialised into a plain writing stream through the managed BitStream wrapper (its
// internal call's slot and the stream check) against the native stream's serialiser called
// directly on the same values.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Managed/Engine/Network.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Networking/NetworkBitStream.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {

// Times writing the ints 0 to 9,999 through two routes that end in the same kind of native stream.
// Each pass builds a fresh bit stream, so no bits carry over between passes, and its construction
// and growth count equally in both timings. The scripting runtime must be up before the benchmarks
// run, because the wrapper is a managed object.
constexpr int32_t kInts = 10000;

void BM_BitStreamIntsThroughWrapper(benchmark::State& state) {
  VeltoEngine::BitStream* managed = RuntimeApi::New<VeltoEngine::BitStream>();
  for (auto _ : state) {
    netpeer::BitStream bits;
    ::NetworkBitStream stream(bits, false);
    // Bound again on each pass because the native stream is a local of the loop body; the wrapper
    // has to point at the current one before the first write.
    managed->Bind(&stream);
    for (int32_t i = 0; i < kInts; ++i) {
      int32_t value = i;
      managed->SerializeInt(value);
    }
    benchmark::DoNotOptimize(bits.GetNumberOfBitsUsed());
  }
  // The last stream ended with its loop body, so the wrapper is detached instead of keeping its
  // address.
  managed->Bind(nullptr);
  state.SetItemsProcessed(state.iterations() * kInts);
}
BENCHMARK(BM_BitStreamIntsThroughWrapper);

void BM_BitStreamIntsDirectNative(benchmark::State& state) {
  for (auto _ : state) {
    netpeer::BitStream bits;
    ::NetworkBitStream stream(bits, false);
    for (int32_t i = 0; i < kInts; ++i) {
      int32_t value = i;
      stream.SerializeInt(&value);
    }
    benchmark::DoNotOptimize(bits.GetNumberOfBitsUsed());
  }
  state.SetItemsProcessed(state.iterations() * kInts);
}
BENCHMARK(BM_BitStreamIntsDirectNative);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"BitStreamBindingBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownScriptingRuntime();
  return 0;
}
