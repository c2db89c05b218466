// The unit catalogue over the data-table cache and the level scaling of levelled units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitEffectRegistry.h"
#include "Managed/Engine/Math/Mathf.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "tests/Game/Battle/BattleTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/SheetFiles.h"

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
// Mode 1 adds the factor once for each level above the first, and mode 2 multiplies by one plus
// the factor as often. At level 3 attack A is 100 + 2 * 15 = 130 and the reach is 2 * 1.5 * 1.5 =
// 4.5.
const char* const kScaling =
    "id,hpMode,hpFactor,attackAMode,attackAFactor,attackBMode,attackBFactor,rateMode,rateFactor,reachMode,reachFactor,"
    "armorMode,armorFactor\n"
    "1001,2,0.1,1,15,1,0.1,1,0.5,2,0.5,2,0\n";

// The row of a sheet table whose column holds the value.
nlohmann::json SheetRow(const std::filesystem::path& sheet, const char* table, const char* column, int32_t value) {
  for (const auto& row : test_support::SheetTableRows(sheet, table))
    if (row.at(column) == value) return row;
  // A missing row throws with the table, column and value in its message, so a changed sheet shows
  // up as that and not as a puzzling mismatch further on.
  throw std::runtime_error(std::string("the sheet's table ") + table + " has no row of " + column + " " +
                           std::to_string(value));
}

class UnitCatalogTest : public BattleTest {
 protected:
  // Replaces the unit and scaling tables by the small ones above, for tests that expect literal
  // numbers. Tests that compare with the content sheet call ShipTables without arguments instead.
  void ShipOwnUnits() { ShipTables({{tables::kUnits, kUnits}, {tables::kLevelScaling, kScaling}}); }
};

// The shared cases of a number grown to its level (tests/rules/level_scaling.json, which the
// match server's test reads too).
TEST_F(UnitCatalogTest, ScaleValueGrowsInSinglePrecisionAndIntegersRoundUp) {
  const nlohmann::json cases =
      test_support::ReadJsonFile(std::filesystem::path(VELTO_RULE_CASES_DIR) / "level_scaling.json").at("cases");
  // An empty case list would let the loop below pass without checking anything.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const float value = Game::LevelScaling::ScaleValue(c.at("level"), Game::LevelGrowth(c.at("mode").get<int32_t>()),
                                                       c.at("base").get<float>(), c.at("factor").get<float>());
    // The comparison is exact on purpose. The expected number is read as a float, so a result
    // worked out in another precision or order of steps may differ in its last bit, and rounding
    // up can turn that bit into a whole point.
    EXPECT_EQ(value, c.at("expected").get<float>()) << c;
    EXPECT_EQ(VeltoEngine::Mathf::CeilToInt(value), c.at("rounded_up").get<int32_t>()) << c;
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
  // Level 3 is 100 * 1.1 * 1.1, and the single-precision product must not come out above 121: the
  // slightest excess would round up to 122.
  EXPECT_EQ(three->hitPoints, 121);
  EXPECT_EQ(three->attackA, 130);
  EXPECT_EQ(three->attackB, 11) << "10.2 rounds up";
  EXPECT_EQ(three->armor, 10) << "10.0 stays";
  EXPECT_EQ(three->attackRate, 2.5f) << "floats are not rounded";
  EXPECT_EQ(three->reach, 4.5f);
  EXPECT_EQ(Text(three->name), "Hero") << "other fields are copied";
  EXPECT_EQ(three->moveSpeed, 0.25f);
  EXPECT_EQ(base->hitPoints, 100) << "the shared record is untouched";
  // Growth starts at level 2. Level 1 is the base itself, and level 0 is treated the same way
  // instead of shrinking the numbers by one step.
  for (int level : {1, 0}) {
    Game::UnitDefinition* plain = Game::LevelScaling::BuildDefinition(1001, level);
    EXPECT_EQ(plain->hitPoints, 100);
    EXPECT_EQ(plain->attackB, 10);
  }
}

// Unit 1002 is in the unit table but has no row in the scaling table. The caller still gets a
// usable definition with the base 80 hit points at level 4, and the gap is reported in the log and
// not by a null or an exception.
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
  // The level 7 has no effect on unit 1000: the very same pointer comes back, so a caller that
  // wrote to it would change the shared record. Unit 1001 at level 5 comes as a scaled copy.
  EXPECT_EQ(Game::UnitCatalog::GetDefinition(S("left"), 1000, 7), shared);
  Game::UnitDefinition* hero = Game::UnitCatalog::GetDefinition(S("left"), 1001, 5);
  EXPECT_NE(hero, Game::UnitCatalog::GetUnitById(1001));
  EXPECT_EQ(hero->hitPoints, 147);
  EXPECT_EQ(Game::UnitCatalog::GetUnitById(4242), nullptr);
  EXPECT_EQ(Text(Game::UnitCatalog::SideKey(S("left"), 1001)), "left_1001");
}

// The built data folder's tables load as the sheet writes them: its King, tuning, unit sets,
// items, progress and the King's growth by the sheet's scaling row.
TEST_F(UnitCatalogTest, TheBuiltDataFolderTablesLoad) {
  // Nearly all expected values below are read from the sheet at run time, so rebalancing a unit
  // there needs no change here; what is tested is that the built table and its readers keep the
  // values.
  ShipTables();
  const std::filesystem::path sheet(VELTO_GAME_CONTENT_DIR);
  const nlohmann::json kingRow = SheetRow(sheet, "Units", "id", game_content::leaders::kKing);
  Game::UnitDefinition* king = Game::UnitCatalog::GetUnitById(game_content::leaders::kKing);
  ASSERT_NE(king, nullptr);
  EXPECT_EQ(Text(king->name), kingRow.at("name").get<std::string>());
  EXPECT_EQ(king->HasFixedPosition(), kingRow.at("placement") == 1);
  EXPECT_EQ(king->hitPoints, kingRow.at("hitPoints").get<int32_t>());
  EXPECT_EQ(Text(king->projectile), kingRow.at("projectile").get<std::string>());
  const std::string effects = kingRow.at("effects");
  ASSERT_FALSE(effects.empty()) << "the King carries the sheet's effects";
  // Effects are separated by '#', so their number is the count of separators plus one:
  // "101|1|-1|20#111|3|-1|0.25" has one separator and two effects. The check for an empty text
  // above matters, as that would count as one.
  EXPECT_EQ(Game::UnitEffectRegistry::GetDefinitions(game_content::leaders::kKing)->get_Count(),
            int32_t(std::count(effects.begin(), effects.end(), '#')) + 1)
      << "levelled units register their effects";
  EXPECT_EQ(Game::UnitEffectRegistry::GetDefinitions(5)->get_Count(), 0) << "ordinary units do not";
  EXPECT_EQ(Game::UnitCatalog::GetTuning(S("incomeCap")), float(game_content::tuning::kIncomeCap));
  EXPECT_EQ(Game::UnitCatalog::GetTuning(S("noSuchKey")), 0.0f);
  // The list of unit sets can hold null slots, so its length says nothing about how many sets were
  // read. The filled slots are counted and compared with the rows of the sheet.
  size_t listed = 0;
  auto* lists = Game::UnitCatalog::GetUnitListRecords();
  for (size_t i = 0; i < lists->GetLength(); ++i) listed += lists->Data()[i] != nullptr;
  EXPECT_EQ(listed, test_support::SheetTableRows(sheet, tables::kUnitSets).size());
  const nlohmann::json item = test_support::SheetTableRows(sheet, tables::kItems).back();
  ASSERT_NE(Game::UnitCatalog::FindEighthRecord(item.at("id")), nullptr);
  EXPECT_EQ(Text(Game::UnitCatalog::FindEighthRecord(item.at("id"))->kind), item.at("kind").get<std::string>());
  EXPECT_EQ(Game::UnitCatalog::FindEighthRecord(99), nullptr);
  const nlohmann::json progress = test_support::SheetTableRows(sheet, tables::kProgress);
  const nlohmann::json& second = progress.at(1);
  ASSERT_NE(Game::UnitCatalog::FindProgressById(second.at("id")), nullptr);
  EXPECT_EQ(Game::UnitCatalog::FindProgressById(second.at("id"))->amount, second.at("amount").get<int32_t>());
  const auto fixed = std::count_if(progress.begin(), progress.end(), [](const nlohmann::json& row) {
    return row.at("key") == game_content::texts::kProgressFixedKey;
  });
  EXPECT_EQ(Game::UnitCatalog::GetProgressOfFixedKey()->get_Count(), int32_t(fixed));
  // Both lookups must end at the same record object, not at two records with equal contents.
  EXPECT_EQ(Game::UnitCatalog::FindProgress(S(game_content::texts::kProgressFixedKey), 3),
            Game::UnitCatalog::FindProgressById(3));
  const auto inGroup1 =
      std::count_if(progress.begin(), progress.end(), [](const nlohmann::json& row) { return row.at("group") == 1; });
  EXPECT_EQ(Game::UnitCatalog::GetProgressInGroup(1)->get_Count(), int32_t(inGroup1));
  // The King's hit points at level 3 by the sheet's scaling row (the scaling's own cases above).
  const nlohmann::json scaling = SheetRow(sheet, "LevelScaling", "id", game_content::leaders::kKing);
  // The expected value repeats the two steps of the scaling on the sheet's own numbers,
  // single-precision growth and then rounding up.
  EXPECT_EQ(Game::LevelScaling::BuildDefinition(game_content::leaders::kKing, 3)->hitPoints,
            int32_t(std::ceil(Game::LevelScaling::ScaleValue(3, Game::LevelGrowth(scaling.at("hpMode").get<int32_t>()),
                                                             kingRow.at("hitPoints").get<float>(),
                                                             scaling.at("hpFactor").get<float>()))));
}

// The shipped leaders grow gently: each number at a level is the sheet's level-1 number grown by
// its scaling row (rounded up), and level 10's hit points and attacks are short of twice level 1's.
TEST_F(UnitCatalogTest, TheShippedLeadersGrowGentlyFromLevel1ToLevel10) {
  ShipTables();
  const std::filesystem::path sheet(VELTO_GAME_CONTENT_DIR);
  for (const int32_t id : {game_content::leaders::kKing, game_content::leaders::kQueen}) {
    const nlohmann::json unit = SheetRow(sheet, "Units", "id", id);
    const nlohmann::json scaling = SheetRow(sheet, "LevelScaling", "id", id);
    // One row for each whole-number field that grows: its column in the unit sheet, its mode and
    // factor columns in the scaling sheet, and a pointer to the member, so that a single loop can
    // read all four from a definition.
    const struct {
      const char* base;
      const char* mode;
      const char* factor;
      int32_t Game::UnitDefinition::*field;
      bool gentle;  // short of twice level 1 at level 10 (an armour of 1 or 2 grows by whole points)
    } numbers[] = {{"hitPoints", "hpMode", "hpFactor", &Game::UnitDefinition::hitPoints, true},
                   {"armor", "armorMode", "armorFactor", &Game::UnitDefinition::armor, false},
                   {"attackA", "attackAMode", "attackAFactor", &Game::UnitDefinition::attackA, true},
                   {"attackB", "attackBMode", "attackBFactor", &Game::UnitDefinition::attackB, true}};
    for (const int32_t level : {1, 2, 10}) {
      Game::UnitDefinition* leader = Game::LevelScaling::BuildDefinition(id, level);
      ASSERT_NE(leader, nullptr);
      for (const auto& n : numbers) {
        const std::string about = std::to_string(id) + " " + n.base + " at level " + std::to_string(level);
        const float base = unit.at(n.base).get<float>();
        const float grown = Game::LevelScaling::ScaleValue(level, Game::LevelGrowth(scaling.at(n.mode).get<int32_t>()),
                                                           base, scaling.at(n.factor).get<float>());
        EXPECT_EQ(leader->*n.field, int32_t(std::ceil(grown))) << about;
        // At level 1 nothing has grown yet, so the number must be the sheet's own. This also
        // catches a scaling function that is wrong in the same way on both sides of the check
        // above.
        if (level == 1) {
          EXPECT_EQ(leader->*n.field, int32_t(base)) << about;
        }
        // Armor is left out because rounding up is too coarse for small numbers: a base of 1 that
        // grows at all, say to 1.1, already becomes 2, which is not less than twice 1.
        if (level == 10 && n.gentle) {
          EXPECT_LT(leader->*n.field, 2 * int32_t(base)) << about << ": short of twice level 1";
        }
      }
      // The definition goes back to the pool after the last read of its fields; nothing may use
      // the pointer past this line.
      Game::UnitDefinitionPool::Release(leader);
    }
  }
}

// What the battle reads of a unit is the column the sheet gives that role: a table whose columns
// hold distinct numbers gives each accessor its role's column.
TEST_F(UnitCatalogTest, EachAccessorReadsTheColumnOfItsRoleInTheSheet) {
  namespace roles = game_content::unit_columns;
  const nlohmann::json sheet =
      test_support::ReadJsonFile(std::filesystem::path(VELTO_GAME_CONTENT_DIR) / "tables.json");
  nlohmann::json columns = nlohmann::json::array();
  // If the sheet has no unit table, the columns stay an empty array and the assertion below stops
  // the test before an empty table is shipped.
  for (const auto& table : sheet.at("tables"))
    if (table.at("name") == tables::kUnits) columns = table.at("columns");
  ASSERT_FALSE(columns.empty());
  std::string header, row;
  std::map<std::string, int32_t> held;
  // Column i holds 100 + i, so no two columns share a number and the third one, for example, holds
  // 102. When an accessor fails its check, the value it returned less 100 is the index of the
  // column it read.
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string name = columns[i].at("name");
    const std::string type = columns[i].at("type");
    const int32_t number = 100 + int32_t(i);
    held[name] = number;
    header += (i ? "," : "") + name;
    // Two cells break the pattern: the id is 7, by which the record is looked up below, and the
    // name is Probe. Other text columns stay blank, as a bare number is not meant for them.
    row += std::string(i ? "," : "") + (name == "id"     ? "7"
                                        : type == "text" ? (name == "name" ? "Probe" : "")
                                                         : std::to_string(number));
  }
  ShipTables({{tables::kUnits, header + "\n" + row + "\n"}});
  Game::UnitDefinition* probe = Game::UnitCatalog::GetUnitById(7);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->Cost(), held.at(roles::kCost));
  EXPECT_EQ(probe->SupplyCost(), held.at(roles::kSupplyCost));
  EXPECT_EQ(probe->IncomeBonus(), held.at(roles::kIncomeBonus));
  EXPECT_EQ(probe->CardThreshold(), held.at(roles::kCardThreshold));
}

TEST_F(UnitCatalogTest, ProgressValuesFollowTheStepHeldToTheIntRange) {
  auto* record = RuntimeApi::New<Game::ProgressRecord>();
  // A server's table and total may be any ints: the value never wraps around.
  const struct {
    // The expected values fit (total + 10) / step, cut to a whole number, times amount. With step
    // 4, amount 5 and total 7 that is 17 / 4 = 4, times 5 is 20; dividing last would give 21. Step
    // 0 gives 0 without a division, and a product beyond the int range stops at the nearer end.
    // The smallest int is written as a subtraction because 2147483648 does not fit an int.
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
  // A missing record counts as 0, so a caller may pass on the result of a failed lookup unchecked.
  EXPECT_EQ(Game::UnitCatalog::ProgressValueOf(nullptr, 3), 0);
}

TEST_F(UnitCatalogTest, AServerUpdateReloadsTheUnitTuningAndScalingTables) {
  ShipOwnUnits();
  // All three tables are read once before the update. The checks after it therefore show that
  // values already held in memory are replaced, not just that a first read finds the new text; the
  // tuning value is fetched for this alone.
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
  // The hit points combine old and new: the base of 100 is kept from the first unit table, since
  // the new one lists unit 1000 alone, and the new scaling adds 50 for each of the two levels
  // above the first, which makes 200.
  EXPECT_EQ(Game::LevelScaling::BuildDefinition(1001, 3)->hitPoints, 200) << "the server's scaling takes effect";
}

// The level scaling reads its table through the data-table cache as the other tables do: after a
// restart the server's stored table is the one that scales, not the shipped copy.
TEST_F(UnitCatalogTest, AfterARestartTheServersStoredScalingTableScales) {
  ShipOwnUnits();
  auto* update = RuntimeApi::New<TableMap>();
  update->Add(S(tables::kLevelScaling),
              S(std::string("id,hpMode,hpFactor,attackAMode,attackAFactor,attackBMode,attackBFactor,rateMode,"
                            "rateFactor,reachMode,reachFactor,armorMode,armorFactor\n"
                            "1001,1,50,0,0,0,0,0,0,0,0,0,0\n")));
  Game::DataTableCache::GetInstance()->ApplyServerUpdate(update);
  // These two calls stand for the restart. They drop what the catalogue and the scaling hold in
  // memory, so the 200 (100 + 2 * 50) has to come from reading the table again; the first table
  // would give 121.
  Game::UnitCatalog::ForgetRunState();
  Game::LevelScaling::ForgetRunState();
  EXPECT_EQ(Game::LevelScaling::BuildDefinition(1001, 3)->hitPoints, 200) << "the stored server's scaling";
}

// One number cell of a table the catalogue reads, made one its reader refuses.
struct UnreadableCell {
  const char* table;
  const char* column;
  const char* cell;
};
// The cells cover different ways to be unreadable: words for special floats, digits too long for
// an int, plain text, an exponent in a whole-number column and a sign without digits. The tests
// expect a format exception for all of them, overflow included. The first entry must stay one of
// the unit table, because a later test takes it by index and stores it under that table's key.
const UnreadableCell kUnreadableCells[] = {
    {tables::kUnits, "hitPoints", "NaN"}, {tables::kUnits, "id", "12345678901234567890"},
    {tables::kUnits, "moveSpeed", "nan"}, {tables::kTuning, "value", "NaN"},
    {tables::kTuning, "value", "inf"},    {tables::kLevelScaling, "hpMode", "99999999999"},
    {tables::kUnitSets, "set", "one"},    {tables::kProgress, "amount", "1e3"},
    {tables::kItems, "value", "-"},
};

// The built table of the case with the cell of its first record replaced.
std::string WithUnreadableCell(const UnreadableCell& c) {
  // Splits the header to find the column's position, then skips as many commas in the first
  // record. In "key,value\nincomeCap,2000\n" with the column value and the cell NaN, the second
  // line becomes "incomeCap,NaN". The split knows no quoting, so the cells before the replaced one
  // must not contain commas.
  std::string text = BuiltTable(c.table);
  const size_t headerEnd = text.find('\n');
  std::vector<std::string> names;
  for (size_t from = 0;;) {
    const size_t comma = text.find(',', from);
    // The last name has no comma of its own: the search runs on into the first record or finds
    // nothing, so the end of the header limits the name and the test below leaves the loop.
    names.push_back(text.substr(from, std::min(comma, headerEnd) - from));
    if (comma == std::string::npos || comma > headerEnd) break;
    from = comma + 1;
  }
  size_t column = 0;
  while (column < names.size() && names[column] != c.column) ++column;
  // The function returns a string, and the fatal assertions of the test library work only in
  // functions returning void, so this check records the failure and carries on.
  EXPECT_LT(column, names.size()) << c.table << " has no column " << c.column;
  size_t at = headerEnd + 1;
  for (size_t i = 0; i < column; ++i) at = text.find(',', at) + 1;
  // The last cell of a record ends at the line break, or at the end of the text when the table has
  // no final line break; in that case nothing is appended after the new cell.
  const size_t cellEnd = text.find_first_of(",\n", at);
  return text.substr(0, at) + c.cell + text.substr(cellEnd == std::string::npos ? text.size() : cellEnd);
}

TEST_F(UnitCatalogTest, EveryTableTheCatalogueReadsIsCheckedByItsReaderBeforeTheServersTextIsStored) {
  ShipTables();
  Game::DataTableCache* cache = Game::DataTableCache::GetInstance();
  for (const UnreadableCell& c : kUnreadableCells) {
    // The text and two values are noted before each update and must be the same after it. As a
    // refused update changes nothing, one cache can serve all the cases in turn.
    const std::string stored = Text(cache->Get(S(c.table)));
    const float income = Game::UnitCatalog::GetTuning(S("incomeCap"));
    const int32_t kingHp = Game::UnitCatalog::GetUnitById(1001)->hitPoints;
    auto* update = RuntimeApi::New<TableMap>();
    update->Add(S(c.table), S(WithUnreadableCell(c)));
    // The capture starts anew for each case, so the count of 1 below belongs to this update alone.
    LogCapture log;
    cache->ApplyServerUpdate(update);
    EXPECT_EQ(Text(cache->Get(S(c.table))), stored) << c.table << " " << c.cell << ": the stored text stays";
    EXPECT_EQ(log.Count("DataTableCache: the server's table " + std::string(c.table) +
                        " cannot be used (System.FormatException"),
              1u)
        << log.Text();
    EXPECT_EQ(log.Count("UnitCatalog"), 0u) << "the catalogue never reads it: " << log.Text();
    EXPECT_EQ(Game::UnitCatalog::GetTuning(S("incomeCap")), income);
    EXPECT_EQ(Game::UnitCatalog::GetUnitById(1001)->hitPoints, kingHp);
  }
}

TEST_F(UnitCatalogTest, AStoredTableItsReaderRefusesGivesWayToTheShippedCopyAtStartUp) {
  ShipTables();
  for (const UnreadableCell& c : kUnreadableCells) {
    // Writing straight to the preference store goes round the check that a server update has to
    // pass, which is how an unreadable text can be there at start-up at all. A new cache is made
    // for each case so that its Init reads the text just written.
    PreferenceStore::SetString(std::string(tables::kKeyPrefix) + c.table, WithUnreadableCell(c));
    LogCapture log;
    auto* cache = RuntimeApi::New<Game::DataTableCache>();
    cache->Init();
    EXPECT_EQ(Text(cache->Get(S(c.table))), BuiltTable(c.table)) << c.table << " " << c.cell;
    EXPECT_EQ(log.Count("DataTableCache: the stored table " + std::string(c.table) +
                        " cannot be used (System.FormatException"),
              1u)
        << log.Text();
  }
}

// Every header cell of every table the catalogue reads, its second character made a control
// character or another letter ("name" as "n\x1dme" or "nXme"): a header that does not name a
// field its reader fills is refused through both roads, the stored text at start-up and the
// server's, with its one line naming the column.
TEST_F(UnitCatalogTest, AHeaderThatDoesNotNameEveryColumnItsReaderFillsIsRefusedStoredOrSent) {
  ShipTables();
  const char* readTables[] = {tables::kUnitSets, tables::kTuning, tables::kLevelScaling,
                              tables::kProgress, tables::kUnits,  tables::kItems};
  size_t damages = 0;
  for (const char* table : readTables) {
    const std::string built = BuiltTable(table);
    const size_t headerEnd = built.find('\n');
    // Walks the header one cell at a time. The last cell ends at the line break, which puts the
    // next start past the header and ends the loop.
    for (size_t cell = 0; cell < headerEnd;) {
      const size_t cellEnd = std::min(built.find(',', cell), headerEnd);
      const std::string column = built.substr(cell, cellEnd - cell);
      for (const char damage : {'\x1d', 'X'}) {
        std::string damaged = built;
        // Changing the second character keeps the length and the commas as they were, so the
        // column count stays right and the name alone is wrong. It needs names of at least two
        // characters, since with a single one the separator would be overwritten; id becomes iX.
        damaged[cell + 1] = damage;
        // The message has to give the name the reader looked for, not the damaged one it found.
        const std::string why = "no column " + column;
        SCOPED_TRACE(std::string(table) + " " + damaged.substr(0, headerEnd));
        ++damages;
        // The stored road: the shipped copy takes its place at start-up.
        PreferenceStore::SetString(std::string(tables::kKeyPrefix) + table, damaged);
        LogCapture stored;
        // The stored road needs a cache of its own whose Init reads the damaged preference. The
        // server's road below goes through the shared instance, whose text must still be the built
        // one afterwards.
        auto* cache = RuntimeApi::New<Game::DataTableCache>();
        cache->Init();
        EXPECT_EQ(Text(cache->Get(S(table))), built);
        EXPECT_EQ(stored.Count("DataTableCache: the stored table " + std::string(table) + " cannot be used (" + why +
                               "); the shipped copy replaces it"),
                  1u)
            << stored.Text();
        // The server's road: the stored text stays.
        auto* update = RuntimeApi::New<TableMap>();
        update->Add(S(table), S(damaged));
        LogCapture sent;
        Game::DataTableCache::GetInstance()->ApplyServerUpdate(update);
        EXPECT_EQ(Text(Game::DataTableCache::GetInstance()->Get(S(table))), built);
        EXPECT_EQ(sent.Count("DataTableCache: the server's table " + std::string(table) + " cannot be used (" + why +
                             "); the stored one is kept"),
                  1u)
            << sent.Text();
      }
      cell = cellEnd + 1;
    }
  }
  // The fixed total shows that the loops really reached every header cell: 42 columns times 2
  // damages is 84. Adding or removing a column in one of these tables means changing it.
  EXPECT_EQ(damages, 84u) << "two damages of each of the six tables' 42 columns";
  ASSERT_NE(Game::UnitCatalog::GetUnitById(1001), nullptr);
  EXPECT_NE(Game::UnitCatalog::GetUnitById(1001)->name, nullptr) << "the catalogue reads the whole header";
}

TEST_F(UnitCatalogTest, ATableThatCannotBeReadFirstTimeIsReadFromTheShippedCopyOnce) {
  ShipTables();
  // Texts the cache would have refused, put past it: the catalogue's own fallback.
  PreferenceStore::SetString(std::string(tables::kKeyPrefix) + tables::kTuning, "key,value\nincomeCap,NaN");
  PreferenceStore::SetString(std::string(tables::kKeyPrefix) + tables::kUnits, WithUnreadableCell(kUnreadableCells[0]));
  LogCapture log;
  // Many reads and a single log line show that the result of the fallback is kept. Without that,
  // each lookup would parse the bad text again and write its warning again.
  for (int i = 0; i < 68; ++i) EXPECT_EQ(Game::UnitCatalog::GetTuning(S("incomeCap")), 2000.0f);
  EXPECT_EQ(log.Count("UnitCatalog: table Tuning could not be read, the shipped one is used"), 1u) << log.Text();
  // The unit table is first read by this lookup, so its warning appears from here on. Building a
  // definition afterwards uses the same records and must not add a second line.
  ASSERT_NE(Game::UnitCatalog::GetUnitById(1001), nullptr) << "the shipped units, not none";
  ASSERT_NE(Game::LevelScaling::BuildDefinition(1001, 3), nullptr);
  EXPECT_EQ(log.Count("UnitCatalog: table Units could not be read, the shipped one is used"), 1u) << log.Text();
  // A later unreadable text keeps what was read.
  Game::UnitCatalog::ReloadTable(S(tables::kTuning));
  // A reload differs from a first read: there are values to fall back on, so those are kept and
  // the shipped copy is not read in their place, as the other wording of the log line shows.
  EXPECT_EQ(log.Count("UnitCatalog: table Tuning could not be read, the previous one is kept"), 1u) << log.Text();
  EXPECT_EQ(Game::UnitCatalog::GetTuning(S("incomeCap")), 2000.0f);
}

TEST_F(UnitCatalogTest, WithoutAReadableShippedCopyTheTableIsEmptyAndReadOnce) {
  // Here the shipped copies are the unreadable ones, with a word where the id and the value should
  // be, so the last fallback fails too.
  ShipTables({{tables::kUnits, "name,id\nKing,lots"}, {tables::kTuning, "key,value\nincomeCap,lots"}});
  LogCapture log;
  // An empty table has no such key, so the caller's own default of 5 comes back. The table still
  // counts as read, which is why 68 calls leave a single line in the log.
  for (int i = 0; i < 68; ++i) EXPECT_EQ(Game::UnitCatalog::GetTuningOr(S("incomeCap"), 5.0f), 5.0f);
  EXPECT_EQ(log.Count("UnitCatalog: the shipped table Tuning could not be read either, the table is empty"), 1u)
      << log.Text();
  EXPECT_EQ(Game::UnitCatalog::GetUnitById(1001), nullptr);
  // The record array exists and has length 0; code that loops over it needs no null check.
  EXPECT_EQ(Game::UnitCatalog::GetUnitRecords()->GetLength(), 0u);
  EXPECT_EQ(Game::LevelScaling::BuildDefinition(1001, 3), nullptr) << "no unit, no definition, no exception";
  EXPECT_EQ(Game::UnitCatalog::GetDefinition(S("side"), 1001, 1), nullptr);
  EXPECT_EQ(Game::UnitCatalog::GetUnitById(1002), nullptr);
  // Several lookups by different routes came before this, yet the failure is logged once, so an
  // empty unit table is remembered just as a filled one is.
  EXPECT_EQ(log.Count("UnitCatalog: the shipped table Units could not be read either"), 1u) << log.Text();
}
}  // namespace
