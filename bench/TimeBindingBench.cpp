// Time.deltaTime read from managed code through its wrapper (the internal call's class-wide slot
// and the call through it) against the direct call of the native implementation, with a time
// manager in its slot as in the player.
#include <benchmark/benchmark.h>

#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

/// The native side of VeltoEngine.Time::get_deltaTime.
float Time_Get_Custom_PropDeltaTime();

namespace {

void BM_TimeDeltaTimeThroughWrapper(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(VeltoEngine::Time::get_deltaTime());
}
BENCHMARK(BM_TimeDeltaTimeThroughWrapper);

void BM_TimeDeltaTimeDirectNative(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Time_Get_Custom_PropDeltaTime());
}
BENCHMARK(BM_TimeDeltaTimeDirectNative);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"TimeBindingBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  RegisterPlayerClasses();
  InitializeObjectModel();
  Object* time = CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  time->ResetToDefaults();
  SetManagerInSlot(kTimeManagerSlot, static_cast<GameManager*>(time));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetManagerInSlot(kTimeManagerSlot, nullptr);
  DestroyObject(time);
  CleanupObjectModel();
  ShutdownScriptingRuntime();
  return 0;
}
