// The battle controller: its state at construction, the offline-mode rule and its look-up.
#include <gtest/gtest.h>

#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleMode.h"
#include "Game/Battle/BattlefieldGrid.h"
#include "Game/Flow/GameEventBus.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

#include <algorithm>

#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitDefinition.h"
#include <vector>
#include "Managed/Engine/GameObject.h"
#include "tests/Game/Battle/BattleTestSupport.h"

namespace {
using namespace game_battle_tests;
namespace VE = VeltoEngine;

// Fixture for controllers that have only been created. Tests set fields by hand and ask the rules
// directly; no battle is started and no clock runs.
class BattleControllerTest : public BattleTest {
 protected:
  // The look-up's remembered controller is dropped while the fixture's world still stands, and
  // only then does the base take that world down. The next test's FindBattleController must not
  // come upon this test's object.
  void TearDown() override {
    Game::BattleController::ForgetFound();
    BattleTest::TearDown();
  }
  // Adding the component is enough to wake the behaviour, which fills the participant slots.
  // StartBattle is not called, so callers see the values a controller has before any battle.
  static Game::BattleController* NewController() {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Battle"));
    return object->AddComponentGeneric<Game::BattleController>();
  }
};

TEST_F(BattleControllerTest, StartsIdleWithTheFourSlotsInKindOrder) {
  Game::BattleController* c = NewController();
  // The sheet's tuning rows until a battle's start reads the tuning table.
  EXPECT_EQ(c->incomeCap, game_content::tuning::kIncomeCap);
  EXPECT_EQ(c->supplyPerRound, game_content::tuning::kSupplyPerRound);
  EXPECT_FALSE(c->running);
  EXPECT_FLOAT_EQ(c->remaining, 5.0f);
  EXPECT_FLOAT_EQ(c->elapsed, 0.0f);
  EXPECT_FALSE(c->warning);
  EXPECT_EQ(c->mapNumber, 1);
  EXPECT_EQ(c->selectionMode, Game::UnitSelection::Selected);
  EXPECT_EQ(c->mode, Game::BattleMode::PracticeRecruit);
  EXPECT_EQ(c->losingSide, 0);
  ASSERT_NE(c->participants, nullptr) << "filled when the behaviour wakes";
  // Kinds count from 1 and the array from 0, so kind 4 is read at index 3. The assertion above
  // must stay fatal, since Data() is read through that pointer here.
  for (int32_t kind = 1; kind <= 4; ++kind) EXPECT_EQ(int32_t(c->participants->Data()[kind - 1]->kind), kind);
  // The named field and the array slot are one object, not two copies: a change through
  // participant2 shows in participants as well.
  EXPECT_EQ(c->participants->Data()[1], c->participant2);
  EXPECT_EQ(c->leftUnits->get_Count(), 0);
  EXPECT_EQ(Game::BattleController::FindBattleController(), c);
}

TEST_F(BattleControllerTest, OnlyTheTwoGuidedModesAreOffline) {
  Game::BattleController* c = NewController();
  // The two offline numbers are tested with their direct neighbours, -12 and -9, so a range one
  // too wide at either end fails. The last entry is the lowest int32_t, written as a subtraction
  // because 2147483648 does not fit an int; a rule that subtracts from the mode would overflow on
  // it.
  const struct {
    int32_t mode;
    bool offline;
  } cases[] = {{-12, false}, {-11, true}, {-10, true}, {-9, false},
               {1, false},   {4, false},  {5, false},  {-2147483647 - 1, false}};
  for (const auto& k : cases) {
    c->mode = Game::BattleMode(k.mode);
    EXPECT_EQ(c->IsOfflineMode(), k.offline) << k.mode;
  }
}

// This rule is wider than the offline one: the three practice modes count here along with the
// guided ones. The casts put in numbers next to the accepted values and the lowest int32_t, which
// must all be refused.
TEST_F(BattleControllerTest, OnlyTheGuidedAndPracticeModesAreDecidedLocally) {
  Game::BattleController* c = NewController();
  const struct {
    Game::BattleMode mode;
    bool local;
  } cases[] = {{Game::BattleMode(-12), false},
               {Game::BattleMode::BattleGuide, true},
               {Game::BattleMode::FirstGuide, true},
               {Game::BattleMode(-9), false},
               {Game::BattleMode::None, false},
               {Game::BattleMode::PracticeRecruit, true},
               {Game::BattleMode::PracticeVeteran, true},
               {Game::BattleMode::PracticeWarlord, true},
               {Game::BattleMode::Match, false},
               {Game::BattleMode::NoReports, false},
               {Game::BattleMode(-2147483647 - 1), false}};
  for (const auto& k : cases) {
    c->mode = k.mode;
    EXPECT_EQ(c->IsDecidedLocally(), k.local) << int32_t(k.mode);
  }
}
}  // namespace

// --- the clock, spawns and the end of a battle, over the simulation fixture ----------------------

#include "tests/Game/Battle/BattleSimSupport.h"

namespace {
using namespace game_battle_tests;

// Drives the clock by calling TickClock directly, so each test picks its own frame length and no
// engine frame passes in between.
class BattleClockTest : public BattleSimTest {
 protected:
  // Runs the clock in frames of dt until it reaches 0.
  void RunDown(float dt) {
    // The step limit ends the loop where the clock does not move, as with a dt of 0 or a halted
    // battle. At 1/60 s a frame it still allows about 1,666 seconds.
    for (int32_t i = 0; i < 100000 && controller->remaining > 0.0f; ++i) controller->TickClock(dt);
  }
};

TEST_F(BattleClockTest, TheStartCountdownIsSilent) {
  controller->StartBattle(Game::BattleMode::PracticeRecruit, Game::UnitSelection::Selected, 2);
  EXPECT_TRUE(controller->running);
  EXPECT_FLOAT_EQ(controller->remaining, game_content::rules::kStartSeconds);
  RunDown(1.0f / 60.0f);
  // Compared exactly, because RunDown also stops on a negative value: a last frame longer than the
  // time left has to be cut to 0.
  EXPECT_EQ(controller->remaining, 0.0f) << "never below 0";
  // The tests that expect beeps first set elapsed to 12 or 20. Here it stays under 10 for the
  // whole countdown, and the same last seconds pass without a sound.
  EXPECT_LT(controller->elapsed, 10.0f);
  EXPECT_EQ(Played(game_content::sounds::kCountdownBeep), 0);
  EXPECT_TRUE(controller->warning) << "the warning is a state, not a sound";
}

TEST_F(BattleClockTest, ABattleHoldsTheIncomeToTheTuningsCap) {
  // The shipped Tuning table's incomeCap, the one the match server holds online battles to.
  const std::string tuning = BuiltTable(game_content::tables::kTuning);
  const int32_t cap = game_content::tuning::kIncomeCap;
  // The newlines on both sides make this match a whole row. Without them a longer key ending in
  // incomeCap, or a value with further digits, would pass too.
  ASSERT_NE(tuning.find("\nincomeCap," + std::to_string(cap) + "\n"), std::string::npos) << tuning;
  // Moved off the expected value first, so the equality below can only come from StartBattle
  // writing the cap again.
  controller->incomeCap = cap + 6000;
  controller->StartBattle(Game::BattleMode::PracticeRecruit, Game::UnitSelection::Selected, 1);
  EXPECT_EQ(controller->incomeCap, cap);
}

TEST_F(BattleClockTest, ARoundClockBeepsAtTheLastFiveMarksAndAnnouncesAddedTime) {
  controller->StartBattle(Game::BattleMode::PracticeRecruit, Game::UnitSelection::Selected, 1);
  // Puts the controller in the middle of a round by hand: past the start countdown, with a full
  // round left and the warning off, so that the first warning seen below is raised by the clock
  // itself.
  controller->elapsed = 12.0f;
  controller->remaining = game_content::rules::kRoundSeconds;
  controller->warning = false;
  // Frames of 0.25 s: the warning starts at 6, each mark beeps once.
  bool warnedFrom6 = false;
  for (int32_t i = 0; i < 200 && controller->remaining > 0.0f; ++i) {
    controller->TickClock(0.25f);
    // Looks only at the first frame with the warning on. In steps of 0.25 the first value at or
    // below 6 lies above 5.75, so a warning raised one frame late can still pass the lower bound
    // of 5.5, but one raised a second late cannot.
    if (controller->warning && !warnedFrom6) {
      warnedFrom6 = true;
      EXPECT_LE(controller->remaining, 6.0f);
      EXPECT_GT(controller->remaining, 5.5f);
    }
    if (controller->remaining <= 2.0f && controller->remaining > 0.0f) {
      EXPECT_TRUE(controller->warning) << "it stays on below 2";
    }
  }
  EXPECT_TRUE(warnedFrom6);
  // Four frames lie between one mark and the next, so a beep for each frame under the warning
  // would give over twenty instead of five.
  EXPECT_EQ(Played(game_content::sounds::kCountdownBeep), 5);
  EXPECT_EQ(Played(game_content::sounds::kTimeAdded), 0);

  controller->remaining = 4.0f;
  // A tick of 0 seconds raises the warning from the value just set without moving the clock, which
  // leaves exactly 4 seconds before time is added.
  controller->TickClock(0.0f);
  ASSERT_TRUE(controller->warning);
  // Added time is nothing but remaining jumping up while the warning is on. The next tick notices
  // it, plays the sound and clears the warning; with the warning off, the tick after that has
  // nothing to announce.
  controller->remaining = game_content::rules::kRoundSeconds;
  controller->TickClock(1.0f / 60.0f);
  EXPECT_EQ(Played(game_content::sounds::kTimeAdded), 1);
  EXPECT_FALSE(controller->warning);
  controller->TickClock(1.0f / 60.0f);
  EXPECT_EQ(Played(game_content::sounds::kTimeAdded), 1) << "once";
}

// The frame goes from 5.5 to 3.5 and so steps over two marks at once, landing on neither. A clock
// that looked only at the value it lands on would miss them; mark 3 is not reached and must stay
// silent.
TEST_F(BattleClockTest, OneLongFrameBeepsOncePerMarkItPasses) {
  controller->StartBattle(Game::BattleMode::PracticeRecruit, Game::UnitSelection::Selected, 1);
  controller->elapsed = 20.0f;
  controller->remaining = 5.5f;
  controller->TickClock(2.0f);
  EXPECT_FLOAT_EQ(controller->remaining, 3.5f);
  EXPECT_EQ(Played(game_content::sounds::kCountdownBeep), 2) << "marks 5 and 4";
  controller->Halt();
  // Without the halt this tick would bring the clock to 1.5.
  controller->TickClock(2.0f);
  EXPECT_FLOAT_EQ(controller->remaining, 3.5f) << "a halted battle's clock stands";
}

class BattleSpawnTest : public BattleSimTest {
 protected:
  // The server's tuning table alone: a reloaded table keeps the keys of the one before, so each
  // case starts from its own.
  static void ServeTuning(const char* tuning) {
    Game::UnitCatalog::ForgetRunState();
    // An update maps a table's name to its whole text, here a header line and one key,value row
    // for each setting.
    auto* update = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>();
    update->Add(S(game_content::tables::kTuning), S(tuning));
    Game::DataTableCache::GetInstance()->ApplyServerUpdate(update);
  }
};

TEST_F(BattleSpawnTest, AUnitTakesItsNumbersFromItsParticipantsDefinition) {
  Game::BattleParticipant* ann = Named(1, "ann");
  Game::BattleParticipant* bo = Named(2, "bo");
  // participant3 was never given a name in this test, which is what makes its slot empty.
  EXPECT_EQ(controller->SpawnUnit(controller->participant3, 5, 1, 1), nullptr) << "an empty slot spawns nothing";
  // The pool is counted before the spawn because its level depends on what ran earlier. If it is
  // empty, the spawn builds one definition and hands it in, leaving 1; if it holds 3, one goes out
  // and comes back, leaving 3. Hence the maximum of the old count and 1.
  const int32_t spare = Game::UnitDefinitionPool::SpareCount();
  Game::BattleUnit* king = controller->SpawnUnit(ann, 0, 1001, 1);
  ASSERT_NE(king, nullptr);
  EXPECT_EQ(Game::UnitDefinitionPool::SpareCount(), std::max(spare, 1))
      << "the copy built for an unprepared side went back to the pool";
  EXPECT_EQ(king->x, ann->spawnPosition.x) << "a main unit stands exactly on its spawn point";
  EXPECT_EQ(king->y, ann->spawnPosition.y);
  EXPECT_EQ(ann->mainUnit, king);
  EXPECT_FLOAT_EQ(king->scaleFactor, 1.4f);
  EXPECT_TRUE(king->fixedPosition);
  EXPECT_TRUE(king->leftSide);
  EXPECT_EQ(king->ownUnits, controller->leftUnits);
  EXPECT_EQ(king->enemyUnits, controller->rightUnits);
  EXPECT_FLOAT_EQ(king->hp, 300.0f);
  EXPECT_FLOAT_EQ(king->reachX, 4.0f * 0.3f);
  EXPECT_FLOAT_EQ(king->reachY, 0.4f);
  EXPECT_TRUE(king->alive);

  // The second argument is the serial and the third the type, as the checks on 7 and 1 show. This
  // type is no main unit, so it gets a spot near the spawn point and a scale of 1 instead of 1.4.
  Game::BattleUnit* archer = controller->SpawnUnit(bo, 7, 1, 1);
  ASSERT_NE(archer, nullptr);
  EXPECT_EQ(archer->serial, 7);
  EXPECT_EQ(archer->typeId, 1);
  EXPECT_EQ(Text(archer->get_gameObject()->get_name()), "Archer");
  EXPECT_EQ(Text(archer->ownerName), "bo");
  EXPECT_FALSE(archer->leftSide);
  EXPECT_EQ(controller->rightUnits->get_Count(), 1);
  const float dx = archer->x - bo->spawnPosition.x, dy = archer->y - bo->spawnPosition.y;
  // Squared distances are compared, 0.25 being 0.5 x 0.5; the small extra allows for float
  // rounding.
  EXPECT_LE(dx * dx + dy * dy, 0.25f + 1e-6f) << "within 0.5 of the spawn point";
  EXPECT_FLOAT_EQ(archer->scaleFactor, 1.0f);
  EXPECT_FLOAT_EQ(archer->moveSpeed, 0.85f);
  // The table holds attacks per second and the unit holds seconds per attack: 1 / 1.17 is about
  // 0.855 s.
  EXPECT_FLOAT_EQ(archer->attackInterval, 1.0f / 1.17f);
  EXPECT_EQ(archer->attackVsLight, 12);
  EXPECT_EQ(archer->attackVsArmoured, 6);
  EXPECT_EQ(archer->defence, 0);
  EXPECT_EQ(archer->targetClass, 1);
  EXPECT_EQ(archer->supplyCost, 2);
  EXPECT_EQ(Text(archer->projectileAnimation), "Arrow");
  int32_t column = 0, row = 0;
  // The expected cell is worked out from where the archer really stands, since its spot within the
  // radius is not fixed by the test.
  Game::BattlefieldGrid::PositionToCell(archer->x, archer->y, column, row);
  EXPECT_EQ(archer->column, column);
  EXPECT_EQ(archer->row, row);
  EXPECT_EQ(Text(controller->FindParticipant(S("bo"))->name), "bo");
  EXPECT_EQ(controller->FindParticipant(S("nobody")), nullptr);
  // A prepared side spawns from its own copy, which stays cached until the battle's end.
  Game::UnitCatalog::PrepareParticipantDefinitions(bo);
  Game::UnitDefinition* own = Game::UnitCatalog::FindCachedDefinition(Game::UnitCatalog::SideKey(S("bo"), 1001));
  ASSERT_NE(own, nullptr);
  // Counted after the preparation, which may itself draw on the pool. The spawn must then leave
  // the count alone: it reads the side's cached copy and neither takes nor returns one.
  const int32_t before = Game::UnitDefinitionPool::SpareCount();
  ASSERT_NE(controller->SpawnUnit(bo, 0, 1001, 1), nullptr);
  EXPECT_EQ(Game::UnitDefinitionPool::SpareCount(), before);
  EXPECT_EQ(Game::UnitCatalog::FindCachedDefinition(Game::UnitCatalog::SideKey(S("bo"), 1001)), own);
  Game::UnitCatalog::ReleaseParticipantDefinitions();
}

// A tuning table from the server that lacks the speed or the rate key (a server of an earlier
// sheet; the cache keeps its table across runs) leaves the units' own numbers: with a factor
// of 0 no unit would walk or attack again and no battle could end.
TEST_F(BattleSpawnTest, ATuningTableWithoutTheSpeedAndRateKeysLeavesTheUnitsTheirOwnPace) {
  Game::BattleParticipant* bo = Named(2, "bo");
  // The archer's own pace, the shipped unit table's row.
  const Game::UnitDefinition* row = Game::UnitCatalog::GetUnitById(1);
  ASSERT_NE(row, nullptr);
  // The numbers are copied out before the loop because ServeTuning makes the catalog forget its
  // run state; row is not read after that.
  const float speed = row->moveSpeed, rate = row->attackRate;
  struct Case {
    const char* tuning;
    float speed, interval;
  };
  // Each factor works on its own key. A unitSpeed of 2 doubles the speed and leaves the interval;
  // an attackRate of 0.5 halves the rate and so doubles the interval, from about 0.855 s to 1.71 s
  // at a rate of 1.17. A missing key acts as a factor of 1.
  const Case cases[] = {
      {"key,value\nincomeCap,2000\nsupplyPerRound,80\n", speed, 1.0f / rate},
      {"key,value\nunitSpeed,2\n", 2.0f * speed, 1.0f / rate},
      {"key,value\nattackRate,0.5\n", speed, 1.0f / (rate * 0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tuning);
    ServeTuning(c.tuning);
    Game::BattleUnit* archer = controller->SpawnUnit(bo, 7, 1, 1);
    ASSERT_NE(archer, nullptr);
    EXPECT_FLOAT_EQ(archer->moveSpeed, c.speed);
    EXPECT_FLOAT_EQ(archer->attackInterval, c.interval);
  }
}

// The tuning table of a battle's start gives its income cap and the supply each round gives back
// (the match server reads the same rows); a server's table without them leaves the sheet's.
TEST_F(BattleSpawnTest, ABattlesStartTakesTheIncomeCapAndTheRoundsSupplyFromTheTuningTable) {
  // The order of the rows matters: the second follows a battle that left 1500 and 50 in the same
  // controller, so it also shows that a start goes back to the sheet's values and does not keep
  // the last battle's.
  const struct {
    const char* tuning;
    int32_t cap, supply;
  } cases[] = {
      {"key,value\nincomeCap,1500\nsupplyPerRound,50\n", 1500, 50},
      {"key,value\nunitSpeed,1\n", game_content::tuning::kIncomeCap, game_content::tuning::kSupplyPerRound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tuning);
    ServeTuning(c.tuning);
    controller->StartBattle(Game::BattleMode::PracticeRecruit, Game::UnitSelection::Selected, 1);
    EXPECT_EQ(controller->incomeCap, c.cap);
    EXPECT_EQ(controller->supplyPerRound, c.supply);
  }
}

TEST_F(BattleSpawnTest, TheEndComesWithTheLastMainUnitOfASideOnce) {
  Game::BattleParticipant* ann = Named(1, "ann");
  Game::BattleParticipant* bo = Named(2, "bo");
  Game::BattleUnit* king = controller->SpawnUnit(ann, 0, 1001, 1);
  Game::BattleUnit* rival = controller->SpawnUnit(bo, 1, 1001, 1);
  Game::BattleUnit* footman = controller->SpawnUnit(bo, 2, 0, 1);
  // Started after the spawns: the units already on the field stay in the battle, as the deaths
  // below rely on.
  controller->StartBattle(Game::BattleMode::PracticeRecruit, Game::UnitSelection::Selected, 1);
  std::vector<int32_t> died;
  int32_t over = 0, started = 0;
  controller->AddUnitDiedHandler(
      System::MakeCallableDelegate<System::ActionOf<int32_t>>([&died](int32_t s) { died.push_back(s); }));
  controller->AddSecondEventHandler(System::MakeCallableDelegate<System::Action>([&over] { ++over; }));
  int32_t overEvents = 0;
  auto* overListener =
      System::MakeCallableDelegate<Game::EventListener>([&overEvents](Game::GameEvent*) { ++overEvents; });
  Game::GameEventBus::GetInstance()->AddListener(game_content::events::kBattleOver, overListener);
  (void)started;
  // The footman dies first, while its side still has a main unit, to separate an ordinary death
  // from a deciding one. Its serial, 2, is what the handler receives.
  footman->Die();
  EXPECT_EQ(died, std::vector<int32_t>{2});
  EXPECT_EQ(overEvents, 0) << "an ordinary unit decides nothing";
  EXPECT_EQ(controller->rightUnits->get_Count(), 1);
  rival->Die();
  EXPECT_EQ(overEvents, 1) << "participant 4 has no main unit: the right side lost";
  EXPECT_EQ(controller->losingSide, 1);
  EXPECT_TRUE(controller->localWon) << "no local participant: the viewer is on the left";
  EXPECT_EQ(Played(game_content::sounds::kVictory), 1);
  EXPECT_FLOAT_EQ(VE::Time::get_timeScale(), 0.2f);
  king->Die();
  EXPECT_EQ(overEvents, 1) << "a second death in the slow motion ends nothing more";
  controller->ClearParticipants();
  EXPECT_EQ(controller->mode, Game::BattleMode::Match);
  EXPECT_FALSE(controller->IsOfflineMode());
  EXPECT_FALSE(controller->running);
  EXPECT_EQ(controller->leftUnits->get_Count(), 0);
  EXPECT_FALSE(ann->IsPresent());
  // The second event belongs to the finish of the end sequence. No frame has run here and the
  // clearing cut the sequence off, so it has not been raised.
  EXPECT_EQ(over, 0);
  // The bus is shared beyond this test and the listener holds a reference to a local counter, so
  // it has to be taken off before the function returns.
  Game::GameEventBus::GetInstance()->RemoveListener(game_content::events::kBattleOver, overListener);
}

// A battle left inside its end's slow motion (the menu's quit, a lost connection, the next
// battle's start) stops the end sequence before it sets the time scale back: the game after it
// must not go on at a fifth of its pace.
TEST_F(BattleSpawnTest, LeavingInTheSlowMotionGivesTheGameItsPaceBack) {
  // A plain function pointer is enough for the ways of leaving, because the lambdas capture
  // nothing; the controller is handed in.
  struct Leave {
    const char* how;
    void (*leave)(Game::BattleController*);
  };
  const Leave leaves[] = {
      {"finished", [](Game::BattleController* c) { c->FinishBattle(); }},
      {"cleared", [](Game::BattleController* c) { c->ClearParticipants(); }},
      {"started again",
       [](Game::BattleController* c) {
         c->StartBattle(Game::BattleMode::PracticeVeteran, Game::UnitSelection::Selected, 1);
       }},
  };
  for (const Leave& leave : leaves) {
    SCOPED_TRACE(leave.how);
    // The three ways leave the controller in different states, the last one with a battle running,
    // so each pass begins by clearing the field and naming its participants afresh.
    controller->ClearParticipants();
    Game::BattleParticipant* ann = Named(1, "ann");
    Game::BattleParticipant* bo = Named(2, "bo");
    controller->SpawnUnit(ann, 0, 1001, 1);
    Game::BattleUnit* rival = controller->SpawnUnit(bo, 1, 1001, 1);
    controller->StartBattle(Game::BattleMode::PracticeRecruit, Game::UnitSelection::Selected, 1);
    rival->Die();
    ASSERT_FLOAT_EQ(VE::Time::get_timeScale(), 0.2f);
    // One frame passes inside the slow motion, so the battle is left with its end sequence under
    // way and not merely requested.
    RunFrame();
    leave.leave(controller);
    EXPECT_FLOAT_EQ(VE::Time::get_timeScale(), 1.0f);
  }
  // A battle that ends in full keeps its own sequence: slow motion, then the normal pace.
  controller->ClearParticipants();
  Game::BattleParticipant* ann = Named(1, "ann");
  Game::BattleParticipant* bo = Named(2, "bo");
  controller->SpawnUnit(ann, 0, 1001, 1);
  Game::BattleUnit* rival = controller->SpawnUnit(bo, 1, 1001, 1);
  controller->StartBattle(Game::BattleMode::PracticeRecruit, Game::UnitSelection::Selected, 1);
  int32_t over = 0;
  controller->AddSecondEventHandler(System::MakeCallableDelegate<System::Action>([&over] { ++over; }));
  rival->Die();
  // Stops as soon as the second event comes. The limit of 600 frames turns a sequence that never
  // finishes into a failed check below instead of a hang.
  for (int32_t i = 0; i < 600 && over == 0; ++i) RunFrame();
  EXPECT_EQ(over, 1);
  EXPECT_FLOAT_EQ(VE::Time::get_timeScale(), 1.0f);
  EXPECT_FALSE(controller->running);
}
}  // namespace
