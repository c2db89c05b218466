// The unit catalogue over the data-table cache and the level scaling of levelled units.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitEffectRegistry.h"
#include "Managed/Engine/Math/Mathf.h"
#include "tests/Game/Battle/BattleTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
using namespace game_battle_tests;
namespace tables = game_content::tables;
using TableMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;

// Unit 1001 grows its hit points compound by 0.1, attack A linearly by 15, attack B linearly
// by 0.1 (10 becomes 10.2 at level 3), its attack rate linearly by 0.5, its reach compound by
// 0.5 and keeps its armor (mode 2, factor 0). Unit 1002 has no scaling record.
const char* const kUnits =
    "name,id,placement,bonusC,bonusD,bonusB,hitPoints,targetClass,armor,moveSpeed,attackA,attackB,reach,attackRate,"
    "link,projectile,effects\n"
    "Guard,1000,0,1,2,3,40,1,2,0.5,6,3,1.5,1.25,,,\n"
    "Hero,1001,1,0,0,0,100,3,10,0.25,100,10,2,1.5,,Arrow,101|1|-1|20#111|3|-1|0.25\n"
    "Rogue,1002,1,0,0,0,80,3,4,0.25,20,10,2,1.5,,,\n";
const char* const kScaling =
    "id,hpMode,hpFactor,attackAMode,attackAFactor,attackBMode,attackBFactor,rateMode,rateFactor,reachMode,reachFactor,"
    "armorMode,armorFactor\n"
    "1001,2,0.1,1,15,1,0.1,1,0.5,2,0.5,2,0\n";

class UnitCatalogTest : public BattleTest {
 protected:
  void ShipOwnUnits() { ShipTables({{tables::kUnits, kUnits}, {tables::kLevelScaling, kScaling}}); }
};

struct ScaleCase {
  int level;
  int mode;
  float base;
  float factor;
  float expected;
  int roundedUp;
};

TEST_F(UnitCatalogTest, ScaleValueGrowsInSinglePrecisionAndIntegersRoundUp) {
  const ScaleCase cases[] = {
      {5, 2, 100.0f, 0.1f, 146.410004f, 147},                                     // 100 x 1.1 four times
      {3, 2, 100.0f, 0.1f, 121.0f, 121},                                          // exactly 121 in float32
      {3, 1, 100.0f, 15.0f, 130.0f, 130},     {3, 1, 10.0f, 0.1f, 10.2f, 11},     // 10.2 rounds up
      {4, 2, 10.0f, 0.0f, 10.0f, 10},                                             // factor 0 leaves it; 10.0 stays 10
      {3, 2, 100.0f, -0.5f, 25.0f, 25},                                           // a negative factor shrinks
      {1, 2, 100.0f, 0.1f, 100.0f, 100},      {5, 7, 100.0f, 0.1f, 100.0f, 100},  // an unknown mode leaves the value
  };
  for (const ScaleCase& c : cases) {
    const float value = Game::LevelScaling::ScaleValue(c.level, c.mode, c.base, c.factor);
    EXPECT_EQ(value, c.expected) << "level " << c.level << " mode " << c.mode << " factor " << c.factor;
    EXPECT_EQ(VeltoEngine::Mathf::CeilToInt(value), c.roundedUp) << "level " << c.level << " mode " << c.mode;
  }
}

TEST_F(UnitCatalogTest, BuildDefinitionScalesTheSixNumbersOfAFreshCopy) {
  ShipOwnUnits();
  Game::UnitDefinition* base = Game::UnitCatalog::GetUnitById(1001);
  ASSERT_NE(base, nullptr);
  Game::UnitDefinition* five = Game::LevelScaling::BuildDefinition(1001, 5);
  EXPECT_NE(five, base);
  EXPECT_EQ(five->hitPoints, 147) << "146.41 in float32, rounded up";
  Game::UnitDefinition* three = Game::LevelScaling::BuildDefinition(1001, 3);
  EXPECT_NE(three, five) << "a new copy on every call";
  EXPECT_EQ(three->hitPoints, 121);
  EXPECT_EQ(three->attackA, 130);
  EXPECT_EQ(three->attackB, 11) << "10.2 rounds up";
  EXPECT_EQ(three->armor, 10) << "10.0 stays";
  EXPECT_EQ(three->attackRate, 2.5f) << "floats are not rounded";
  EXPECT_EQ(three->reach, 4.5f);
  EXPECT_EQ(Text(three->name), "Hero") << "other fields are copied";
  EXPECT_EQ(three->moveSpeed, 0.25f);
  EXPECT_EQ(base->hitPoints, 100) << "the shared record is untouched";
  for (int level : {1, 0}) {
    Game::UnitDefinition* plain = Game::LevelScaling::BuildDefinition(1001, level);
    EXPECT_EQ(plain->hitPoints, 100);
    EXPECT_EQ(plain->attackB, 10);
  }
}

TEST_F(UnitCatalogTest, ALevelledUnitWithoutAScalingRecordComesUnscaledWithAWarning) {
  ShipOwnUnits();
  LogCapture log;
  Game::UnitDefinition* copy = Game::LevelScaling::BuildDefinition(1002, 4);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->hitPoints, 80);
  EXPECT_TRUE(log.Contains("LevelScaling: unit 1002 has no scaling record")) << log.Text();
}

TEST_F(UnitCatalogTest, OutsideABattleOrdinaryIdsGiveTheSharedRecordAndLevelledOnesACopy) {
  ShipOwnUnits();
  Game::UnitDefinition* shared = Game::UnitCatalog::GetUnitById(1000);
  EXPECT_EQ(Game::UnitCatalog::GetDefinition(S("left"), 1000, 7), shared);
  Game::UnitDefinition* hero = Game::UnitCatalog::GetDefinition(S("left"), 1001, 5);
  EXPECT_NE(hero, Game::UnitCatalog::GetUnitById(1001));
  EXPECT_EQ(hero->hitPoints, 147);
  EXPECT_EQ(Game::UnitCatalog::GetUnitById(4242), nullptr);
  EXPECT_EQ(Text(Game::UnitCatalog::SideKey(S("left"), 1001)), "left_1001");
}

TEST_F(UnitCatalogTest, TheBuiltDataFolderTablesLoad) {
  ShipTables();
  Game::UnitDefinition* king = Game::UnitCatalog::GetUnitById(1001);
  ASSERT_NE(king, nullptr);
  EXPECT_EQ(Text(king->name), "King");
  EXPECT_TRUE(king->HasFixedPosition());
  EXPECT_EQ(king->hitPoints, 300);
  EXPECT_EQ(Text(king->projectile), "Arrow");
  EXPECT_EQ(Game::UnitEffectRegistry::GetDefinitions(1001)->get_Count(), 3) << "levelled units register their effects";
  EXPECT_EQ(Game::UnitEffectRegistry::GetDefinitions(5)->get_Count(), 0) << "ordinary units do not";
  EXPECT_EQ(Game::UnitCatalog::GetTuning(S("incomeCap")), 2000.0f);
  EXPECT_EQ(Game::UnitCatalog::GetTuning(S("noSuchKey")), 0.0f);
  size_t listed = 0;
  auto* lists = Game::UnitCatalog::GetUnitListRecords();
  for (size_t i = 0; i < lists->GetLength(); ++i) listed += lists->Data()[i] != nullptr;
  EXPECT_EQ(listed, 18u);
  ASSERT_NE(Game::UnitCatalog::FindEighthRecord(3), nullptr);
  EXPECT_EQ(Text(Game::UnitCatalog::FindEighthRecord(3)->kind), "coins");
  EXPECT_EQ(Game::UnitCatalog::FindEighthRecord(99), nullptr);
  ASSERT_NE(Game::UnitCatalog::FindProgressById(2), nullptr);
  EXPECT_EQ(Game::UnitCatalog::FindProgressById(2)->amount, 80);
  EXPECT_EQ(Game::UnitCatalog::FindProgress(S("daily"), 3), Game::UnitCatalog::FindProgressById(3));
  EXPECT_EQ(Game::UnitCatalog::GetProgressOfFixedKey()->get_Count(), 3);
  EXPECT_GE(Game::UnitCatalog::GetProgressInGroup(1)->get_Count(), 3);
  // King: 300 hit points growing linearly by 40 from the shipped scaling table.
  EXPECT_EQ(Game::LevelScaling::BuildDefinition(1001, 3)->hitPoints, 380);
}

TEST_F(UnitCatalogTest, ProgressValuesFollowTheStepHeldToTheIntRange) {
  auto* record = RuntimeApi::New<Game::ProgressRecord>();
  // A server's table and total may be any ints: the value never wraps around.
  const struct {
    int step;
    int amount;
    int total;
    int expected;
  } cases[] = {{0, 5, 7, 0},
               {-1, 5, 7, -85},
               {4, 5, 7, 20},
               {4, 5, 1, 10},
               {1, 50, 2147483600, 2147483647},
               {-1, 50, 2147483600, -2147483647 - 1},
               {-1, -50, 2147483600, 2147483647},
               {1, 2147483647, -2147483647 - 1, -2147483647 - 1},
               {-2147483647 - 1, 1, 5, 0}};
  for (const auto& c : cases) {
    record->step = c.step;
    record->amount = c.amount;
    EXPECT_EQ(Game::UnitCatalog::ProgressValueOf(record, c.total), c.expected)
        << "step " << c.step << ", amount " << c.amount;
  }
  EXPECT_EQ(Game::UnitCatalog::ProgressValueOf(nullptr, 3), 0);
}

TEST_F(UnitCatalogTest, AServerUpdateReloadsTheUnitTuningAndScalingTables) {
  ShipOwnUnits();
  ASSERT_EQ(Game::UnitCatalog::GetUnitById(1000)->hitPoints, 40);
  ASSERT_EQ(Game::LevelScaling::BuildDefinition(1001, 3)->hitPoints, 121);
  Game::UnitCatalog::GetTuning(S("incomeCap"));
  auto* update = RuntimeApi::New<TableMap>();
  update->Add(
      S(tables::kUnits),
      S(std::string(
          "name,id,placement,bonusC,bonusD,bonusB,hitPoints,targetClass,armor,moveSpeed,attackA,"
          "attackB,reach,attackRate,link,projectile,effects\nGuard,1000,0,1,2,3,44,1,2,0.5,6,3,1.5,1.25,,,\n")));
  update->Add(S(tables::kTuning), S("key,value\nincomeCap,3000\n"));
  update->Add(S(tables::kLevelScaling),
              S(std::string("id,hpMode,hpFactor,attackAMode,attackAFactor,attackBMode,attackBFactor,rateMode,"
                            "rateFactor,reachMode,reachFactor,armorMode,armorFactor\n"
                            "1001,1,50,0,0,0,0,0,0,0,0,0,0\n")));
  Game::DataTableCache::GetInstance()->ApplyServerUpdate(update);
  EXPECT_EQ(Game::UnitCatalog::GetUnitById(1000)->hitPoints, 44);
  EXPECT_NE(Game::UnitCatalog::GetUnitById(1001), nullptr) << "an id the new table lacks keeps its record";
  EXPECT_EQ(Game::UnitCatalog::GetTuning(S("incomeCap")), 3000.0f);
  EXPECT_EQ(Game::LevelScaling::BuildDefinition(1001, 3)->hitPoints, 200) << "the server's scaling takes effect";
}

TEST_F(UnitCatalogTest, AnUnreadableServerTableKeepsThePreviousOneAndIsLoggedOnce) {
  ShipOwnUnits();
  ASSERT_EQ(Game::UnitCatalog::GetUnitById(1000)->hitPoints, 40);
  auto* update = RuntimeApi::New<TableMap>();
  update->Add(S(tables::kUnits), S("name,id,hitPoints\nGuard,1000,lots\n"));
  LogCapture log;
  Game::DataTableCache::GetInstance()->ApplyServerUpdate(update);
  EXPECT_EQ(Game::UnitCatalog::GetUnitById(1000)->hitPoints, 40);
  EXPECT_EQ(log.Count("UnitCatalog: table " + std::string(tables::kUnits) + " could not be read"), 1u) << log.Text();
}
}  // namespace
