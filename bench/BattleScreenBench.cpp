// The battle screen's minimap: one redraw of its pixels at 256 x 128 with 1,000 units (the
// ground filled, a 2-pixel square per unit, the four participants' own units as 20-pixel
// squares), against std::fill of the same buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "Game/Battle/BattleParticipant.h"
#include "Game/Battle/BattleUnit.h"
#include "Game/Screens/BattleMinimap.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
using UnitList = System::Collections::Generic::List<Game::BattleUnit*>;
constexpr int kMinimapUnits = 1000;

struct MinimapField {
  Game::BattleMinimap* map = nullptr;
  UnitList* left = nullptr;
  UnitList* right = nullptr;
};

MinimapField& TheMinimapField() {
  static MinimapField field = [] {
    MinimapField f;
    f.map = RuntimeApi::New<Game::BattleMinimap>();
    f.map->SetMapping(256, 128);
    f.left = RuntimeApi::New<UnitList>();
    f.right = RuntimeApi::New<UnitList>();
    uint32_t seed = 4242;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < kMinimapUnits; ++i) {
      auto* unit = RuntimeApi::New<Game::BattleUnit>();
      unit->x = -9.5f + 19.0f * next();  // a few beyond the edges: clipped
      unit->y = -1.0f + 2.0f * next();
      (i % 2 == 0 ? f.left : f.right)->Add(unit);
    }
    return f;
  }();
  return field;
}

void BM_MinimapRedraw256x128x1000(benchmark::State& state) {
  MinimapField& f = TheMinimapField();
  for (auto _ : state) {
    f.map->Paint(f.left, f.right, nullptr);
    benchmark::DoNotOptimize(f.map->pixels->Data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kMinimapUnits);
}

// The peer: the ground alone, the same buffer filled with std::fill.
void BM_MinimapFill256x128(benchmark::State& state) {
  MinimapField& f = TheMinimapField();
  for (auto _ : state) {
    std::fill(f.map->pixels->Data(), f.map->pixels->Data() + f.map->pixels->GetLength(), f.map->backgroundColour);
    benchmark::DoNotOptimize(f.map->pixels->Data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kMinimapUnits);
}
}  // namespace

BENCHMARK(BM_MinimapRedraw256x128x1000);
BENCHMARK(BM_MinimapFill256x128);

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"BattleScreenBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images, 2);
  PreferenceStore::SetFilePath("/dev/null/velto-bench-preferences");
  RegisterPlayerClasses();
  RegisterScriptingClasses();
  InitializeObjectModel();
  GetScriptingManager();
  // The mapping is checked once: x = -9 lands in column 0 of a 256-wide map.
  MinimapField& f = TheMinimapField();
  f.map->Paint(nullptr, nullptr, nullptr);
  f.map->PlotSquare(2, -9.0f, 0.0f, f.map->leftSideColour);
  // Offline the map is centred on 0.7: y = 0 is row floor((0 - (0.7 - 4.5)) / (18 / 256)) = 54.
  if (f.map->pixels->Data()[size_t(0 + 54 * 256)].b != 1.0f || f.map->pixels->Data()[size_t(1 + 54 * 256)].b == 1.0f) {
    std::fprintf(stderr, "BattleScreenBench: x = -9 does not land in column 0\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownScriptingRuntime();
  return 0;
}
