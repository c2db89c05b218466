// What each guide highlight costs: the game root deactivated and activated again (every widget,
// panel and behaviour under it disabled and enabled) with a home page loaded under it, against
// deactivating and activating one small panel of the same page.
#include <benchmark/benchmark.h>

#include "Game/Screens/GameRoot.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "bench/Support/ManagedBenchWorld.h"

namespace {
namespace VE = VeltoEngine;
// The page: twelve buttons with labels, two badges and a label, a side panel of five widgets and
// a collection panel of forty cards (frame and cost label each).
constexpr int32_t kButtons = 12;
constexpr int32_t kSideWidgets = 5;
constexpr int32_t kCards = 40;

// Creates a named object under parent and returns it, so that components can be added in the same
// expression.
VE::GameObject* Child(VE::GameObject* parent, const char* name) {
  VE::GameObject* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  object->get_transform()->SetParent(parent->get_transform(), false);
  return object;
}

struct HomeWorld {
  VE::GameObject* root = nullptr;
  VE::GameObject* sidePanel = nullptr;
};

// Builds the page on the first call and returns the same one afterwards, so both benchmarks work
// on one tree. They call it ahead of their loops, which keeps the building out of the timing. The
// managed runtime must already be started.
HomeWorld& World() {
  static HomeWorld world = [] {
    HomeWorld made;
    made.root = RuntimeApi::New<VE::GameObject>(MakeManagedString("GameRoot"));
    made.root->AddComponentGeneric<Tarq::UIRoot>();
    made.root->AddComponentGeneric<Tarq::UIPanel>();
    made.root->AddComponentGeneric<Game::GameRoot>();
    VE::GameObject* page = Child(made.root, "HomePage");
    // The page stays inactive while its tree is put together; the SetActive(true) at the end
    // switches it on once HomeScreen's fields and the label texts are set.
    page->SetActive(false);
    Game::HomeScreen* home = page->AddComponentGeneric<Game::HomeScreen>();
    home->firstBadgeSprite = Child(page, "Badge")->AddComponentGeneric<Tarq::UISprite>();
    home->secondBadgeSprite = Child(page, "SmallBadge")->AddComponentGeneric<Tarq::UISprite>();
    home->friendsOnlineLabel = Child(page, "Friends")->AddComponentGeneric<Tarq::UILabel>();
    for (int32_t i = 0; i < kButtons; ++i) {
      VE::GameObject* button = Child(page, "Button");
      button->AddComponentGeneric<Tarq::UISprite>();
      button->AddComponentGeneric<Tarq::UIButton>();
      Child(button, "Label")->AddComponentGeneric<Tarq::UILabel>()->SetText(MakeManagedString("Play"));
    }
    // Kept in the world for the single panel benchmark: with its five entries it makes 6 objects,
    // against 114 under the whole page (3 for badges and friends label, 24 for buttons, 6 here, 81
    // for the collection).
    made.sidePanel = Child(page, "SidePanel");
    made.sidePanel->AddComponentGeneric<Tarq::UIPanel>();
    for (int32_t i = 0; i < kSideWidgets; ++i) Child(made.sidePanel, "Entry")->AddComponentGeneric<Tarq::UISprite>();
    VE::GameObject* collection = Child(page, "Collection");
    collection->AddComponentGeneric<Tarq::UIPanel>();
    for (int32_t i = 0; i < kCards; ++i) {
      VE::GameObject* card = Child(collection, "Card");
      card->AddComponentGeneric<Tarq::UISprite>();
      Child(card, "Cost")->AddComponentGeneric<Tarq::UILabel>()->SetText(MakeManagedString("12"));
    }
    page->SetActive(true);
    return made;
  }();
  return world;
}

// Reactivate takes no object, so World() has to run first for there to be a game root to act on.
void BM_GameRootReactivateWithTheHomePage(benchmark::State& state) {
  HomeWorld& world = World();
  for (auto _ : state) {
    Game::GameRoot::Reactivate();
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(world.root->get_activeSelf());
}

void BM_DeactivateAndActivateOnePanel(benchmark::State& state) {
  HomeWorld& world = World();
  for (auto _ : state) {
    // The panel is active when an iteration starts, so both calls change its state, and it ends
    // active again, leaving the tree as the other benchmark expects it.
    world.sidePanel->SetActive(false);
    world.sidePanel->SetActive(true);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(world.sidePanel->get_activeSelf());
}
}  // namespace

BENCHMARK(BM_GameRootReactivateWithTheHomePage);
BENCHMARK(BM_DeactivateAndActivateOnePanel);

// The managed world is started before any benchmark runs, because World() creates managed objects
// and strings.
int main(int argc, char** argv) {
  StartManagedBenchWorld("GuideHighlightBench", true);
  return RunBenchmarks(argc, argv);
}
