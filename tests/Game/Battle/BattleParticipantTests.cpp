// The participant slots, their nameplate's numbers, the per-participant definition copies and
// the battle's effect sets over them.
#include <gtest/gtest.h>

#include <string>

#include "Game/Battle/BattleOnline.h"
#include "Game/Battle/BattleParticipant.h"
#include "Game/Battle/BattleSetup.h"
#include "Game/Battle/BattleUnit.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitEffects.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Battle/BattleTestSupport.h"

namespace {
using namespace game_battle_tests;
namespace VE = VeltoEngine;

// The online side as the tests set it: open or not, the local account and one match entry.
class OnlineScope {
 public:
  // Installs the three connection queries for the lifetime of the object, so one must be built
  // before the code that asks them and stay in scope until it has run. Without a player argument
  // the scope is online or offline but has no match entry.
  OnlineScope(bool open, const char* account, const char* player = nullptr, int typeId = 0, int level = 0) {
    Game::BattleOnline::connectionOpen = System::MakeCallableDelegate<Game::ConnectionQuery>([open] { return open; });
    const std::string own = account ? account : "";
    // The text is captured as a std::string, so the delegate does not depend on the caller's
    // pointer. The separate flag keeps "no account" (a null result) distinct from an account with
    // an empty id.
    Game::BattleOnline::localAccountId =
        System::MakeCallableDelegate<Game::AccountQuery>([own, hasAccount = account != nullptr]() -> ManagedString* {
          return hasAccount ? MakeManagedString(own.c_str()) : nullptr;
        });
    const std::string entry = player ? player : "";
    // A match entry is created anew on each matching query, so callers cannot rely on getting the
    // same object twice.
    Game::BattleOnline::mainUnitOf = System::MakeCallableDelegate<Game::MainUnitQuery>(
        [entry, typeId, level](ManagedString* name) -> Game::MatchMainUnit* {
          // The empty check comes first: with no entry set, a lookup by an empty name would
          // otherwise compare equal and yield a unit of type 0, level 0.
          if (entry.empty() || Text(name) != entry) return nullptr;
          return RuntimeApi::New<Game::MatchMainUnit>(typeId, level);
        });
  }
  // Sets the queries to null instead of restoring earlier ones. Scopes therefore must not nest:
  // the end of an inner scope would leave the outer one without its delegates.
  ~OnlineScope() {
    Game::BattleOnline::connectionOpen = nullptr;
    Game::BattleOnline::localAccountId = nullptr;
    Game::BattleOnline::mainUnitOf = nullptr;
  }
};

class BattleParticipantTest : public BattleTest {
 protected:
  // Effect sets and the cached definition copies are class-wide, so they are dropped here, before
  // the base fixture goes down, even when a test stopped at a failed ASSERT.
  void TearDown() override {
    Game::BattleSetup::ClearEffects();
    BattleTest::TearDown();
  }
  // Giving the slot a name is what makes it present; a participant built from its kind alone
  // counts as a free slot.
  static Game::BattleParticipant* Named(int kind, const char* name) {
    auto* p = RuntimeApi::New<Game::BattleParticipant>(Game::BattleSlot(kind));
    p->name = S(name);
    return p;
  }
  // Looks only at the per-side copies, under the key made of side name and unit id. Null means
  // that no copy was prepared for that pair.
  static Game::UnitDefinition* Cached(const char* name, int id) {
    return Game::UnitCatalog::FindCachedDefinition(Game::UnitCatalog::SideKey(S(name), id));
  }
};

// Kind 9 is no real slot and lands where kind 4 does. It is odd yet on the right, which shows that
// the left side is decided by the kinds 1 and 3 and not by parity.
TEST_F(BattleParticipantTest, SlotsSpawnByKindAndKeepItThroughAReset) {
  const struct {
    int kind;
    float x, y;
    bool left;
  } cases[] = {{1, -7.5f, 0.7f, true},
               {2, 7.5f, 0.7f, false},
               {3, -7.5f, -0.7f, true},
               {4, 7.5f, -0.7f, false},
               {9, 7.5f, -0.7f, false}};
  for (const auto& c : cases) {
    auto* p = RuntimeApi::New<Game::BattleParticipant>(Game::BattleSlot(c.kind));
    EXPECT_EQ(p->spawnPosition.x, c.x) << c.kind;
    EXPECT_EQ(p->spawnPosition.y, c.y) << c.kind;
    EXPECT_EQ(p->spawnPosition.z, 0.0f) << c.kind;
    EXPECT_EQ(p->IsKind1Or3(), c.left) << c.kind;
    EXPECT_EQ(p->IsLeftSide(), c.left) << c.kind;
    EXPECT_TRUE(p->markerVisible);
    EXPECT_FALSE(p->IsPresent());
  }
  Game::BattleParticipant* p = Named(3, "ann");
  // Each field gets a value other than the one expected after a reset, so that cleared and kept
  // fields can be told apart below.
  p->markerVisible = false;
  p->level = 4;
  p->avatarNumber = 1002;
  p->alternativeUnitId = 6;
  p->hpRatio = 0.25f;
  p->SetCounters(1, 2, 3);
  p->selectedUnitId = 5;
  EXPECT_TRUE(p->IsPresent());
  p->Reset();
  EXPECT_FALSE(p->IsPresent());
  EXPECT_EQ(p->kind, Game::BattleSlot::LeftSecond);
  EXPECT_EQ(p->spawnPosition.x, -7.5f);
  EXPECT_TRUE(p->markerVisible);
  EXPECT_EQ(p->level, 1);
  EXPECT_EQ(p->income, 0);
  EXPECT_EQ(p->selectedUnitId, 0);
  EXPECT_EQ(p->avatarNumber, 1002) << "kept";
  EXPECT_EQ(p->alternativeUnitId, 6) << "kept";
  EXPECT_EQ(p->hpRatio, 0.25f) << "kept";
}

// The unit's hp is the source and the participant's hpRatio a cache of it. Reading computes hp /
// maxHp and refreshes the cache; writing sets both. With no main unit, a read gives 0 and a write
// is ignored, and neither touches the cache.
TEST_F(BattleParticipantTest, TheHpRatioIsReadFromAndWrittenToTheMainUnit) {
  Game::BattleParticipant* p = Named(1, "ann");
  p->hpRatio = 0.3f;
  EXPECT_EQ(p->GetHpRatio(), 0.0f);
  EXPECT_EQ(p->hpRatio, 0.3f) << "without a main unit the cache stays";
  p->SetHpRatio(0.9f);
  EXPECT_EQ(p->hpRatio, 0.3f);
  auto* object = RuntimeApi::New<VE::GameObject>(S("King"));
  p->mainUnit = object->AddComponentGeneric<Game::BattleUnit>();
  // maxHp has to be set before the ratio is written, because hp is derived from it: 0.5 x 20 = 10.
  p->mainUnit->maxHp = 20.0f;
  p->SetHpRatio(0.5f);
  EXPECT_FLOAT_EQ(p->mainUnit->hp, 10.0f);
  EXPECT_EQ(p->hpRatio, 0.5f);
  // Changing hp directly leaves the cache at 0.5 until the next GetHpRatio, which yields 5 / 20 =
  // 0.25 and stores it.
  p->mainUnit->hp = 5.0f;
  EXPECT_EQ(p->GetHpRatio(), 0.25f);
  EXPECT_EQ(p->hpRatio, 0.25f);
}

TEST_F(BattleParticipantTest, UnitToSpawnFollowsTheSelectionMode) {
  Game::BattleParticipant* p = Named(1, "ann");
  p->selectedUnitId = 3;
  p->alternativeUnitId = 8;
  EXPECT_EQ(p->UnitToSpawn(Game::UnitSelection::RoundStart), 8);
  EXPECT_EQ(p->UnitToSpawn(Game::UnitSelection::Selected), 3);
}

TEST_F(BattleParticipantTest, TheLocalParticipantIsTheOneNamedByTheAccount) {
  auto* slots = ManagedArrayOf<Game::BattleParticipant*>::New(4);
  // Slot kinds start at 1 and array indexes at 0, so "p2" sits at index 2 with kind 3.
  for (int i = 0; i < 4; ++i) slots->Data()[i] = Named(i + 1, ("p" + std::to_string(i)).c_str());
  {
    OnlineScope online(true, "p2");
    EXPECT_EQ(Game::BattleParticipant::FindLocalParticipant(slots), slots->Data()[2]);
    EXPECT_TRUE(Game::BattleParticipant::HasLocalParticipant(slots));
  }
  // Built only after the block above has closed the first scope, whose destructor would otherwise
  // clear these delegates.
  OnlineScope watcher(true, "someone");
  EXPECT_FALSE(Game::BattleParticipant::HasLocalParticipant(slots)) << "the player watches";
}

// The division drops the remainder and does not round: 1500 gives "1k" and 25999 gives "25k".
// Values below 1000, negative ones included, are printed in full.
TEST_F(BattleParticipantTest, FormatThousandsShortensFromOneThousand) {
  const struct {
    int n;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1k"}, {1500, "1k"}, {25999, "25k"}, {-5, "-5"}};
  for (const auto& c : cases) EXPECT_EQ(Text(Game::ParticipantPanel::FormatThousands(c.n)), c.text) << c.n;
  EXPECT_EQ(std::string(game_content::texts::kThousandsSuffix), "k");
}

TEST_F(BattleParticipantTest, TheNameplateShowsOnlyForAPresentParticipantAndCopiesItsName) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Nameplate"));
  Game::ParticipantPanel* panel = object->AddComponentGeneric<Game::ParticipantPanel>();
  Game::BattleParticipant* free = RuntimeApi::New<Game::BattleParticipant>(Game::BattleSlot::RightFirst);
  // Bind itself switches the object's active state by the participant's presence; no Refresh is
  // needed for that.
  panel->Bind(free);
  EXPECT_FALSE(object->get_activeSelf()) << "a free slot's nameplate is hidden";
  Game::BattleParticipant* ann = Named(1, "ann");
  panel->Bind(ann);
  EXPECT_TRUE(object->get_activeSelf());
  panel->Refresh();  // without its widgets: only the name is copied
  EXPECT_EQ(Text(panel->participantName), "ann");
}

// The nameplate's widget sprites: badge and avatar named by the connection, the two fills.
TEST_F(BattleParticipantTest, TheNameplateNamesItsSpritesByTheConnectionAndFillsFromTheParticipant) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Nameplate"));
  object->AddComponentGeneric<Tarq::UIPanel>();
  // Each widget is a child of the object that carries the UIPanel.
  auto sprite = [object](const char* name) {
    auto* child = RuntimeApi::New<VE::GameObject>(S(name));
    child->get_transform()->set_parent(object->get_transform());
    return child->AddComponentGeneric<Tarq::UISprite>();
  };
  Game::ParticipantPanel* panel = object->AddComponentGeneric<Game::ParticipantPanel>();
  panel->badgeSprite = sprite("Badge");
  panel->avatarSprite = sprite("Avatar");
  panel->hpFill = sprite("Hp");
  panel->counterFill = sprite("Counter");
  Game::BattleParticipant* ann = Named(2, "ann");
  ann->badgeName = S("gold");
  ann->avatarNumber = 1002;
  auto* unitObject = RuntimeApi::New<VE::GameObject>(S("Unit"));
  Game::BattleUnit* unit = unitObject->AddComponentGeneric<Game::BattleUnit>();
  unit->maxHp = 20.0f;
  unit->hp = 5.0f;
  ann->mainUnit = unit;
  // Three different values show which one drives the gauge. With the cap of 4 set below, only the
  // second gives 3 / 4 = 0.75; the first would give 0.25 and the third a full gauge.
  ann->SetCounters(1, 3, 9);
  panel->Bind(ann);

  panel->Refresh();  // offline, before there is a battle and its cap
  EXPECT_EQ(Text(panel->badgeSprite->GetSpriteName()), game_content::sprites::kOfflineBadge);
  EXPECT_EQ(Text(panel->avatarSprite->GetSpriteName()), "avatar_1001") << "offline every avatar is 1001's";
  EXPECT_FLOAT_EQ(panel->hpFill->GetFillAmount(), 0.25f);
  EXPECT_FLOAT_EQ(panel->counterFill->GetFillAmount(), 0.0f) << "no battle: the counter shows empty";

  // From here the badge is "badge_" plus the participant's badge name and the avatar "avatar_"
  // plus its own number.
  OnlineScope online(true, "ann");
  // The gauge is full at the battle controller's income cap.
  auto* battle = RuntimeApi::New<VE::GameObject>(S("Battlefield"))->AddComponentGeneric<Game::BattleController>();
  battle->incomeCap = 4;
  panel->Refresh();
  EXPECT_EQ(Text(panel->badgeSprite->GetSpriteName()), "badge_gold");
  EXPECT_EQ(Text(panel->avatarSprite->GetSpriteName()), "avatar_1002");
  EXPECT_FLOAT_EQ(panel->counterFill->GetFillAmount(), 0.75f);
  // Both fills now exceed their range, 9 / 4 = 2.25 and 30 / 20 = 1.5, and have to be cut to 1.
  ann->SetCounters(1, 9, 9);
  unit->hp = 30.0f;
  panel->Refresh();
  EXPECT_FLOAT_EQ(panel->counterFill->GetFillAmount(), 1.0f) << "held to 0..1";
  EXPECT_FLOAT_EQ(panel->hpFill->GetFillAmount(), 1.0f);
  // This fixture's TearDown does not remove a controller, so the test destroys its own and then
  // clears what the class remembers of it; later tests expect to start with no battle.
  VE::Object::DestroyImmediateKeepAssets(battle->get_gameObject());
  Game::BattleController::ForgetFound();
}

// No OnlineScope is set, so the main unit falls back to 1001 at its base values.
TEST_F(BattleParticipantTest, OfflineAParticipantGetsPlainCopiesWithKing1001AndNo1002) {
  ShipTables();
  Game::BattleParticipant* p = Named(1, "ann");
  Game::UnitCatalog::PrepareParticipantDefinitions(p);
  Game::UnitDefinition* king = Cached("ann", 1001);
  ASSERT_NE(king, nullptr);
  // The copy must be a separate object, since battle effects are written into it and the shared
  // record serves both sides.
  EXPECT_NE(king, Game::UnitCatalog::GetUnitById(1001));
  EXPECT_EQ(king->hitPoints, 300) << "a plain copy";
  EXPECT_EQ(Cached("ann", 1002), nullptr);
  EXPECT_EQ(Cached("ann", 16), nullptr) << "a fixed-position type that is not the main unit";
  EXPECT_NE(Cached("ann", 0), nullptr);
  // The 18 copies are ids 0 to 15, 17 and 1001.
  EXPECT_EQ(Game::UnitCatalog::CachedDefinitionCount(), 18) << "17 ordinary types and the main unit";
  // The level passed here is 9, yet the cached object comes back: once a copy exists, the level
  // argument no longer matters.
  EXPECT_EQ(Game::UnitCatalog::GetDefinition(S("ann"), 1001, 9), king) << "the battle reads the cached copy";
}

TEST_F(BattleParticipantTest, OnlineTheMatchEntryLevelsItsMainUnit) {
  ShipTables();
  // The account and the match entry share the name "ann", and the scope must exist before the
  // definitions are prepared, as the entry's type and level are read then.
  OnlineScope online(true, "ann", "ann", 1002, 3);
  Game::UnitCatalog::PrepareParticipantDefinitions(Named(1, "ann"));
  Game::UnitDefinition* queen = Cached("ann", 1002);
  ASSERT_NE(queen, nullptr);
  EXPECT_EQ(queen->hitPoints, Game::LevelScaling::BuildDefinition(1002, 3)->hitPoints);
  // Level 1 is the base, so level 3 applies the factor twice: 260 becomes 273, then 286.65, which
  // rounds up to 287.
  EXPECT_EQ(queen->hitPoints, 287) << "levelled: 260 x 1.05 x 1.05, rounded up";
  EXPECT_EQ(Cached("ann", 1001), nullptr);
}

TEST_F(BattleParticipantTest, PreparingTwiceReturnsTheFirstCopiesToThePool) {
  ShipTables();
  Game::BattleParticipant* p = Named(2, "bob");
  Game::UnitCatalog::PrepareParticipantDefinitions(p);
  Game::UnitDefinition* first = Cached("bob", 5);
  while (Game::UnitDefinitionPool::SpareCount() > 0) Game::UnitDefinitionPool::Get();
  // The pool has just been drained, so the count below depends on the order inside this call.
  // Releasing the 18 old copies before taking 18 new ones leaves 0 spare; taking first would leave
  // 18.
  Game::UnitCatalog::PrepareParticipantDefinitions(p);
  EXPECT_EQ(Game::UnitCatalog::CachedDefinitionCount(), 18);
  EXPECT_NE(Cached("bob", 5), nullptr);
  EXPECT_EQ(Game::UnitDefinitionPool::SpareCount(), 0) << "each released copy was taken again for the new ones";
  bool reused = false;
  // A recycled object may come back under another id, so all 18 cached ids are searched for it.
  for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 1001}) reused |= Cached("bob", id) == first;
  EXPECT_TRUE(reused) << "the first copies went back to the pool and came out again";
  Game::UnitCatalog::ReleaseParticipantDefinitions();
  EXPECT_EQ(Game::UnitCatalog::CachedDefinitionCount(), 0);
  EXPECT_EQ(Game::UnitDefinitionPool::SpareCount(), 18);
}

TEST_F(BattleParticipantTest, AnOfflineBattleGivesBothSidesKing1001sBonusesOnTheirOwnCopies) {
  ShipTables();
  auto* slots = ManagedArrayOf<Game::BattleParticipant*>::New(4);
  slots->Data()[0] = Named(1, "left");
  slots->Data()[1] = Named(2, "right");
  slots->Data()[2] = RuntimeApi::New<Game::BattleParticipant>(Game::BattleSlot::LeftSecond);
  slots->Data()[3] = RuntimeApi::New<Game::BattleParticipant>(Game::BattleSlot::RightSecond);
  // Besides building a set for each named slot, this prepares the definition copies and applies
  // the bonuses to them, so GetDefinition returns changed values straight afterwards.
  Game::BattleSetup::PrepareEffects(slots);
  // King 1001 at level 1: "101|1|-1|20" only (its other entries need levels 2 and 3).
  for (const char* side : {"left", "right"}) {
    ASSERT_NE(Game::BattleSetup::FindSideEffects(S(side)), nullptr) << side;
    EXPECT_EQ(Game::BattleSetup::FindSideEffects(S(side))->effects->get_Count(), 1) << side;
    EXPECT_EQ(Game::UnitCatalog::GetDefinition(S(side), 0, 1)->hitPoints, 40 + 20) << side;
    EXPECT_EQ(Game::UnitCatalog::GetDefinition(S(side), 1001, 1)->hitPoints, 300) << "the hero takes none";
  }
  EXPECT_EQ(Game::UnitCatalog::GetUnitById(0)->hitPoints, 40) << "the shared record is untouched";
  EXPECT_EQ(Game::BattleSetup::FindSideEffects(S("")), nullptr) << "free slots get no set";
  // The argument carries a value in and the result out. It comes from a pool, so its value has to
  // be read before Release.
  Game::ModifierArgument* argument = Game::ModifierArgument::Get()->SetValue(1.0f);
  Game::BattleSetup::ApplyEffects(S("nobody"), 0, RuntimeApi::GetTypeObject(ClassOf<Game::ModifierEffect>()),
                                  Game::EffectKind::OutgoingFactor, argument);
  EXPECT_EQ(argument->value, 1.0f) << "a side without a set changes nothing";
  Game::ModifierArgument::Release(argument);
  // Clearing drops the cached copies together with the sets. TearDown calls it again, so it must
  // also work when nothing is left.
  Game::BattleSetup::ClearEffects();
  EXPECT_EQ(Game::BattleSetup::FindSideEffects(S("left")), nullptr);
  EXPECT_EQ(Game::UnitCatalog::CachedDefinitionCount(), 0);
}
}  // namespace
