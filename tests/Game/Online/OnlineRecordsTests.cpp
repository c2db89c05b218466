// The server's records on their own: the player record's entries (decoded first, bad entries
// skipped with a log line), level and tier arithmetic, dated benefits; the server clock's dates,
// lists and rotating announcements; the custom room's seats; the untrusted-input helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Online/CustomRoomState.h"
#include "Game/Online/OnlineJson.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/ServerClock.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace {
using Game::Json;

class PlayerDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PreferenceStore::SetFilePath(ProcessTempDir() + "preferences");
    Game::ServerClock::s_Cursor = 0;
    data.SetServerClock(&clock);
    clock.SetLocalClock([this] { return localNow; });
    data.dispatchEvent1001 = [this](const std::vector<Json>& args) { events.push_back(Json(args).dump()); };
    data.CurrencyAChanged.Add([this] { ++currencyA; });
    data.FriendsChanged.Add([this] { trace += "C"; });
    data.FriendsUpdated.Add([this] { trace += "U"; });
  }
  void Apply(const char* text) { data.ApplyServerRecord(Json::parse(text)); }
  int64_t Date(const char* text) {
    int64_t ticks = 0;
    EXPECT_TRUE(Game::ParseIsoDateTime(text, ticks)) << text;
    return ticks;
  }
  Game::ServerClock clock;
  Game::PlayerData data;
  int64_t localNow = 0;
  std::vector<std::string> events;
  int currencyA = 0;
  std::string trace;
};

TEST(PlayerDataLevels, LevelTierAndProgressFollowTheirFormulas) {
  const std::pair<int32_t, int32_t> levels[] = {{0, 1}, {1, 2}, {2, 2}, {3, 3}, {5, 3}, {6, 4},
                                                {9, 4}, {10, 5}, {434, 29}, {435, 30}, {10000, 30}, {-5, 1}};
  for (const auto& [xp, level] : levels) EXPECT_EQ(Game::PlayerData::LevelOf(xp), level) << xp;
  const std::pair<int32_t, int32_t> tiers[] = {{50, 1}, {51, 2}, {300, 3}, {301, 4}, {501, 5}, {0, 1}, {150, 2}};
  for (const auto& [points, tier] : tiers) EXPECT_EQ(Game::PlayerData::TierOf(points), tier) << points;
  EXPECT_FLOAT_EQ(Game::PlayerData::LevelProgress(4), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(Game::PlayerData::LevelProgress(435), 0.0f);
  EXPECT_EQ(Game::PlayerData::XpForLevel(30), 435);
}

TEST_F(PlayerDataTest, ARecordWithOnlyCoinsRaisesItsEventOnceAndDispatchesNothing) {
  Apply(R"({"coins": 70})");
  EXPECT_EQ(data.currencyA, 70);
  EXPECT_EQ(currencyA, 1);
  EXPECT_TRUE(events.empty());
}

TEST_F(PlayerDataTest, ABadEntryIsSkippedWithALogLineAndTheRestApplies) {
  LogCapture log;
  Apply(R"({"aid": "A1", "strict": 1, "xp": "12", "rank": "many", "deck": [1, "2", 3], "coins": 9,
            "ids": {"not": "a list"}, "name": "Ann", "unit": [1]})");
  EXPECT_EQ(data.accountId, "A1");
  EXPECT_FALSE(data.strictFlag) << "a number is not a strict boolean";
  EXPECT_EQ(data.experience, 12) << "numeric texts are parsed";
  EXPECT_EQ(data.rankPoints, 0);
  ASSERT_TRUE(data.deck.has_value());
  EXPECT_EQ(*data.deck, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_FALSE(data.intListB.has_value());
  EXPECT_EQ(data.currencyA, 9);
  EXPECT_EQ(data.displayName, "Ann");
  EXPECT_EQ(Game::PlayerData::GetStoredName(), "Ann");
  for (const char* key : {"\"strict\"", "\"rank\"", "\"ids\"", "\"unit\""})
    EXPECT_EQ(log.Count(std::string("PlayerData: record entry ") + key + " skipped"), 1u) << key;
}

TEST_F(PlayerDataTest, NewUnlockedUnitsAreAnnouncedOnlyWhenTheCountChanges) {
  Apply(R"({"unlocked": {"3": {"id": 3}, "4": {"id": 4}}})");
  EXPECT_TRUE(events.empty()) << "the first map announces nothing";
  Apply(R"({"unlocked": {"3": {"id": 3}, "4": {"id": 4}}})");
  EXPECT_TRUE(events.empty());
  Apply(R"({"unlocked": {"3": {"id": 3}, "4": {"id": 4}, "9": {"id": 9}}})");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "[9,1]");
  EXPECT_TRUE(data.HasUnitB(9));
  Apply(R"({"leader": {"id": 1001, "lv": 1}})");
  Apply(R"({"leader": {"id": 1001, "lv": 2}})");
  EXPECT_EQ(events.size(), 2u) << "a known leader is replaced without announcement";
  EXPECT_EQ((*data.unitMapA)[1001]["lv"], 2);
}

TEST_F(PlayerDataTest, RewardsAreAnnouncedOnceInMapOrder) {
  Apply(R"({"rewards": {"a": 5, "b": 2}})");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], R"(["a",5,"b",2])");
  Apply(R"({"rewards": {}})");
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(PlayerDataTest, FriendsAreUpsertedRemovedAndReplacedWithTheirEvents) {
  Apply(R"({"fadd": {"fid": "f1", "name": "x"}})");
  Apply(R"({"fadd": {"fid": "f1", "name": "y"}})");
  Apply(R"({"fdel": "nobody"})");
  Apply(R"({"fdel": "f1"})");
  Apply(R"({"fdel": 7})");
  Apply(R"({"friends": {"f2": {"fid": "f2"}}, "fcap": 8})");
  EXPECT_EQ(trace, "CUCCUC") << "fcap (37) commits before the replacement (42)";
  EXPECT_EQ(data.friendCapacity, 8);
  EXPECT_EQ(data.friends->size(), 1u);
}

TEST_F(PlayerDataTest, IndexedSlotsAreReplacedOrAppendedAndNeedAList) {
  Apply(R"({"slot": {"i": 0, "rec": {"u": 1}}})");
  EXPECT_FALSE(data.indexedRecords.has_value());
  Apply(R"({"slots": [{"u": 1}, {"u": 2}]})");
  Apply(R"({"slot": {"i": 1, "rec": {"u": 5}}})");
  Apply(R"({"slot": {"i": 9, "rec": {"u": 6}}})");
  Apply(R"({"slot": {"i": -1, "rec": {"u": 7}}})");
  ASSERT_EQ(data.indexedRecords->size(), 3u);
  EXPECT_EQ((*data.indexedRecords)[1]["u"], 5);
  EXPECT_EQ((*data.indexedRecords)[2]["u"], 6);
}

TEST_F(PlayerDataTest, BenefitDaysCountStartedDaysFromTheServerDate) {
  clock.ApplyServerRecord(Json::parse(R"({"now": "2026-12-19 12:00:00"})"));
  data.vipEnd = "2026-12-21T12:00:01";
  EXPECT_EQ(data.VipDaysLeft(), 3);
  EXPECT_TRUE(data.IsVip());
  EXPECT_EQ(data.DecoratedName(), Game::PlayerData::DecorateName(""));
  data.vipEnd.clear();
  EXPECT_FALSE(data.IsVip());
  EXPECT_LE(data.BenefitADaysLeft(), 0);
  EXPECT_FALSE(data.benefitAEnd.empty()) << "an empty end date takes the default date";
  Apply(R"({"vipend": ""})");
  EXPECT_FALSE(Game::PlayerData::IsAdFree());
  Apply(R"({"vipend": "2027-01-01"})");
  EXPECT_TRUE(Game::PlayerData::IsAdFree());
}

TEST_F(PlayerDataTest, ANewDayComparesCalendarDatesOfServerTime) {
  localNow = Date("2026-12-19T08:00:00");
  clock.ApplyServerRecord(Json::parse(R"({"now": "2026-12-19T23:30:00"})"));
  EXPECT_TRUE(data.IsNewDay());
  data.lastDailyDate = "2026-12-19 01:00:00";
  EXPECT_FALSE(data.IsNewDay());
  localNow += 3600LL * Game::kTicksPerSecond;
  EXPECT_TRUE(data.IsNewDay()) << "the server's date moved on to the 20th";
}

class ServerClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Game::ServerClock::s_Cursor = 0;
    clock.SetLocalClock([this] { return localNow; });
  }
  Game::ServerClock clock;
  int64_t localNow = 0;
};

TEST_F(ServerClockTest, AnnouncementsRotateAndDisappearAfterTheirCount) {
  clock.ApplyServerRecord(Json::parse(R"({"anns": [{"text": "A", "left": 2}, {"text": "B", "left": 1}]})"));
  std::string shown;
  for (int i = 0; i < 4; ++i) shown += clock.NextAnnouncementText().value_or("-");
  EXPECT_EQ(shown, "ABA-");
  EXPECT_TRUE(clock.announcements.empty());
}

TEST_F(ServerClockTest, TheClearTextEmptiesAndAZeroCountBlocks) {
  clock.ApplyServerRecord(Json::parse(R"({"anns": [{"text": "A", "left": 0}, {"text": "B", "left": 3}]})"));
  EXPECT_FALSE(clock.NextAnnouncementText());
  EXPECT_FALSE(clock.NextAnnouncementText());
  clock.ApplyServerRecord(Json::parse(R"({"ann": {"text": "#clear"}})"));
  EXPECT_TRUE(clock.announcements.empty());
  EXPECT_EQ(Game::ServerClock::s_Cursor, 0);
  clock.ApplyServerRecord(Json::parse(R"({"ann": {"text": "C", "left": 1}})"));
  EXPECT_EQ(clock.NextAnnouncementText().value_or("-"), "C");
}

TEST_F(ServerClockTest, TheOffsetIsTheServerDateMinusLocalTimeWhenItArrived) {
  int64_t local = 0;
  ASSERT_TRUE(Game::ParseIsoDateTime("2026-12-19T11:00:00", local));
  localNow = local;
  clock.ApplyServerRecord(Json::parse(R"({"now": "2026-12-19 12:00:00", "rank2": [1]})"));
  EXPECT_EQ(clock.serverOffset, 3600LL * Game::kTicksPerSecond);
  localNow += 5;
  EXPECT_EQ(clock.GetServerNow(), local + 5 + 3600LL * Game::kTicksPerSecond);
  EXPECT_EQ(clock.secondUpdateTime, local);
  EXPECT_EQ(clock.firstUpdateTime, 0) << "only the list carried changes";
  EXPECT_TRUE(clock.firstList.empty());
}

TEST_F(ServerClockTest, BadEntriesAreSkippedAndTheRestApplies) {
  LogCapture log;
  clock.ApplyServerRecord(Json::parse(R"({"now": "19/12/2026", "notes": "text", "ann": 5, "rank1": [3],
                                          "anns": [{"text": "A", "left": "x"}]})"));
  EXPECT_TRUE(clock.serverDateText.empty()) << "a bad date skips its field";
  EXPECT_EQ(clock.serverOffset, 0);
  EXPECT_TRUE(clock.notices.empty());
  EXPECT_TRUE(clock.announcements.empty());
  EXPECT_EQ(clock.firstList, Json::parse("[3]"));
  EXPECT_EQ(log.Count("ServerClock: record entry"), 4u);
}

TEST(CustomRoomStateRecord, SeatsDecideTheRoomsShape) {
  Game::CustomRoomState room;
  auto seats = [&](const char* members) {
    room.ApplyRecord(nullptr);
    const Json record = Json::parse(std::string(R"({"rmem": )") + members + "}");
    room.ApplyRecord(&record);
  };
  seats(R"([{"id": "a"}, {"id": "b"}])");
  EXPECT_TRUE(room.SidesBalanced());
  EXPECT_TRUE(room.IsTwoPlayerRoom());
  seats(R"([{"id": "a"}, {"id": "b"}, {"id": "c"}])");
  EXPECT_FALSE(room.SidesBalanced());
  EXPECT_FALSE(room.IsTwoPlayerRoom());
  seats(R"([{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d", "leader": {"uid": 1002}}])");
  EXPECT_TRUE(room.SidesBalanced());
  EXPECT_EQ((*room.members)[3].leaderUnitId, 1002);
  seats(R"([{"id": "a"}, null, {"id": "c"}])");
  EXPECT_FALSE(room.SidesBalanced());
}

TEST(CustomRoomStateRecord, OnlyTheCarriedKeysChangeAndBadOnesAreSkipped) {
  Game::CustomRoomState room;
  const Json first = Json::parse(R"({"rmid": "R1", "auth": "A1", "rph": 1, "rmem": [{"id": "A1"}]})");
  room.ApplyRecord(&first);
  LogCapture log;
  const Json status = Json::parse(R"({"rst": 6, "rph": "one", "rmem": [1, 2, 3, 4, 5]})");
  room.ApplyRecord(&status);
  EXPECT_EQ(room.status, 6);
  EXPECT_EQ(room.phase, 1);
  EXPECT_EQ(room.roomId, "R1");
  EXPECT_TRUE(room.IsLocalHost("A1"));
  EXPECT_EQ((*room.members)[0].memberId, "A1");
  EXPECT_EQ(log.Count("CustomRoomState: record entry"), 2u);
  room.Reset();
  EXPECT_TRUE(room.roomId.empty());
  EXPECT_FALSE(room.members.has_value());
}

TEST(OnlineJson, IncomingMessagesAreCheckedMemberByMember) {
  struct Case {
    std::string text;
    bool ok;
  };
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
  };
  for (const Case& c : cases) {
    Game::ServerMessage message;
    std::string error;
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
  ASSERT_TRUE(message.playerRecord.has_value());
  EXPECT_FALSE(message.clockRecord.has_value());
}

TEST(OnlineJson, ConversionsFollowTheRecordRules) {
  int32_t n = -1;
  EXPECT_TRUE(Game::JsonToInt(Json(2.5), n));
  EXPECT_EQ(n, 2) << "rounded to even";
  EXPECT_TRUE(Game::JsonToInt(Json("-7"), n));
  EXPECT_EQ(n, -7);
  EXPECT_TRUE(Game::JsonToInt(Json(true), n));
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(Game::JsonToInt(Json(nullptr), n));
  EXPECT_EQ(n, 0);
  for (const Json& bad : {Json("7x"), Json(" 7"), Json(1e12), Json::array(), Json(5000000000LL)})
    EXPECT_FALSE(Game::JsonToInt(bad, n)) << bad.dump();
  bool b = false;
  EXPECT_TRUE(Game::JsonToBool(Json("True"), b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(Game::JsonToBool(Json(0), b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(Game::JsonToBool(Json("yes"), b));
  std::string t;
  EXPECT_TRUE(Game::JsonToText(Json(12), t));
  EXPECT_EQ(t, "12");
  EXPECT_FALSE(Game::JsonToText(Json::object(), t));
}

TEST(OnlineJson, DatesAreInvariantIso8601) {
  int64_t a = 0, b = 0;
  EXPECT_TRUE(Game::ParseIsoDateTime("2026-12-19T12:00:00Z", a));
  EXPECT_TRUE(Game::ParseIsoDateTime("2026-12-19T13:30:00+01:30", b));
  EXPECT_EQ(a, b);
  EXPECT_TRUE(Game::ParseIsoDateTime("2024-02-29", a));
  EXPECT_TRUE(Game::ParseIsoDateTime("2026-12-19 12:00:00.5", b));
  for (const char* bad : {"2026-02-29", "2026-13-01", "19/12/2026", "2026-12-19T25:00", "2026-12-19X", "",
                          "2026-12-19T12:00:00+1", "0000-01-01"})
    EXPECT_FALSE(Game::ParseIsoDateTime(bad, a)) << bad;
  ASSERT_TRUE(Game::ParseIsoDateTime("2000-03-01T10:00:00", a));
  int y, m, d;
  Game::TicksToDate(a, y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20000301);
  ASSERT_TRUE(Game::ParseIsoDateTime("0001-01-01", a));
  EXPECT_EQ(a, 0);
}

TEST(OnlineJson, LogTextsHaveTheirSecretsMaskedAndAreCut) {
  EXPECT_EQ(Game::RedactForLog(R"({"cred": "s3cret", "password":"x\"y", "token": 12, "name": "Ann"})"),
            R"({"cred":"***", "password":"***", "token":"***", "name": "Ann"})");
  EXPECT_EQ(Game::RedactForLog(std::string("a\nb\x01") + "c"), "a?b?c");
  EXPECT_EQ(Game::RedactForLog(std::string(300, 'x'), 10), std::string(10, 'x') + "...");
  EXPECT_TRUE(Game::IsSecretKey("userPassword"));
  EXPECT_FALSE(Game::IsSecretKey("name"));
}

}  // namespace
