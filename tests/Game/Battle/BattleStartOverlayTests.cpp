// The offline driver: the set-up of a practice battle, the rounds, deployments within funds,
// supply and the income cap (the economy's cases shared with the match server's test), the
// opponent's choices by the sheet's modes and thresholds, and a whole practice battle to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Managed/Engine/Random.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Battle/BattleSimSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/SheetFiles.h"

namespace {
using namespace game_battle_tests;

namespace rules = game_content::rules;
namespace modes = game_content::opponent_modes;

// The place of a battle mode among the sheet's opponent modes.
size_t ModeIndex(Game::BattleMode mode) {
  return size_t(std::find(modes::kMode.begin(), modes::kMode.end(), int32_t(mode)) - modes::kMode.begin());
}

// The sheet's answers of the opponent to a dominant type (answers.json).
std::set<int32_t> SheetAnswers(int32_t dominant) {
  const nlohmann::json answers =
      test_support::ReadJsonFile(std::filesystem::path(VELTO_GAME_CONTENT_DIR) / "answers.json");
  std::set<int32_t> units;
  for (const auto& entry : answers.at("answers"))
    if (entry.at("dominant") == dominant) units = entry.at("units").get<std::set<int32_t>>();
  return units;
}

class BattleStartOverlayTest : public BattleSimTest {
 protected:
  void SetUp() override {
    BattleSimTest::SetUp();
    overlay = controller->get_gameObject()->AddComponentGeneric<Game::BattleStartOverlay>();
  }
  Game::BattleStartOverlay* overlay = nullptr;
};

TEST_F(BattleStartOverlayTest, ShowSetsBothSidesUpAndTheFirstRoundFollowsAfterSixSeconds) {
  int32_t rounds = 0;
  auto* roundListener = System::MakeCallableDelegate<Game::EventListener>([&rounds](Game::GameEvent*) { ++rounds; });
  Game::GameEventBus::GetInstance()->AddListener(game_content::events::kRoundStart, roundListener);
  overlay->Show(Game::BattleMode::PracticeCaptain);
  Game::BattleParticipant* player = controller->participant1;
  Game::BattleParticipant* cpu = controller->participant2;
  EXPECT_EQ(Text(player->name), game_content::opponent::kLocalPlayer);
  EXPECT_EQ(Text(cpu->name), game_content::opponent::kOpponent);
  EXPECT_EQ(player->funds, rules::kStartFunds);
  EXPECT_EQ(player->income, rules::kStartIncome);
  EXPECT_EQ(player->supply, rules::kStartSupply);
  const size_t captain = ModeIndex(Game::BattleMode::PracticeCaptain);
  EXPECT_EQ(cpu->funds, rules::kStartFunds);
  EXPECT_EQ(cpu->income, modes::kIncome[captain]);
  EXPECT_EQ(cpu->supply, modes::kSupply[captain]);
  ASSERT_NE(player->mainUnit, nullptr);
  ASSERT_NE(cpu->mainUnit, nullptr);
  EXPECT_EQ(player->mainUnit->serial, 0);
  EXPECT_EQ(cpu->mainUnit->serial, 1);
  EXPECT_EQ(overlay->nextSerial, 2) << "deployed serials stay clear of the opponent's main unit";
  EXPECT_TRUE(controller->running);
  EXPECT_EQ(controller->mode, Game::BattleMode::PracticeCaptain);
  EXPECT_GE(controller->mapNumber, 1);
  EXPECT_LE(controller->mapNumber, 4);
  const float dt = 1.0f / 60.0f;
  int32_t frames = 0;
  while (rounds == 0 && frames < 1000) {
    overlay->Step(dt);
    ++frames;
  }
  EXPECT_NEAR(frames, rules::kStartSeconds * 60.0f, 1.0f) << "the start countdown at 60 frames a second";
  EXPECT_FLOAT_EQ(controller->remaining, rules::kRoundSeconds);
  EXPECT_FLOAT_EQ(overlay->roundTimer, rules::kRoundSeconds);
  controller->Halt();
  const float timer = overlay->roundTimer;
  overlay->Step(dt);
  EXPECT_EQ(overlay->roundTimer, timer) << "a halted battle moves no timer";
  Game::GameEventBus::GetInstance()->RemoveListener(game_content::events::kRoundStart, roundListener);
}

// The opponent's economy is the sheet's row of each of the device's guided and practice modes
// (the sheet's start funds, its supply the start supply unless the row gives its own); another
// mode leaves it as it is.
TEST_F(BattleStartOverlayTest, TheEconomyByModeAndTheGuidedMainUnit) {
  const nlohmann::json rows =
      test_support::ReadJsonFile(std::filesystem::path(VELTO_GAME_CONTENT_DIR) / "answers.json")["modes"];
  ASSERT_EQ(rows.size(), 6u) << "the two guides and the four practice modes";
  for (const auto& row : rows) {
    const int32_t mode = row.at("mode");
    int32_t funds = -1, income = 0, supply = 0;
    EXPECT_TRUE(Game::BattleStartOverlay::OpponentEconomy(Game::BattleMode(mode), funds, income, supply)) << mode;
    EXPECT_EQ(funds, rules::kStartFunds);
    EXPECT_EQ(income, row.at("income").get<int32_t>()) << mode;
    EXPECT_EQ(supply, row.value("supply", rules::kStartSupply)) << mode;
    EXPECT_EQ(Game::BattleStartOverlay::AnswerChance(Game::BattleMode(mode)), row.at("answer_chance").get<float>())
        << mode;
  }
  int32_t funds = -1, income = -1, supply = -1;
  EXPECT_FALSE(Game::BattleStartOverlay::OpponentEconomy(Game::BattleMode(7), funds, income, supply));
  EXPECT_EQ(funds + income + supply, -3) << "another mode changes nothing";
  overlay->Show(Game::BattleMode::BattleGuide);
  EXPECT_EQ(controller->participant2->mainUnit->typeId, game_content::leaders::kQueen);
}

// The shared cases of a deployment and a round's start (tests/rules/battle_economy.json, which the
// match server's test reads too): the device's battle keeps the same economy.
TEST_F(BattleStartOverlayTest, DeploymentsAndRoundsKeepTheSharedEconomyCases) {
  const nlohmann::json cases =
      test_support::ReadJsonFile(std::filesystem::path(VELTO_RULE_CASES_DIR) / "battle_economy.json");
  overlay->Show(Game::BattleMode::PracticeRecruit);
  overlay->opponentActive = false;
  Game::BattleParticipant* player = controller->participant1;
  Game::UnitDefinition* unit = Game::UnitCatalog::GetDefinition(player->name, 2, 1);
  player->selectedUnitId = 2;
  ASSERT_FALSE(cases.at("deployments").empty());
  for (const auto& c : cases.at("deployments")) {
    const std::string about = c.at("about");
    unit->bonusB = c["unit"].at("cost");
    unit->bonusD = c["unit"].at("supply_cost");
    unit->bonusC = c["unit"].at("income_bonus");
    ASSERT_EQ(unit->Cost(), c["unit"]["cost"].get<int32_t>());
    controller->incomeCap = c.at("cap");
    player->SetCounters(c.at("funds"), c.at("income"), c.at("supply"));
    const int32_t units = controller->leftUnits->get_Count();
    EXPECT_EQ(overlay->TryDeploy(controller, player), c.at("deployed").get<bool>()) << about;
    const nlohmann::json after =
        c.value("after", nlohmann::json{{"funds", c["funds"]}, {"income", c["income"]}, {"supply", c["supply"]}});
    EXPECT_EQ(player->funds, after.at("funds").get<int32_t>()) << about;
    EXPECT_EQ(player->income, after.at("income").get<int32_t>()) << about;
    EXPECT_EQ(player->supply, after.at("supply").get<int32_t>()) << about;
    EXPECT_EQ(controller->leftUnits->get_Count(), units + (c["deployed"].get<bool>() ? 1 : 0)) << about;
  }
  ASSERT_FALSE(cases.at("rounds").empty());
  for (const auto& c : cases.at("rounds")) {
    controller->supplyPerRound = c.at("supply_per_round");
    player->SetCounters(c.at("funds"), c.at("income"), c.at("supply"));
    overlay->BeginRound(controller);
    EXPECT_EQ(player->funds, c["after"].at("funds").get<int32_t>()) << c.at("about");
    EXPECT_EQ(player->income, c["after"].at("income").get<int32_t>()) << c.at("about");
    EXPECT_EQ(player->supply, c["after"].at("supply").get<int32_t>()) << c.at("about");
  }
}

TEST_F(BattleStartOverlayTest, ADeploymentNeedsFundsAndSupplyAndTheIncomeStaysCapped) {
  overlay->Show(Game::BattleMode::PracticeRecruit);
  Game::BattleParticipant* player = controller->participant1;
  Game::UnitDefinition* swordsman = Game::UnitCatalog::GetDefinition(player->name, 2, 1);
  swordsman->bonusB = 100;  // cost
  swordsman->bonusD = 4;    // supply cost
  swordsman->bonusC = 700;  // income bonus
  player->selectedUnitId = 2;
  player->SetCounters(100, 600, 3);
  EXPECT_FALSE(overlay->TryDeploy(controller, player)) << "supply 3 against 4";
  EXPECT_EQ(player->funds, 100);
  player->supply = 4;
  player->funds = 99;
  EXPECT_FALSE(overlay->TryDeploy(controller, player)) << "funds 99 against 100";
  player->SetCounters(1000, 600, 80);
  const int32_t before = controller->leftUnits->get_Count();
  EXPECT_TRUE(overlay->TryDeploy(controller, player));
  EXPECT_EQ(player->funds, 900);
  EXPECT_EQ(player->supply, 76);
  EXPECT_EQ(player->income, 1300);
  EXPECT_EQ(controller->leftUnits->get_Count(), before + 1);
  EXPECT_EQ(controller->leftUnits->get_Item(before)->serial, 2);
  for (int32_t i = 0; i < 5; ++i) overlay->TryDeploy(controller, player);
  EXPECT_EQ(controller->incomeCap, game_content::tuning::kIncomeCap) << "the sheet's tuning";
  EXPECT_EQ(player->income, game_content::tuning::kIncomeCap) << "never above the cap";
  player->markerVisible = false;
  EXPECT_FALSE(overlay->TryDeploy(controller, player));
}

// A levelled type (above 1000) of a side without prepared copies is read from a copy built for
// the try alone: refused or spawned, that copy goes back to the definition pool.
TEST_F(BattleStartOverlayTest, ATryForALevelledTypeOfAnUnpreparedSideGivesItsCopyBack) {
  overlay->Show(Game::BattleMode::PracticeRecruit);
  Game::BattleParticipant* player = controller->participant1;
  ASSERT_EQ(Game::UnitCatalog::FindCachedDefinition(Game::UnitCatalog::SideKey(player->name, 1002)), nullptr);
  // Two spare copies, so that each Get of the try and of the spawn takes one from the pool.
  Game::UnitDefinitionPool::Release(RuntimeApi::New<Game::UnitDefinition>());
  Game::UnitDefinitionPool::Release(RuntimeApi::New<Game::UnitDefinition>());
  const int32_t spare = Game::UnitDefinitionPool::SpareCount();
  player->selectedUnitId = 1002;
  player->SetCounters(-1, 600, 80);
  EXPECT_FALSE(overlay->TryDeploy(controller, player)) << "funds -1 against the queen's 0";
  EXPECT_EQ(Game::UnitDefinitionPool::SpareCount(), spare) << "a refused try";
  player->SetCounters(0, 600, 80);
  const int32_t units = controller->leftUnits->get_Count();
  EXPECT_TRUE(overlay->TryDeploy(controller, player));
  EXPECT_EQ(controller->leftUnits->get_Count(), units + 1);
  EXPECT_EQ(Game::UnitDefinitionPool::SpareCount(), spare) << "a spawned unit";
}

TEST_F(BattleStartOverlayTest, TheOpponentAnswersByModeAndByTheDominantEnemyType) {
  namespace thresholds = game_content::opponent_thresholds;
  const std::set<int32_t> answers3 = SheetAnswers(3);
  ASSERT_FALSE(answers3.empty());
  // Each of the sheet's answer thresholds turns the answer at its own number.
  EXPECT_EQ(Game::BattleStartOverlay::AnswerTo(0, thresholds::kCheapestAnswerIncome - 1), 0);
  EXPECT_EQ(Game::BattleStartOverlay::AnswerTo(0, thresholds::kCheapestAnswerIncome), 3);
  for (int32_t i = 0; i < 50; ++i) {
    const int32_t a = Game::BattleStartOverlay::AnswerTo(3, 100);
    EXPECT_TRUE(answers3.count(a)) << a;
    const int32_t big = Game::BattleStartOverlay::AnswerTo(-1, thresholds::kStrongAnswerIncome + 1);
    EXPECT_TRUE(big >= 8 && big <= 14) << big;
    const int32_t mid = Game::BattleStartOverlay::AnswerTo(1001, thresholds::kMixedAnswerIncome + 1);
    EXPECT_TRUE(mid >= 0 && mid <= 7) << mid;
  }
  EXPECT_EQ(Game::BattleStartOverlay::AnswerTo(-1, thresholds::kMixedAnswerIncome), 0)
      << "no enemy and little income: the last row";
  // Each dominant type is answered from its own list of the sheet's table by type; a type the
  // table gives no answers (or none at all past it) falls to the income's rows.
  const auto& answers = game_content::opponent::kAnswersByDominant;
  for (size_t dominant = 1; dominant <= answers.size(); ++dominant) {
    for (int32_t i = 0; i < 20; ++i) {
      const int32_t a = Game::BattleStartOverlay::AnswerTo(int32_t(dominant), thresholds::kCheapestAnswerIncome - 1);
      if (dominant == answers.size() || answers[dominant].empty()) {
        EXPECT_EQ(a, 0) << dominant;
      } else {
        EXPECT_NE(std::find(answers[dominant].begin(), answers[dominant].end(), a), answers[dominant].end())
            << dominant << " answered " << a;
      }
    }
  }

  overlay->Show(Game::BattleMode::PracticeCaptain);
  Game::BattleParticipant* player = controller->participant1;
  Game::BattleParticipant* cpu = controller->participant2;
  EXPECT_EQ(Game::BattleStartOverlay::DominantType(controller->leftUnits), 1001) << "only the main unit";
  for (int32_t i = 0; i < 2; ++i) controller->SpawnUnit(player, 10 + i, 3, 1);  // supply 1 each
  controller->SpawnUnit(player, 20, 1, 1);                                      // supply 2
  EXPECT_EQ(Game::BattleStartOverlay::DominantType(controller->leftUnits), 1)
      << "equal sums: the type reached first stays";
  controller->SpawnUnit(player, 21, 3, 1);
  EXPECT_EQ(Game::BattleStartOverlay::DominantType(controller->leftUnits), 3);
  for (int32_t i = 0; i < 20; ++i) {
    const int32_t mode3 = overlay->ChooseOpponentUnit(controller, cpu);
    EXPECT_TRUE(answers3.count(mode3)) << "mode 3 always answers: " << mode3;
  }
  controller->mode = Game::BattleMode::PracticeRecruit;
  cpu->income = thresholds::kAnyUnitIncome - 1;
  int32_t answered = 0;
  for (int32_t i = 0; i < 40; ++i) {
    const int32_t pick = overlay->ChooseOpponentUnit(controller, cpu);
    EXPECT_TRUE(pick >= 0 && pick <= 7) << "an income below the sheet's any-unit income: a random type 0 to 7";
    answered += int32_t(answers3.count(pick));
  }
  EXPECT_LT(answered, 40) << "mode 1 never answers";
  cpu->funds = thresholds::kSavingsFunds;
  const int32_t saved = overlay->ChooseOpponentUnit(controller, cpu);
  EXPECT_TRUE(saved == 14 || saved == 15) << saved;
}

// Neither the stored nor the shipped unit table reads: the catalogue's table is empty, not none,
// and a practice battle starts without its units, each missing one logged, and runs on.
TEST_F(BattleStartOverlayTest, APracticeBattleWithoutAReadableUnitTableStartsWithoutItsUnits) {
  const char* unreadable = "name,id,hitPoints\nKing,1001,NaN\nQueen,1002,520";
  // The set-up's shipped table gives way to the unreadable one, and its tables read so far go.
  std::string shipped = std::string(game_content::resource_folders::kTables) + game_content::tables::kUnits;
  for (char& c : shipped) c = char(std::tolower(static_cast<unsigned char>(c)));
  const auto range = m_Resources->GetPathRange(shipped.c_str());
  m_Resources->m_Container.erase(range.first, range.second);
  ShipTables({{game_content::tables::kUnits, unreadable}});
  PreferenceStore::SetString(std::string(game_content::tables::kKeyPrefix) + game_content::tables::kUnits, unreadable);
  Game::UnitCatalog::ForgetRunState();
  LogCapture log;
  overlay->Show(Game::BattleMode::PracticeRecruit);
  for (int32_t frame = 0; frame < 600; ++frame) RunFrame();
  EXPECT_EQ(controller->participant1->mainUnit, nullptr);
  EXPECT_EQ(controller->participant2->mainUnit, nullptr);
  EXPECT_EQ(log.Count("UnitCatalog: the shipped table Units could not be read either, the table is empty"), 1u)
      << log.Text();
  EXPECT_EQ(log.Count("BattleController: unit type 1001 is not in the unit catalogue"), 2u) << "once a side";
  EXPECT_FALSE(log.Contains("NullReferenceException")) << log.Text();
  controller->FinishBattle();
}

TEST_F(BattleStartOverlayTest, APracticeBattlePlaysToItsEndTheSameWayOnEveryRun) {
  Game::BattleController::traceBattles = true;
  auto play = [&](uint32_t seed, int32_t& frames, std::string& hash) -> int32_t {
    // Each run starts as a new player would: its clock, its pools, its random numbers.
    Seed(seed);
    StartRunOver();
    overlay->deployTimer = 0.08f;  // as a new scene's overlay has it; Show keeps the timer
    int32_t over = 0, finished = 0;
    auto* listener = System::MakeCallableDelegate<Game::EventListener>([&over](Game::GameEvent*) { ++over; });
    Game::GameEventBus::GetInstance()->AddListener(game_content::events::kBattleOver, listener);
    auto* done = System::MakeCallableDelegate<System::Action>([&finished] { ++finished; });
    controller->AddSecondEventHandler(done);
    LogCapture log;
    overlay->Show(Game::BattleMode::PracticeWarlord);
    frames = 0;
    while (finished == 0 && frames < 60 * 60 * 20) {
      RunFrame();
      ++frames;
    }
    for (const std::string& line : log.Lines())
      if (line.rfind("battle-hash ", 0) == 0) hash = line;
    Game::GameEventBus::GetInstance()->RemoveListener(game_content::events::kBattleOver, listener);
    controller->RemoveSecondEventHandler(done);
    EXPECT_EQ(over, 1) << "event 10004 once";
    EXPECT_FALSE(controller->running) << "the end sequence stops the battle";
    const int32_t side = over == 1 ? controller->losingSide : -1;
    controller->FinishBattle();
    // The cleared units go at the end of the frame, the last hops within 0.667 s.
    for (int32_t i = 0; i < 60; ++i) RunFrame();
    return side;
  };
  int32_t framesA = 0, framesB = 0;
  std::string hashA, hashB;
  const int32_t loserA = play(7, framesA, hashA);
  EXPECT_NE(loserA, -1) << "a practice battle ends";
  EXPECT_FALSE(hashA.empty());
  const int32_t loserB = play(7, framesB, hashB);
  EXPECT_EQ(loserA, loserB);
  EXPECT_EQ(framesA, framesB);
  EXPECT_EQ(hashA, hashB) << "the same battle on every run";
}
}  // namespace
