// The online synchronisation: packed unit entries, the two units texts, the record's members,
// the authority rule, deaths and spawns from snapshots and deltas, and the authority's reports.
//
// Sections: The fixture; Unit entries, snapshots and deltas; The authority, its reports and the
// record; Match faults and the fault corpus; The connection watcher, recorded states and the trace;
// A live run replayed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Game/Flow/SimpleJson.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Battle/BattleSimSupport.h"
#include "tests/TestSupport/LogCapture.h"

// --- The fixture ---------------------------------------------------------------------------------

namespace {
using namespace game_battle_tests;
using JsonMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;

struct Report {
  std::string key;
  std::vector<int32_t> values;
  bool none = false;
};

class BattleSyncTest : public BattleSimTest {
 protected:
  void SetUp() override {
    BattleSimTest::SetUp();
    sync = Game::BattleSync::GetInstance();
    Game::BattleSync::ForgetRunState();
    bridge = controller->get_gameObject()->AddComponentGeneric<Game::OnlineBattleBridge>();
    // Cases that run whole frames let the first one start the bridge, as a scene does.
    if (startsInFrame)
      RunFrame();
    else
      bridge->Start();
    Game::BattleOnline::matchReport =
        System::MakeCallableDelegate<Game::MatchReport>([this](ManagedString* key, ManagedObject* value) {
          Report r;
          r.key = Text(key);
          if (auto* ints = ManagedCast<ManagedArrayOf<int32_t>>(value))
            for (size_t i = 0; i < ints->GetLength(); ++i) r.values.push_back(ints->Data()[i]);
          else if (value && value->GetClass() == ClassOf<int32_t>())
            r.values.push_back(*static_cast<int32_t*>(RuntimeApi::Unbox(value)));
          r.none = value == nullptr;
          reports.push_back(r);
        });
  }
  void TearDown() override {
    bridge->OnDestroy();
    BattleSimTest::TearDown();
  }
  /// Online as `account`, with `authority` the record's authority, in an online mode.
  void GoOnline(const char* account, const char* authority) {
    Game::BattleOnline::connectionOpen = System::MakeCallableDelegate<Game::ConnectionQuery>([] { return true; });
    const std::string own = account;
    Game::BattleOnline::localAccountId = System::MakeCallableDelegate<Game::AccountQuery>(
        [own]() -> ManagedString* { return MakeManagedString(own.c_str()); });
    Apply(std::string("{\"") + game_content::match_record::kAuthority + "\":\"" + authority + "\"}");
    controller->mode = Game::BattleMode(7);
    controller->running = true;
  }
  void Apply(const std::string& json) {
    sync->ApplyMatchState(ManagedCast<JsonMap>(Game::SimpleJson::Deserialize(S(json.c_str()))));
  }
  void ApplyUnits(const std::string& units) {
    Apply(std::string("{\"") + game_content::match_record::kUnits + "\":\"" + units + "\"}");
  }
  /// Both sides' main units (ann and bo) and an ordinary unit of bo.
  void TwoSides() {
    Game::BattleParticipant* ann = Named(1, "ann");
    Game::BattleParticipant* bo = Named(2, "bo");
    controller->SpawnUnit(ann, 0, 1001, 1);
    controller->SpawnUnit(bo, 0, 1001, 1);
  }
  /// The snapshot form of a units text: the packed entries' little-endian bytes in Base64.
  static std::string SnapshotText(const std::vector<int32_t>& entries) {
    std::vector<uint8_t> bytes;
    for (const int32_t entry : entries)
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(uint32_t(entry) >> shift));
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
      const uint32_t bits = (uint32_t(bytes[i]) << 16) | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0u) |
                            (i + 2 < bytes.size() ? uint32_t(bytes[i + 2]) : 0u);
      text += kDigits[bits >> 18];
      text += kDigits[(bits >> 12) & 63];
      text += i + 1 < bytes.size() ? kDigits[(bits >> 6) & 63] : '=';
      text += i + 2 < bytes.size() ? kDigits[bits & 63] : '=';
    }
    return text;
  }
  int32_t FieldUnits() { return controller->leftUnits->get_Count() + controller->rightUnits->get_Count(); }
  int32_t Serials(int32_t serial) {
    int32_t n = 0;
    for (auto* list : {controller->leftUnits, controller->rightUnits})
      for (int32_t i = 0; i < list->get_Count(); ++i) n += list->get_Item(i)->serial == serial;
    return n;
  }
  Game::BattleSync* sync = nullptr;
  Game::OnlineBattleBridge* bridge = nullptr;
  std::vector<Report> reports;
  bool startsInFrame = false;
};

// The synchronisation over whole player frames.
class BattleSyncFramesTest : public BattleSyncTest {
 protected:
  BattleSyncFramesTest() { startsInFrame = true; }
};

// --- Unit entries, snapshots and deltas ----------------------------------------------------------

TEST_F(BattleSyncTest, PackedEntriesCarryKindTypeAndSerial) {
  Game::MatchUnitEntry* odd = Game::MatchUnitEntry::Unpack(16405);
  EXPECT_EQ(odd->serial, 1);
  EXPECT_EQ(odd->unitTypeId, 1);
  EXPECT_EQ(int32_t(odd->kind), 5) << "a number of four bits that names no slot is kept";
  Game::MatchUnitEntry::Release(odd);
  EXPECT_EQ(Game::MatchUnitEntry::Pack(7, 3, Game::BattleSlot::RightFirst), (7 << 14) | (3 << 4) | 2);
  Game::MatchUnitEntry* top = Game::MatchUnitEntry::Unpack(int32_t(0xFFFFFFFFu));
  EXPECT_EQ(top->serial, 262143) << "an unsigned shift";
  Game::MatchUnitEntry::Release(top);

  std::vector<std::vector<int32_t>> seen;
  auto* handler = System::MakeCallableDelegate<Game::MatchSnapshotHandler>([&seen](auto* units, auto*) {
    for (int32_t i = 0; i < units->get_Count(); ++i)
      seen.push_back({units->get_Item(i)->serial, units->get_Item(i)->unitTypeId, int32_t(units->get_Item(i)->kind)});
  });
  Game::BattleSync::AddSnapshotHandler(handler);
  ApplyUnits("MsABAJE+AAATAQMA");
  Game::BattleSync::RemoveSnapshotHandler(handler);
  EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{{7, 3, 2}, {0, 1001, 1}, {12, 17, 3}}));
  EXPECT_EQ(Text(sync->unitsText), "MsABAJE+AAATAQMA");
}

TEST_F(BattleSyncTest, DeltasSpawnForALivingMainUnitAndKillTheRemoved) {
  GoOnline("ann", "ann");
  TwoSides();
  ApplyUnits("16405|");
  EXPECT_EQ(Serials(1), 0) << "kind 5 names no slot";
  ApplyUnits(std::to_string((7 << 14) | (3 << 4) | 2) + ",," + "|");
  ASSERT_EQ(Serials(7), 1);
  Game::BattleUnit* seven = controller->rightUnits->get_Item(controller->rightUnits->get_Count() - 1);
  EXPECT_EQ(seven->typeId, 3);
  EXPECT_EQ(Text(seven->ownerName), "bo");
  ApplyUnits(std::to_string((7 << 14) | (3 << 4) | 2) + "|");
  EXPECT_EQ(Serials(7), 1) << "a serial on the field is not spawned twice";
  ApplyUnits(std::to_string((9 << 14) | (3 << 4) | 3) + "|");
  EXPECT_EQ(Serials(9), 0) << "a delta gives nothing to a slot without a main unit";
  ApplyUnits(std::string("|") + std::to_string((7 << 14) | (3 << 4) | 2));
  EXPECT_EQ(Serials(7), 0);
  EXPECT_FALSE(seven->alive);
}

TEST_F(BattleSyncTest, ABarAloneAppliesTheNumbersAndAnEmptySnapshotKeepsOnlyMainUnits) {
  GoOnline("ann", "ann");
  TwoSides();
  controller->SpawnUnit(controller->participant2, 5, 0, 1);
  controller->SpawnUnit(controller->participant1, 6, 0, 1);
  Apply(std::string("{\"") + game_content::match_record::kPlayerNumbers + "\":{\"bo\":{\"" +
        game_content::player_numbers_record::kCounter1 + "\":11}},\"" + game_content::match_record::kUnits +
        "\":\"|\"}");
  EXPECT_EQ(controller->participant2->funds, 11);
  EXPECT_EQ(controller->rightUnits->get_Count(), 2) << "no unit moves";
  ApplyUnits("");
  EXPECT_EQ(controller->leftUnits->get_Count(), 1);
  EXPECT_EQ(controller->rightUnits->get_Count(), 1);
  EXPECT_EQ(Serials(0), 2) << "main units (serial 0) stay";
}

TEST_F(BattleSyncTest, AnUnreadableUnitsTextDropsThatRecordsUnitsAlone) {
  GoOnline("ann", "ann");
  TwoSides();
  controller->SpawnUnit(controller->participant2, 5, 0, 1);
  LogCapture log;
  Apply(std::string("{\"") + game_content::match_record::kMapNumber + "\":3,\"" + game_content::match_record::kUnits +
        "\":\"Ms!BAJE\"}");
  EXPECT_EQ(sync->mapNumber, 3) << "the members before stay applied";
  EXPECT_EQ(Serials(5), 1) << "no snapshot of a bad text kills anything";
  ApplyUnits("7,x|");
  EXPECT_EQ(Serials(5), 1);
  ApplyUnits(std::to_string((8 << 14) | (999 << 4) | 2) + "|");
  EXPECT_EQ(Serials(8), 0) << "a type the catalogue lacks is ignored";
  int32_t lines = 0;
  for (const std::string& line : log.Lines()) lines += line.find("BattleSync:") != std::string::npos;
  EXPECT_GE(lines, 3);
}

// A hostile server's message full of entries of unknown types: one warning per message with
// their count and the first of them, whether they come as a snapshot or in both parts of a delta.
TEST_F(BattleSyncTest, EntriesOfUnknownTypesGiveOneWarningPerMessageWithTheirCount) {
  GoOnline("ann", "ann");
  TwoSides();
  const auto packed = [](int32_t serial, int32_t type) { return (serial << 14) | (type << 4) | 2; };
  std::string added, removed;
  for (int32_t serial = 100; serial < 3100; ++serial) added += std::to_string(packed(serial, 999)) + ",";
  added += std::to_string(packed(50, 3));
  removed = std::to_string(packed(60, 998)) + "," + std::to_string(packed(61, 997));
  std::vector<int32_t> entries;
  for (int32_t serial = 200; serial < 2200; ++serial) entries.push_back(packed(serial, 996));
  const std::string snapshot = SnapshotText(entries);
  struct Case {
    std::string units, line;
    int32_t knownSerial;
  };
  const Case cases[] = {
      {added + "|" + removed,
       "BattleSync: 3002 units of types not in the unit catalogue are ignored (the first: type 999 of serial 100)", 50},
      {snapshot,
       "BattleSync: 2000 units of types not in the unit catalogue are ignored (the first: type 996 of serial 200)", -1},
  };
  for (const Case& c : cases) {
    LogCapture log;
    ApplyUnits(c.units);
    EXPECT_EQ(log.Count("not in the unit catalogue"), 1u) << c.line;
    EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    if (c.knownSerial >= 0) {
      EXPECT_EQ(Serials(c.knownSerial), 1) << "the known entry of the message is still spawned";
    }
  }
}

// A match state naming far more units than a battle holds (a message at the size cap lists some
// 196,000): the field takes as many as it holds, the rest are left out with one line a battle.
TEST_F(BattleSyncTest, ASnapshotOrDeltasSpawnNoMoreUnitsThanABattleHolds) {
  GoOnline("ann", "bo");
  TwoSides();
  const auto packed = [](int32_t serial, int32_t type, int32_t kind) { return (serial << 14) | (type << 4) | kind; };
  std::vector<int32_t> many;
  for (int32_t i = 0; i < 180000; ++i) many.push_back(packed(100 + i, i % 16, 1 + i % 2));
  LogCapture log;
  ApplyUnits(SnapshotText(many));
  EXPECT_EQ(FieldUnits(), 500) << "the two main units and 498 of the snapshot's";
  EXPECT_EQ(log.Count("BattleSync: a match state names more units than a battle holds (500); 179500 are left out"), 1u)
      << log.Text();
  ApplyUnits(SnapshotText(many));
  EXPECT_EQ(FieldUnits(), 500);
  // Deltas that only add fill the field up to what it holds and no further.
  std::string added;
  for (int32_t i = 0; i < 300; ++i) added += std::to_string(packed(200000 + i, 3, 2)) + ",";
  ApplyUnits(added + "|");
  EXPECT_EQ(FieldUnits(), 500);
  EXPECT_EQ(Serials(200000), 0);
  EXPECT_EQ(log.Count("more units than a battle holds"), 1u) << "once a battle: " << log.Text();
  sync->Reset();
  // Each snapshot left units out of its list and of its spawns, the delta of its spawns.
  EXPECT_EQ(log.Count("BattleSync: units beyond what a battle holds were left out 5 times"), 1u) << log.Text();
}

// --- The authority, its reports and the record ---------------------------------------------------

TEST_F(BattleSyncTest, OnlyANonAuthorityKillsAMainUnitAtRatioZeroAndOnce) {
  TwoSides();
  const std::string zero = std::string("{\"") + game_content::match_record::kPlayerNumbers + "\":{\"bo\":{\"" +
                           game_content::player_numbers_record::kHpRatio + "\":0}},\"" +
                           game_content::match_record::kUnits + "\":\"|\"}";
  GoOnline("ann", "ann");
  Apply(zero);
  EXPECT_TRUE(controller->participant2->mainUnit->alive) << "the authority's own simulation decides";
  GoOnline("ann", "bo");
  EXPECT_FALSE(Game::BattleSync::IsLocalAuthority());
  std::vector<int32_t> died;
  controller->AddUnitDiedHandler(
      System::MakeCallableDelegate<System::ActionOf<int32_t>>([&died](int32_t s) { died.push_back(s); }));
  Apply(zero);
  EXPECT_EQ(controller->participant2->mainUnit, nullptr);
  Apply(zero);
  EXPECT_EQ(died.size(), 1u) << "once";
}

TEST_F(BattleSyncTest, TheMatchsResultsEndABattleWhoseMainUnitsAllStandHere) {
  // Results that came in the start countdown, or that name a loser whose main unit this
  // device's own simulation keeps standing (the authority's), end the battle on the loser's side
  // (the result banner follows); none before they come, and none in a practice battle.
  TwoSides();
  GoOnline("ann", "ann");
  const std::string named = std::string("{\"") + game_content::match_player_record::kName;
  Apply(std::string("{\"") + game_content::match_record::kPlayers + "\":[" + named + "\":\"ann\"}," + named +
        "\":\"bo\"}]}");
  controller->Update();
  EXPECT_FALSE(controller->decided) << "no results yet";
  const auto results = [](const char* loser) {
    const std::string winner = std::string(loser) == "ann" ? "bo" : "ann";
    auto entry = [](const std::string& name, bool won) {
      return std::string("{\"") + game_content::result_record::kName + "\":\"" + name + "\",\"" +
             game_content::result_record::kWon + "\":" + (won ? "true" : "false") + "}";
    };
    return std::string("{\"") + game_content::match_record::kResults + "\":[" + entry(winner, true) + "," +
           entry(loser, false) + "]}";
  };
  for (const auto& [loser, side] : {std::pair<const char*, uint8_t>{"ann", 0}, {"bo", 1}}) {
    controller->mode = Game::BattleMode::PracticeVeteran;
    Apply(results(loser));
    controller->Update();
    EXPECT_FALSE(controller->decided) << "a practice battle is decided here alone";
    controller->mode = Game::BattleMode(7);
    controller->Update();
    EXPECT_TRUE(controller->decided) << loser;
    EXPECT_EQ(controller->losingSide, side) << loser;
    EXPECT_TRUE(controller->participant1->mainUnit && controller->participant2->mainUnit) << "both main units stand";
    controller->StopEndSequence();
    controller->decided = false;
  }
}

TEST_F(BattleSyncTest, TheAuthorityRule) {
  EXPECT_TRUE(Game::BattleSync::IsLocalAuthority()) << "no connection: every device";
  GoOnline("ann", "bo");
  EXPECT_FALSE(Game::BattleSync::IsLocalAuthority());
  controller->mode = Game::BattleMode::FirstGuide;
  EXPECT_TRUE(Game::BattleSync::IsLocalAuthority());
  controller->mode = Game::BattleMode::PracticeVeteran;
  EXPECT_TRUE(Game::BattleSync::IsLocalAuthority()) << "a practice battle is decided here";
  controller->mode = Game::BattleMode(7);
  sync->Reset();
  EXPECT_FALSE(Game::BattleSync::IsLocalAuthority()) << "an empty authority name is nobody's";
}

TEST_F(BattleSyncTest, AMainUnitReportsOnlyFallingRatios) {
  GoOnline("ann", "ann");
  Game::BattleParticipant* ann = Named(1, "ann");
  Game::BattleUnit* king = controller->SpawnUnit(ann, 0, 1001, 1);
  king->maxHp = 20.0f;
  bridge->lastSentRatios->Data()[0] = 10000;
  const struct {
    float hp;
    int32_t reported;
  } steps[] = {{10.0f, 5000}, {15.0f, -1}, {5.0f, 2500}};
  for (const auto& s : steps) {
    reports.clear();
    king->hp = s.hp;
    bridge->SendStep(0.11f);
    if (s.reported < 0) {
      EXPECT_TRUE(reports.empty()) << s.hp;
      continue;
    }
    ASSERT_EQ(reports.size(), 1u) << s.hp;
    EXPECT_EQ(reports[0].key, game_content::player_numbers_record::kHpRatio);
    ASSERT_EQ(reports[0].values.size(), 4u);
    EXPECT_EQ(reports[0].values[0], s.reported);
  }
}

TEST_F(BattleSyncTest, ADeathIsResentEveryTenthUntilARecordComesWithoutIt) {
  GoOnline("ann", "ann");
  TwoSides();
  Game::BattleUnit* nine = controller->SpawnUnit(controller->participant2, 9, 0, 1);
  nine->Die();
  bridge->OnUnitDied(9);
  ASSERT_EQ(bridge->removalQueue->get_Count(), 1) << "not queued twice";
  int32_t sends = 0;
  for (int32_t frame = 0; frame < 30; ++frame) {
    reports.clear();
    bridge->SendStep(1.0f / 60.0f);
    for (const Report& r : reports)
      sends += r.key == game_content::match_record::kUnits && r.values == std::vector<int32_t>{9};
  }
  EXPECT_EQ(sends, 4) << "0.5 s: ten a second, at most one a frame";
  ApplyUnits(std::string("|") + std::to_string((9 << 14) | 2));
  EXPECT_EQ(bridge->removalQueue->get_Count(), 0);
  reports.clear();
  bridge->SendStep(0.2f);
  EXPECT_TRUE(reports.empty());
  Game::BattleUnit* ten = controller->SpawnUnit(controller->participant2, 10, 0, 1);
  ten->Die();
  ASSERT_EQ(bridge->removalQueue->get_Count(), 1);
  controller->StartBattle(Game::BattleMode(7), Game::UnitSelection::Selected, 1);
  EXPECT_EQ(bridge->removalQueue->get_Count(), 0) << "a battle's serials never reach the next one";
  controller->SpawnUnit(Named(2, "bo"), 11, 0, 1)->Die();
  controller->ClearParticipants();
  EXPECT_EQ(bridge->removalQueue->get_Count(), 0);
  controller->running = true;
  controller->OnApplicationPause(true);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].key, game_content::match_record::kAuthority);
  EXPECT_TRUE(reports[0].none);
  // Running again, a device announces its selection once more: the match takes it as running.
  reports.clear();
  controller->OnApplicationPause(false);
  EXPECT_TRUE(reports.empty()) << "no local participant, nothing to announce";
  Named(1, "ann")->selectedUnitId = 4;
  controller->OnApplicationPause(false);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].key, game_content::keys::kInteger);
  EXPECT_EQ(reports[0].values, std::vector<int32_t>{4});
  reports.clear();
  controller->running = false;
  controller->OnApplicationPause(true);
  controller->OnApplicationPause(false);
  EXPECT_TRUE(reports.empty()) << "outside a running battle";
}

// A listed player's device announces its selection every heartbeat while its battle runs: by
// the battle's time when its frames come fast, by the machine's when they crawl (a frozen-looking
// device is what the match counts as lost), also while the match holds the battle (a player away,
// the device's own among them: else its device would count as lost too). A spectator's device, a
// battle that does not run and one without a match send none.
TEST_F(BattleSyncTest, AListedPlayersDeviceAnnouncesItsSelectionEveryHeartbeatByEitherClock) {
  namespace m = game_content::match_record;
  namespace p = game_content::match_player_record;
  constexpr int64_t kSecondTicks = 10000000;
  const int32_t beat = game_content::match_presence::kHeartbeatSeconds;
  const struct {
    const char* what;
    const char* account;
    int32_t mode;
    bool running;
    float dt;
    int64_t ticks;
    int32_t sends;
    const char* away = nullptr;
  } cases[] = {{"fast frames: the battle's time", "ann", 7, true, 0.25f, kSecondTicks / 100, 10 / beat},
               {"a held battle, its player away", "ann", 7, true, 0.25f, kSecondTicks / 100, 10 / beat, "ann"},
               {"slow frames: the machine's time", "ann", 7, true, 0.01f, kSecondTicks, 40 / beat},
               {"a spectator", "cy", 7, true, 0.25f, kSecondTicks, 0},
               {"a battle that does not run", "ann", 7, false, 0.25f, kSecondTicks, 0},
               {"a practice battle", "ann", 1, true, 0.25f, kSecondTicks, 0}};
  for (const auto& c : cases) {
    GoOnline(c.account, "bo");
    Apply(std::string("{\"") + m::kPlayers + "\":[{\"" + p::kName + "\":\"ann\"},{\"" + p::kName + "\":\"bo\"}]}");
    controller->participant1->selectedUnitId = 4;
    controller->mode = Game::BattleMode(c.mode);
    controller->running = c.running;
    if (c.away) sync->SetPresence(S(c.away), true);
    reports.clear();
    int64_t now = 1000 * kSecondTicks;
    // The first frame starts the heartbeat; 40 more follow (10 s of the battle at 0.25 s a frame).
    for (int32_t frame = 0; frame <= 40; ++frame, now += c.ticks) bridge->KeepPresent(c.dt, now);
    int32_t sends = 0;
    for (const Report& r : reports)
      sends += r.key == game_content::keys::kInteger && r.values == std::vector<int32_t>{4};
    EXPECT_EQ(sends, c.sends) << c.what;
    EXPECT_EQ(int32_t(reports.size()), sends) << c.what << ": the selection alone";
    if (c.away) sync->SetPresence(S(c.away), false);
    controller->running = false;
    bridge->KeepPresent(c.dt, now);
  }
}

// While the match says a player is away (703) the battle stands on every device, the
// authority's too, whoever is away: the clock, a walking unit's place (and its regeneration), a
// fight's hit points
// stay as they were however many frames pass, a record of the held match keeps its clock where
// it stands, and once everyone is back the battle goes on from there at its own pace. A practice
// battle has no match to hold it.
TEST_F(BattleSyncFramesTest, WhileAPlayerIsAwayTheBattleStandsAndGoesOnFromWhereItStood) {
  namespace m = game_content::match_record;
  const struct {
    const char* what;
    const char* away;
    int32_t mode;
    bool holds;
  } cases[] = {{"the other player away", "bo", 7, true},
               {"the local player away (back from the background while the match still holds)", "ann", 7, true},
               {"a practice battle", "bo", int32_t(Game::BattleMode::PracticeRecruit), false}};
  for (const auto& c : cases) {
    GoOnline("ann", "ann");
    controller->mode = Game::BattleMode(c.mode);
    TwoSides();
    Game::BattleUnit* walker = controller->SpawnUnit(controller->participant1, 1, 0, 1);
    Game::BattleUnit* ours = controller->SpawnUnit(controller->participant1, 2, 0, 1);
    Game::BattleUnit* theirs = controller->SpawnUnit(controller->participant2, 3, 0, 1);
    ASSERT_TRUE(walker && ours && theirs) << c.what;
    const float startX = walker->x, startY = walker->y;
    walker->hp = 20.0f;
    auto* regeneration = walker->get_gameObject()->AddComponentGeneric<Game::RegenerationTicker>();
    regeneration->Init(walker, 1.0f, 0.1f);
    walker->AddEffect(regeneration);
    // A fight in the middle of the field, the walker on its way to it from the left.
    ours->x = -0.05f;
    theirs->x = 0.05f;
    ours->y = theirs->y = 0.0f;
    controller->remaining = 20.0f;
    controller->elapsed = 20.0f;
    for (int32_t frame = 0; frame < 30; ++frame) RunFrame();
    const float walkedBefore = std::hypot(walker->x - startX, walker->y - startY);
    ASSERT_LT(ours->hp, ours->maxHp) << c.what << ": the fight has begun";
    ASSERT_LT(theirs->hp, theirs->maxHp) << c.what;
    sync->SetPresence(S(c.away), true);
    EXPECT_EQ(controller->IsHeld(), c.holds) << c.what;
    const float clock = controller->remaining, x = walker->x, y = walker->y, ourHp = ours->hp, theirHp = theirs->hp;
    const float walkerHp = walker->hp;
    ASSERT_GT(walkerHp, 20.0f) << c.what << ": the walker heals";
    // The presence comes first, still from the authority's device; the record of the held match,
    // naming no authority and the clock the match holds, after it.
    for (int32_t frame = 0; frame < 150; ++frame) {
      if (frame == 50 && c.holds) {
        EXPECT_FLOAT_EQ(controller->remaining, clock) << c.what << ": the clock stands";
        Apply(std::string("{\"") + m::kAuthority + "\":\"\",\"" + m::kClock + "\":19.5}");
      }
      RunFrame();
    }
    if (c.holds) {
      EXPECT_FLOAT_EQ(controller->remaining, 19.5f) << c.what << ": the clock stands where the match holds it";
      EXPECT_FLOAT_EQ(walker->x, x) << c.what << ": the walker stands";
      EXPECT_FLOAT_EQ(walker->y, y) << c.what;
      EXPECT_FLOAT_EQ(walker->hp, walkerHp) << c.what << ": nor heals";
      EXPECT_FLOAT_EQ(ours->hp, ourHp) << c.what << ": no hit lands";
      EXPECT_FLOAT_EQ(theirs->hp, theirHp) << c.what;
    } else {
      EXPECT_LT(controller->remaining, clock - 2.0f) << c.what << ": the clock runs";
      EXPECT_GT(walker->x, x) << c.what << ": the walker walks on";
    }
    // Back: the match's record after it names the authority again.
    sync->SetPresence(S(c.away), false);
    EXPECT_FALSE(controller->IsHeld()) << c.what;
    if (c.holds) Apply(std::string("{\"") + m::kAuthority + "\":\"ann\"}");
    const float goesOnFrom = controller->remaining, fromX = walker->x, fromY = walker->y;
    for (int32_t frame = 0; frame < 30; ++frame) RunFrame();
    EXPECT_NEAR(controller->remaining, goesOnFrom - 30.0f * VE::Time::get_deltaTime(), 1e-3f)
        << c.what << ": the clock goes on from there";
    EXPECT_NEAR(std::hypot(walker->x - fromX, walker->y - fromY), walkedBefore, 0.05f * walkedBefore)
        << c.what << ": the walker walks on at its pace";
    for (int32_t frame = 0; frame < 60; ++frame) RunFrame();
    EXPECT_LT(ours->hp + theirs->hp, ourHp + theirHp) << c.what << ": the fight goes on";
    EXPECT_GT(walker->hp, walkerHp) << c.what << ": the walker heals on";
    controller->ClearParticipants();
    RunFrame();
  }
}

// A player whose main unit a record without an authority brings down has forfeited (its grace
// spent while it was away, or it left): the match names no authority while it holds, nor in
// the record of a forfeit. So has a player still away when a record names the authority again
// (the match names it only once nobody is away). A fall in a record that names the authority is
// a fight's, and a player back in time forfeits nothing.
TEST_F(BattleSyncTest, APlayerForfeitsByAFallWithoutAnAuthorityOrByStayingAwayPastTheHold) {
  namespace m = game_content::match_record;
  const auto record = [](const char* authority, int32_t ratio) {
    return std::string("{\"") + m::kAuthority + "\":\"" + authority + "\",\"" + m::kPlayerNumbers + "\":{\"bo\":{\"" +
           game_content::player_numbers_record::kHpRatio + "\":" + std::to_string(ratio) + "}}}";
  };
  // Each step: a presence (a player and whether away) or a record (its authority, bo's ratio).
  struct Step {
    const char* player;
    bool away;
    const char* authority;
    int32_t ratio;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> forfeited;
    bool held;
  } cases[] = {
      {"its grace spent while away", {{"bo", true, nullptr, 0}, {nullptr, false, "", 0}}, {"bo"}, false},
      {"its grace spent while another is away",
       {{"bo", true, nullptr, 0}, {"cy", true, nullptr, 0}, {nullptr, false, "", 0}},
       {"bo"},
       true},
      {"it left (nobody away)", {{nullptr, false, "", 0}}, {"bo"}, false},
      {"a fight's fall", {{nullptr, false, "ann", 0}}, {}, false},
      {"away with its main unit down, the authority named again",
       {{nullptr, false, "ann", 0}, {"bo", true, nullptr, 0}, {nullptr, false, "", 0}, {nullptr, false, "ann", 0}},
       {"bo"},
       false},
      {"back in time",
       {{"bo", true, nullptr, 0},
        {nullptr, false, "", 10000},
        {"bo", false, nullptr, 0},
        {nullptr, false, "ann", 10000}},
       {},
       false},
      {"still away while the match holds", {{"bo", true, nullptr, 0}, {nullptr, false, "", 10000}}, {}, true},
  };
  std::vector<std::string> forfeited;
  auto* handler = System::MakeCallableDelegate<Game::MatchForfeitHandler>(
      [&forfeited](ManagedString* player) { forfeited.push_back(Text(player)); });
  Game::BattleSync::AddForfeitHandler(handler);
  for (const auto& c : cases) {
    GoOnline("ann", "ann");
    Apply(record("ann", 10000));
    forfeited.clear();
    for (const Step& step : c.steps)
      if (step.player)
        sync->SetPresence(S(step.player), step.away);
      else
        Apply(record(step.authority, step.ratio));
    EXPECT_EQ(forfeited, c.forfeited) << c.what;
    EXPECT_EQ(sync->IsHeld(), c.held) << c.what;
    sync->Reset();
    EXPECT_FALSE(sync->IsHeld()) << c.what << ": a reset match holds nothing";
  }
  Game::BattleSync::RemoveForfeitHandler(handler);
}

TEST_F(BattleSyncTest, TheRecordFillsTheParticipantsAndTheClockSetsTheBattleClock) {
  GoOnline("ann", "ann");
  namespace m = game_content::match_record;
  namespace p = game_content::match_player_record;
  const std::string record = std::string("{\"") + m::kMode + "\":7.9,\"" + m::kClock + "\":30.99,\"" + m::kPlayers +
                             "\":[{\"" + p::kName + "\":\"ann\",\"" + p::kDisplayName + "\":\"Ann\",\"" + p::kMainUnit +
                             "\":{\"" + game_content::match_main_unit_record::kUnitTypeId + "\":1002,\"" +
                             game_content::match_main_unit_record::kLevel + "\":3}},{\"" + p::kName + "\":\"bo\"}]}";
  Named(1, "ann")->selectedUnitId = 4;  // the clock comes before the players in the record
  Apply(record);
  EXPECT_EQ(sync->mode, Game::BattleMode(7));
  EXPECT_FLOAT_EQ(controller->remaining, 30.99f);
  EXPECT_EQ(controller->participant1->alternativeUnitId, 4) << "a new round";
  EXPECT_EQ(Text(controller->participant1->displayName), "Ann");
  EXPECT_EQ(controller->participant1->avatarNumber, 1002);
  EXPECT_EQ(controller->participant1->level, 3);
  EXPECT_EQ(controller->participant2->avatarNumber, 1001);
  EXPECT_FALSE(controller->participant3->IsPresent());
  EXPECT_TRUE(Game::BattleSync::IsLocalPlayerListed());
  Game::BattleOnline::RaiseMatchStarted();
  ASSERT_NE(controller->participant1->mainUnit, nullptr);
  EXPECT_EQ(controller->participant1->mainUnit->typeId, 1002);
  EXPECT_EQ(controller->participant2->mainUnit, nullptr) << "an entry without a main unit is passed over";
  EXPECT_EQ(bridge->lastSentRatios->Data()[0], 10000);
  Apply(std::string("{\"") + m::kMode + "\":[1]}");
  EXPECT_EQ(sync->mode, Game::BattleMode(7)) << "a member without a conversion ends the record";
}
}  // namespace

// --- Match faults and the fault corpus -----------------------------------------------------------

namespace {
using namespace game_battle_tests;

TEST_F(BattleSyncTest, ThePeersMatchFaultsSpawnNothingAndCrashNothing) {
  GoOnline("ann", "bo");
  TwoSides();
  controller->SpawnUnit(controller->participant2, 5, 0, 1);
  // The loopback match server's faults (tools/LocalServers/ws_peer.py): unknown unit types (40, 1023,
  // 1), (41, 5, 0), (42, 6, 5), (43, 7, 15) as a snapshot, then three unreadable units texts.
  LogCapture log;
  ApplyUnits("8T8KAFBACgBlgAoAf8AKAA==");
  EXPECT_EQ(Serials(40) + Serials(41) + Serials(42) + Serials(43), 0);
  EXPECT_EQ(Serials(5), 0) << "the snapshot itself stands: serial 5 is not listed";
  controller->SpawnUnit(controller->participant2, 6, 0, 1);
  for (const char* text : {"@@@==", "MsABAJE", "1,x|2"}) ApplyUnits(text);
  EXPECT_EQ(Serials(6), 1) << "unreadable texts change no unit";
  EXPECT_EQ(controller->leftUnits->get_Count(), 1);
}
}  // namespace

#include <fstream>

#include <nlohmann/json.hpp>

#include "Game/Online/OnlineJson.h"

namespace {
using namespace game_battle_tests;

// Every record of the match-fault corpus (tools/LocalServers/match_fault_corpus.json, with the sheet's
// keys), taken as the match-state sink takes it off the wire: the wire's JSON, then the game's
// JSON values. None may raise, none may put a unit of its serials (40 and above) on the field,
// and the synchronisation still takes a sound record after them.
TEST_F(BattleSyncTest, EveryRecordOfTheMatchFaultCorpusLeavesTheFieldSound) {
  GoOnline("ann", "bo");
  TwoSides();
  std::ifstream corpus(VELTO_MATCH_FAULT_RECORDS);
  ASSERT_TRUE(corpus) << VELTO_MATCH_FAULT_RECORDS;
  int32_t replayed = 0;
  LogCapture log;
  for (std::string line; std::getline(corpus, line);) {
    if (line.empty()) continue;
    const Game::Json wire = Game::Json::parse(line);
    auto* record = ManagedCast<JsonMap>(Game::SimpleJson::Deserialize(S(wire.dump().c_str())));
    ASSERT_NE(record, nullptr) << line;
    try {
      sync->ApplyMatchState(record);
    } catch (const ManagedException&) {
      ADD_FAILURE() << "the record raised: " << line.substr(0, 200);
    }
    ++replayed;
    for (auto* list : {controller->leftUnits, controller->rightUnits})
      for (int32_t i = 0; i < list->get_Count(); ++i)
        EXPECT_LT(list->get_Item(i)->serial, 40)
            << "a unit of the corpus is on the field after " << line.substr(0, 200);
  }
  EXPECT_GE(replayed, 30);
  // The corpus's players records seat other names; the main units stand, never above their maximum.
  for (Game::BattleParticipant* p : {controller->participant1, controller->participant2}) {
    ASSERT_NE(p->mainUnit, nullptr) << "slot " << int32_t(p->kind);
    EXPECT_LE(p->mainUnit->hp, p->mainUnit->maxHp) << "a ratio above one is taken as one";
  }
  // Still sound: with ann and bo seated again, a delta spawns bo's unit of type 3 under serial 7.
  namespace m = game_content::match_record;
  namespace pr = game_content::match_player_record;
  Apply(std::string("{\"") + m::kAuthority + "\":\"bo\",\"" + m::kPlayers + "\":[{\"" + pr::kName + "\":\"ann\"},{\"" +
        pr::kName + "\":\"bo\"}]}");
  ApplyUnits(std::to_string((7 << 14) | (3 << 4) | 2) + "|");
  EXPECT_EQ(Serials(7), 1);
}
}  // namespace

// --- The connection watcher, recorded states and the trace ---------------------------------------

#include "Game/Battle/OnlineBattleLink.h"

namespace {
using namespace game_battle_tests;

TEST_F(BattleSyncTest, TheConnectionWatcherClearsAnOnlineBattleButNotAGuidedOrPracticeOne) {
  auto* watcher = controller->get_gameObject()->AddComponentGeneric<Game::BattleConnectionWatcher>();
  TwoSides();
  controller->StartBattle(Game::BattleMode::FirstGuide, Game::UnitSelection::Selected, 1);
  watcher->OnServerReady();
  EXPECT_TRUE(controller->running) << "a guided battle is decided here alone";
  // A practice battle started from home has no match either: the connection coming back after
  // a drop leaves it to be played to its end.
  for (int32_t practice = 1; practice <= 4; ++practice) {
    if (!controller->participant1->IsPresent()) TwoSides();
    controller->StartBattle(Game::BattleMode(practice), Game::UnitSelection::Selected, 1);
    watcher->OnServerReady();
    EXPECT_TRUE(controller->running) << "practice " << practice;
    EXPECT_TRUE(controller->participant1->IsPresent()) << "practice " << practice;
  }
  controller->mode = Game::BattleMode(7);
  watcher->OnServerReady();
  EXPECT_FALSE(controller->running) << "no battle to rejoin: cleared";
  EXPECT_EQ(controller->mode, Game::BattleMode::Match);
  TwoSides();
  watcher->OnServerClosed();
  EXPECT_FALSE(controller->participant1->IsPresent());
  EXPECT_EQ(controller->leftUnits->get_Count(), 0);
}
}  // namespace

namespace {
using namespace game_battle_tests;

TEST_F(BattleSyncTest, RecordedStatesReplayAtTheirTimeStampsOneAFrame) {
  GoOnline("ann", "bo");
  TwoSides();
  auto* replayer = controller->get_gameObject()->AddComponentGeneric<BattleTests::MatchStateReplayer>();
  EXPECT_FALSE(BattleTests::MatchStateReplayer::IsReplaying());
  namespace m = game_content::match_record;
  replayer->states = RuntimeApi::New<System::Collections::Generic::List<ManagedObject*>>();
  // Arriving at 1.5, 2.5 and 3.5 s: serial 5 spawned, serial 6 spawned, serial 5 removed.
  const std::string units[] = {std::to_string((5 << 14) | 2) + "|", std::to_string((6 << 14) | 2) + "|",
                               std::string("|") + std::to_string((5 << 14) | 2)};
  for (int32_t i = 0; i < 3; ++i) {
    const std::string text = std::string("{\"") + m::kClock + "\":" + std::to_string(1 + i) + ".5,\"" + m::kUnits +
                             "\":\"" + units[i] + "\"}";
    replayer->states->Add(Game::SimpleJson::Deserialize(S(text.c_str())));
  }
  EXPECT_TRUE(BattleTests::MatchStateReplayer::IsReplaying());
  EXPECT_FALSE(replayer->Step(1.0f));
  EXPECT_TRUE(replayer->Step(1.5f));
  EXPECT_EQ(Serials(5), 1);
  EXPECT_TRUE(replayer->Step(9.0f));
  EXPECT_EQ(Serials(6), 1) << "one record a frame: the second only";
  EXPECT_EQ(Serials(5), 1);
  EXPECT_TRUE(replayer->Step(9.0f));
  EXPECT_EQ(Serials(5), 0);
  EXPECT_FALSE(replayer->Step(9.0f)) << "the list is done";
  BattleTests::MatchStateReplayer::Stop();
  EXPECT_FALSE(BattleTests::MatchStateReplayer::IsReplaying());
  BattleTests::MatchStateReplayer::ForgetFound();
}
}  // namespace

namespace {
using namespace game_battle_tests;

TEST_F(BattleSyncTest, TheTraceRecordsEachReceivedStateAtItsBattleFrameAndEndsWithTheUnitsStanding) {
  Game::BattleController::traceBattles = true;
  LogCapture log;
  Game::BattleController::TraceMatchState("{\"first\":1}");
  GoOnline("ann", "ann");
  controller->running = false;
  TwoSides();
  controller->SpawnUnit(controller->participant1, 7, 3, 1);
  controller->SpawnUnit(controller->participant2, 9, 3, 1);
  controller->StartBattle(Game::BattleMode(7), Game::UnitSelection::Selected, 1);
  // Three hashed frames (a whole player frame would start the fixture's bridge a second time).
  for (int32_t i = 0; i < 3; ++i) controller->LateUpdate();
  Game::BattleController::TraceMatchState("{\"later\":2}");
  // A fallen unit is not standing, though it is still listed.
  for (auto* list : {controller->leftUnits, controller->rightUnits})
    for (int32_t i = 0; i < list->get_Count(); ++i)
      if (list->get_Item(i)->serial == 9) list->get_Item(i)->hp = 0.0f;
  controller->EndBattle(1, nullptr);
  std::vector<std::string> traced;
  for (const std::string& entry : log.Lines()) {
    const std::string line = entry.substr(0, entry.find('\n'));
    if (line.rfind("match-state ", 0) == 0 || line.rfind("battle-units ", 0) == 0) traced.push_back(line);
  }
  const std::vector<std::string> want = {"match-state -1 {\"first\":1}", "match-state 3 {\"later\":2}",
                                         "battle-units 0:1001,0:1001,7:3"};
  EXPECT_EQ(traced, want);
  Game::BattleController::traceBattles = false;
  log.Clear();
  Game::BattleController::TraceMatchState("{\"untraced\":3}");
  EXPECT_TRUE(log.Lines().empty()) << "no trace, no lines";
}
}  // namespace

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Game/Battle/BattleRandom.h"
#include "Platform/Foundation/TimeSinceStartup.h"

namespace {
using namespace game_battle_tests;

// An online battle's spawn scatter draws from the battle's own generator: a draw of the screens
// between two spawns (a chat line's place) leaves the second unit where it would have stood.
// A running offline battle's scatter stays on the engine's generator, which the seed fixes.
TEST_F(BattleSyncTest, AnOnlineBattlesScatterIsNotMovedByTheScreensDraws) {
  GoOnline("ann", "ann");
  TwoSides();
  Game::BattleParticipant* ann = controller->participant1;
  auto second = [&](bool screenDraw) {
    Game::RestartBattleRandom();
    Seed(7);
    controller->SpawnUnit(ann, 20, 3, 1);
    if (screenDraw) VE::Random::RangeInt(-150, 150);
    Game::BattleUnit* unit = controller->SpawnUnit(ann, 21, 3, 1);
    return std::make_pair(unit->x, unit->y);
  };
  const auto quiet = second(false);
  EXPECT_EQ(quiet, second(true));
  controller->running = false;
  EXPECT_EQ(quiet, second(true)) << "a match's first states spawn before the battle starts";
  controller->running = true;
  controller->mode = Game::BattleMode::PracticeCaptain;
  Seed(7);
  const VE::Vector2 scatter = VE::Random::InsideUnitCircle();
  Seed(7);
  Game::BattleUnit* offline = controller->SpawnUnit(ann, 22, 3, 1);
  EXPECT_EQ(offline->x, ann->spawnPosition.x + scatter.x * 0.5f);
  EXPECT_EQ(offline->y, ann->spawnPosition.y + scatter.y * 0.5f);
}

// The trace opens a battle with what a replay needs, and writes a frame time again only when it
// changes; outside a battle a received state comes after the generator's state.
TEST_F(BattleSyncTest, TheTraceOpensTheBattleWithItsStartAndItsFrameTime) {
  Game::BattleController::traceBattles = true;
  GoOnline("ann", "bo");
  controller->running = false;
  TwoSides();
  Game::RestartBattleRandom();
  Seed(7);
  LogCapture log;
  Game::BattleController::TraceMatchState("{}");
  controller->StartBattle(Game::BattleMode(7), Game::UnitSelection::RoundStart, 3);
  for (int32_t i = 0; i < 3; ++i) controller->LateUpdate();
  char bits[12];
  const float dt = VE::Time::get_deltaTime();
  uint32_t word = 0;
  std::memcpy(&word, &dt, sizeof word);
  std::snprintf(bits, sizeof bits, "%08x", word);
  std::vector<std::string> traced;
  for (const std::string& entry : log.Lines()) traced.push_back(entry.substr(0, entry.find('\n')));
  const std::vector<std::string> want = {
      "match-random 00000007,f434c1c4,90de5655,5c3e8c8a", "match-state -1 {}",
      "battle-start mode 7 selection 1 map 3 random 00000007,f434c1c4,90de5655,5c3e8c8a account ann",
      std::string("battle-frame-time 0 ") + bits};
  EXPECT_EQ(traced, want);
  Game::BattleController::traceBattles = false;
}
}  // namespace

// --- A live run replayed -------------------------------------------------------------------------

namespace {
using namespace game_battle_tests;

// A live run's battle trace, as far as its battle's hash: the states received with their
// arrival frames, how the battle started, its frame times, and the hash and units it ended with.
struct LiveBattleTrace {
  std::vector<std::pair<int32_t, std::string>> states;
  std::vector<std::pair<int32_t, uint32_t>> frameTimes;  // from frame, the frame time's bits
  bool randomRead = false;
  uint32_t random[4] = {};  // the generator before the first state
  std::string start;        // the "battle-start" line
  std::string account;
  std::string hash;   // the "battle-hash" line
  std::string units;  // the "battle-units" line after it
};

bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// The trace of the file's first battle; an empty text when it reads, else what is wrong.
std::string ReadLiveBattleTrace(const std::string& path, LiveBattleTrace& trace) {
  std::ifstream in(path);
  if (!in) return "no trace at " + path;
  for (std::string line; std::getline(in, line);) {
    if (!trace.hash.empty()) {
      if (StartsWith(line, "battle-units ")) {
        trace.units = line;
        break;
      }
      continue;
    }
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "match-state") {
      int32_t frame = 0;
      words >> frame;
      std::string json;
      std::getline(words, json);
      const size_t from = json.find_first_not_of(' ');
      if (words.fail() || from == std::string::npos) return "a match-state line without its frame or record: " + line;
      trace.states.emplace_back(frame, json.substr(from));
    } else if (word == "match-random" && !trace.randomRead) {
      std::string random;
      words >> random;
      if (std::sscanf(random.c_str(), "%8x,%8x,%8x,%8x", &trace.random[0], &trace.random[1], &trace.random[2],
                      &trace.random[3]) != 4)
        return "a match-random line without the generator's four words: " + line;
      trace.randomRead = true;
    } else if (word == "battle-start" && trace.start.empty()) {
      trace.start = line;
      const size_t at = line.find(" account ");
      if (at == std::string::npos) return "a battle-start line without its account: " + line;
      trace.account = line.substr(at + 9);
    } else if (word == "battle-frame-time") {
      int32_t frame = 0;
      std::string bits;
      words >> frame >> bits;
      uint32_t value = 0;
      if (words.fail() || std::sscanf(bits.c_str(), "%8x", &value) != 1)
        return "a battle-frame-time line without its frame or bits: " + line;
      trace.frameTimes.emplace_back(frame, value);
    } else if (word == "battle-hash") {
      trace.hash = line;
    }
  }
  if (trace.start.empty()) return "the trace never starts a battle: " + path;
  if (!trace.randomRead) return "the trace has no generator state before its first match state: " + path;
  if (trace.hash.empty() || trace.units.empty()) return "the trace's battle never ends: " + path;
  if (trace.frameTimes.empty() || trace.frameTimes[0].first != 0)
    return "the trace has no frame time of its first frame: " + path;
  return {};
}

// The replay's host clock: the seconds its frames have added up.
double g_ReplayClock = 0.0;
double ReplayClock() { return g_ReplayClock; }

// The battle scene as a player runs it: the bridge starts with the first frame, as in a scene.
class BattleReplayTest : public BattleSimTest {
 protected:
  void SetUp() override {
    BattleSimTest::SetUp();
    Game::BattleSync::GetInstance();
    Game::BattleSync::ForgetRunState();
    bridge = controller->get_gameObject()->AddComponentGeneric<Game::OnlineBattleBridge>();
  }
  void TearDown() override {
    bridge->OnDestroy();
    SetTimeSinceStartupClock(nullptr);
    BattleTests::MatchStateReplayer::ForgetFound();
    BattleSimTest::TearDown();
  }
  Game::OnlineBattleBridge* bridge = nullptr;
  // The frame time of the battle's frame `frame` (-1 before it: its first).
  static float FrameTime(const LiveBattleTrace& trace, int32_t frame) {
    uint32_t bits = trace.frameTimes[0].second;
    for (const auto& [from, value] : trace.frameTimes)
      if (from <= frame) bits = value;
    float dt = 0.0f;
    std::memcpy(&dt, &bits, sizeof dt);
    return dt;
  }
  // One player frame whose time manager advances by `dt` on the host clock, as the player's
  // fixed frame time advances it.
  void ReplayFrame(float dt) {
    g_ReplayClock += double(dt);
    GetTimeManager()->Update();
    RunFrameOf(double(dt));
  }
  // Replays the trace's states into a new battle as the device of its account; the battle's
  // start, hash and units lines, or none when the battle never ends.
  std::array<std::string, 3> Replay(const LiveBattleTrace& trace) {
    // A new player's frame clock, pools with room for the whole battle, its class-wide state.
    SetTimeSinceStartupClock(&ReplayClock);
    g_ReplayClock = 0.0;
    StartRunOver();
    for (int32_t i = 0; i < 8; ++i) {
      RegisterPrefab<Game::BattleUnit>(game_content::prefabs::kBattleUnit);
      RegisterPrefab<Game::AttackProjectile>(game_content::prefabs::kArrow);
    }
    // The time manager's first two frames take its nominal step; the battle's come after. The
    // bridge starts in the first and installs the online link's queries, which the lines
    // below then answer as the device of the trace would: online, its account, the main units
    // of the stored players.
    ReplayFrame(FrameTime(trace, -1));
    ReplayFrame(FrameTime(trace, -1));
    Game::BattleOnline::connectionOpen = System::MakeCallableDelegate<Game::ConnectionQuery>([] { return true; });
    const std::string account = trace.account;
    Game::BattleOnline::localAccountId = System::MakeCallableDelegate<Game::AccountQuery>(
        [account]() -> ManagedString* { return MakeManagedString(account.c_str()); });
    Game::BattleOnline::mainUnitOf =
        System::MakeCallableDelegate<Game::MainUnitQuery>([](ManagedString* name) -> Game::MatchMainUnit* {
          Game::MatchPlayerEntry* entry = Game::BattleSync::GetInstance()->FindPlayer(name);
          return entry ? entry->mainUnit : nullptr;
        });
    auto* replayer =
        RuntimeApi::New<VE::GameObject>(S("Replayer"))->AddComponentGeneric<BattleTests::MatchStateReplayer>();
    replayer->states = RuntimeApi::New<System::Collections::Generic::List<ManagedObject*>>();
    replayer->arrivalFrames = RuntimeApi::New<System::Collections::Generic::List<int32_t>>();
    for (const auto& [frame, json] : trace.states) {
      replayer->states->Add(Game::SimpleJson::Deserialize(S(json.c_str())));
      replayer->arrivalFrames->Add(frame);
    }
    replayer->startRandom = ManagedArrayOf<uint32_t>::New(4);
    std::memcpy(replayer->startRandom->Data(), trace.random, sizeof trace.random);
    Game::BattleController::traceBattles = true;
    LogCapture log;
    std::array<std::string, 3> ended;
    int32_t wrongTimes = 0;
    for (int32_t frames = 0; frames < 60 * 60 * 20 && ended[1].empty(); ++frames) {
      const int32_t frame = controller->running ? controller->traceFrames : -1;
      const float dt = FrameTime(trace, frame);
      ReplayFrame(dt);
      wrongTimes += controller->running && VE::Time::get_deltaTime() != dt;
      for (const std::string& entry : log.Lines()) {
        const std::string line = entry.substr(0, entry.find('\n'));
        if (StartsWith(line, "battle-start ")) ended[0] = line;
        if (StartsWith(line, "battle-hash ")) ended[1] = line;
        if (StartsWith(line, "battle-units ")) ended[2] = line;
      }
    }
    EXPECT_EQ(wrongTimes, 0) << "frames whose time is not the trace's";
    EXPECT_EQ(replayer->nextIndex, replayer->states->get_Count()) << "states the replay never reached";
    Game::BattleController::traceBattles = false;
    return ended;
  }
};

// The replay half of the determinism check: the match states one live run of two players
// received, fed back in at their arrival frames, give that run's battle hash and units again.
// The traces are the live runs' logs named by VELTO_BATTLE_TRACES (separated by ';'), else the
// trace kept beside this suite.
TEST_F(BattleReplayTest, TheStatesALiveRunReceivedReplayedAtTheirArrivalFramesGiveItsBattleHash) {
  std::vector<std::string> paths;
  if (const char* listed = std::getenv("VELTO_BATTLE_TRACES"); listed && *listed) {
    std::stringstream list(listed);
    for (std::string path; std::getline(list, path, ';');)
      if (!path.empty()) paths.push_back(path);
  } else {
    paths.push_back(VELTO_KEPT_BATTLE_TRACE);
  }
  ASSERT_EQ(paths.size(), 1u) << "one trace a run: each replay starts a new player";
  LiveBattleTrace trace;
  const std::string error = ReadLiveBattleTrace(paths[0], trace);
  ASSERT_EQ(error, "");
  ASSERT_GE(trace.states.size(), 2u);
  const auto [start, hash, units] = Replay(trace);
  EXPECT_EQ(start, trace.start) << "the states before the battle drew the generator as the live run's did";
  EXPECT_EQ(hash, trace.hash) << paths[0];
  EXPECT_EQ(units, trace.units) << paths[0];
}
}  // namespace
