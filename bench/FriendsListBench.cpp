// The friends panel's list rebuilt with 200 rows: through the prefab pool (every row released
// and taken again, filled and refreshed from the friend table) against the same rows made by
// fresh instantiation of the row template each time (the old rows destroyed), in one run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Game/Flow/PrefabPool.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/FriendsScreen.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Game/Toolkits/Widgets/Interaction/UITable.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/Object.h"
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
// Both benchmark names end in 200, so a change here has to be made in the names as well.
constexpr int32_t kRows = 200;
using LooseMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;

// Hands the new object back so that the caller can add a component to it in the same expression,
// as the row's labels and buttons do below.
VE::GameObject* Child(VE::GameObject* parent, const char* name) {
  VE::GameObject* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  object->get_transform()->SetParent(parent->get_transform(), false);
  return object;
}

// The panel with its table and a row template of the prefab's shape, and 200 friends.
Game::FriendsScreen* MakePanel() {
  VE::GameObject* panel = RuntimeApi::New<VE::GameObject>(MakeManagedString("FriendsScreen"));
  // The panel is switched off before it gets a component or a child, and neither benchmark below
  // switches it on itself, so both build their rows under the same inactive parent.
  panel->SetActive(false);
  auto* screen = panel->AddComponentGeneric<Game::FriendsScreen>();
  screen->table = Child(panel, "Table")->AddComponentGeneric<Tarq::UITable>();
  VE::GameObject* row = Child(panel, "FriendRow");
  // The template stays inactive; the fresh-rows benchmark copies it and then calls SetActive(true)
  // on each copy.
  row->SetActive(false);
  auto* entry = row->AddComponentGeneric<Game::FriendEntry>();
  entry->nameLabel = Child(row, "Name")->AddComponentGeneric<Tarq::UILabel>();
  entry->statusLabel = Child(row, "Status")->AddComponentGeneric<Tarq::UILabel>();
  entry->inviteButton = Child(row, "Invite")->AddComponentGeneric<Tarq::UIButton>();
  entry->joinButton = Child(row, "Join")->AddComponentGeneric<Tarq::UIButton>();
  entry->removeButton = Child(row, "Remove")->AddComponentGeneric<Tarq::UIButton>();
  entry->secondButton = Child(row, "Second")->AddComponentGeneric<Tarq::UIButton>();
  entry->gradeSprite = Child(row, "Grade")->AddComponentGeneric<Tarq::UISprite>();
  entry->frameSprite = Child(row, "Frame")->AddComponentGeneric<Tarq::UISprite>();
  screen->rowTemplate = row;
  auto* friends = RuntimeApi::New<LooseMap>();
  for (int32_t i = 0; i < kRows; ++i) {
    auto* record = RuntimeApi::New<LooseMap>();
    // Ids run from F0 to F199. The id is both a field of the record and the record's key in the
    // outer map, which is where the fresh-rows benchmark takes it from.
    const std::string id = "F" + std::to_string(i);
    // Friend 7 gets status 7 % 6 = 1 and grade 997; over the list the statuses cycle through 0 to
    // 5 and the grades run from 990 to 1189. Both are 64-bit because they are boxed as int64_t
    // below, and Box is given their addresses, so type and class must agree.
    int64_t status = i % 6, grade = 990 + i;
    record->set_Item(MakeManagedString("id"), MakeManagedString(id));
    record->set_Item(MakeManagedString("name"), MakeManagedString("Player " + std::to_string(i)));
    record->set_Item(MakeManagedString("st"), RuntimeApi::Box(ClassOf<int64_t>(), &status));
    record->set_Item(MakeManagedString("grade"), RuntimeApi::Box(ClassOf<int64_t>(), &grade));
    friends->set_Item(MakeManagedString(id), record);
  }
  // The table goes into the shared PlayerData instance, so it must be in place before the first
  // rebuild. A later call of MakePanel replaces it with a new one.
  Game::PlayerData::GetInstance()->friends = friends;
  Game::FriendsScreen::EnsureTables();
  return screen;
}

void BM_FriendsListThroughPool_200(benchmark::State& state) {
  Game::FriendsScreen* screen = MakePanel();
  // One rebuild before the timing fills the table, so that the first timed pass already has 200
  // rows to release and take again.
  screen->Rebuild();
  for (auto _ : state) screen->Rebuild();
  benchmark::DoNotOptimize(screen->table->get_transform()->get_childCount());
  // The rows leave the table first, then the pool is emptied, then the panel goes. Google
  // Benchmark may call this function several times while it settles the iteration count, and each
  // call should start without rows from the one before.
  Game::PrefabPool::TrimChildren(screen->table->get_gameObject(), 0);
  Game::PrefabPool::Clear();
  VE::Object::DestroyImmediateKeepAssets(screen->get_gameObject());
}

void BM_FriendsListFreshRows_200(benchmark::State& state) {
  Game::FriendsScreen* screen = MakePanel();
  VE::GameObject* table = screen->table->get_gameObject();
  LooseMap* friends = Game::PlayerData::GetInstance()->friends;
  // One pass empties the table and builds a new copy of the template for each friend, without
  // taking a row from the pool. The map and table pointers are fetched once outside, so finding
  // them is not timed.
  auto rebuild = [&] {
    Game::PrefabPool::TrimChildren(table, 0);
    // The key passed in is the friend's id, and the value is the inner map, which makes the cast
    // below valid: MakePanel stores nothing but LooseMap records here.
    friends->ForEach([&](ManagedString* id, ManagedObject* value) {
      VE::GameObject* made = VE::Object::InstantiateGeneric(screen->rowTemplate);
      made->get_transform()->SetParent(table->get_transform(), false);
      made->SetActive(true);
      // Stays null if the record has no name. The key string is made anew for each row, and that
      // cost is part of the timed work.
      ManagedObject* name = nullptr;
      static_cast<LooseMap*>(value)->TryGetValue(MakeManagedString("name"), name);
      made->GetComponentGeneric<Game::FriendEntry>()->Set(static_cast<ManagedString*>(name), id);
    });
  };
  // Same warm-up as in the pool benchmark: the first timed pass already has 200 old rows to
  // remove.
  rebuild();
  for (auto _ : state) rebuild();
  benchmark::DoNotOptimize(table->get_transform()->get_childCount());
  Game::PrefabPool::TrimChildren(table, 0);
  VE::Object::DestroyImmediateKeepAssets(screen->get_gameObject());
}
}  // namespace

BENCHMARK(BM_FriendsListThroughPool_200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FriendsListFreshRows_200)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // The managed world has to be running before the benchmarks, since MakePanel creates managed
  // objects straight away.
  StartManagedBenchWorld("FriendsListBench", true);
  return RunBenchmarks(argc, argv);
}
