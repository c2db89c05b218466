// The player loop's own cost per frame with 10,000 behaviours in the three behaviour managers
// (one fixed step, Update and LateUpdate each frame, the delayed-call passes, the hook table,
// present on the null device), against a plain loop making the same 30,000 virtual calls, in one
// run. The difference is what the loop adds per frame; the managers' passes alone show how much
// of it is their list walk.
#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

namespace {
constexpr int kBehaviours = 10000;

class CountingBehaviour : public Behaviour {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(CountingBehaviour, Behaviour, 1001)

 public:
  CountingBehaviour(MemoryLabel label, ObjectCreationMode mode)
      : Behaviour(label, mode), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this) {}
  void Update() override { ++m_Calls; }
  void FixedUpdate() override { ++m_Calls; }
  void LateUpdate() override { ++m_Calls; }
  void AddToManager() override {
    GetBehaviourManager().AddBehaviour(m_UpdateNode, 0);
    GetFixedBehaviourManager().AddBehaviour(m_FixedNode, 0);
    GetLateBehaviourManager().AddBehaviour(m_LateNode, 0);
  }
  void RemoveFromManager() override {
    m_UpdateNode.RemoveFromList();
    m_FixedNode.RemoveFromList();
    m_LateNode.RemoveFromList();
  }
  uint64_t m_Calls = 0;

 private:
  BehaviourListNode m_UpdateNode;
  BehaviourListNode m_FixedNode;
  BehaviourListNode m_LateNode;
};

double s_Now = 0.0;
double ReadClock() { return s_Now; }

/// 10,000 behaviours on their own game objects, the time manager in its slot and the null device.
struct Scene {
  std::vector<GameObject*> objects;
  std::vector<Behaviour*> behaviours;
  TimeManager* time = nullptr;
  Scene() {
    for (int i = 0; i < kBehaviours; ++i) {
      GameObject* gameObject = MakeGameObjectWithComponents("b", "Transform", nullptr);
      gameObject->SetActive(false);
      behaviours.push_back(
          static_cast<Behaviour*>(AddComponentByClass(*gameObject, CountingBehaviour::kClassID, nullptr, nullptr)));
      gameObject->SetActive(true);
      objects.push_back(gameObject);
    }
    time =
        static_cast<TimeManager*>(CreateObjectFromClassID(kTimeManagerClassID, 0, kMemManager, kCreateObjectDefault));
    SetManagerInSlot(kTimeManagerSlot, time);
    SetMainGfxDevice(NewWithLabel<GfxDeviceNull>(kMemGfxDevice));
  }
  ~Scene() {
    DestroyMainGfxDevice();
    for (GameObject* gameObject : objects) DestroyObjectChecked(gameObject, 0);
    DestroyObject(time);
  }
};

void BM_PlayerLoop_10kBehaviours(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    s_Now += 0.02;  // one fixed step a frame
    PlayerLoop();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 3 * kBehaviours);
}
BENCHMARK(BM_PlayerLoop_10kBehaviours)->Unit(benchmark::kMicrosecond);

// The three behaviour-manager passes alone: what of the loop's cost is the managers' list walk.
void BM_BehaviourManagerPasses_10kBehaviours(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    GetFixedBehaviourManager().Update();
    GetBehaviourManager().Update();
    GetLateBehaviourManager().Update();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 3 * kBehaviours);
}
BENCHMARK(BM_BehaviourManagerPasses_10kBehaviours)->Unit(benchmark::kMicrosecond);

// The same 30,000 virtual calls in a plain loop over the behaviours.
void BM_PlainLoop_10kBehaviours(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    for (Behaviour* b : scene.behaviours) b->FixedUpdate();
    for (Behaviour* b : scene.behaviours) b->Update();
    for (Behaviour* b : scene.behaviours) b->LateUpdate();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 3 * kBehaviours);
}
BENCHMARK(BM_PlainLoop_10kBehaviours)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  SetTimeSinceStartupClock(&ReadClock);
  InitializeRuntime();
  RegisterPlayerClasses();
  RegisterAllNativeClasses();
  RegisterClassCallbacks(
      CountingBehaviour::kClassID, [] { RegisterClassTypeInfo<CountingBehaviour>(); }, nullptr, nullptr, nullptr);
  InitializeAllClasses();
  CreateMessageRegistry();
  RunClassInitializers();
  RunClassPostInitializers();
  BuildMessageHandlerTable();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CleanupAllClasses();
  CleanupRuntime();
  return 0;
}
