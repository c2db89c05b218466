// The screen stack: a Switch to a pooled screen and the Return from it (the child found by
// name, shown, its show notification sent, the slide tween started, the back link and path
// stored), against a plain SetActive pair on the same two objects.
#include <benchmark/benchmark.h>

#include <vector>

#include "Game/Flow/ScreenStack.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "bench/Support/ManagedBenchWorld.h"

namespace {
namespace VE = VeltoEngine;

/// A root stack with two pooled screens under it, "a" current.
struct TwoScreens {
  VE::GameObject* root;
  VE::GameObject* a;
  VE::GameObject* b;
  Game::ScreenStack* stack;
  TwoScreens() {
    root = RuntimeApi::New<VE::GameObject>(MakeManagedString("Root"));
    stack = root->AddComponentGeneric<Game::ScreenStack>();
    stack->switchStyle = 2;
    stack->returnStyle = 2;
    a = Screen("a");
    b = Screen("b");
  }
  VE::GameObject* Screen(const char* name) {
    VE::GameObject* screen = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
    screen->get_transform()->SetParent(root->get_transform(), false);
    screen->SetActive(false);
    return screen;
  }
};

void BM_SwitchAndReturnBetweenTwoScreens(benchmark::State& state) {
  TwoScreens screens;
  ManagedString* path = MakeManagedString("b/Refresh/1");
  screens.stack->Switch(MakeManagedString("a"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(screens.stack->Switch(path));
    benchmark::DoNotOptimize(screens.stack->Return());
  }
  VE::Object::DestroyImmediateKeepAssets(screens.root);
}

void BM_SetActivePairOnTwoObjects(benchmark::State& state) {
  TwoScreens screens;
  screens.a->SetActive(true);
  for (auto _ : state) {
    screens.b->SetActive(true);
    screens.a->SetActive(false);
    screens.a->SetActive(true);
    screens.b->SetActive(false);
    benchmark::ClobberMemory();
  }
  VE::Object::DestroyImmediateKeepAssets(screens.root);
}

BENCHMARK(BM_SwitchAndReturnBetweenTwoScreens);
BENCHMARK(BM_SetActivePairOnTwoObjects);
}  // namespace

int main(int argc, char** argv) {
  StartManagedBenchWorld("ScreenStackBench", false);
  return RunBenchmarks(argc, argv);
}
