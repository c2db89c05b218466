// The battle's data: a levelled unit definition built from the catalogue and given back to the
// pool against a plain struct copy of the same fields; and the battlefield grid's cell of
// 10,000 unit positions against an inline floor loop over the same positions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Game/Battle/BattlefieldGrid.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitDefinition.h"
#include "Game/Content/GameContent.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/ResourceManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
constexpr int kUnits = 10000;

const char* const kUnitTable =
    "name,id,placement,bonusC,bonusD,bonusB,hitPoints,targetClass,armor,moveSpeed,attackA,attackB,reach,attackRate,link,projectile,effects\n"
    "King,1001,1,0,0,0,600,3,4,0,20,10,4,1.5,,Arrow,101|1|-1|20";
const char* const kScalingTable =
    "id,hpMode,hpFactor,attackAMode,attackAFactor,attackBMode,attackBFactor,rateMode,rateFactor,reachMode,reachFactor,armorMode,armorFactor\n"
    "1001,1,40,1,2,1,1,0,0,0,0,2,1.02";

void BM_BuildDefinitionRelease(benchmark::State& state) {
  for (auto _ : state) {
    Game::UnitDefinition* copy = Game::LevelScaling::BuildDefinition(1001, 3);
    benchmark::DoNotOptimize(copy->hitPoints);
    Game::UnitDefinitionPool::Release(copy);
  }
}

// The peer: the same seventeen fields as a plain struct, copied.
struct PlainDefinition {
  const void* name;
  int32_t id, placement, bonusC, bonusD, bonusB, hitPoints, targetClass, armor;
  float moveSpeed;
  int32_t attackA, attackB;
  float reach, attackRate;
  const void* link;
  const void* projectile;
  const void* effects;
};
void BM_PlainStructCopy(benchmark::State& state) {
  PlainDefinition base{nullptr, 1001, 1, 0, 0, 0, 600, 3, 4, 0.0f, 20, 10, 4.0f, 1.5f, nullptr, nullptr, nullptr};
  PlainDefinition copy{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(&base);
    copy = base;
    benchmark::DoNotOptimize(copy.hitPoints);
    benchmark::ClobberMemory();
  }
}

const std::vector<float>& Positions() {
  static const std::vector<float> positions = [] {
    std::vector<float> out;
    out.reserve(2 * kUnits);
    uint32_t seed = 12345;
    for (int i = 0; i < 2 * kUnits; ++i) {
      seed = seed * 1664525u + 1013904223u;
      out.push_back(float(seed >> 8) / float(1 << 24) * 20.0f - 10.0f);
    }
    return out;
  }();
  return positions;
}

void BM_PositionToCell10000(benchmark::State& state) {
  const std::vector<float>& p = Positions();
  for (auto _ : state) {
    int32_t sum = 0;
    for (int i = 0; i < kUnits; ++i) {
      int32_t column = 0, row = 0;
      Game::BattlefieldGrid::PositionToCell(p[size_t(2 * i)], p[size_t(2 * i + 1)], column, row);
      sum += column + row;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}

void BM_InlineFloorLoop10000(benchmark::State& state) {
  const std::vector<float>& p = Positions();
  for (auto _ : state) {
    int32_t sum = 0;
    for (int i = 0; i < kUnits; ++i) {
      const int32_t column = std::clamp(int32_t(std::floor(p[size_t(2 * i)] / 0.36f)) + 26, 0, 51);
      const int32_t row = std::clamp(int32_t(std::floor(p[size_t(2 * i + 1)] / 0.36f)) + 12, 0, 23);
      sum += column + row;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}
}  // namespace

BENCHMARK(BM_BuildDefinitionRelease);
BENCHMARK(BM_PlainStructCopy);
BENCHMARK(BM_PositionToCell10000);
BENCHMARK(BM_InlineFloorLoop10000);

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"BattleBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"), RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images, 2);
  // The preferences stay in memory: the benchmark writes no file.
  PreferenceStore::SetFilePath("/dev/null/velto-bench-preferences");
  RegisterPlayerClasses();
  RegisterScriptingClasses();
  InitializeObjectModel();
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  auto* resources = static_cast<ResourceManager*>(CreateObjectFromClassID(ResourceManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  resources->ResetToDefaults();
  SetManagerInSlot(kResourceManagerSlot, resources);
  GetScriptingManager();
  // The catalogue's two tables, as the server would have stored them, and the scaling records
  // taken from the store as after a server update.
  const std::string prefix = game_content::tables::kKeyPrefix;
  PreferenceStore::SetString(prefix + game_content::tables::kUnits, kUnitTable);
  PreferenceStore::SetString(prefix + game_content::tables::kLevelScaling, kScalingTable);
  Game::LevelScaling::OnTableUpdated(MakeManagedString(game_content::tables::kLevelScaling));
  Game::UnitDefinition* check = Game::LevelScaling::BuildDefinition(1001, 3);
  if (check->hitPoints != 680) {
    std::fprintf(stderr, "BattleBench: the scaled definition has %d hit points, not 680\n", check->hitPoints);
    return 1;
  }
  Game::UnitDefinitionPool::Release(check);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownScriptingRuntime();
  return 0;
}
