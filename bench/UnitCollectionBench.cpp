// The unit collection's card grid rebuilt with 200 catalogue units in the squad tab (12 in the
// squad, 100 unlocked, the rest locked): the cards reused through the template's pool entry,
// against every card destroyed and copied from the template again as the layout first did, and
// both against one 16.7 ms frame (a busy wait of that length), in one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "Game/Battle/UnitCatalog.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Game/Online/OnlineJson.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/UnitCard.h"
#include "Game/Screens/UnitCollectionScreen.h"
#include "Game/Services/DataTableCache.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "bench/Support/ManagedBenchWorld.h"

namespace {
namespace VE = VeltoEngine;
constexpr int32_t kCatalogueUnits = 200;

// Passing false to SetParent keeps the child's local position, rotation and scale as they are,
// instead of recomputing them to hold its place in the world.
VE::GameObject* Child(VE::GameObject* parent, const char* name) {
  VE::GameObject* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  object->get_transform()->SetParent(parent->get_transform(), false);
  return object;
}

// 200 ordinary units in the catalogue; 12 of them in the squad, 100 unlocked.
void LoadCatalogueAndPlayer() {
  // A row has to fill the 17 columns of this header in order. Unit 0 becomes
  // "U0,0,0,1,2,3,50,0,1,0.5,6,3,1.5,1.25,,,", where the three closing commas leave link,
  // projectile and effects empty.
  std::string units =
      "name,id,placement,bonusC,bonusD,bonusB,hitPoints,targetClass,armor,moveSpeed,attackA,attackB,reach,attackRate,"
      "link,projectile,effects";
  for (int32_t id = 0; id < kCatalogueUnits; ++id)
    units += "\nU" + std::to_string(id) + "," + std::to_string(id) + ",0,1,2,3,50,0,1,0.5,6,3,1.5,1.25,,,";
  // The table is planted in the player preferences under the key the table cache uses for it. The
  // reload must follow this write, since it is what brings the rows into the catalogue.
  VE::PlayerPrefs::SetString(Game::DataTableCache::KeyOf(MakeManagedString(game_content::tables::kUnits)),
                             MakeManagedString(units));
  Game::UnitCatalog::ReloadTable(MakeManagedString(game_content::tables::kUnits));
  // The squad takes ids 0 to 11 and the unlocked set ids 0 to 99, so squad units are unlocked too.
  // That leaves 88 unlocked units outside the squad and 100 locked ones. The unlocked entries are
  // keyed by the id as text and repeat it as a number inside.
  Game::Json record = Game::Json::object();
  record["deck"] = Game::Json::array();
  for (int32_t id = 0; id < 12; ++id) record["deck"].push_back(id);
  record["unlocked"] = Game::Json::object();
  for (int32_t id = 0; id < 100; ++id) record["unlocked"][std::to_string(id)] = {{"id", id}, {"level", 1}};
  Game::PlayerData::GetInstance()->ApplyServerRecordJson(record);
  // The cards' names come from the language table, as in the game.
  std::string texts = "KEY,English\ncollection_squad_title,Squad";
  for (int32_t id = 0; id < kCatalogueUnits; ++id)
    texts += "\nunit_" + std::to_string(id) + ",Unit " + std::to_string(id);
  // The loader takes a managed byte array, so the text is copied over byte by byte. It is plain
  // ASCII, so one character is one byte.
  auto* bytes = ManagedArrayOf<uint8_t>::New(int32_t(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) (*bytes)[i] = uint8_t(texts[i]);
  Tarq::Localization::LoadCSV(bytes, false);
}

// The screen of the prefab's shape, without detail panels, in the squad tab.
Game::UnitCollectionScreen* MakeScreen(bool destroyCards) {
  // Wires by hand the references a prefab would carry. The template card needs its own frame, icon
  // and name label set as well, because the cards in the grid are copies of it.
  VE::GameObject* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("UnitCollectionScreen"));
  auto* screen = object->AddComponentGeneric<Game::UnitCollectionScreen>();
  screen->titleLabel = Child(object, "Title")->AddComponentGeneric<Tarq::UILabel>();
  screen->content = Child(object, "Content");
  screen->topHeader = Child(screen->content, "TopHeader");
  screen->reserveHeader = Child(screen->content, "ReserveHeader");
  screen->lockedHeader = Child(screen->content, "LockedHeader");
  screen->contentSize = Child(screen->content, "Size")->AddComponentGeneric<Tarq::UIWidget>();
  screen->selectionMarker = Child(screen->content, "Marker")->AddComponentGeneric<Tarq::UISprite>();
  VE::GameObject* card = Child(screen->content, "Card");
  auto* component = card->AddComponentGeneric<Game::UnitCard>();
  component->frame = Child(card, "Frame")->AddComponentGeneric<Tarq::UISprite>();
  component->itemIcon = Child(card, "Icon")->AddComponentGeneric<Tarq::UISprite>();
  component->nameLabel = Child(card, "Name")->AddComponentGeneric<Tarq::UILabel>();
  screen->templateCard = card;
  // Set before SetTab, so that the first fill of the grid already follows the chosen way of
  // handling cards.
  screen->destroyCards = destroyCards;
  screen->SetTab(Game::CollectionTab::Squad, true);
  return screen;
}

// Shared body of the two card benchmarks, which differ only in the flag. The screen is made before
// the loop, so the first fill is not timed and each iteration rebuilds a grid that already has its
// cards. Items are counted as cards, 200 per refresh, which gives a rate per card.
void Rebuilds(benchmark::State& state, bool destroyCards) {
  Game::UnitCollectionScreen* screen = MakeScreen(destroyCards);
  for (auto _ : state) screen->Refresh(true);
  benchmark::DoNotOptimize(screen->content->get_transform()->get_childCount());
  state.SetItemsProcessed(state.iterations() * kCatalogueUnits);
  // Removes the screen with its cards at once, as no frame runs here to carry out a delayed
  // destroy. The library may call this function several times with growing iteration counts, and
  // leftover screens would pile up.
  VE::Object::DestroyImmediateKeepAssets(screen->get_gameObject());
}

void BM_CollectionRefreshThroughPool_200(benchmark::State& state) { Rebuilds(state, false); }
void BM_CollectionRefreshDestroyAndCopy_200(benchmark::State& state) { Rebuilds(state, true); }

// One frame's budget at 60 frames a second, spent on the processor.
void BM_OneFrameBudget_16_7ms(benchmark::State& state) {
  // Spins instead of sleeping. A sleeping thread uses almost no processor time, and that is the
  // time the library reports and steers by unless told otherwise, so a sleep would show far less
  // than 16.7 ms.
  for (auto _ : state) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(16700);
    while (std::chrono::steady_clock::now() < end) benchmark::ClobberMemory();
  }
}
}  // namespace

// The three share one unit, so a refresh can be read directly against the frame's 16,700
// microseconds.
BENCHMARK(BM_CollectionRefreshThroughPool_200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectionRefreshDestroyAndCopy_200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneFrameBudget_16_7ms)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // The managed world has to run before the data is loaded, since the loading already creates
  // managed strings and uses the preferences. The benchmarks come last because MakeScreen relies
  // on the catalogue and player record.
  StartManagedBenchWorld("UnitCollectionBench", true);
  LoadCatalogueAndPlayer();
  return RunBenchmarks(argc, argv);
}
