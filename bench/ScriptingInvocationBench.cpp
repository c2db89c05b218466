// Calling managed code from engine code: a scripting invocation through a cached method handle
// (the path behaviour messages and coroutine steps take) returning an int and returning
// nothing, the runtime's call thunk alone, and a virtual managed call from C++ (dispatch by
// slot), against a std::function call and a C++ virtual call through a base pointer the
// compiler cannot see through, of the same body.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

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
struct NativeMover : NativeMoverBase {
  int32_t position = 0;
  int32_t Step(int32_t speed) override {
    position += speed;
    return position;
  }
};
/// A second override, so that the compiler cannot guess the target either.
struct NativeRunner final : NativeMover {
  int32_t Step(int32_t speed) override {
    position += 2 * speed;
    return position;
  }
};

/// Made out of line from a value the compiler cannot see, so that the caller cannot know the
/// dynamic type.
[[gnu::noinline]] std::unique_ptr<NativeMoverBase> MakeNativeMover(bool runner) {
  std::unique_ptr<NativeMoverBase> mover;
  if (runner) {
    mover = std::make_unique<NativeRunner>();
  } else {
    mover = std::make_unique<NativeMover>();
  }
  benchmark::DoNotOptimize(mover.get());
  return mover;
}

}  // namespace BenchGame

namespace {

using BenchGame::Mover;

void BM_InvocationCachedMethodInt(benchmark::State& state) {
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
BENCHMARK(BM_InvocationCachedMethodInt);

void BM_InvocationCachedMethodVoid(benchmark::State& state) {
  auto* mover = RuntimeApi::New<Mover>();
  const ScriptingMethodPtr nudge = ScriptingClass::FindMethod(ClassOf<Mover>(), "Nudge", 1);
  for (auto _ : state) {
    ScriptingInvocation invocation(nudge);
    invocation.targetObject = mover;
    invocation.arguments.AddInt(1);
    ScriptingExceptionPtr exception;
    benchmark::DoNotOptimize(invocation.Invoke(&exception));
  }
}
BENCHMARK(BM_InvocationCachedMethodVoid);

void BM_RuntimeInvokeThunk(benchmark::State& state) {
  auto* mover = RuntimeApi::New<Mover>();
  const ManagedMethod* step = MethodOf<&Mover::Step>();
  int32_t speed = 1;
  void* arguments[] = {&speed};
  for (auto _ : state) {
    ManagedObject* exception;
    int32_t result;
    benchmark::DoNotOptimize(RuntimeInvokeUnboxed(step, mover, arguments, &result, &exception));
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_RuntimeInvokeThunk);

void BM_VirtualCall(benchmark::State& state) {
  Mover* mover = RuntimeApi::New<BenchGame::Runner>();
  benchmark::DoNotOptimize(mover);
  for (auto _ : state) benchmark::DoNotOptimize(mover->Advance(1));  // the generated dispatcher: VirtualCall by slot
}
BENCHMARK(BM_VirtualCall);

void BM_StdFunctionCall(benchmark::State& state) {
  BenchGame::NativeMover mover;
  std::function<int32_t(int32_t)> step = [&mover](int32_t speed) { return mover.Step(speed); };
  benchmark::DoNotOptimize(step);
  for (auto _ : state) benchmark::DoNotOptimize(step(1));
}
BENCHMARK(BM_StdFunctionCall);

void BM_NativeVirtualCall(benchmark::State& state) {
  bool runner = true;
  benchmark::DoNotOptimize(runner);
  std::unique_ptr<BenchGame::NativeMoverBase> mover = BenchGame::MakeNativeMover(runner);
  BenchGame::NativeMoverBase* base = mover.get();
  benchmark::DoNotOptimize(base);
  for (auto _ : state) benchmark::DoNotOptimize(base->Step(1));
}
BENCHMARK(BM_NativeVirtualCall);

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
