// The script host's per-frame paths against plain C++ peers of the same work: the Update pass of
// 10k script behaviours (and of 100, all in cache) against a loop of virtual calls and of
// std::function calls over as many objects (also at 3000 and 100 behaviours), and against the
// same pass over native behaviours; 10k coroutines yielding null every frame (the peer: the Update pass of the same
// behaviours); SendMessage to 100 objects against invoking the cached method on each.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "bench/ScriptHostBench.h"

namespace BenchScripts {
bool Ticker::SpinIterator::MoveNext() {
  m_Current = nullptr;
  return true;
}
}  // namespace BenchScripts

namespace {

constexpr int kBehaviours = 10000;
constexpr int kFewBehaviours = 100;
// About as many as keep what a pass reads (two lines of each behaviour, a line of its
// GameObject and of its managed instance) within one core's 2 MB second-level cache.
constexpr int kCachedBehaviours = 3000;
constexpr int kReceivers = 100;

/// Game objects each with one Ticker behaviour, awake and started.
struct Scene {
  explicit Scene(int count) {
    for (int i = 0; i < count; ++i) {
      GameObject* object = MakeGameObjectWithComponents("Bench", "Transform", nullptr);
      behaviours.push_back(static_cast<GameBehaviour*>(
          AddComponentByClass(*object, kGameBehaviourClassID,
                              reinterpret_cast<ScriptingClass*>(ClassOf<BenchScripts::Ticker>()), nullptr)));
      objects.push_back(object);
    }
    GetBehaviourManager().Update();  // runs the Start calls once
  }
  ~Scene() {
    for (GameObject* object : objects) DestroyObjectChecked(object, 0);
  }
  std::vector<GameObject*> objects;
  std::vector<GameBehaviour*> behaviours;
};

/// The same increment in a native behaviour in the same manager: what the pass costs when the
/// call is a plain C++ virtual one.
class NativeTickerBehaviour : public Behaviour {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(NativeTickerBehaviour, Behaviour, 1001)

 public:
  NativeTickerBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_UpdateNode(this) {}
  void Update() override { ++m_Ticks; }
  void AddToManager() override { GetBehaviourManager().AddBehaviour(m_UpdateNode, 0); }
  void RemoveFromManager() override { m_UpdateNode.RemoveFromList(); }

 private:
  BehaviourListNode m_UpdateNode;
  int m_Ticks = 0;
};

void BM_NativeBehaviourUpdatePass(benchmark::State& state) {
  const int count = int(state.range(0));
  std::vector<GameObject*> objects;
  for (int i = 0; i < count; ++i) {
    GameObject* object = MakeGameObjectWithComponents("Bench", "Transform", nullptr);
    AddComponentByClass(*object, NativeTickerBehaviour::kClassID, nullptr, nullptr);
    objects.push_back(object);
  }
  for (auto _ : state) GetBehaviourManager().Update();
  state.SetItemsProcessed(state.iterations() * count);
  for (GameObject* object : objects) DestroyObjectChecked(object, 0);
}
BENCHMARK(BM_NativeBehaviourUpdatePass)->Arg(kBehaviours)->Arg(kFewBehaviours)->Arg(kCachedBehaviours);

struct NativeTicker {
  virtual ~NativeTicker() = default;
  virtual void Update() { ++ticks; }
  int ticks = 0;
};
struct DerivedTicker final : NativeTicker {
  void Update() override { ticks += 2; }
};

// Each over 10k objects, over 3000 (what a pass reads still fits the core's cache) and over 100
// (all in the first-level cache: the cost of the path alone).
void BM_BehaviourUpdatePass(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  for (auto _ : state) GetBehaviourManager().Update();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BehaviourUpdatePass)->Arg(kBehaviours)->Arg(kFewBehaviours)->Arg(kCachedBehaviours);

void BM_VirtualCallLoop(benchmark::State& state) {
  const int count = int(state.range(0));
  std::vector<std::unique_ptr<NativeTicker>> tickers;
  for (int i = 0; i < count; ++i)
    tickers.push_back(i % 2 ? std::make_unique<NativeTicker>() : std::make_unique<DerivedTicker>());
  for (auto _ : state)
    for (auto& ticker : tickers) ticker->Update();
  benchmark::DoNotOptimize(tickers.front()->ticks);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_VirtualCallLoop)->Arg(kBehaviours)->Arg(kFewBehaviours)->Arg(kCachedBehaviours);

void BM_StdFunctionLoop(benchmark::State& state) {
  const int count = int(state.range(0));
  std::vector<NativeTicker> tickers(static_cast<size_t>(count));
  std::vector<std::function<void()>> calls;
  for (NativeTicker& ticker : tickers) calls.emplace_back([&ticker] { ++ticker.ticks; });
  for (auto _ : state)
    for (auto& call : calls) call();
  benchmark::DoNotOptimize(tickers.front().ticks);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StdFunctionLoop)->Arg(kBehaviours)->Arg(kFewBehaviours)->Arg(kCachedBehaviours);

void BM_CoroutinesYieldingNull(benchmark::State& state) {
  Scene scene(kBehaviours);
  for (GameBehaviour* behaviour : scene.behaviours)
    behaviour->StartCoroutineFromEnumerator(static_cast<BenchScripts::Ticker*>(behaviour->GetInstance())->Spin());
  SettableFrameTimeSource& clock = GetSettableFrameTimeSource();
  double time = clock.GetFrameTime();  // the clock goes on from earlier runs: due times never lie behind it
  for (auto _ : state) {
    time += 0.016;
    clock.BeginFrame(time);
    GetDelayedCallManager().Update(kDelayedCallFrame);
  }
  for (GameBehaviour* behaviour : scene.behaviours) behaviour->StopAllCoroutines();
  state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_CoroutinesYieldingNull);

void BM_SendMessage(benchmark::State& state) {
  Scene scene(kReceivers);
  for (auto _ : state)
    for (GameObject* object : scene.objects) SendMessageToBehaviours(*object, "Ping", nullptr);
  state.SetItemsProcessed(state.iterations() * kReceivers);
}
BENCHMARK(BM_SendMessage);

void BM_InvokeCachedMethod(benchmark::State& state) {
  Scene scene(kReceivers);
  ScriptingMethodPtr ping = FindCachedInstanceMethod(ClassOf<BenchScripts::Ticker>(), "Ping");
  for (auto _ : state)
    for (GameBehaviour* behaviour : scene.behaviours) behaviour->InvokeMethodOrCoroutine(ping, nullptr);
  state.SetItemsProcessed(state.iterations() * kReceivers);
}
BENCHMARK(BM_InvokeCachedMethod);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"ScriptHostBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  // The assemblies a player's scripting manager opens: the engine's and the scripts'.
  const ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                      RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images, 2);
  RegisterScriptingClasses();
  RegisterClassCallbacks(
      NativeTickerBehaviour::kClassID, [] { RegisterClassTypeInfo<NativeTickerBehaviour>(); }, nullptr, nullptr,
      nullptr);
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CleanupObjectModel();
  ShutdownScriptingRuntime();
  return 0;
}
