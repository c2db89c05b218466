// The online synchronisation: packed unit entries, the two units texts, the record's members,
// the authority rule, deaths and spawns from snapshots and deltas, and the authority's reports.
#include <gtest/gtest.h>

#include <vector>

#include "Game/Flow/SimpleJson.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Battle/BattleSimSupport.h"
#include "tests/TestSupport/LogCapture.h"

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
    bridge->Start();
    Game::BattleOnline::matchReport = System::MakeCallableDelegate<Game::MatchReport>([this](ManagedString* key, ManagedObject* value) {
      Report r;
      r.key = Text(key);
      if (auto* ints = ManagedCast<ManagedArrayOf<int32_t>>(value))
        for (size_t i = 0; i < ints->GetLength(); ++i) r.values.push_back(ints->Data()[i]);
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
    Game::BattleOnline::localAccountId = System::MakeCallableDelegate<Game::AccountQuery>([own]() -> ManagedString* { return MakeManagedString(own.c_str()); });
    Apply(std::string("{\"") + game_content::match_record::kAuthority + "\":\"" + authority + "\"}");
    controller->mode = 7;
    controller->running = true;
  }
  void Apply(const std::string& json) { sync->ApplyMatchState(ManagedCast<JsonMap>(Game::SimpleJson::Deserialize(S(json.c_str())))); }
  void ApplyUnits(const std::string& units) { Apply(std::string("{\"") + game_content::match_record::kUnits + "\":\"" + units + "\"}"); }
  /// Both sides' main units (ann and bo) and an ordinary unit of bo.
  void TwoSides() {
    Game::BattleParticipant* ann = Named(1, "ann");
    Game::BattleParticipant* bo = Named(2, "bo");
    controller->SpawnUnit(ann, 0, 1001, 1);
    controller->SpawnUnit(bo, 0, 1001, 1);
  }
  int32_t Serials(int32_t serial) {
    int32_t n = 0;
    for (auto* list : {controller->leftUnits, controller->rightUnits})
      for (int32_t i = 0; i < list->get_Count(); ++i) n += list->get_Item(i)->serial == serial;
    return n;
  }
  Game::BattleSync* sync = nullptr;
  Game::OnlineBattleBridge* bridge = nullptr;
  std::vector<Report> reports;
};

TEST_F(BattleSyncTest, PackedEntriesCarryKindTypeAndSerial) {
  Game::MatchUnitEntry* odd = Game::MatchUnitEntry::Unpack(16405);
  EXPECT_EQ(odd->serial, 1);
  EXPECT_EQ(odd->unitTypeId, 1);
  EXPECT_EQ(odd->kind, 5);
  Game::MatchUnitEntry::Release(odd);
  EXPECT_EQ(Game::MatchUnitEntry::Pack(7, 3, 2), (7 << 14) | (3 << 4) | 2);
  Game::MatchUnitEntry* top = Game::MatchUnitEntry::Unpack(int32_t(0xFFFFFFFFu));
  EXPECT_EQ(top->serial, 262143) << "an unsigned shift";
  Game::MatchUnitEntry::Release(top);

  std::vector<std::vector<int32_t>> seen;
  auto* handler = System::MakeCallableDelegate<Game::MatchSnapshotHandler>([&seen](auto* units, auto*) {
    for (int32_t i = 0; i < units->get_Count(); ++i) seen.push_back({units->get_Item(i)->serial, units->get_Item(i)->unitTypeId, units->get_Item(i)->kind});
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
  Apply(std::string("{\"") + game_content::match_record::kPlayerNumbers + "\":{\"bo\":{\"" + game_content::player_numbers_record::kCounter1 +
        "\":11}},\"" + game_content::match_record::kUnits + "\":\"|\"}");
  EXPECT_EQ(controller->participant2->counterA, 11);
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
  Apply(std::string("{\"") + game_content::match_record::kMapNumber + "\":3,\"" + game_content::match_record::kUnits + "\":\"Ms!BAJE\"}");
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

TEST_F(BattleSyncTest, OnlyANonAuthorityKillsAMainUnitAtRatioZeroAndOnce) {
  TwoSides();
  const std::string zero = std::string("{\"") + game_content::match_record::kPlayerNumbers + "\":{\"bo\":{\"" +
                           game_content::player_numbers_record::kHpRatio + "\":0}},\"" + game_content::match_record::kUnits + "\":\"|\"}";
  GoOnline("ann", "ann");
  Apply(zero);
  EXPECT_TRUE(controller->participant2->mainUnit->alive) << "the authority's own simulation decides";
  GoOnline("ann", "bo");
  EXPECT_FALSE(Game::BattleSync::IsLocalAuthority());
  std::vector<int32_t> died;
  controller->AddUnitDiedHandler(System::MakeCallableDelegate<System::ActionOf<int32_t>>([&died](int32_t s) { died.push_back(s); }));
  Apply(zero);
  EXPECT_EQ(controller->participant2->mainUnit, nullptr);
  Apply(zero);
  EXPECT_EQ(died.size(), 1u) << "once";
}

TEST_F(BattleSyncTest, TheAuthorityRule) {
  EXPECT_TRUE(Game::BattleSync::IsLocalAuthority()) << "no connection: every device";
  GoOnline("ann", "bo");
  EXPECT_FALSE(Game::BattleSync::IsLocalAuthority());
  controller->mode = -10;
  EXPECT_TRUE(Game::BattleSync::IsLocalAuthority());
  controller->mode = 2;
  EXPECT_TRUE(Game::BattleSync::IsLocalAuthority()) << "a practice battle is decided here";
  controller->mode = 7;
  sync->Reset();
  EXPECT_FALSE(Game::BattleSync::IsLocalAuthority()) << "an empty authority name is nobody's";
}

TEST_F(BattleSyncTest, AMainUnitReportsOnlyFallingRatios) {
  GoOnline("ann", "ann");
  Game::BattleParticipant* ann = Named(1, "ann");
  Game::BattleUnit* king = controller->SpawnUnit(ann, 0, 1001, 1);
  king->maxHp = 20.0f;
  bridge->lastSentRatios->Data()[0] = 10000;
  const struct { float hp; int32_t reported; } steps[] = {{10.0f, 5000}, {15.0f, -1}, {5.0f, 2500}};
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
    for (const Report& r : reports) sends += r.key == game_content::match_record::kUnits && r.values == std::vector<int32_t>{9};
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
  controller->StartBattle(7, 0, 1);
  EXPECT_EQ(bridge->removalQueue->get_Count(), 0) << "a battle's serials never reach the next one";
  controller->SpawnUnit(Named(2, "bo"), 11, 0, 1)->Die();
  controller->ClearParticipants();
  EXPECT_EQ(bridge->removalQueue->get_Count(), 0);
  controller->running = true;
  controller->OnApplicationPause(true);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].key, game_content::match_record::kAuthority);
  EXPECT_TRUE(reports[0].none);
}

TEST_F(BattleSyncTest, TheRecordFillsTheParticipantsAndTheClockSetsTheBattleClock) {
  GoOnline("ann", "ann");
  namespace m = game_content::match_record;
  namespace p = game_content::match_player_record;
  const std::string record = std::string("{\"") + m::kMode + "\":7.9,\"" + m::kClock + "\":30.99,\"" + m::kPlayers + "\":[{\"" + p::kName +
                             "\":\"ann\",\"" + p::kDisplayName + "\":\"Ann\",\"" + p::kMainUnit + "\":{\"" +
                             game_content::match_main_unit_record::kUnitTypeId + "\":1002,\"" + game_content::match_main_unit_record::kLevel +
                             "\":3}},{\"" + p::kName + "\":\"bo\"}]}";
  Named(1, "ann")->selectedUnitId = 4;  // the clock comes before the players in the record
  Apply(record);
  EXPECT_EQ(sync->mode, 7);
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
  EXPECT_EQ(sync->mode, 7) << "a member without a conversion ends the record";
}
}  // namespace

namespace {
using namespace game_battle_tests;

TEST_F(BattleSyncTest, ThePeersMatchFaultsSpawnNothingAndCrashNothing) {
  GoOnline("ann", "bo");
  TwoSides();
  controller->SpawnUnit(controller->participant2, 5, 0, 1);
  // The loopback match server's faults (tests/peers/ws_peer.py): unknown unit types (40, 1023,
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

#include "Game/Online/OnlineJson.h"

namespace {
using namespace game_battle_tests;

// Every record of the match-fault corpus (tests/peers/match_fault_corpus.json, with the sheet's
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
        EXPECT_LT(list->get_Item(i)->serial, 40) << "a unit of the corpus is on the field after " << line.substr(0, 200);
  }
  EXPECT_GE(replayed, 30);
  // The corpus's players records seat other names; the main units stand, never above their maximum.
  for (Game::BattleParticipant* p : {controller->participant1, controller->participant2}) {
    ASSERT_NE(p->mainUnit, nullptr) << "slot " << p->kind;
    EXPECT_LE(p->mainUnit->hp, p->mainUnit->maxHp) << "a ratio above one is taken as one";
  }
  // Still sound: with ann and bo seated again, a delta spawns bo's unit of type 3 under serial 7.
  namespace m = game_content::match_record;
  namespace pr = game_content::match_player_record;
  Apply(std::string("{\"") + m::kAuthority + "\":\"bo\",\"" + m::kPlayers + "\":[{\"" + pr::kName + "\":\"ann\"},{\"" + pr::kName + "\":\"bo\"}]}");
  ApplyUnits(std::to_string((7 << 14) | (3 << 4) | 2) + "|");
  EXPECT_EQ(Serials(7), 1);
}
}  // namespace

#include "Game/Battle/OnlineBattleLink.h"

namespace {
using namespace game_battle_tests;

TEST_F(BattleSyncTest, TheConnectionWatcherClearsAnOnlineBattleButNotAGuidedOne) {
  auto* watcher = controller->get_gameObject()->AddComponentGeneric<Game::BattleConnectionWatcher>();
  TwoSides();
  controller->StartBattle(-10, 0, 1);
  watcher->OnServerReady();
  EXPECT_TRUE(controller->running) << "a guided battle is decided here alone";
  controller->mode = 7;
  watcher->OnServerReady();
  EXPECT_FALSE(controller->running) << "no battle to rejoin: cleared";
  EXPECT_EQ(controller->mode, 5);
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
  const std::string units[] = {std::to_string((5 << 14) | 2) + "|", std::to_string((6 << 14) | 2) + "|", std::string("|") + std::to_string((5 << 14) | 2)};
  for (int32_t i = 0; i < 3; ++i) {
    const std::string text = std::string("{\"") + m::kClock + "\":" + std::to_string(1 + i) + ".5,\"" + m::kUnits + "\":\"" + units[i] + "\"}";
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
  controller->StartBattle(7, 0, 1);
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
  const std::vector<std::string> want = {"match-state -1 {\"first\":1}", "match-state 3 {\"later\":2}", "battle-units 0:1001,0:1001,7:3"};
  EXPECT_EQ(traced, want);
  Game::BattleController::traceBattles = false;
  log.Clear();
  Game::BattleController::TraceMatchState("{\"untraced\":3}");
  EXPECT_TRUE(log.Lines().empty()) << "no trace, no lines";
}
}  // namespace
