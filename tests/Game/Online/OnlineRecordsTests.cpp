// The server's records on their own: the player record's entries (decoded first, bad entries
// skipped with a log line), level and tier arithmetic, dated benefits; the server clock's dates,
// lists and rotating announcements; the custom room's seats; the untrusted-input helpers.
//
// Sections: The fixtures; The player record; The server clock; The custom room's record; The
// untrusted-input helpers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/JsonMapping.h"
#include "Game/Flow/SimpleJson.h"
#include "Game/Online/CustomRoomState.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/ServerClock.h"
#include "Game/Online/ServerMessage.h"
#include "tests/Game/Online/OnlineTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

// --- The fixtures --------------------------------------------------------------------------------

namespace {
using Game::Json;
using namespace online_tests;

// The text of a loose value (maps, lists, numbers) as the game's JSON writer gives it.
std::string Loose(ManagedObject* value) { return value ? Text(Game::SimpleJson::Serialize(value)) : "<none>"; }

// A null array gives an empty vector, so null and empty look alike here; a test that must tell
// them apart checks the pointer itself.
std::vector<int32_t> Ints(ManagedArrayOf<int32_t>* array) {
  std::vector<int32_t> out;
  if (array)
    for (size_t i = 0; i < array->GetLength(); ++i) out.push_back(array->Data()[i]);
  return out;
}

// Replaces the server clock's local time with localNow, counted in ticks, so a test moves time by
// assigning to it and nothing depends on the machine's clock. It starts at 0 and stands still
// until a test changes it.
class RecordsTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    // The cursor is static and so shared by the clocks of different cases; left over from an
    // earlier rotation, it would change which announcement comes first.
    Game::ServerClock::s_Cursor = 0;
    Game::ServerClock::SetLocalClock([this] { return localNow; });
  }
  void TearDown() override {
    // The installed lambda holds this fixture's pointer, so it has to be replaced before the
    // fixture is destroyed.
    Game::ServerClock::SetLocalClock({});
    OnlineTest::TearDown();
  }
  int64_t Date(const char* text) {
    int64_t ticks = 0;
    // EXPECT is used because ASSERT returns without a value and so can't stand in a function that
    // returns one.
    EXPECT_TRUE(Game::ParseIsoDateTime(text, ticks)) << text;
    return ticks;
  }
  int64_t localNow = 0;
};

// Watches a player record of its own instead of the singleton and notes what applying a record
// sets off: events holds the arguments of the rewards event as JSON text, currencyA counts the
// currency event, and trace collects the friend events as letters in their order, C for changed
// and U for updated.
class PlayerDataTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    data.Reset(RuntimeApi::New<Game::PlayerData>());
    // Kept in a member because TearDown must hand the same delegate to RemoveListener.
    listener.Reset(System::MakeCallableDelegate<Game::EventListener>(
        [this](Game::GameEvent* e) { events.push_back(Loose(e->args)); }));
    Game::GameEventBus::GetInstance()->AddListener(game_content::events::kRewards, listener.Get());
    data->AddCurrencyAChanged(Handler([this] { ++currencyA; }));
    data->AddFriendsChanged(Handler([this] { trace += "C"; }));
    data->AddFriendsUpdated(Handler([this] { trace += "U"; }));
  }
  void TearDown() override {
    // The bus is shared and outlives the case, while the listener captures this fixture, so it has
    // to leave the bus before the fixture goes.
    Game::GameEventBus::GetInstance()->RemoveListener(game_content::events::kRewards, listener.Get());
    RecordsTest::TearDown();
  }
  void Apply(const char* text) { data->ApplyServerRecordJson(Json::parse(text)); }
  Kept<Game::PlayerData> data;
  Kept<Game::EventListener> listener;
  std::vector<std::string> events;
  int currencyA = 0;
  std::string trace;
};

// --- The player record ---------------------------------------------------------------------------

// The level, the tier and the progress follow the sheet's level table and rank tiers: a level is
// reached at its row's experience and not one point before, the top level holds past the last
// row, a tier holds up to its most points and the next begins one point later.
TEST(PlayerDataLevels, LevelTierAndProgressFollowTheSheetsTables) {
  using Game::PlayerData;
  const auto& levels = game_content::growth::kLevelExperience;
  const int32_t top = static_cast<int32_t>(levels.size());
  // The loop reads one row per level, so a table whose length differs from the top level stops the
  // test here.
  ASSERT_EQ(top, game_content::rules::kTopLevel);
  for (int32_t level = 1; level <= top; ++level) {
    // Levels count from 1 and rows from 0, so level 1 is read from row 0.
    const int32_t xp = levels[size_t(level - 1)];
    EXPECT_EQ(PlayerData::XpForLevel(level), xp) << level;
    EXPECT_EQ(PlayerData::LevelOf(xp), level) << xp;
    // Level 1 has no level below it to fall back to, so the one-point-less check starts at level
    // 2.
    if (level > 1) {
      EXPECT_EQ(PlayerData::LevelOf(xp - 1), level - 1) << xp - 1;
    }
    // The top level has no next row to measure against. For the others progress is the share of
    // the gap already earned: between rows of 100 and 200 points, 199 points would give 99 / 100 =
    // 0.99.
    if (level < top) {
      const int32_t next = levels[size_t(level)];
      EXPECT_FLOAT_EQ(PlayerData::LevelProgress(xp), 0.0f) << xp;
      EXPECT_FLOAT_EQ(PlayerData::LevelProgress(next - 1), float(next - 1 - xp) / float(next - xp)) << next - 1;
    }
  }
  // Experience outside the table is clamped at both ends: a negative amount is level 1, and twenty
  // times the last row is still the top level.
  EXPECT_EQ(PlayerData::LevelOf(-5), 1);
  EXPECT_EQ(PlayerData::LevelOf(levels.back() * 20), top);
  // At the top level progress reads 0, not 1, since there is no further level to fill towards.
  EXPECT_FLOAT_EQ(PlayerData::LevelProgress(levels.back()), 0.0f);
  const auto& tiers = game_content::rank_tiers::kMostPoints;
  EXPECT_EQ(PlayerData::TierOf(0), 1);
  // Entry i is the most points of tier i + 1, and one point more is already tier i + 2. This holds
  // for the last entry too, so there is one tier more than the table has entries.
  for (size_t i = 0; i < tiers.size(); ++i) {
    EXPECT_EQ(PlayerData::TierOf(tiers[i]), int32_t(i) + 1) << tiers[i];
    EXPECT_EQ(PlayerData::TierOf(tiers[i] + 1), int32_t(i) + 2) << tiers[i] + 1;
  }
}

// Every price the screens offer asks the player data: the gems keys name the gems, any other the
// coins, and a balance pays a price up to itself.
TEST_F(PlayerDataTest, ThePlayerCanPayAPriceUpToTheBalanceOfItsCurrency) {
  namespace texts = game_content::texts;
  using Game::Currency;
  const std::pair<const char*, Currency> keys[] = {{texts::kRewardGemsKey, Currency::Gems},
                                                   {texts::kRewardGemsAltKey, Currency::Gems},
                                                   {texts::kRewardCoinsKey, Currency::Coins},
                                                   {texts::kRewardCoinsAltKey, Currency::Coins},
                                                   {"xp", Currency::Coins}};
  for (const auto& [key, currency] : keys) EXPECT_EQ(Game::PlayerData::CurrencyOfKey(S(key)), currency) << key;
  // A null key falls back to coins, like the unknown key "xp" above.
  EXPECT_EQ(Game::PlayerData::CurrencyOfKey(nullptr), Currency::Coins);
  // The two balances differ widely, so a mixed-up currency shows: 8 gems must be refused although
  // the 50 coins would cover the number.
  Apply(R"({"coins": 50, "gems": 7})");
  // Each row sits at or next to a limit: the balance itself pays, one more doesn't. A price of
  // zero or below is covered by the balance too, so -1 counts as payable.
  const struct {
    int32_t price;
    Currency currency;
    bool paid;
  } prices[] = {{50, Currency::Coins, true}, {51, Currency::Coins, false}, {7, Currency::Gems, true},
                {8, Currency::Gems, false},  {0, Currency::Gems, true},    {-1, Currency::Coins, true}};
  for (const auto& c : prices)
    EXPECT_EQ(data->CanPay(c.price, c.currency), c.paid)
        << c.price << (c.currency == Currency::Gems ? " gems" : " coins");
}

TEST_F(PlayerDataTest, ARecordWithOnlyCoinsRaisesItsEventOnceAndDispatchesNothing) {
  Apply(R"({"coins": 70})");
  // The field on the record holds the coins, while the fixture's member of the same name, checked
  // next, counts the change event.
  EXPECT_EQ(data->currencyA, 70);
  EXPECT_EQ(currencyA, 1);
  EXPECT_TRUE(events.empty());
}

TEST_F(PlayerDataTest, ABadEntryIsSkippedWithALogLineAndTheRestApplies) {
  LogCapture log;
  // Four entries are of a kind their field doesn't take: strict is a number, rank a text that is
  // no number, ids an object and unit a list. The others apply even though they are mixed in among
  // these, and the deck accepts the numeric text "2" as 2.
  Apply(R"({"aid": "A1", "strict": 1, "xp": "12", "rank": "many", "deck": [1, "2", 3], "coins": 9,
            "ids": {"not": "a list"}, "name": "Ann", "unit": [1]})");
  EXPECT_EQ(Text(data->accountId), "A1");
  EXPECT_FALSE(data->strictFlag) << "a number is not a strict boolean";
  EXPECT_EQ(data->experience, 12) << "numeric texts are parsed";
  EXPECT_EQ(data->rankPoints, 0);
  ASSERT_NE(data->deck, nullptr);
  EXPECT_EQ(Ints(data->deck), (std::vector<int32_t>{1, 2, 3}));
  // The skipped entry leaves the field at null; no empty array is put in its place.
  EXPECT_EQ(data->serverIds, nullptr);
  EXPECT_EQ(data->currencyA, 9);
  EXPECT_EQ(Text(data->displayName), "Ann");
  // Applying a name also updates the stored name, which is read without a player object.
  EXPECT_EQ(Text(Game::PlayerData::GetStoredName()), "Ann");
  for (const char* key : {"\"strict\"", "\"rank\"", "\"ids\"", "\"unit\""})
    EXPECT_EQ(log.Count(std::string("PlayerData: record entry ") + key + " skipped"), 1u) << key;
}

TEST_F(PlayerDataTest, AnEntryDamagedInEveryPushIsLoggedOnceAndThenCounted) {
  // 1,000 status pushes whose record carries the same damaged entry: its line once, and their
  // number once a whole record comes; the rest of each record applies.
  LogCapture log;
  // The changing coins value shows that the sound part of each push still applies; the last push
  // leaves 999. The joined string is a temporary that lives until the call has returned, so its
  // c_str() stays valid for it.
  for (int i = 0; i < 1000; ++i) Apply((R"({"guides": "bad", "coins": )" + std::to_string(i) + "}").c_str());
  EXPECT_EQ(data->currencyA, 999);
  EXPECT_EQ(log.Count("PlayerData: record entry \"guides\" skipped"), 1u);
  EXPECT_EQ(log.Count("player records in a row"), 0u);
  // A record without a bad entry ends the run, and that is when the number of damaged records is
  // written.
  Apply(R"({"guides": [1001]})");
  EXPECT_EQ(log.Count("PlayerData: 1000 player records in a row had entries skipped"), 1u);
  Apply(R"({"guides": "bad"})");
  EXPECT_EQ(log.Count("PlayerData: record entry \"guides\" skipped"), 2u) << "a new run logs its first again";
}

// Every key of the record: a sound value sets its field; a value of the wrong kind is skipped
// with one log line and leaves the field as it was.
TEST_F(PlayerDataTest, EachKeySetsItsFieldAndAWrongKindIsSkipped) {
  // The field readers below capture this pointer by reference, so pointing it at a new object in
  // the loop makes them all read that object.
  Game::PlayerData* d = nullptr;
  auto text = [](ManagedString* t) { return t ? Text(t) : std::string("<none>"); };
  auto ints = [](ManagedArrayOf<int32_t>* a) {
    std::string out;
    for (int32_t n : Ints(a)) out += std::to_string(n) + ",";
    return a ? out : std::string("<none>");
  };
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  auto unit = [](System::Collections::Generic::Dictionary<int32_t, ManagedObject*>* map, int32_t id) {
    return map && map->ContainsKey(id) ? Loose(map->get_Item(id)) : std::string("<none>");
  };
  auto number = [](int32_t n) { return std::to_string(n); };
  const struct {
    const char* key;
    const char* good;
    const char* bad;
    std::function<std::string()> field;
    const char* shown;
  } cases[] = {
      {"aid", R"("A7")", "[1]", [&] { return text(d->accountId); }, "A7"},
      {"strict", "true", "1", [&] { return flag(d->strictFlag); }, "true"},
      {"avatar", "7", "{}", [&] { return text(d->avatarName); }, "7"},
      {"xp", R"("12")", R"("x")", [&] { return number(d->experience); }, "12"},
      {"rank", "3.0", "[]", [&] { return number(d->rankPoints); }, "3"},
      {"c0", "4", R"("x")", [&] { return ints(d->accountCounters); }, "4,0,0,0,0,0,"},
      {"c3", "5", R"("x")", [&] { return ints(d->accountCounters); }, "0,0,0,5,0,0,"},
      {"c5", "6", R"("x")", [&] { return ints(d->accountCounters); }, "0,0,0,0,0,6,"},
      {"opt", "1", "[]", [&] { return flag(d->openNowOffered); }, "true"},
      {"bbend", R"("2027-01-02")", "[]", [&] { return text(d->extraChestSlotEnd); }, "2027-01-02"},
      {"baend", R"("2027-01-03")", "[]", [&] { return text(d->doubleCoinsEnd); }, "2027-01-03"},
      {"acca", "2", "{}", [&] { return number(d->accountCounterA); }, "2"},
      {"daily", R"("2026-12-01")", "{}", [&] { return text(d->lastDailyDate); }, "2026-12-01"},
      {"p0", "8", R"("x")", [&] { return ints(d->progress); }, "8,0,0,0,0,0,"},
      {"p5", "9", R"("x")", [&] { return ints(d->progress); }, "0,0,0,0,0,9,"},
      {"noname", "true", "{}", [&] { return flag(d->hideNameFlag); }, "true"},
      {"rejoin", R"("B1")", "[]", [&] { return text(d->rejoinBattleId); }, "B1"},
      {"leaders", R"({"1001": {"id": 1001}})", "[1]", [&] { return unit(d->unitMapA, 1001); }, R"({"id":1001})"},
      {"deck", "[3, 4]", R"(["a"])", [&] { return ints(d->deck); }, "3,4,"},
      {"ids", "[5]", "{}", [&] { return ints(d->serverIds); }, "5,"},
      {"share", R"("go")", "[]", [&] { return text(d->shareText); }, "go"},
      {"slots", R"([{"u": 1}])", R"([1])", [&] { return Loose(d->indexedRecords); }, R"([{"u":1}])"},
      {"accb", "3", "[]", [&] { return number(d->accountCounterB); }, "3"},
      {"unlocked", R"({"4": {"id": 4}})", R"({"x": {}})", [&] { return unit(d->unitMapB, 4); }, R"({"id":4})"},
      {"name", R"("Cy")", "[]", [&] { return text(d->displayName); }, "Cy"},
      {"vipend", R"("2027-02-01")", "{}", [&] { return text(d->vipEnd); }, "2027-02-01"},
      {"coins", "11", "[]", [&] { return number(d->currencyA); }, "11"},
      {"gems", "12", "[]", [&] { return number(d->currencyB); }, "12"},
      {"resc", "13", "[]", [&] { return number(d->thirdCurrency); }, "13"},
      {"fcap", "14", "[]", [&] { return number(d->friendCapacity); }, "14"},
      {"fadd", R"({"fid": "f3"})", R"({"fid": 3})", [&] { return Loose(d->friends); }, R"({"f3":{"fid":"f3"}})"},
      {"fdel", R"("f3")", "3", [&] { return Loose(d->friends); }, "<none>"},
      {"leader", R"({"id": 1002})", R"({"id": "x"})", [&] { return unit(d->unitMapA, 1002); }, R"({"id":1002})"},
      {"unit", R"({"id": 6})", "[]", [&] { return unit(d->unitMapB, 6); }, R"({"id":6})"},
      {"friends", R"({"f4": {"fid": "f4"}})", "[1]", [&] { return Loose(d->friends); }, R"({"f4":{"fid":"f4"}})"},
      {"slot", R"({"i": 0, "rec": {"u": 2}})", R"({"i": "x"})", [&] { return Loose(d->indexedRecords); }, "<none>"},
      {"rewards", R"({"k": 1})", R"({"k": "x"})", [&] { return std::to_string(events.size()); }, "1"},
      {"guides", "[1001, 1102]", R"(["x"])", [&] { return ints(d->guidesDone); }, "1001,1102,"},
  };
  for (const auto& c : cases) {
    // A new object per row keeps one key's value from satisfying a later row. It has no currency
    // or friend handlers, but the rewards listener sits on the bus and still fills events, so that
    // list is cleared as well.
    data.Reset(RuntimeApi::New<Game::PlayerData>());
    d = data.Get();
    events.clear();
    // Read before the wrong value is applied, because the fields start out differently: some as
    // null, some as zeros.
    const std::string before = c.field();
    {
      // The capture ends with this block, so it counts the lines of the wrong value alone. The
      // sound value then goes to the same object, which shows that a skipped entry doesn't block
      // the key later.
      LogCapture log;
      Apply(("{\"" + std::string(c.key) + "\": " + c.bad + "}").c_str());
      EXPECT_EQ(log.Count(std::string("PlayerData: record entry \"") + c.key + "\" skipped"), 1u) << c.key;
    }
    EXPECT_EQ(c.field(), before) << c.key << " " << c.bad;
    Apply(("{\"" + std::string(c.key) + "\": " + c.good + "}").c_str());
    EXPECT_EQ(c.field(), c.shown) << c.key << " " << c.good;
  }
}

TEST_F(PlayerDataTest, NewUnlockedUnitsAreAnnouncedOnlyWhenTheCountChanges) {
  // The first map has nothing to be compared with, so its two units count as known, not as new.
  // The same two units again keep the count at 2; the third map raises it to 3, and just the added
  // unit 9 is announced.
  Apply(R"({"unlocked": {"3": {"id": 3}, "4": {"id": 4}}})");
  EXPECT_TRUE(events.empty()) << "the first map announces nothing";
  Apply(R"({"unlocked": {"3": {"id": 3}, "4": {"id": 4}}})");
  EXPECT_TRUE(events.empty());
  Apply(R"({"unlocked": {"3": {"id": 3}, "4": {"id": 4}, "9": {"id": 9}}})");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "[9,1]");
  EXPECT_TRUE(data->HasUnitB(9));
  // Leader 1001 is new and brings the second event. The next push carries the same id, so it
  // replaces the stored entry, lv 1 by lv 2, and the event count stays at 2.
  Apply(R"({"leader": {"id": 1001, "lv": 1}})");
  Apply(R"({"leader": {"id": 1001, "lv": 2}})");
  EXPECT_EQ(events.size(), 2u) << "a known leader is replaced without announcement";
  EXPECT_EQ(Loose(data->unitMapA->get_Item(1001)), R"({"id":1001,"lv":2})");
}

TEST_F(PlayerDataTest, RewardsAreAnnouncedOnceInMapOrder) {
  Apply(R"({"rewards": {"a": 5, "b": 2}})");
  ASSERT_EQ(events.size(), 1u);
  // The map is flattened into key, value, key, value for the event's arguments, in one event for
  // the whole map.
  EXPECT_EQ(events[0], R"(["a",5,"b",2])");
  // An empty map raises no event, so listeners aren't handed an empty reward list.
  Apply(R"({"rewards": {}})");
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(PlayerDataTest, FriendsAreUpsertedRemovedAndReplacedWithTheirEvents) {
  Apply(R"({"fadd": {"fid": "f1", "name": "x"}})");
  Apply(R"({"fadd": {"fid": "f1", "name": "y"}})");
  Apply(R"({"fdel": "nobody"})");
  Apply(R"({"fdel": "f1"})");
  // A number isn't accepted as a friend's id, so this entry is skipped.
  Apply(R"({"fdel": 7})");
  // The text names friends before fcap, yet the capacity is applied first: the order in the text
  // doesn't decide the order of the events.
  Apply(R"({"friends": {"f2": {"fid": "f2"}}, "fcap": 8})");
  EXPECT_EQ(trace, "CUCCUC") << "fcap (37) commits before the replacement (42)";
  EXPECT_EQ(data->friendCapacity, 8);
  // The friends entry replaces the whole map, leaving f2 alone; fadd and fdel change single
  // friends.
  EXPECT_EQ(data->friends->get_Count(), 1);
}

TEST_F(PlayerDataTest, IndexedSlotsAreReplacedOrAppendedAndNeedAList) {
  // Without a list there is nothing to index into, so the slot is dropped and no list is created
  // for it.
  Apply(R"({"slot": {"i": 0, "rec": {"u": 1}}})");
  EXPECT_EQ(data->indexedRecords, nullptr);
  Apply(R"({"slots": [{"u": 1}, {"u": 2}]})");
  // Index 1 lies inside the list and replaces its second record. Index 9 lies past the end, so
  // that record is appended as the third without filling a gap, and a negative index is ignored.
  Apply(R"({"slot": {"i": 1, "rec": {"u": 5}}})");
  Apply(R"({"slot": {"i": 9, "rec": {"u": 6}}})");
  Apply(R"({"slot": {"i": -1, "rec": {"u": 7}}})");
  ASSERT_EQ(data->indexedRecords->get_Count(), 3);
  EXPECT_EQ(Loose(data->indexedRecords), R"([{"u":1},{"u":5},{"u":6}])");
}

TEST_F(PlayerDataTest, ALooseRecordAppliesLikeTheConnectionsOne) {
  // The cast relies on the text being a JSON object, which the parser returns as a dictionary
  // keyed by strings. This takes the path for managed values, where the other cases pass parsed
  // Json.
  auto* record = static_cast<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>*>(
      Game::JsonMapping::Parse(S(R"({"coins": 12, "deck": [4, 5], "name": "Bo"})")));
  data->ApplyServerRecord(record);
  EXPECT_EQ(data->currencyA, 12);
  EXPECT_EQ(Ints(data->deck), (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(Text(data->displayName), "Bo");
  EXPECT_TRUE(data->IsInDeck(5));
  EXPECT_FALSE(data->IsInDeck(6));
}

TEST_F(PlayerDataTest, BenefitDaysCountStartedDaysFromTheServerDate) {
  // The record takes today's date from the shared server clock, so the date is set on the
  // singleton. Local time stands still, so server time stays at exactly noon.
  Game::ServerClock::GetInstance()->ApplyServerRecordJson(Json::parse(R"({"now": "2026-12-19 12:00:00"})"));
  data->vipEnd = S("2026-12-21T12:00:01");
  // From noon on the 19th to one second past noon on the 21st is two days and one second; the
  // begun third day counts in full.
  EXPECT_EQ(data->VipDaysLeft(), 3);
  EXPECT_TRUE(data->IsVip());
  // The record has no name yet, so the decorated name of a VIP player equals the decoration of an
  // empty text.
  EXPECT_EQ(Text(data->DecoratedName()), Text(Game::PlayerData::DecorateName(S(""))));
  data->vipEnd = S("");
  EXPECT_FALSE(data->IsVip());
  EXPECT_LE(data->BenefitADaysLeft(), 0);
  EXPECT_FALSE(Text(data->doubleCoinsEnd).empty()) << "an empty end date takes the default date";
  // IsAdFree is asked without an object, yet it follows the end date that was just applied to this
  // record.
  Apply(R"({"vipend": ""})");
  EXPECT_FALSE(Game::PlayerData::IsAdFree());
  Apply(R"({"vipend": "2027-01-01"})");
  EXPECT_TRUE(Game::PlayerData::IsAdFree());
}

// A damaged date the server sent is asked for every frame (the summary panel): it is logged
// the first time, then counts no day without a line more; each other damaged value is logged
// once too, and the same damaged text comes back unlogged after others.
TEST_F(PlayerDataTest, ADamagedDateIsLoggedOnceAndCountsNoDay) {
  Game::ServerClock::GetInstance()->ApplyServerRecordJson(Json::parse(R"({"now": "2026-12-19 12:00:00"})"));
  LogCapture log;
  Apply(R"({"vipend": "2026-13-45 99:99"})");
  // Two questions a frame make 400 readings of the same damaged date, which must still add up to a
  // single log line.
  for (int frame = 0; frame < 200; ++frame) {
    EXPECT_EQ(data->VipDaysLeft(), 0);
    EXPECT_FALSE(data->IsVip());
  }
  EXPECT_EQ(log.Count("is not an ISO-8601 date"), 1u) << log.Text();
  EXPECT_TRUE(log.Contains("PlayerData: a benefit date \"2026-13-45 99:99\" is not an ISO-8601 date")) << log.Text();
  // Set on the fields directly, so these texts reach the date reading without passing through a
  // record.
  data->doubleCoinsEnd = S("soon");
  data->lastDailyDate = S("yesterday");
  // Three different damaged texts now take turns. The log grows by the two new ones, from 1 to 3,
  // so the texts already logged must be remembered together; remembering just the last one would
  // log again on each change.
  for (int frame = 0; frame < 50; ++frame) {
    EXPECT_EQ(data->BenefitADaysLeft(), 0);
    EXPECT_EQ(data->VipDaysLeft(), 0);
    // A last claim that can't be read doesn't hold the player back: the day counts as new.
    EXPECT_TRUE(data->IsNewDay());
  }
  EXPECT_EQ(log.Count("is not an ISO-8601 date"), 3u) << log.Text();
  // A sound date again counts its days.
  Apply(R"({"vipend": "2026-12-21T12:00:01"})");
  EXPECT_EQ(data->VipDaysLeft(), 3);
  EXPECT_EQ(log.Count("is not an ISO-8601 date"), 3u);
}

TEST_F(PlayerDataTest, ANewDayComparesCalendarDatesOfServerTime) {
  localNow = Date("2026-12-19T08:00:00");
  // The server is 15.5 hours ahead of the local time set above, so its date changes while the
  // local date stays the 19th.
  Game::ServerClock::GetInstance()->ApplyServerRecordJson(Json::parse(R"({"now": "2026-12-19T23:30:00"})"));
  EXPECT_TRUE(data->IsNewDay());
  // Nearly a whole day lies between 01:00 and 23:30, but the calendar date is the same, so no new
  // day begins.
  data->lastDailyDate = S("2026-12-19 01:00:00");
  EXPECT_FALSE(data->IsNewDay());
  // One hour later it is 09:00 locally and 00:30 on the 20th by server time.
  localNow += 3600LL * Game::kTicksPerSecond;
  EXPECT_TRUE(data->IsNewDay()) << "the server's date moved on to the 20th";
  // A server clock set back before the last claim's day opens no new day until it passes it.
  data->lastDailyDate = S("2026-12-20 00:10:00");
  // The first two dates lie before the last claim; the third is the last second of the claim's own
  // day. One second into the 21st, below, the new day opens.
  for (const char* now : {"2026-12-18T12:00:00", "2025-01-01T00:00:00", "2026-12-20T23:59:59"}) {
    Game::ServerClock::GetInstance()->ApplyServerRecordJson(Json::parse(std::string(R"({"now": ")") + now + "\"}"));
    EXPECT_FALSE(data->IsNewDay()) << now;
  }
  Game::ServerClock::GetInstance()->ApplyServerRecordJson(Json::parse(R"({"now": "2026-12-21T00:00:01"})"));
  EXPECT_TRUE(data->IsNewDay());
}

// --- The server clock ----------------------------------------------------------------------------

class ServerClockTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    // A clock of its own, so announcements and lists put on the shared one don't show up here.
    clock.Reset(RuntimeApi::New<Game::ServerClock>());
  }
  void Apply(const char* text) { clock->ApplyServerRecordJson(Json::parse(text)); }
  std::string Next() {
    ManagedString* text = clock->NextAnnouncementText();
    // No announcement is shown as "-", which lets a test join several results into one string and
    // compare the whole sequence.
    return text ? Text(text) : "-";
  }
  Kept<Game::ServerClock> clock;
};

TEST_F(ServerClockTest, AnnouncementsRotateAndDisappearAfterTheirCount) {
  Apply(R"({"anns": [{"text": "A", "left": 2}, {"text": "B", "left": 1}]})");
  std::string shown;
  // Traced: A is shown and has 1 left, B is shown and is used up, A is shown again and is used up,
  // and the fourth call finds nothing.
  for (int i = 0; i < 4; ++i) shown += Next();
  EXPECT_EQ(shown, "ABA-");
  EXPECT_EQ(clock->announcements->get_Count(), 0);
}

TEST_F(ServerClockTest, TheClearTextEmptiesAndAZeroCountBlocks) {
  Apply(R"({"anns": [{"text": "A", "left": 0}, {"text": "B", "left": 3}]})");
  // A has no showings left but stays in place, and the rotation doesn't step past it: B isn't
  // reached on the second call either, although it has 3 left.
  EXPECT_EQ(Next(), "-");
  EXPECT_EQ(Next(), "-");
  Apply(R"({"ann": {"text": "#clear"}})");
  EXPECT_EQ(clock->announcements->get_Count(), 0);
  // Clearing resets the cursor along with the list, so the next announcement starts from the
  // front.
  EXPECT_EQ(Game::ServerClock::s_Cursor, 0);
  Apply(R"({"ann": {"text": "C", "left": 1}})");
  EXPECT_EQ(Next(), "C");
}

TEST_F(ServerClockTest, TheOffsetIsTheServerDateMinusLocalTimeWhenItArrived) {
  const int64_t local = Date("2026-12-19T11:00:00");
  localNow = local;
  Apply(R"({"now": "2026-12-19 12:00:00", "rank2": [1]})");
  // The record says 12:00 while the local clock says 11:00, so the offset is one hour in ticks.
  // Server time is local time plus this offset, which is why five more local ticks move it by
  // five.
  EXPECT_EQ(clock->serverOffset, 3600LL * Game::kTicksPerSecond);
  localNow += 5;
  EXPECT_EQ(clock->GetServerNow(), local + 5 + 3600LL * Game::kTicksPerSecond);
  // The update time is the local time at which the record arrived, not the server's date.
  EXPECT_EQ(clock->secondUpdateTime, local);
  EXPECT_EQ(clock->firstUpdateTime, 0) << "only the list carried changes";
  EXPECT_EQ(clock->firstList->get_Count(), 0);
  EXPECT_EQ(Loose(clock->secondList), "[1]");
}

TEST_F(ServerClockTest, BadEntriesAreSkippedAndTheRestApplies) {
  LogCapture log;
  Apply(R"({"now": "19/12/2026", "notes": "text", "ann": 5, "rank1": [3],
            "anns": [{"text": "A", "left": "x"}]})");
  EXPECT_TRUE(Text(clock->serverDateText).empty()) << "a bad date skips its field";
  EXPECT_EQ(clock->serverOffset, 0);
  EXPECT_EQ(clock->notices->get_Count(), 0);
  // One announcement with an unreadable count makes the whole anns entry be skipped.
  EXPECT_EQ(clock->announcements->get_Count(), 0);
  EXPECT_EQ(Loose(clock->firstList), "[3]");
  // The four skipped entries are now, notes, ann and anns; rank1 stands among them and still
  // applies.
  EXPECT_EQ(log.Count("ServerClock: record entry"), 4u);
}

// --- The custom room's record --------------------------------------------------------------------

class CustomRoomStateRecord : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    room.Reset(RuntimeApi::New<Game::CustomRoomState>());
  }
  void Apply(const char* text) {
    // The record is passed by pointer because null stands for no record; it needs to live just as
    // long as the call.
    const Json record = Json::parse(text);
    room->ApplyRecordJson(&record);
  }
  Kept<Game::CustomRoomState> room;
};

TEST_F(CustomRoomStateRecord, SeatsDecideTheRoomsShape) {
  // Applies a record that carries nothing but the members, so the answers below depend on the
  // seats alone.
  auto seats = [&](const char* members) {
    room->ApplyRecordJson(nullptr);
    Apply((std::string(R"({"rmem": )") + members + "}").c_str());
  };
  seats(R"([{"id": "a"}, {"id": "b"}])");
  EXPECT_TRUE(room->SidesBalanced());
  EXPECT_TRUE(room->IsTwoPlayerRoom());
  seats(R"([{"id": "a"}, {"id": "b"}, {"id": "c"}])");
  EXPECT_FALSE(room->SidesBalanced());
  EXPECT_FALSE(room->IsTwoPlayerRoom());
  seats(R"([{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d", "leader": {"uid": 1002}}])");
  EXPECT_TRUE(room->SidesBalanced());
  // The leader's uid is nested inside the member's entry and ends up as a plain number on the
  // seat.
  EXPECT_EQ(room->members->Data()[3]->leaderUnitId, 1002);
  // Two members are seated, which would balance if they sat next to each other; the empty seat
  // between them counts, so the position matters and not just the number of members.
  seats(R"([{"id": "a"}, null, {"id": "c"}])");
  EXPECT_FALSE(room->SidesBalanced());
}

TEST_F(CustomRoomStateRecord, OnlyTheCarriedKeysChangeAndBadOnesAreSkipped) {
  Apply(R"({"rmid": "R1", "auth": "A1", "rph": 1, "rmem": [{"id": "A1"}], "rent": [{"x": 1}]})");
  EXPECT_EQ(room->entries->get_Count(), 1);
  LogCapture log;
  // rst applies. The text for rph and the list of plain numbers for rmem are skipped, so the phase
  // and the members of the first record stay, as does the room id, which this record doesn't
  // carry.
  Apply(R"({"rst": 6, "rph": "one", "rmem": [1, 2, 3, 4, 5]})");
  EXPECT_EQ(room->status, 6);
  EXPECT_EQ(room->phase, 1);
  EXPECT_EQ(Text(room->roomId), "R1");
  EXPECT_TRUE(room->IsLocalHost(S("A1")));
  EXPECT_EQ(Text(room->members->Data()[0]->memberId), "A1");
  EXPECT_EQ(log.Count("CustomRoomState: record entry"), 2u);
  room->ApplyRecord(nullptr);
  EXPECT_EQ(room->status, 6) << "no record changes nothing";
  room->Reset();
  // After a reset the members are null while the entries are an empty list, so code that reads the
  // members has to check for null first.
  EXPECT_TRUE(Text(room->roomId).empty());
  EXPECT_EQ(room->members, nullptr);
  EXPECT_EQ(room->entries->get_Count(), 0);
}

// --- The untrusted-input helpers -----------------------------------------------------------------

std::string Repeated(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// The members "k0": "v", "k1": "v", ... of an object.
std::string Members(int count) {
  std::string members;
  // The names are numbered so that they differ; repeated names could be merged and the object
  // would hold fewer members than asked for.
  for (int i = 0; i < count; ++i) members += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": \"v\"";
  return members;
}

TEST(OnlineJson, IncomingMessagesAreCheckedMemberByMember) {
  struct Case {
    std::string text;
    bool ok;
  };
  // The sound rows show what is tolerated: a null player, and long arrays, since the member limit
  // counts an object's own members. The refused rows cover a wrong kind, a number out of range
  // (-1e400 fits no double), bytes that aren't UTF-8 and brackets nested 40 deep. The text of
  // kMaxServerMessageBytes letters fills the size limit by itself, so the message around it passes
  // the limit. 1024 and 1025 members stand on either side of the member limit.
  const Case cases[] = {
      {R"({"type": 301, "rid": 5, "ok": true, "data": 3, "player": {"aid": "x"}})", true},
      {R"({"type": 301, "player": null})", true},
      {R"({"type": "301"})", false},
      {R"({"type": 1.5})", false},
      {R"({"type": 123456789012345678901234567890})", false},
      {R"({"type": 301, "rid": 98765432109876543210})", false},
      {R"({"type": 301, "rid": -1})", false},
      {R"({"type": 301, "ok": 1})", false},
      {R"({"type": 301, "err": 4})", false},
      {R"({"type": 301, "clock": [1]})", false},
      {R"({"type": 301, "data": -1e400})", false},
      {"[]", false},
      {"not json", false},
      {R"({"type": 301, )", false},
      {"{\"type\": 301, \"data\": \"\xff\xfe\"}", false},
      {R"({"type": 301, "data": )" + std::string(40, '[') + std::string(40, ']') + "}", false},
      {R"({"type": 301, "data": ")" + std::string(Game::kMaxServerMessageBytes, 'x') + "\"}", false},
      // An object of more members than are read (its commas inside texts and nested values
      // are not its own); one at the cap reads.
      {R"({"type": 301, "tables": {)" + Members(1025) + "}}", false},
      {R"({"type": 301, "tables": {)" + Members(1024) + "}}", true},
      {R"({"type": 301, "data": [1)" + Repeated(",1", 2000) + "]}", true},
      {R"({"type": 301, "tables": {"a": "x,y,z", "b": [1, 2, 3], "c": {"d": 1, "e": 2}}})", true},
  };
  for (const Case& c : cases) {
    // Message and error are new for each case, so a text found in error comes from this parse.
    Game::ServerMessage message;
    std::string error;
    // Some cases are very long, so a failure prints just the first 80 characters.
    EXPECT_EQ(Game::ParseServerMessage(c.text, message, error), c.ok) << c.text.substr(0, 80) << " " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  Game::ServerMessage message;
  std::string error;
  ASSERT_TRUE(Game::ParseServerMessage(R"({"type": 301, "rid": 5, "ok": true, "data": 3, "player": {"aid": "x"}})",
                                       message, error));
  EXPECT_EQ(message.requestId, 5);
  EXPECT_TRUE(message.result);
  EXPECT_EQ(message.data, 3);
  // A record that the message carries is present, and one it leaves out has no value, so a
  // receiver can tell "not sent" from "sent empty".
  ASSERT_TRUE(message.playerRecord.has_value());
  EXPECT_FALSE(message.clockRecord.has_value());
}

TEST(OnlineJson, ConversionsFollowTheRecordRules) {
  int32_t n = -1;
  // 2.5 lies exactly between 2 and 3 and goes to the even one; by the same rule 3.5 would become
  // 4.
  EXPECT_TRUE(Game::JsonToInt(Json(2.5), n));
  EXPECT_EQ(n, 2) << "rounded to even";
  EXPECT_TRUE(Game::JsonToInt(Json("-7"), n));
  EXPECT_EQ(n, -7);
  EXPECT_TRUE(Game::JsonToInt(Json(true), n));
  EXPECT_EQ(n, 1);
  // Null converts to 0 and counts as a success, so the result doesn't show whether a number was
  // sent.
  EXPECT_TRUE(Game::JsonToInt(Json(nullptr), n));
  EXPECT_EQ(n, 0);
  // Numeric text must be a number from its first to its last character, so a trailing letter or a
  // leading space is refused. 1e12 and 5000000000 lie above the int32 limit of 2147483647 and are
  // refused, not cut down.
  for (const Json& bad : {Json("7x"), Json(" 7"), Json(1e12), Json::array(), Json(5000000000LL)})
    EXPECT_FALSE(Game::JsonToInt(bad, n)) << bad.dump();
  bool b = false;
  EXPECT_TRUE(Game::JsonToBool(Json("True"), b));
  EXPECT_TRUE(b);
  // Numbers are accepted here, unlike for the record's strict entry and the message's ok, which
  // take true booleans.
  EXPECT_TRUE(Game::JsonToBool(Json(0), b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(Game::JsonToBool(Json("yes"), b));
  std::string t;
  EXPECT_TRUE(Game::JsonToText(Json(12), t));
  EXPECT_EQ(t, "12");
  // Plain values such as numbers have a text form, but an object is refused and not written out as
  // JSON.
  EXPECT_FALSE(Game::JsonToText(Json::object(), t));
}

TEST(OnlineJson, DatesAreInvariantIso8601) {
  int64_t a = 0, b = 0;
  EXPECT_TRUE(Game::ParseIsoDateTime("2026-12-19T12:00:00Z", a));
  // 13:30 at an offset of +01:30 is 12:00 UTC, the same moment as the Z form above, so both give
  // equal ticks.
  EXPECT_TRUE(Game::ParseIsoDateTime("2026-12-19T13:30:00+01:30", b));
  EXPECT_EQ(a, b);
  // 2024 is a leap year; the same day in 2026 is among the refused texts below.
  EXPECT_TRUE(Game::ParseIsoDateTime("2024-02-29", a));
  EXPECT_TRUE(Game::ParseIsoDateTime("2026-12-19 12:00:00.5", b));
  for (const char* bad : {"2026-02-29", "2026-13-01", "19/12/2026", "2026-12-19T25:00", "2026-12-19X", "",
                          "2026-12-19T12:00:00+1", "0000-01-01"})
    EXPECT_FALSE(Game::ParseIsoDateTime(bad, a)) << bad;
  ASSERT_TRUE(Game::ParseIsoDateTime("2000-03-01T10:00:00", a));
  int y, m, d;
  // Turns the ticks back into a calendar date, just after the leap day of 2000; the time of day is
  // dropped. Joined into one number, year, month and day are compared at once.
  Game::TicksToDate(a, y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20000301);
  // The first day of year 1 is tick zero, so no date comes out negative; year 0 is refused above.
  ASSERT_TRUE(Game::ParseIsoDateTime("0001-01-01", a));
  EXPECT_EQ(a, 0);
}

TEST(OnlineJson, LogTextsHaveTheirSecretsMaskedAndAreCut) {
  // The number under token is masked as a text, so the result doesn't even show its kind. The
  // escaped quote inside the password doesn't end the value; otherwise the rest of it would stay
  // readable.
  EXPECT_EQ(Game::RedactForLog(R"({"cred": "s3cret", "password":"x\"y", "token": 12, "name": "Ann"})"),
            R"({"cred":"***", "password":"***", "token":"***", "name": "Ann"})");
  // Control characters become question marks one for one, so a logged text can't start a new line.
  // The literal is split because "\x01c" would be read as one longer hex escape.
  EXPECT_EQ(Game::RedactForLog(std::string("a\nb\x01") + "c"), "a?b?c");
  // The limit counts the kept characters; the three dots come on top, giving 13 in all.
  EXPECT_EQ(Game::RedactForLog(std::string(300, 'x'), 10), std::string(10, 'x') + "...");
  // The word is found inside a longer key and with a capital letter.
  EXPECT_TRUE(Game::IsSecretKey("userPassword"));
  EXPECT_FALSE(Game::IsSecretKey("name"));
}

}  // namespace
