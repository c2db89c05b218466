// A culling group's batch of 1,000 state changes delivered from the engine's buffer to its
// managed callback (the engine's call by name, then one delegate call per event, the callback
// read again each time) against a plain loop over the same records calling a C++ callback.
#include <benchmark/benchmark.h>

#include <vector>

#include "Managed/Engine/CullingGroup.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {

constexpr int32_t kEvents = 1000;

std::vector<VeltoEngine::CullingStateEvent> MakeEvents() {
  std::vector<VeltoEngine::CullingStateEvent> events(kEvents);
  for (int32_t i = 0; i < kEvents; ++i) {
    events[size_t(i)].index = i;
    events[size_t(i)].previousState = uint8_t(i & 1 ? 0x80 : 0);
    events[size_t(i)].currentState = uint8_t(i & 1 ? 0 : 0x81);
  }
  return events;
}

int64_t g_Sum = 0;

void BM_CullingGroupSendEvents(benchmark::State& state) {
  std::vector<VeltoEngine::CullingStateEvent> events = MakeEvents();
  auto* group = RuntimeApi::New<VeltoEngine::CullingGroup>();
  group->stateChanged = System::MakeCallableDelegate<VeltoEngine::CullingGroup::StateChangedCallback>(
      [](VeltoEngine::CullingStateEvent e) { g_Sum += e.index + e.currentState; });
  const ScriptingMethodPtr sendEvents = GetCoreScriptingClasses().cullingGroupSendEvents;
  if (sendEvents.IsNull()) {
    state.SkipWithError("SendEvents not found");
    return;
  }
  for (auto _ : state) {
    ScriptingInvocation invocation(sendEvents);
    invocation.arguments.AddObject(group);
    invocation.arguments.AddPointer(events.data());
    invocation.arguments.AddInt(kEvents);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    benchmark::DoNotOptimize(g_Sum);
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_CullingGroupSendEvents);

void PlainCallback(VeltoEngine::CullingStateEvent e) { g_Sum += e.index + e.currentState; }

void BM_PlainCallbackLoop(benchmark::State& state) {
  std::vector<VeltoEngine::CullingStateEvent> events = MakeEvents();
  void (*volatile callback)(VeltoEngine::CullingStateEvent) = &PlainCallback;
  for (auto _ : state) {
    for (const VeltoEngine::CullingStateEvent& e : events) callback(e);
    benchmark::DoNotOptimize(g_Sum);
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_PlainCallbackLoop);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"CullingGroupEventsBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  // The engine assembly as the loaded image, where the engine finds SendEvents by name.
  ScriptingImagePtr engine = RuntimeApi::OpenAssembly("VeltoEngine.dll");
  SetScriptingAssemblyImages(&engine, 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownScriptingRuntime();
  return 0;
}
