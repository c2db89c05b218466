// Calling a managed method from engine code: a scripting invocation through a cached method
// handle (the path behaviour messages take) and the same call through the runtime's call
// thunk alone, against a direct C++ virtual call and a std::function call of the same body.
#include <benchmark/benchmark.h>

#include <functional>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "bench/ScriptingInvocationBench.h"

namespace BenchGame {

/// The same body behind a C++ virtual function.
struct NativeMoverBase {
  virtual ~NativeMoverBase() = default;
  virtual int32_t Step(int32_t speed) = 0;
};
struct NativeMover final : NativeMoverBase {
  int32_t position = 0;
  int32_t Step(int32_t speed) override {
    position += speed;
    return position;
  }
};

}  // namespace BenchGame

namespace {

using BenchGame::Mover;

void BM_InvocationCachedMethod(benchmark::State& state) {
  auto* mover = RuntimeApi::New<Mover>();
  const ScriptingMethodPtr step = ScriptingClass::FindMethod(ClassOf<Mover>(), "Step", 1);
  for (auto _ : state) {
    ScriptingInvocation invocation(step);
    invocation.targetObject = mover;
    invocation.arguments.AddInt(1);
    ScriptingExceptionPtr exception;
    benchmark::DoNotOptimize(invocation.InvokeInt(&exception));
  }
}
BENCHMARK(BM_InvocationCachedMethod);

void BM_RuntimeInvokeThunk(benchmark::State& state) {
  auto* mover = RuntimeApi::New<Mover>();
  const ManagedMethod* step = MethodOf<&Mover::Step>();
  int32_t speed = 1;
  void* arguments[] = {&speed};
  for (auto _ : state) {
    ManagedObject* exception;
    benchmark::DoNotOptimize(RuntimeInvoke(step, mover, arguments, &exception));
  }
}
BENCHMARK(BM_RuntimeInvokeThunk);

void BM_DirectVirtualCall(benchmark::State& state) {
  BenchGame::NativeMover mover;
  BenchGame::NativeMoverBase* base = &mover;
  benchmark::DoNotOptimize(base);
  for (auto _ : state) benchmark::DoNotOptimize(base->Step(1));
}
BENCHMARK(BM_DirectVirtualCall);

void BM_StdFunctionCall(benchmark::State& state) {
  BenchGame::NativeMover mover;
  std::function<int32_t(int32_t)> step = [&mover](int32_t speed) { return mover.Step(speed); };
  benchmark::DoNotOptimize(step);
  for (auto _ : state) benchmark::DoNotOptimize(step(1));
}
BENCHMARK(BM_StdFunctionCall);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"ScriptingInvocationBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownScriptingRuntime();
  return 0;
}
