// The input weights of a 16-input mixer set and read back from managed code through the
// Playable wrapper (its bounds check and the resolved internal calls) against the graph's native
// weight calls, in the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "Managed/Engine/Playable.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {

// Times 32 weight calls per iteration, 16 sets and then 16 gets, once through managed objects and
// once through native ones. Both benchmarks report the same item count, so their rates compare
// directly. The runtime, scripting and the director manager are brought up in main before either
// benchmark runs, and the last two are taken down in reverse order afterwards.
constexpr int32_t kInputs = 16;
using ManagedPlayable = VeltoEngine::Experimental::Director::Playable;

void BM_InputWeightsManaged(benchmark::State& state) {
  ManagedPlayable* mixer = RuntimeApi::New<ManagedPlayable>();
  for (int32_t i = 0; i < kInputs; ++i) ManagedPlayable::Connect(RuntimeApi::New<ManagedPlayable>(), mixer);
  float sum = 0.0f;
  for (auto _ : state) {
    for (int32_t i = 0; i < kInputs; ++i) mixer->SetInputWeight(i, 0.5f);
    for (int32_t i = 0; i < kInputs; ++i) sum += mixer->GetInputWeight(i);
    benchmark::DoNotOptimize(sum);
  }
  // The inputs are reached through the mixer, so they are disposed while it is still usable; the
  // mixer goes last.
  for (int32_t i = 0; i < kInputs; ++i) mixer->GetInput(i)->Dispose();
  mixer->Dispose();
  GetDirectorManager()->ExecutePhase(2);
  state.SetItemsProcessed(state.iterations() * 2 * kInputs);
}
BENCHMARK(BM_InputWeightsManaged);

void BM_InputWeightsNative(benchmark::State& state) {
  Playable mixer;
  // Sized once, before connecting: Connect is given the address of each element, and growing the
  // vector later would move the elements.
  std::vector<Playable> inputs(kInputs);
  for (Playable& input : inputs) Playable::Connect(&input, &mixer, -1, -1);
  float sum = 0.0f;
  for (auto _ : state) {
    for (int32_t i = 0; i < kInputs; ++i) Playable::SetInputWeight(&mixer, i, 0.5f);
    for (int32_t i = 0; i < kInputs; ++i) sum += Playable::GetInputWeight(&mixer, i);
    // Using the sum, which gains 16 * 0.5 = 8 per iteration, keeps the reads from being optimized
    // away.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 2 * kInputs);
}
BENCHMARK(BM_InputWeightsNative);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"PlayableBindingBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  CreateDirectorManager();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyDirectorManager();
  ShutdownScriptingRuntime();
  return 0;
}
