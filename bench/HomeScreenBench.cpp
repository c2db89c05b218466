// The home screen's refresh on show: the badge sprites, eight slot cells from the player's slot
// records (kind, sprite, status text) and the friends-online label, against setting the same
// widget fields directly from values already at hand.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Game/Flow/JsonMapping.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/ServerClock.h"
#include "Game/Screens/ChestSlot.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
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

namespace {
namespace VE = VeltoEngine;
// Sizes the managed cell array, the player's record list and the precomputed string vectors alike,
// so an index below it is valid in each of them.
constexpr int32_t kCells = 8;

// Creates the object, hangs its transform under the parent's and returns the child, so callers can
// chain AddComponentGeneric straight onto the result.
VE::GameObject* Child(VE::GameObject* parent, const char* name) {
  VE::GameObject* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  object->get_transform()->SetParent(parent->get_transform(), false);
  return object;
}

// The home page's widgets: two badges, the friends label and eight slot cells.
struct HomeWidgets {
  Game::HomeScreen* home = nullptr;
  // Holds the same pointers as home->slotCells, in the same order, which lets the plain benchmark
  // index the cells without going through the managed array.
  std::vector<Game::ChestSlot*> cells;
};

// Builds a complete new set of objects on each call. The benchmark library may call a benchmark
// function several times while it settles on an iteration count, so this runs once per such call
// and stays outside the timed loop.
HomeWidgets MakeHome() {
  HomeWidgets widgets;
  // The screen's own object stays inactive, so the menu music (which needs the sound module)
  // is skipped; its widgets live under an active object.
  VE::GameObject* screen = RuntimeApi::New<VE::GameObject>(MakeManagedString("HomePage"));
  // Has to come before the component is added, so that HomeScreen is never attached to an active
  // object.
  screen->SetActive(false);
  widgets.home = screen->AddComponentGeneric<Game::HomeScreen>();
  VE::GameObject* page = RuntimeApi::New<VE::GameObject>(MakeManagedString("HomeWidgets"));
  widgets.home->firstBadgeSprite = Child(page, "Badge")->AddComponentGeneric<Tarq::UISprite>();
  widgets.home->secondBadgeSprite = Child(page, "SmallBadge")->AddComponentGeneric<Tarq::UISprite>();
  widgets.home->friendsOnlineLabel = Child(page, "Friends")->AddComponentGeneric<Tarq::UILabel>();
  widgets.home->slotCells = ManagedArrayOf<Game::ChestSlot*>::New(kCells);
  for (int32_t i = 0; i < kCells; ++i) {
    VE::GameObject* cell = Child(page, "Cell");
    auto* slot = cell->AddComponentGeneric<Game::ChestSlot>();
    // Equals the cell's position in slotCells and in cells, and FillPlayer adds its records in the
    // same 0 to 7 order.
    slot->slotIndex = i;
    // Label and button each get an object of their own below the cell, so switching the button's
    // object on or off leaves the cell and its status text alone.
    slot->statusLabel = Child(cell, "Status")->AddComponentGeneric<Tarq::UILabel>();
    slot->chestButton = Child(cell, "Chest")->AddComponentGeneric<Tarq::UIButton>();
    (*widgets.home->slotCells)[size_t(i)] = slot;
    widgets.cells.push_back(slot);
  }
  return widgets;
}

// Installs the two chest kinds that FillPlayer's records refer to by number. Ids start at 1 while
// the array starts at 0: index 0 becomes id 1, "chest_1", 3 hours, and index 1 becomes id 2,
// "chest_2", 8 hours. A kind number used in a record needs an entry here.
void UseChestKinds() {
  auto* kinds = ManagedArrayOf<Game::ChestKindRecord*>::New(2);
  for (int32_t i = 0; i < 2; ++i) {
    auto* kind = RuntimeApi::New<Game::ChestKindRecord>();
    kind->id = i + 1;
    kind->nameKey = MakeManagedString(i == 0 ? "chest_1" : "chest_2");
    kind->hours = i == 0 ? 3 : 8;
    (*kinds)[size_t(i)] = kind;
  }
  Game::ChestSlot::UseKinds(kinds);
}

// A named player of today with eight slot records: locked and unlocking chests in turn.
void FillPlayer() {
  // The player and the server clock are shared instances, so these writes replace whatever an
  // earlier benchmark left there.
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  player->hideNameFlag = false;
  player->rejoinBattleId = MakeManagedString("");
  player->lastDailyDate = MakeManagedString("2026-12-19 08:00:00");
  // Falls on the same day as lastDailyDate, four hours later. The odd records start at 10:04:59,
  // which is 1 h 55 min 1 s before this time and well inside kind 2's 8 hours; moving either time
  // far enough would change which case those cells stand for.
  Game::ServerClock::GetInstance()->serverDateText = MakeManagedString("2026-12-19 12:00:00");
  player->progress = ManagedArrayOf<int32_t>::New(6);
  (*player->progress)[0] = 1;
  // A new list each time keeps repeated calls at eight records; adding to the old list would grow
  // it by eight per call.
  player->indexedRecords = RuntimeApi::New<System::Collections::Generic::List<ManagedObject*>>();
  // Even indices give kind 1 and odd ones kind 2, so four cells of each sort alternate. The JSON
  // is parsed here, before timing starts, and is no part of the measured refresh.
  for (int32_t i = 0; i < kCells; ++i)
    player->indexedRecords->Add(Game::JsonMapping::Parse(MakeManagedString(
        i % 2 == 0 ? R"({"kind": 1, "start": ""})" : R"({"kind": 2, "start": "2026-12-19 10:04:59"})")));
}

// Times OnScreenShown alone, with kinds, player and widgets prepared in that order beforehand. No
// input changes between iterations, so every pass after the first works on widgets that an earlier
// pass has already filled.
void BM_HomeRefreshOnShow_8Cells(benchmark::State& state) {
  UseChestKinds();
  FillPlayer();
  HomeWidgets widgets = MakeHome();
  for (auto _ : state) widgets.home->OnScreenShown();
  // Reads a result of the refresh after the loop, so the compiler has to treat it as used.
  benchmark::DoNotOptimize(widgets.cells.back()->state);
}

void BM_PlainWidgetFields_8Cells(benchmark::State& state) {
  // The same widget writes with every value worked out beforehand: the badge sprites (one
  // resized), each cell's button sprite and visibility and its status text, the friends label.
  UseChestKinds();
  // Runs the same setup as the refresh benchmark, so both write to widgets built in the same way
  // and differ only in the loop body.
  FillPlayer();
  HomeWidgets widgets = MakeHome();
  ManagedString* badge = MakeManagedString("badge_1");
  ManagedString* friends = MakeManagedString("0");
  std::vector<ManagedString*> sprites, statuses;
  // Follows the alternation of FillPlayer's records: even cells take the strings for kind 1, odd
  // cells those for kind 2. Making them here keeps string creation out of the loop body.
  for (int32_t i = 0; i < kCells; ++i) {
    sprites.push_back(MakeManagedString(i % 2 == 0 ? "badge_1" : "badge_2"));
    statuses.push_back(MakeManagedString(i % 2 == 0 ? "chest_1" : ""));
  }
  for (auto _ : state) {
    widgets.home->firstBadgeSprite->SetSpriteName(badge);
    widgets.home->firstBadgeSprite->MakePixelPerfect();
    // Only the first badge is resized, to 2.5 in x and y, and the scale is written after
    // MakePixelPerfect; the second badge just gets its sprite name.
    widgets.home->firstBadgeSprite->get_transform()->set_localScale(VE::Vector3{2.5f, 2.5f, 0.0f});
    widgets.home->secondBadgeSprite->SetSpriteName(badge);
    widgets.home->friendsOnlineLabel->SetText(friends);
    for (int32_t i = 0; i < kCells; ++i) {
      Game::ChestSlot* cell = widgets.cells[size_t(i)];
      cell->statusLabel->SetText(statuses[size_t(i)]);
      cell->chestButton->SetNormalSprite(sprites[size_t(i)]);
      cell->chestButton->get_gameObject()->SetActive(true);
    }
    // Makes the compiler assume that all memory may be read here, so it can't drop or merge the
    // widget writes of successive iterations.
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(widgets.cells.back()->statusLabel->GetText());
}
}  // namespace

BENCHMARK(BM_HomeRefreshOnShow_8Cells);
BENCHMARK(BM_PlainWidgetFields_8Cells);

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"HomeScreenBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                           RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  RegisterPlayerClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  // Both managers go through the same three steps: create by class id, reset to defaults, then put
  // in the slot, so a slot never holds a manager that hasn't been reset. The cast to GameManager
  // is unchecked and relies on the class id naming a manager class.
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  Object* time = CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  time->ResetToDefaults();
  SetManagerInSlot(kTimeManagerSlot, static_cast<GameManager*>(time));
  SetPlayModeActive(true);
  GetScriptingManager();
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv, so whatever is left is unknown; the program
  // then ends with 1 before running any benchmark.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
