// The game-server and match-server clients against the loopback peers (verified TLS with the
// test CA): envelopes and request ids as the peer received them, time-outs and the idle close
// on an injected clock, drops and reconnects, close codes and their texts, every server message
// dispatched, the peers' fault corpus, and the records reaching their owners.
//
// Sections: Helpers; The connection's queue and records; The game-server client; The match-server
// client.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Game/Flow/JsonMapping.h"
#include "Game/Online/CustomRoomState.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/MatchServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/ServerClock.h"
#include "Platform/Foundation/AnswerGate.h"
#include "Platform/Foundation/FoundationDiagnostics.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Game/Services/DataTableCache.h"
#include "Platform/WebSocket/WebSocketClient.h"
#include "tests/Game/Online/OnlineTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/WsPeer.h"

namespace {
using Game::Json;
using namespace online_tests;

// --- Helpers -------------------------------------------------------------------------------------

constexpr int64_t kSecond = 10000000;

// Runs frames until the predicate holds (bounded by real time, which only stops a hang).
template <class Client, class P>
bool Frames(Client* client, P predicate) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    client->Update();
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool PeerLogged(const WsPeer& peer, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (peer.Log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// A loose value (maps, lists, texts, numbers) from JSON text, as game code builds payloads.
ManagedObject* Value(const char* json) { return Game::JsonMapping::Parse(S(json)); }

// What the game around the connection saw.
struct Surroundings {
  std::vector<std::string> boxes;
  std::vector<std::string> waits;  // "+id" shown, "-id" hidden
  int ready101 = 0;
  Kept<Game::PlayerData> player{RuntimeApi::New<Game::PlayerData>()};
  Kept<Game::ServerClock> clock{RuntimeApi::New<Game::ServerClock>()};
  Kept<Game::CustomRoomState> room{RuntimeApi::New<Game::CustomRoomState>()};

  void Install() {
    Game::OnlineHooks::showMessageBox = System::MakeCallableDelegate<Game::OnlineMessageBoxHook>(
        [this](ManagedString* text) { boxes.push_back(Text(text)); });
    Game::OnlineHooks::localize = System::MakeCallableDelegate<System::Func<ManagedString*, ManagedString*>>(
        [](ManagedString* key) { return S("L:" + Text(key)); });
    Game::OnlineHooks::showWaiting = System::MakeCallableDelegate<Game::OnlineWaitingHook>(
        [this](int64_t id) { waits.push_back("+" + std::to_string(id)); });
    Game::OnlineHooks::hideWaiting = System::MakeCallableDelegate<Game::OnlineWaitingHook>(
        [this](int64_t id) { waits.push_back("-" + std::to_string(id)); });
    Game::OnlineHooks::dispatchReady = Handler([this] { ++ready101; });
    Game::WebSocketConnection::SetRecordSinks([this](const Json& r) { player->ApplyServerRecordJson(r); },
                                              [this](const Json& r) { clock->ApplyServerRecordJson(r); },
                                              [this](const Json& r) { room->ApplyRecordJson(&r); }, {}, {});
  }
};

// --- The connection's queue and records ----------------------------------------------------------

class WebSocketConnectionQueue : public OnlineTest {};

class WebSocketConnectionRecords : public OnlineTest {};

TEST_F(WebSocketConnectionRecords, TheTableRecordReachesTheDataTableCacheWhole) {
  auto* client = MakeComponent<Game::GameServerClient>("Online");
  Game::DataTableCache* cache = Game::DataTableCache::GetInstance();
  const struct {
    const char* message;
    const char* units;  // the stored text of the units table afterwards
    const char* logged;
  } cases[] = {
      {R"({"type": 300, "tables": {"Units": "id,name\n7,x", "Nope": "y"}})", "id,name\n7,x",
       "DataTableCache: unknown table Nope"},
      {R"({"type": 301, "data": 1, "tables": {"Units": "id\n8"}})", "id\n8", nullptr},
      // A value that is not a text is a protocol error: nothing of the update is stored.
      {R"({"type": 301, "data": 1, "tables": {"Units": "id\n9", "Tuning": 5}})", "id\n8",
       "the value of table Tuning is not a text"},
      {R"({"type": 301, "data": 1, "tables": null})", "id\n8", nullptr},
  };
  for (const auto& c : cases) {
    LogCapture log;
    client->Receive(S(c.message));
    EXPECT_EQ(Text(cache->Get(S("Units"))), c.units) << c.message;
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.message << "\n" << log.Text();
    }
  }
}

TEST_F(WebSocketConnectionQueue, WorkQueuedDuringTheDrainRunsInItAndAFailureDefersTheRest) {
  auto* client = MakeComponent<Game::GameServerClient>("Online");
  std::string trace;
  client->EnqueueMainThread(Handler([&] {
    trace += "A";
    client->EnqueueMainThread(Handler([&] { trace += "D"; }));
  }));
  client->EnqueueMainThread(Handler([&] { trace += "B"; }));
  client->Update();
  EXPECT_EQ(trace, "ABD");
  trace.clear();
  client->EnqueueMainThread(Handler([&] { trace += "E"; }));
  client->EnqueueMainThread(Handler([&] { RuntimeApi::RaiseInvalidOperationException("bad"); }));
  client->EnqueueMainThread(Handler([&] { trace += "F"; }));
  {
    LogCapture log;
    client->Update();
    EXPECT_TRUE(log.Contains("queued work failed: System.InvalidOperationException: bad")) << log.Text();
  }
  EXPECT_EQ(trace, "E");
  EXPECT_EQ(client->QueuedActions(), 1);
  client->Update();
  EXPECT_EQ(trace, "EF");
}

// Without an injected clock a connection counts the slower of the machine's steady clock and the
// engine's (which a run on a fixed frame time drives frame by frame): an engine clock that stands
// (a loaded machine's slow frames) holds its time still, one that races ahead (fast frames) is
// held to the machine's.
double s_EngineSeconds = 0;
double EngineSeconds() { return s_EngineSeconds; }

TEST_F(WebSocketConnectionQueue, WithoutAnInjectedClockTheSlowerOfTheMachinesAndTheEnginesCounts) {
  auto* client = MakeComponent<Game::GameServerClient>("Online");
  s_EngineSeconds = 0;
  SetTimeSinceStartupClock(&EngineSeconds);  // its next reading is the engine clock's 0
  EXPECT_EQ(client->Now(), 0) << "the engine's clock stands at its start";
  for (int i = 0; i < 20; ++i) client->Update();
  EXPECT_EQ(client->Now(), 0) << "frames that move no engine time move no connection time";
  s_EngineSeconds = 1.5;
  EXPECT_LE(client->Now(), 15 * kSecond / 10) << "no more than the engine's 1.5 s";
  s_EngineSeconds = 1e6;  // far beyond every time-out
  const int64_t first = client->Now(), second = client->Now();
  EXPECT_LT(second, int64_t(1e6) * kSecond) << "held to the machine's clock";
  EXPECT_LE(first, second);
  SetTimeSinceStartupClock(nullptr);
}

// --- The game-server client ----------------------------------------------------------------------

class GameServerClientTest : public OnlineTest {
 protected:
  void Start(const char* scenario) {
    ASSERT_TRUE(peer.Start("game", scenario, "game"));
    SetWebSocketCAFile(peer.CAFile());
    world.Install();
    client = MakeComponent<Game::GameServerClient>("GameServer");
    client->SetClock([this] { return ticks.load(); });
    client->AddReadyHandler(Handler([this] { ++ready; }));
    client->AddClosedHandler(Handler([this] { ++closed; }));
    client->AddDisconnectedHandler(Handler([this] { ++disconnected; }));
  }
  void Login() {
    client->ConnectWithParams(S(peer.Url("/game")), S("A1"), S("pa;ss word"), S("dev-1"), S("en"), S("units:abc"));
    const int before = ready;
    ASSERT_TRUE(Frames(client, [&] { return ready > before; })) << peer.Log();
  }
  void TearDown() override {
    OnlineTest::TearDown();
    peer.Stop();
    SetWebSocketCAFile("");
  }
  WsPeer peer;
  Surroundings world;
  Game::GameServerClient* client = nullptr;
  std::atomic<int64_t> ticks{1000 * kSecond};
  int ready = 0, closed = 0, disconnected = 0;
};

TEST_F(GameServerClientTest, LoginSendsTheEncodedCookiesAndTheReadyMessageAppliesItsRecords) {
  Start("game_login.json");
  LogCapture log;
  Login();
  EXPECT_EQ(world.ready101, 1);
  EXPECT_TRUE(PeerLogged(peer, R"("credential": "pa;ss word")")) << peer.Log();
  EXPECT_TRUE(PeerLogged(peer, R"("table_digests": "units:abc")"));
  EXPECT_EQ(Text(world.player->accountId), "A1");
  EXPECT_EQ(Text(world.player->displayName), "Ann");
  EXPECT_EQ(world.player->currencyA, 500);
  EXPECT_EQ(world.player->GetLevel(), 16);
  EXPECT_FALSE(world.player->strictFlag) << "1 is no strict boolean: skipped";
  EXPECT_EQ(log.Count("PlayerData: record entry \"strict\" skipped"), 1u);
  EXPECT_EQ(Text(world.clock->serverDateText), "2026-12-19 12:00:00");
  ASSERT_EQ(world.clock->notices->get_Count(), 1);
  EXPECT_EQ(Text(world.clock->notices->get_Item(0)), "welcome");
  EXPECT_EQ(log.Count("DataTableCache: unknown table units"), 1u) << "the table record reaches the cache";
  EXPECT_FALSE(log.Contains("pa;ss")) << "no log line carries the credential";
}

// Garbage where the ready message belongs: the connection ends at once with the connection-lost
// text (as a lost connection shows it), not after the 120-s idle close without a word; the
// faults after a ready message are only dropped (the game_faults scenario's checks).
TEST_F(GameServerClientTest, GarbageInsteadOfTheReadyMessageEndsTheConnectionWithTheLostText) {
  Start("game_unreadable_ready.json");
  LogCapture log;
  client->ConnectWithParams(S(peer.Url("/game")), S("A1"), S("pw"), S("dev-1"), S("en"), S(""));
  ASSERT_TRUE(Frames(client, [&] { return closed == 1; })) << peer.Log();
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(world.boxes, std::vector<std::string>{"L:connection_lost"}) << "one box for the three bad texts";
  EXPECT_TRUE(log.Contains("dropped a malformed message")) << log.Text();
  EXPECT_FALSE(client->IsConnected());
  EXPECT_FALSE(client->ReconnectPending()) << "closed by the client: final";
  EXPECT_TRUE(PeerLogged(peer, R"("closed": 1000)")) << peer.Log();
}

TEST_F(GameServerClientTest, AConnectWhileConnectedOnlyStoresTheUrlAndValues) {
  Start("game_closes.json");
  Login();
  const int64_t sockets = client->SocketsMade();
  client->ConnectWithParams(S(peer.Url("/other")), S("B2"), S(""), S(""), S("zh"), S(""));
  EXPECT_EQ(client->SocketsMade(), sockets);
  EXPECT_EQ(Text(client->Url()), peer.Url("/other"));
  EXPECT_TRUE(client->IsConnected());
  peer.Cue("drop");
  ASSERT_TRUE(Frames(client, [&] { return client->ReconnectPending(); }));
  ticks += kSecond / 10;
  ASSERT_TRUE(Frames(client, [&] { return ready == 2; }));
  EXPECT_TRUE(PeerLogged(peer, R"("open": "/other")")) << "the reconnect uses what was stored";
  EXPECT_TRUE(PeerLogged(peer, R"("account": "B2")"));
}

TEST_F(GameServerClientTest, LoggedSendsAndVerboseLinesCarryNoSecrets) {
  Start("game_login.json");
  client->logSends = true;
  client->verbose = true;
  LogCapture log;
  client->ConnectWithParams(S(peer.Url("/game?token=t0k3n")), S("A1"), S("cr3dential"), S("dev-1"), S("en"),
                            S("units:abc"));
  ASSERT_TRUE(Frames(client, [&] { return ready == 1; }));
  client->Send100(S("A1"), S("cr3dential"), nullptr);
  client->Send102(Value(R"({"name": "Ann", "password": "hunter2"})"), nullptr);
  ASSERT_TRUE(PeerLogged(peer, R"("type": 102)"));
  EXPECT_TRUE(log.Contains("GameServerClient send 100"));
  EXPECT_TRUE(log.Contains("GameServerClient send 102"));
  EXPECT_TRUE(log.Contains("GameServerClient connecting to wss://127.0.0.1:"));
  for (const char* secret : {"cr3dential", "hunter2", "t0k3n"}) EXPECT_FALSE(log.Contains(secret)) << secret;
}

TEST_F(GameServerClientTest, RequestsAreNumberedFromOneAcrossAReconnect) {
  Start("game_closes.json");
  Login();
  std::vector<std::string> results;
  client->Send103(2, Callback([&](bool ok) { results.push_back(ok ? "103:true" : "103:false"); }));
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"data": 2, "rid": 1, "type": 103})")) << peer.Log();
  ASSERT_TRUE(Frames(client, [&] { return results.size() == 1; }));
  EXPECT_EQ(results[0], "103:true");
  EXPECT_EQ(world.waits, (std::vector<std::string>{"+1", "-1"}));

  peer.Cue("drop");
  ASSERT_TRUE(Frames(client, [&] { return client->ReconnectPending(); }));
  ticks += kSecond / 10;
  ASSERT_TRUE(Frames(client, [&] { return ready == 2; }));
  client->Send104(Callback([&](bool ok) { results.push_back(ok ? "104:true" : "104:false"); }));
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"rid": 2, "type": 104})")) << peer.Log();
  client->Send141(nullptr);
  client->Send147(5, 12, nullptr);
  client->Send125(3, nullptr);
  client->Send140(S("battle-9"));
  client->Send210(S("B2"), S("pid"));
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"type": 141})"));
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"data": {"12": 5}, "rid": 3, "type": 147})"));
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"data": {"ropt": 3}, "type": 125})")) << "no callback, no wait: no id";
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"data": "battle-9", "rid": 4, "type": 140})"));
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"data": {"pid": "B2"}, "rid": 5, "type": 210})"));
  ASSERT_TRUE(Frames(client, [&] { return results.size() == 2 && client->PendingCount() == 0; }));
  EXPECT_EQ(results[1], "104:true");
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(disconnected, 1);
}

// With the await-answers aid (on for the case, off again at its end) a frame begins only once
// what the earlier frames asked for is in: the connect's open and the first message, a request's
// answer; what the socket brings during a frame waits for the next one.
class WebSocketConnectionAwaitingAnswers : public GameServerClientTest {
 protected:
  void TearDown() override {
    GameServerClientTest::TearDown();
    ResetAnswerGate();
  }
  void Frame() {
    AwaitAnswers();
    client->Update();
  }
};

TEST_F(WebSocketConnectionAwaitingAnswers, AnAnswerLandsInTheFrameAfterItsRequest) {
  EnableAnswerGate();
  Start("game_login.json");
  client->ConnectWithParams(S(peer.Url("/game")), S("A1"), S("pw"), S("dev-1"), S("en"), S(""));
  // The open and the ready message that completes the server's opening: in one frame, however
  // slow the peer.
  Frame();
  ASSERT_EQ(ready, 1) << peer.Log();
  EXPECT_FALSE(client->AwaitsAnswer());
  int calls = 0;
  client->Send104(Callback([&](bool) { ++calls; }));
  Frame();
  EXPECT_EQ(calls, 1) << "the frame after the request took its answer";
  EXPECT_FALSE(client->AwaitsAnswer()) << "nothing pending";
  // An answer that arrives while a frame runs is that frame's to keep for the next one.
  client->Send104(Callback([&](bool) { ++calls; }));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (client->QueuedActions() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(client->QueuedActions(), 1);
  EXPECT_FALSE(client->AwaitsAnswer()) << "an answer queued is awaited no more";
  client->Update();
  EXPECT_EQ(calls, 1) << "held for the next frame";
  Frame();
  EXPECT_EQ(calls, 2);
  // A closed connection awaits nothing, its requests' answers can no longer come.
  client->Send104(nullptr);
  client->Close(S("bye"));
  while (client->IsConnected() && std::chrono::steady_clock::now() < deadline) Frame();
  EXPECT_FALSE(client->IsConnected());
  EXPECT_FALSE(client->AwaitsAnswer());
}

// The aid's clock for the case below: seconds the case sets.
std::atomic<double> s_GateSeconds{0.0};
double GateSeconds() { return s_GateSeconds.load(); }

// A server that holds a request's answer while it sends on (a status message every ten seconds
// of the aid's clock, each taken in a frame of its own): the limit counts once from the request,
// not from each frame's wait, so the aid ends with its line 60 s after the request.
TEST_F(WebSocketConnectionAwaitingAnswers, AnAnswerHeldWhileOtherMessagesArriveEndsTheAidSixtySecondsAfterItsRequest) {
  EnableAnswerGate();
  s_GateSeconds = 1000.0;
  SetAnswerGateClock(&GateSeconds);
  static std::atomic<int> reports{0};
  reports = 0;
  SetFoundationDiagnosticHook([](const char*) { ++reports; });
  Start("game_late_answer.json");
  client->ConnectWithParams(S(peer.Url("/game")), S("A1"), S("pw"), S("dev-1"), S("en"), S(""));
  Frame();
  ASSERT_EQ(ready, 1) << peer.Log();
  client->Send104(nullptr);
  ASSERT_TRUE(PeerLogged(peer, R"("type": 104)"));
  int rounds = 0;
  for (; rounds < 10 && AnswerGateEnabled(); ++rounds) {
    s_GateSeconds = s_GateSeconds.load() + 10.0;
    peer.Cue("heartbeat");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (client->AwaitsAnswer() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(client->AwaitsAnswer()) << "the status message is queued: " << peer.Log();
    Frame();
  }
  SetFoundationDiagnosticHook(nullptr);
  SetAnswerGateClock(nullptr);
  EXPECT_FALSE(AnswerGateEnabled()) << "the frames go on without waiting";
  EXPECT_EQ(reports.load(), 1) << "the limit's line";
  EXPECT_EQ(rounds, 6) << "60 s after the request, not 60 s after a frame's wait";
}

TEST_F(GameServerClientTest, ASilentServerTimesTheRequestOutAfterTenSecondsOfTicks) {
  Start("game_faults.json");
  Login();
  peer.Cue("silence");
  ASSERT_TRUE(PeerLogged(peer, R"("fault": "silence")"));
  int calls = 0;
  bool result = true;
  client->Send104(Callback([&](bool ok) {
    ++calls;
    result = ok;
  }));
  ASSERT_TRUE(PeerLogged(peer, R"("type": 104)"));
  ticks += 10 * kSecond;
  client->Update();
  EXPECT_EQ(calls, 0) << "10.0 s is not yet past";
  ticks += 1;
  client->Update();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(result);
  EXPECT_EQ(client->PendingCount(), 0);
  EXPECT_EQ(world.waits, (std::vector<std::string>{"+1", "-1"})) << "the time-out hides its entry";
  // 140 has no callback; its entry still times out and hides the indicator.
  client->Send140(S("x"));
  ticks += 11 * kSecond;
  client->Update();
  EXPECT_EQ(world.waits.back(), "-2");
  client->Update();
  EXPECT_EQ(calls, 1) << "each callback completes once";
}

TEST_F(GameServerClientTest, ACallbackSentWhileDisconnectedFailsInTheNextFrame) {
  Start("game_closes.json");
  int calls = 0;
  bool result = true;
  client->Send104(Callback([&](bool ok) {
    ++calls;
    result = ok;
  }));
  EXPECT_EQ(calls, 0);
  client->Update();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(result);
  EXPECT_EQ(client->RequestCounter(), 0) << "nothing was sent, no id taken";
}

TEST_F(GameServerClientTest, ADropAndThreeRefusedReconnectsEndWithTheGenericText) {
  Start("game_closes.json");
  Login();
  peer.Cue("refuse");
  ASSERT_TRUE(PeerLogged(peer, R"("fault": "refuse_reconnects")"));
  peer.Cue("drop");
  const int64_t first = client->SocketsMade();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(Frames(client, [&] { return client->ReconnectPending(); }));
    EXPECT_EQ(closed, 0);
    ticks += kSecond / 10 - 1;
    client->Update();
    EXPECT_EQ(client->SocketsMade(), first + attempt - 1) << "not before 0.1 s";
    ticks += 1;
    client->Update();
    EXPECT_EQ(client->SocketsMade(), first + attempt);
    EXPECT_EQ(client->RetriesLeft(), 3 - attempt);
  }
  ASSERT_TRUE(Frames(client, [&] { return closed == 1; }));
  EXPECT_FALSE(client->ReconnectPending());
  EXPECT_EQ(world.boxes, std::vector<std::string>{"L:connection_lost"});
  EXPECT_EQ(disconnected, 4);
  EXPECT_EQ(client->SocketsMade(), first + 3);
}

// Requests waiting for their answers when the connection ends for good (a close code that ends
// it; the server's death, its reconnects refused) end in that frame, each callback told of the
// failure and each wait hidden, not ten seconds later; while a reconnect is still to come they
// wait on.
TEST_F(GameServerClientTest, AConnectionEndedForGoodEndsItsWaitingRequestsAtOnce) {
  Start("game_closes.json");
  std::vector<bool> results;
  int closedWhenTold = -1;
  auto search = [&] {
    client->Send120(Game::MatchMode::TwoSeats, Callback([&](bool ok) {
                      results.push_back(ok);
                      closedWhenTold = closed;
                    }));
  };
  // A search the server leaves unanswered, then a close code that ends the connection.
  Login();
  search();
  ASSERT_TRUE(PeerLogged(peer, R"("got": {"data": 1, "rid": 1, "type": 120})")) << peer.Log();
  peer.Cue("close_kicked");
  ASSERT_TRUE(Frames(client, [&] { return closed == 1; }));
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(closedWhenTold, 0) << "told before the closed event, whose handlers show the title";
  EXPECT_EQ(client->PendingCount(), 0);
  EXPECT_EQ(world.waits, (std::vector<std::string>{"+1", "-1"}));

  // The server dies with a search and a rejoin (its wait alone) unanswered.
  Login();
  peer.Cue("silence");
  ASSERT_TRUE(PeerLogged(peer, R"("fault": "silence")"));
  search();
  client->Send140(S("battle-9"));
  ASSERT_TRUE(PeerLogged(peer, R"("got": {"data": "battle-9", "rid": 3, "type": 140})"));
  peer.Cue("refuse");
  ASSERT_TRUE(PeerLogged(peer, R"("fault": "refuse_reconnects")"));
  world.waits.clear();
  world.boxes.clear();
  peer.Cue("drop");
  const int64_t started = ticks.load();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(Frames(client, [&] { return client->ReconnectPending(); }));
    EXPECT_EQ(results.size(), 1u) << "a reconnect is still to come";
    EXPECT_EQ(client->PendingCount(), 2);
    ticks += kSecond / 10;
    client->Update();
  }
  ASSERT_TRUE(Frames(client, [&] { return closed == 2; }));
  EXPECT_LT(ticks.load() - started, kSecond) << "well inside the time-out";
  EXPECT_EQ(results, (std::vector<bool>{false, false}));
  EXPECT_EQ(closedWhenTold, 1);
  EXPECT_EQ(client->PendingCount(), 0);
  EXPECT_EQ(world.waits, (std::vector<std::string>{"-2", "-3"}));
  EXPECT_EQ(world.boxes, std::vector<std::string>{"L:connection_lost"});
  ticks += 11 * kSecond;
  client->Update();
  EXPECT_EQ(results.size(), 2u) << "the time-out finds nothing left to end";
  EXPECT_EQ(world.waits.size(), 2u);
}

TEST_F(GameServerClientTest, ApplicationCloseCodesEndAtOnceWithTheirTexts) {
  Start("game_closes.json");
  const std::pair<const char*, const char*> cases[] = {{"close_kicked", "L:close_4002"},
                                                       {"close_server_full", "L:connection_lost"},
                                                       {"close_banned", "L:close_4005"},
                                                       {"close_server_stopped", "L:close_4009"}};
  for (const auto& [cue, text] : cases) {
    SCOPED_TRACE(cue);
    world.boxes.clear();
    const int before = closed;
    Login();
    peer.Cue(cue);
    ASSERT_TRUE(Frames(client, [&] { return closed == before + 1; }));
    EXPECT_FALSE(client->ReconnectPending());
    EXPECT_EQ(world.boxes, std::vector<std::string>{text});
  }
}

TEST_F(GameServerClientTest, TwoMinutesWithoutAMessageCloseWith1000AndNoBox) {
  Start("game_closes.json");
  Login();
  ticks += 120 * kSecond;
  client->Update();
  EXPECT_TRUE(client->IsConnected()) << "120 s is not yet past";
  ticks += 1;
  ASSERT_TRUE(Frames(client, [&] { return closed == 1; }));
  EXPECT_TRUE(PeerLogged(peer, R"("closed": 1000)"));
  EXPECT_TRUE(world.boxes.empty());
  EXPECT_FALSE(client->ReconnectPending());
}

TEST_F(GameServerClientTest, TypeZeroIsIgnoredAndAnErrorKeyFailsAndHidesItsRequest) {
  Start("game_faults.json");
  Login();
  peer.Cue("silence");
  ASSERT_TRUE(PeerLogged(peer, R"("fault": "silence")"));
  std::vector<int> completed;
  std::vector<bool> results;
  for (int i = 1; i <= 5; ++i)
    client->Send108(i, Callback([&, i](bool ok) {
                      completed.push_back(i);
                      results.push_back(ok);
                    }));
  world.waits.clear();
  const int32_t status = client->StatusNumber();
  client->Receive(S(R"({"type": 0, "rid": 5, "ok": true})"));
  EXPECT_TRUE(completed.empty());
  EXPECT_TRUE(world.waits.empty());
  client->Receive(S(R"({"type": 301, "rid": 5, "ok": true, "err": "server_busy", "data": 9})"));
  EXPECT_EQ(world.boxes, std::vector<std::string>{"L:server_busy"});
  ASSERT_EQ(completed, std::vector<int>{5});
  EXPECT_FALSE(results[0]) << "an error answer fails whatever its result says";
  EXPECT_EQ(world.waits, std::vector<std::string>{"-5"});
  EXPECT_EQ(client->StatusNumber(), status) << "the records and the status number are skipped";
  client->Receive(S(R"({"type": 301, "rid": 5, "ok": true})"));
  EXPECT_EQ(completed.size(), 1u) << "a late answer finds no entry and only hides";
  EXPECT_EQ(world.waits.back(), "-5");
  client->Receive(S(R"({"type": 301, "data": 7})"));
  EXPECT_EQ(client->StatusNumber(), 7);
}

TEST_F(GameServerClientTest, EveryServerNotificationIsDispatchedWithItsValues) {
  Start("game_login.json");
  std::vector<std::string> seen;
  client->AddHandler304(System::MakeCallableDelegate<System::ActionOf<Game::MatchMode>>(
      [&](Game::MatchMode v) { seen.push_back("304:" + std::to_string(int32_t(v))); }));
  client->AddHandler333(Handler([&] { seen.push_back("333"); }));
  client->AddHandler334(Handler([&] { seen.push_back("334"); }));
  client->AddHandler335(Handler([&] { seen.push_back("335"); }));
  client->AddHandler346(System::MakeCallableDelegate<Game::TextPairHandler>(
      [&](ManagedString* a, ManagedString* b) { seen.push_back("346:" + Text(a) + "," + Text(b)); }));
  Game::GameServerClient::showServerNotice = System::MakeCallableDelegate<Game::ServerNoticeHandler>(
      [&](Game::NoticeKind kind, System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>* n) {
        seen.push_back("notice" + std::to_string(int32_t(kind)) + ":" + Text(n->get_Item(S("id"))) +
                       Text(n->get_Item(S("subj"))) + Text(n->get_Item(S("val"))));
      });
  Login();
  peer.Cue("push");
  ASSERT_TRUE(Frames(client, [&] { return seen.size() == 6; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"304:3", "333", "334", "335", "notice0:n1sv", "346:R8,x"}));
  seen.clear();
  client->AddHandler336(
      System::MakeCallableDelegate<Game::RoomChatHandler>([&](ManagedString* p, ManagedString* r, ManagedString* t) {
        seen.push_back("336:" + Text(p) + Text(r) + Text(t));
      }));
  client->AddHandler306(Handler([&] { seen.push_back("306"); }));
  client->Receive(S(R"({"type": 336, "data": {"pid": "B2", "rmid": "R1", "txt": "hi"}})"));
  client->Receive(S(R"({"type": 336, "data": {"pid": "B2"}})"));
  client->Receive(S(R"({"type": 346, "pair": {"rmid": 12, "arg": null}})"));
  client->Receive(S(R"({"type": 346})"));
  client->Receive(S(R"({"type": 304})"));
  client->Receive(S(R"({"type": 306})"));
  EXPECT_EQ(seen, (std::vector<std::string>{"336:B2R1hi", "346:12,", "304:0", "306"}));
}

TEST_F(GameServerClientTest, ANoticesTextsAreCutWhereTheyArrive) {
  // A notice of 100 KB fields reaches its bar as texts of a bar's length, each cut between whole
  // characters (a two-byte letter straddles the cut); short ones stay whole.
  client = MakeComponent<Game::GameServerClient>("GameServer");
  std::vector<std::string> texts;
  Game::GameServerClient::showServerNotice = System::MakeCallableDelegate<Game::ServerNoticeHandler>(
      [&](Game::NoticeKind, System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>* n) {
        for (const char* key : {"id", "subj", "val"}) texts.push_back(Text(n->get_Item(S(key))));
      });
  std::string huge = std::string(255, 'a');
  while (huge.size() < 100000) huge += "\u00e9";
  const std::string message = "{\"type\": " + std::to_string(game_content::game_server_messages::kFriendRequestNotice) +
                              ", \"data\": {\"id\": \"n1\", \"subj\": \"" + huge + "\", \"val\": \"" + huge + "\"}}";
  client->Receive(S(message.c_str()));
  const std::string cut = std::string(255, 'a') + "\xc3\xa9";
  EXPECT_EQ(texts, (std::vector<std::string>{"n1", cut, cut}));
}

// The peers' game-server fault corpus: each is logged and dropped (or ends the socket, which
// then reconnects), never a crash, and the connection keeps working.
TEST_F(GameServerClientTest, TheFaultCorpusIsDroppedWithoutHarm) {
  Start("game_faults.json");
  int chat = 0, notices = 0;
  client->AddHandler336(System::MakeCallableDelegate<Game::RoomChatHandler>(
      [&](ManagedString*, ManagedString*, ManagedString*) { ++chat; }));
  Game::GameServerClient::showServerNotice = System::MakeCallableDelegate<Game::ServerNoticeHandler>(
      [&](Game::NoticeKind, System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>*) { ++notices; });
  LogCapture log;
  Login();
  for (const char* cue : {"type_zero", "unknown_type", "not_object_notice", "not_object_336", "malformed_json",
                          "binary", "oversize", "deep_nesting", "huge_numbers", "error_key"}) {
    SCOPED_TRACE(cue);
    peer.Cue(cue);
    ASSERT_TRUE(PeerLogged(peer, std::string(R"("cue": ")") + cue + "\""));
  }
  int answered = 0;
  client->Send107(1, Callback([&](bool ok) { answered += ok ? 1 : 100; }));
  ASSERT_TRUE(Frames(client, [&] { return answered > 0; }));
  EXPECT_EQ(answered, 1) << "the connection still answers";
  EXPECT_EQ(chat, 0);
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(world.boxes, std::vector<std::string>{"L:server_busy"});
  // A connection's malformed messages cost two lines however many come: the first whole, then
  // their number when the connection ends.
  EXPECT_EQ(log.Count("dropped a malformed message"), 1u) << log.Text();
  EXPECT_FALSE(log.Contains(std::string(1000, 'x'))) << "long texts are cut in the log";
  EXPECT_FALSE(log.Contains("malformed messages on one connection")) << "the connection is open yet";
  // Text that is no UTF-8 fails the socket (1007); it reconnects.
  peer.Cue("invalid_utf8");
  ASSERT_TRUE(Frames(client, [&] { return client->ReconnectPending() || disconnected > 0; }));
  EXPECT_EQ(log.Count("GameServerClient dropped 15 malformed messages on one connection"), 1u) << log.Text();
  ticks += kSecond;
  ASSERT_TRUE(Frames(client, [&] { return ready == 2; }));
  EXPECT_EQ(closed, 0);
}

// --- The match-server client ---------------------------------------------------------------------

class MatchServerClientTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    ASSERT_TRUE(peer.Start("match", "match_round.json", "match"));
    SetWebSocketCAFile(peer.CAFile());
    world.Install();
    client = MakeComponent<Game::MatchServerClient>("MatchServer");
    client->SetClock([this] { return ticks.load(); });
    client->AddClosedHandler(Handler([this] { ++closed; }));
    client->AddHandler701(Handler([this] { ++started; }));
    client->AddHandler706(Handler([this] { ++over; }));
  }
  void TearDown() override {
    OnlineTest::TearDown();
    peer.Stop();
    SetWebSocketCAFile("");
  }
  WsPeer peer;
  Surroundings world;
  Game::MatchServerClient* client = nullptr;
  std::atomic<int64_t> ticks{1000 * kSecond};
  int closed = 0, started = 0, over = 0;
};

TEST_F(MatchServerClientTest, SendsCarryNoRequestIdAndA702EndsTheConnectionForGood) {
  std::vector<std::string> chat;
  client->AddHandler704(System::MakeCallableDelegate<Game::TextPairHandler>(
      [&](ManagedString* who, ManagedString* text) { chat.push_back(Text(who) + ":" + Text(text)); }));
  client->ConnectWithParams(S(peer.Url("/match")), S("A1"), S("Ann"), S("T1"));
  ASSERT_TRUE(Frames(client, [&] { return started == 1; })) << peer.Log();
  EXPECT_TRUE(PeerLogged(peer, R"("cookies": {"account_id": "A1", "display_name": "Ann", "ticket": "T1"})"));
  client->Send601Null();
  client->Send603(S(""));
  client->Send601Int(17);
  client->Send601Object(Value("[7, 9]"));
  client->Send601Value(Value("[10000, 5000]"));
  Game::MatchServerClient::Send604(client, S("B2"), nullptr);
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"data": {"auth": null}, "type": 601})"));
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"data": "", "type": 603})"));
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"data": {"sel": 17}, "type": 601})"));
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"data": {"units": [7, 9]}, "type": 601})"));
  // The battle's own reports are int arrays: they go out as lists.
  auto* serials = ManagedArrayOf<int32_t>::New(2);
  (*serials)[0] = 12;
  (*serials)[1] = 14;
  client->Send601Object(serials);
  auto* ratios = ManagedArrayOf<int32_t>::New(2);
  (*ratios)[0] = 10000;
  (*ratios)[1] = 2500;
  client->Send601Value(ratios);
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"data": {"units": [12, 14]}, "type": 601})"));
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"data": {"hp": [10000, 2500]}, "type": 601})"));
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"data": "B2", "type": 604})"));
  ASSERT_TRUE(Frames(client, [&] { return chat.size() == 1; }));
  EXPECT_EQ(chat[0], "A1:");
  EXPECT_EQ(peer.Log().find("\"rid\""), std::string::npos) << "no envelope of the match connection has an id";
  EXPECT_EQ(client->RequestCounter(), 0);

  peer.Cue("end");
  ASSERT_TRUE(Frames(client, [&] { return over == 1; })) << peer.Log();
  EXPECT_EQ(closed, 0) << "the results leave the connection open";
  EXPECT_TRUE(client->IsConnected());
  peer.Cue("close");
  ASSERT_TRUE(Frames(client, [&] { return closed == 1; }));
  EXPECT_EQ(over, 1);
  EXPECT_FALSE(client->IsConnected());
  EXPECT_TRUE(world.boxes.empty());
  ticks += kSecond;
  client->Update();
  EXPECT_FALSE(client->ReconnectPending());
  const int64_t sockets = client->SocketsMade();
  client->ConnectWithParams(S(peer.Url("/match")), S("A1"), S("Bob"), S("T2"));
  EXPECT_EQ(client->SocketsMade(), sockets + 1);
  EXPECT_TRUE(PeerLogged(peer, R"("cookies": {"account_id": "A1", "display_name": "Bob", "ticket": "T2"})"));
  ASSERT_TRUE(Frames(client, [&] { return client->IsConnected(); }));
}

// A report (604) sent with an answer to wait for carries a request id: the match server's answer
// says it was received; one the server leaves unanswered fails once the connection ends.
TEST_F(MatchServerClientTest, AReportWaitsForItsAnswerAndOneUnansweredFailsWithTheClose) {
  client->ConnectWithParams(S(peer.Url("/match")), S("A1"), S("Ann"), S("T1"));
  ASSERT_TRUE(Frames(client, [&] { return started == 1; })) << peer.Log();
  std::vector<bool> answers;
  auto answered = [&] {
    return System::MakeCallableDelegate<System::ActionOf<bool>>([&](bool received) { answers.push_back(received); });
  };
  Game::MatchServerClient::Send604(client, S("B2"), answered());
  ASSERT_TRUE(Frames(client, [&] { return answers.size() == 1; })) << peer.Log();
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"data": "B2", "rid": 1, "type": 604})")) << peer.Log();
  Game::MatchServerClient::Send604(client, S("B2"), answered());
  EXPECT_TRUE(PeerLogged(peer, R"("got": {"data": "B2", "rid": 2, "type": 604})")) << peer.Log();
  peer.Cue("close");
  ASSERT_TRUE(Frames(client, [&] { return closed == 1; }));
  EXPECT_EQ(answers, (std::vector<bool>{true, false})) << "no answer comes after the close";
  Game::MatchServerClient::Send604(nullptr, S("B2"), answered());
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false})) << "without a client the report is not sent";
}

// The other player's presence (703): away with its grace, back without one; data that is no
// object, or an away without its grace, is malformed: dropped with one line, the rest dispatched.
TEST_F(MatchServerClientTest, APlayersPresenceReachesItsHandlersAndAMalformedOneIsDropped) {
  std::vector<std::string> seen;
  client->AddPlayerPresenceHandler(
      System::MakeCallableDelegate<Game::PlayerPresenceHandler>([&](ManagedString* who, bool away, int32_t grace) {
        seen.push_back(Text(who) + (away ? " away " : " back ") + std::to_string(grace));
      }));
  client->ConnectWithParams(S(peer.Url("/match")), S("A1"), S("Ann"), S("T1"));
  ASSERT_TRUE(Frames(client, [&] { return started == 1; })) << peer.Log();
  LogCapture log;
  peer.Cue("presence");
  ASSERT_TRUE(Frames(client, [&] { return seen.size() == 2; })) << peer.Log();
  EXPECT_EQ(seen, (std::vector<std::string>{"B2 away 30", "B2 back 0"}));
  EXPECT_EQ(log.Count("dropped a malformed message of type 703"), 1u) << log.Text();
  EXPECT_TRUE(client->IsConnected());
}

// A display name from the server longer than a cookie takes (66,000 bytes once made the
// handshake's header unbuildable and aborted the process): the cookie carries its start, cut at
// a character's end within the bound, one line says so with the lengths alone, and the match
// opens. An escaped "名" takes 9 bytes: "a" and 113 of them fill 1018 of the 1024.
TEST_F(MatchServerClientTest, AnOverlongDisplayNameIsCutAtACharactersEndAndTheMatchOpens) {
  std::string name = "a";
  for (int i = 0; i < 22000; ++i) name += "\xe5\x90\x8d";
  LogCapture log;
  client->ConnectWithParams(S(peer.Url("/match")), S("A1"), S(name), S("T1"));
  ASSERT_TRUE(Frames(client, [&] { return started == 1; })) << peer.Log();
  std::string sent = "a";
  for (int i = 0; i < 113; ++i) sent += "\xe5\x90\x8d";
  EXPECT_TRUE(PeerLogged(peer, "\"display_name\": \"" + sent + "\", \"ticket\": \"T1\"")) << peer.Log().substr(0, 2000);
  EXPECT_EQ(log.Count("cut to 1018 bytes (its value held 66001)"), 1u);
  bool whole = false;
  EXPECT_EQ(Game::EscapeDataStringWithin("a\xe5\x90\x8d b", 10, whole), "a%E5%90%8D");
  EXPECT_FALSE(whole);
  EXPECT_EQ(Game::EscapeDataStringWithin("a\xe5\x90\x8d b", 9, whole), "a");
  EXPECT_EQ(Game::EscapeDataStringWithin("a b", 5, whole), "a%20b");
  EXPECT_TRUE(whole);
}

// The match server opens with two messages, its first record and the match start (701): with the
// await-answers aid (on for the case) the frame after the connect waits for both, so the battle's
// first state and its start land in one frame however the socket splits them.
class MatchServerClientAwaitingAnswers : public MatchServerClientTest {
 protected:
  // On before the client wakes, as the player turns it on before the launch.
  void SetUp() override {
    EnableAnswerGate();
    MatchServerClientTest::SetUp();
  }
  void TearDown() override {
    MatchServerClientTest::TearDown();
    ResetAnswerGate();
  }
};

TEST_F(MatchServerClientAwaitingAnswers, TheFirstRecordAndTheMatchStartLandInOneFrame) {
  int records = 0;
  Game::WebSocketConnection::SetMatchRecordSink([&](const auto&) { ++records; });
  client->ConnectWithParams(S(peer.Url("/match")), S("A1"), S("Ann"), S("T1"));
  AwaitAnswers();
  client->Update();
  EXPECT_TRUE(client->IsConnected()) << peer.Log();
  EXPECT_EQ(records, 1);
  EXPECT_EQ(started, 1);
  EXPECT_FALSE(client->AwaitsAnswer()) << "the opening is in";
  Game::WebSocketConnection::SetMatchRecordSink(nullptr);
}

TEST_F(MatchServerClientTest, AChatLineThatIsNoObjectIsDroppedAndASecondConnectIsRefused) {
  WsPeer faults;
  ASSERT_TRUE(faults.Start("match", "match_faults.json", "match_faults"));
  std::vector<std::string> lines;
  client->AddHandler704(System::MakeCallableDelegate<Game::TextPairHandler>(
      [&](ManagedString* who, ManagedString* text) { lines.push_back(Text(who) + ":" + Text(text)); }));
  // A connect while the first is still under way, or open, is refused: one match connection.
  LogCapture refusals;
  EXPECT_TRUE(client->ConnectWithParams(S(faults.Url("/match")), S("A1"), S("Ann"), S("T1")));
  EXPECT_TRUE(client->IsOpenOrOpening());
  EXPECT_FALSE(client->ConnectWithParams(S(peer.Url("/match")), S("A1"), S("Ann"), S("T2")));
  ASSERT_TRUE(Frames(client, [&] { return started == 1; }));
  EXPECT_FALSE(client->ConnectWithParams(S(peer.Url("/match")), S("A1"), S("Ann"), S("T3")));
  EXPECT_EQ(refusals.Count("a match connection is open or opening: the connect is refused"), 2u) << refusals.Text();
  EXPECT_EQ(client->SocketsMade(), 1);
  LogCapture log;
  faults.Cue("not_object_704");
  ASSERT_TRUE(PeerLogged(faults, R"("cue": "not_object_704")"));
  faults.Cue("unknown_unit_type");
  faults.Cue("bad_base64");
  ASSERT_TRUE(PeerLogged(faults, R"("cue": "bad_base64")"));
  client->Send603(S("still here"));
  ASSERT_TRUE(Frames(client, [&] { return !lines.empty(); }));
  EXPECT_EQ(lines, std::vector<std::string>{"A1:still here"}) << "the echo, after the malformed lines";
  EXPECT_EQ(log.Count("dropped a malformed message of type 704"), 1u) << "the first of the four: " << log.Text();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(client->SocketsMade(), 1) << "the refused connects made no socket";
  EXPECT_EQ(peer.Log().find(R"("open":)"), std::string::npos) << peer.Log();
}

}  // namespace
