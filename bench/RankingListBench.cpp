// The ranking screen's rows refreshed from a held list of 100 entries (each entry read from its
// loose record by the sheet's keys, the place, name, icon and score written and the row placed),
// against writing the same labels, sprite names and positions directly with the texts made
// beforehand, in one run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Game/Flow/PrefabPool.h"
#include "Game/Online/ServerClock.h"
#include "Game/Screens/RankingScreen.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "bench/Support/ManagedBenchWorld.h"

namespace {
namespace VE = VeltoEngine;
constexpr int32_t kRankingRows = 100;
using RankingMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;

VE::GameObject* RankingChild(VE::GameObject* parent, const char* name) {
  VE::GameObject* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  object->get_transform()->SetParent(parent->get_transform(), false);
  return object;
}

// The screen with its list and a row template of the prefab's shape, and a held list of 100.
Game::RankingScreen* MakeRankingScreen() {
  VE::GameObject* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("RankingScreen"));
  auto* screen = object->AddComponentGeneric<Game::RankingScreen>();
  screen->listParent = RankingChild(object, "List")->get_transform();
  VE::GameObject* row = RankingChild(object, "Row");
  auto* cell = row->AddComponentGeneric<Game::RankingCell>();
  cell->placeLabel = RankingChild(row, "Place")->AddComponentGeneric<Tarq::UILabel>();
  cell->nameLabel = RankingChild(row, "Name")->AddComponentGeneric<Tarq::UILabel>();
  cell->icon = RankingChild(row, "Icon")->AddComponentGeneric<Tarq::UISprite>();
  cell->scoreLabel = RankingChild(row, "Score")->AddComponentGeneric<Tarq::UILabel>();
  screen->rowTemplate = row;
  screen->Awake();
  namespace keys = game_content::ranking_entry_record;
  auto* list = RuntimeApi::New<System::Collections::Generic::List<ManagedObject*>>();
  for (int32_t i = 0; i < kRankingRows; ++i) {
    auto* entry = RuntimeApi::New<RankingMap>();
    int64_t score = 5000 - 7 * i;
    entry->set_Item(MakeManagedString(keys::kPlayerName), MakeManagedString("Player " + std::to_string(i)));
    entry->set_Item(MakeManagedString(keys::kScore), RuntimeApi::Box(ClassOf<int64_t>(), &score));
    entry->set_Item(MakeManagedString(keys::kIcon), MakeManagedString(i % 2 ? "avatar_1001" : "avatar_1002"));
    list->Add(entry);
  }
  Game::ServerClock* clock = Game::ServerClock::GetInstance();
  clock->firstList = list;
  clock->firstUpdateTime = Game::ServerClock::LocalNow();
  return screen;
}

void BM_RankingRefresh_100(benchmark::State& state) {
  Game::RankingScreen* screen = MakeRankingScreen();
  screen->SelectTab(1, true);
  for (auto _ : state) screen->SelectTab(1, true);
  benchmark::DoNotOptimize(screen->rowCells->get_Count());
  state.SetItemsProcessed(state.iterations() * kRankingRows);
  Game::PrefabPool::Clear();
  VE::Object::DestroyImmediateKeepAssets(screen->get_gameObject());
}

void BM_PlainRankingFields_100(benchmark::State& state) {
  Game::RankingScreen* screen = MakeRankingScreen();
  screen->SelectTab(1, true);  // the same 100 rows, made once
  struct Texts {
    ManagedString *place, *name, *icon, *score;
  };
  std::vector<Texts> texts;
  for (int32_t i = 0; i < kRankingRows; ++i)
    texts.push_back({MakeManagedString(std::to_string(i + 1) + game_content::texts::kRankingPlaceSuffix),
                     MakeManagedString("Player " + std::to_string(i)),
                     MakeManagedString(i % 2 ? "avatar_1001" : "avatar_1002"),
                     MakeManagedString(std::to_string(5000 - 7 * i))});
  // The texts live in the cells' labels between iterations; the vector only repeats them.
  for (auto _ : state) {
    for (int32_t i = 0; i < kRankingRows; ++i) {
      Game::RankingCell* cell = screen->rowCells->get_Item(i);
      cell->placeLabel->SetText(texts[size_t(i)].place);
      cell->nameLabel->SetText(texts[size_t(i)].name);
      cell->icon->SetSpriteName(texts[size_t(i)].icon);
      cell->icon->MakePixelPerfect();
      cell->scoreLabel->SetText(texts[size_t(i)].score);
      cell->get_transform()->set_localPosition(VE::Vector3{0.0f, -50.0f * float(i), 0.0f});
    }
  }
  benchmark::DoNotOptimize(screen->rowCells->get_Count());
  state.SetItemsProcessed(state.iterations() * kRankingRows);
  Game::PrefabPool::Clear();
  VE::Object::DestroyImmediateKeepAssets(screen->get_gameObject());
}
}  // namespace

BENCHMARK(BM_RankingRefresh_100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRankingFields_100)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  StartManagedBenchWorld("RankingListBench", true);
  return RunBenchmarks(argc, argv);
}
