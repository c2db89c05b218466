// DataTableCache: seeding from the shipped copies, reading, the digest list and the server's
// updates, over the preference store of the case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Services/DataTableCache.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Services/GameServicesTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
using namespace game_services_tests;
using TableMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;

// Reads the preference store directly instead of asking the cache, so a test sees what was
// persisted. The "<absent>" marker tells a key that was never written from one holding an empty
// text; both outcomes are expected in the cases below.
std::string StoredTable(const std::string& name) {
  std::string text;
  return PreferenceStore::GetString(std::string(game_content::tables::kKeyPrefix) + name, text) ? text : "<absent>";
}

// The base fixture empties the store per case, not per cache. Several caches made within one case
// share the store, which is how a case plays a later launch.
class DataTableCacheTest : public GameServicesTest {
 protected:
  // Init works on whatever the store and the shipped resources hold at that moment, so a case must
  // put both in place before calling this. Cases that only want Init's effect on the store discard
  // the result.
  Game::DataTableCache* FreshCache() {
    auto* cache = RuntimeApi::New<Game::DataTableCache>();
    cache->Init();
    return cache;
  }
  // The order matters: cases pick tables by index and compare digest entries by position, so
  // reordering kCacheOrder changes which table an index means.
  std::vector<std::string> Names() {
    return {game_content::tables::kCacheOrder.begin(), game_content::tables::kCacheOrder.end()};
  }
};

TEST_F(DataTableCacheTest, AFirstLaunchSeedsEveryTableAndDigestsEightEntries) {
  const std::vector<std::string> names = Names();
  // Fatal on purpose, since indexes up to 7 are read below.
  ASSERT_EQ(names.size(), 8u);
  // Every table ships but the fifth; "abc" has the digest of RFC 1321's test suite.
  for (size_t i = 0; i < names.size(); ++i)
    if (i != 4)
      ShipText(std::string(game_content::resource_folders::kTables) + names[i],
               i == 0 ? "abc" : "id,name\n" + std::to_string(i));
  Game::DataTableCache* cache = FreshCache();
  EXPECT_EQ(StoredTable(names[0]), "abc");
  EXPECT_EQ(StoredTable(names[4]), "") << "a missing shipped copy stores the empty text";
  EXPECT_EQ(StoredTable(names[7]), "id,name\n7");
  EXPECT_EQ(Text(cache->Get(S(names[7]))), "id,name\n7");

  const std::string list = Text(cache->BuildDigestList());
  std::vector<std::string> entries;
  // Splits the list at each separator. For the last entry find gives npos, and substr clamps the
  // oversized length to the end of the text. Stepping by end + 1 relies on a separator of one
  // character. A trailing separator would yield an empty ninth entry.
  for (size_t start = 0;;) {
    const size_t end = list.find(game_content::table_digests::kEntrySeparator, start);
    entries.push_back(list.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  ASSERT_EQ(entries.size(), 8u) << list;
  // back() needs a non-empty text, which the fatal count above has already ensured.
  EXPECT_NE(list.back(), game_content::table_digests::kEntrySeparator[0]) << "no trailing separator";
  const std::string separator = game_content::table_digests::kNameSeparator;
  EXPECT_EQ(entries[0], names[0] + separator + "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(entries[4], names[4] + separator + "d41d8cd98f00b204e9800998ecf8427e") << "MD5 of zero bytes";
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // entry begins with its table's name. The 32 is an MD5 digest in hex: 16 bytes at two digits
  // each.
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].rfind(names[i] + separator, 0), 0u) << "table order: " << entries[i];
    EXPECT_EQ(entries[i].size(), names[i].size() + separator.size() + 32);
  }
}

TEST_F(DataTableCacheTest, ATableFromTheServerSurvivesANewerShippedCopy) {
  const std::string name = Names()[1];
  // Stored before the cache exists, as if an earlier run had received it.
  PreferenceStore::SetString(std::string(game_content::tables::kKeyPrefix) + name, "server,copy");
  ShipText(std::string(game_content::resource_folders::kTables) + name, "shipped,newer");
  Game::DataTableCache* cache = FreshCache();
  EXPECT_EQ(Text(cache->Get(S(name))), "server,copy");
  // The key stays present with an empty value, so the seeding has to judge the text and not merely
  // whether the key exists.
  PreferenceStore::SetString(std::string(game_content::tables::kKeyPrefix) + name, "");
  FreshCache();
  EXPECT_EQ(StoredTable(name), "shipped,newer") << "a stored empty text is no table: the shipped copy replaces it";
}

// A stored table the game cannot read (emptied, cut mid-line, without the main units) is set
// aside with one log line, the shipped copy is stored in its place and its digest is the one
// sent, so the server sends its own again; a sound stored text, also one unlike the shipped
// copy, stays.
TEST_F(DataTableCacheTest, ADamagedStoredTableGivesWayToTheShippedCopyWithOneLine) {
  // Both tables have contents the game depends on. For units the cases expect an id column and a
  // row of id 1001, beyond the cell counts checked on either table.
  const std::string units = game_content::tables::kUnits, tuning = game_content::tables::kTuning;
  const std::string shippedUnits = "name,id,hp\nKnight,9,40\nKing,1001,600\nQueen,1002,520\n";
  const std::string shippedTuning = "key,value\nincomeCap,2000\n";
  ShipText(std::string(game_content::resource_folders::kTables) + units, shippedUnits);
  ShipText(std::string(game_content::resource_folders::kTables) + tuning, shippedTuning);
  // An empty damage means the stored text must stay; otherwise it is the reason expected in
  // parentheses in the log line.
  struct Case {
    std::string table, stored, damage;
  };
  const Case cases[] = {
      {units, "", "no header line"},
      {units, "name,id,hp\nKnight,9,40\nKin", "line 3 has 1 of 3 cells"},
      {units, "name,id,hp\nKnight,9,40\n", "no row of id 1001"},
      {units, "name,hp\nKing,600\nQueen,520\n", "no column id"},
      {units, "\nname,id,hp\nKing,1001,600\nQueen,1002,520\n", "no header line"},
      {tuning, "key,value\nincomeCap\n", "line 2 has 1 of 2 cells"},
      {units, "name,id,hp\r\nKing,1001,700\r\nQueen,1002,520\r\nMage,10,30", ""},
      {units, "\xEF\xBB\xBFname,id,hp\nQueen,1002,520\nKing,1001,600,extra\n", ""},
      {tuning, "key,value\nincomeCap,1234\n", ""},
  };
  // The store carries over between rounds, but each round leaves both tables sound, so a round has
  // at most the one damaged table it writes itself and the count of one line holds.
  for (const Case& c : cases) {
    PreferenceStore::SetString(std::string(game_content::tables::kKeyPrefix) + c.table, c.stored);
    LogCapture log;
    Game::DataTableCache* cache = FreshCache();
    const std::string shipped = c.table == units ? shippedUnits : shippedTuning;
    const std::string kept = c.damage.empty() ? c.stored : shipped;
    EXPECT_EQ(StoredTable(c.table), kept) << c.stored;
    EXPECT_EQ(log.Count("DataTableCache: the stored table"), c.damage.empty() ? 0u : 1u) << log.Text();
    if (!c.damage.empty()) {
      EXPECT_TRUE(log.Contains("DataTableCache: the stored table " + c.table + " cannot be used (" + c.damage + ")"))
          << log.Text();
    }
    // The digest is looked for together with its table's name, so the same digest under another
    // table would not pass.
    EXPECT_NE(Text(cache->BuildDigestList())
                  .find(c.table + game_content::table_digests::kNameSeparator +
                        Text(Game::GameHelpers::Md5HexOfText(S(kept)))),
              std::string::npos)
        << c.stored;
    // A second start over the same store finds the replacement written by the first and has
    // nothing left to report.
    LogCapture again;
    FreshCache();
    EXPECT_EQ(again.Count("DataTableCache: the stored table"), 0u) << "set aside once: " << again.Text();
  }
  // Without a shipped copy the stored text stays: nothing better replaces it.
  const std::string unshipped = game_content::tables::kAchievements;
  // The same empty text was replaced and logged for units above; the difference here is that this
  // table was not shipped.
  PreferenceStore::SetString(std::string(game_content::tables::kKeyPrefix) + unshipped, "");
  LogCapture log;
  FreshCache();
  EXPECT_EQ(StoredTable(unshipped), "");
  EXPECT_EQ(log.Count("DataTableCache: the stored table"), 0u) << log.Text();
}

TEST_F(DataTableCacheTest, AnUnknownNameIsWarnedAboutAndReadsEmpty) {
  Game::DataTableCache* cache = FreshCache();
  LogCapture log;
  EXPECT_EQ(Text(cache->Get(S("NoSuchTable"))), "");
  EXPECT_TRUE(log.Contains(std::string(game_content::tables::kWarningUnknown) + "NoSuchTable")) << log.Text();
  EXPECT_EQ(Text(cache->Get(nullptr)), "");
}

TEST_F(DataTableCacheTest, AServerUpdateStoresKnownTablesInOrderAndSkipsUnknownOnes) {
  Game::DataTableCache* cache = FreshCache();
  std::vector<std::string> told;
  // The handler holds a reference to the local vector, so updates may be applied only while this
  // scope lives.
  cache->tableUpdated = System::MakeCallableDelegate<Game::TableUpdatedHandler>(
      [&told](ManagedString* name) { told.push_back(Text(name)); });
  const std::vector<std::string> names = Names();
  auto* update = RuntimeApi::New<TableMap>();
  // The tables go in as 5 then 2, against the cache's own order, so the expected notifications
  // show that the update's order is followed. The unknown name between them shows that skipping it
  // does not end the pass.
  update->Add(S(names[5]), S("units,v2"));
  update->Add(S("Elsewhere"), S("ignored"));
  update->Add(S(names[2]), S("scaling,v2"));
  LogCapture log;
  cache->ApplyServerUpdate(update);
  EXPECT_EQ(told, (std::vector<std::string>{names[5], names[2]}));
  EXPECT_EQ(StoredTable(names[5]), "units,v2");
  EXPECT_EQ(StoredTable(names[2]), "scaling,v2");
  EXPECT_EQ(StoredTable("Elsewhere"), "<absent>");
  EXPECT_EQ(log.Count(std::string(game_content::tables::kWarningUnknown) + "Elsewhere"), 1u) << log.Text();
  // The stored texts are the next digest list's base.
  EXPECT_NE(Text(cache->BuildDigestList())
                .find(names[5] + game_content::table_digests::kNameSeparator +
                      Text(Game::GameHelpers::Md5HexOfText(S("units,v2")))),
            std::string::npos);
  cache->ApplyServerUpdate(nullptr);
  EXPECT_EQ(told.size(), 2u) << "a null update does nothing";
}

TEST_F(DataTableCacheTest, AServerTableOfNoShapeIsRefusedWithOneLineAndTheStoredOneKept) {
  const std::string tuning = game_content::tables::kTuning, units = game_content::tables::kUnits;
  // In place before the cache starts; this exact text must outlast each refused update below.
  PreferenceStore::SetString(std::string(game_content::tables::kKeyPrefix) + tuning, "key,value\nincomeCap,2000");
  Game::DataTableCache* cache = FreshCache();
  std::vector<std::string> told;
  cache->tableUpdated = System::MakeCallableDelegate<Game::TableUpdatedHandler>(
      [&told](ManagedString* name) { told.push_back(Text(name)); });
  struct Case {
    std::string text, refusal;
  };
  const Case cases[] = {
      {"", "no header line"},
      {"key,value\nincomeCap\n", "line 2 has 1 of 2 cells"},
      {"key,value\nincomeCap,1\nroundSeconds", "line 3 has 1 of 2 cells"},
  };
  for (const Case& c : cases) {
    auto* update = RuntimeApi::New<TableMap>();
    update->Add(S(tuning), S(c.text));
    LogCapture log;
    cache->ApplyServerUpdate(update);
    EXPECT_EQ(StoredTable(tuning), "key,value\nincomeCap,2000") << c.text;
    EXPECT_EQ(log.Count("DataTableCache: the server's table"), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("DataTableCache: the server's table " + tuning + " cannot be used (" + c.refusal +
                             "); the stored one is kept"))
        << log.Text();
  }
  // Must come before the accepted update below, which does notify.
  EXPECT_TRUE(told.empty()) << "no listener hears of a refused table";
  // The keys the game needs are not asked of the server's table: an id a newer unit table lacks
  // keeps its old record in the catalogue.
  auto* update = RuntimeApi::New<TableMap>();
  update->Add(S(units), S("name,id\nGuard,1000"));
  cache->ApplyServerUpdate(update);
  EXPECT_EQ(StoredTable(units), "name,id\nGuard,1000");
  EXPECT_EQ(told, std::vector<std::string>{units});
}

TEST_F(DataTableCacheTest, ThousandsOfUnknownNamesInOneUpdateCostTwoLines) {
  Game::DataTableCache* cache = FreshCache();
  const std::string known = game_content::tables::kTuning;
  auto* update = RuntimeApi::New<TableMap>();
  for (int i = 0; i < 60000; ++i) update->Add(S("Unknown" + std::to_string(i)), S("x"));
  // Added last, so it is stored only if the pass goes on through all 60000 unknown names.
  update->Add(S(known), S("key,value\nincomeCap,1234"));
  LogCapture log;
  cache->ApplyServerUpdate(update);
  EXPECT_EQ(log.Count(game_content::tables::kWarningUnknown), 1u) << "the first name alone";
  EXPECT_TRUE(log.Contains(std::string(game_content::tables::kWarningUnknown) + "Unknown0")) << log.Text();
  EXPECT_EQ(log.Count("DataTableCache: 60000 unknown tables in one update"), 1u) << log.Text();
  EXPECT_EQ(StoredTable(known), "key,value\nincomeCap,1234") << "the known table among them is stored";
  // A lone unknown name is its own line, with no count after it.
  auto* lone = RuntimeApi::New<TableMap>();
  lone->Add(S("Elsewhere"), S("x"));
  LogCapture again;
  cache->ApplyServerUpdate(lone);
  // Matches anything the cache logs, so a count line after the single warning would make this 2.
  EXPECT_EQ(again.Count("DataTableCache"), 1u) << again.Text();
}

TEST_F(DataTableCacheTest, AValueThatIsNoTextIsAProtocolErrorAndNothingIsStored) {
  const std::vector<std::string> names = Names();
  // No table is shipped in this case, so the start has no copy to put in place of "old".
  for (const std::string& name : names)
    PreferenceStore::SetString(std::string(game_content::tables::kKeyPrefix) + name, "old");
  Game::DataTableCache* cache = FreshCache();
  int told = 0;
  cache->tableUpdated = System::MakeCallableDelegate<Game::TableUpdatedHandler>([&told](ManagedString*) { ++told; });
  struct Case {
    const char* what;
    ManagedObject* bad;
  };
  int64_t number = 7;
  // Null here is a missing value, unlike the empty text, which is a text and is refused for its
  // shape.
  const Case cases[] = {
      {"a number", RuntimeApi::Box(ClassOf<int64_t>(), &number)},
      {"none", nullptr},
      {"a map", RuntimeApi::New<TableMap>()},
  };
  for (const Case& c : cases) {
    auto* update = RuntimeApi::New<TableMap>();
    // The good pair goes in ahead of the bad one. For it to stay "old", the values must all be
    // checked before the first is stored.
    update->Add(S(names[0]), S("new"));
    update->Add(S(names[3]), c.bad);
    LogCapture log;
    cache->ApplyServerUpdate(update);
    EXPECT_TRUE(log.Contains(names[3])) << c.what << ": " << log.Text();
    EXPECT_EQ(StoredTable(names[0]), "old") << c.what << ": the pair before it is not stored either";
    EXPECT_EQ(StoredTable(names[3]), "old") << c.what;
  }
  // Checked after the loop, so it covers all three bad values: the good pair was not announced
  // either.
  EXPECT_EQ(told, 0);
}
}  // namespace
