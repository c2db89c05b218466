// The online spine's hot paths: the incoming path of a 2 KB server message (parse with the caps
// and type checks, the player, clock and room records decoded and committed, the dispatch),
// against RapidJSON's in-situ parse of the same text with the same fields read; and a frame's
// drain of 1,000 queued socket actions against a plain loop over std::function.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

#include "Game/Online/CustomRoomState.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/ServerClock.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {

// A login answer of about 2 KB: the player record with its collections, the clock and a room.
std::string MakeRecordText() {
  // The collections are built first as comma-separated bodies without their brackets, which the
  // template below supplies.
  std::string units, leaders, deck;
  for (int i = 1; i <= 24; ++i) {
    // The separator is left out before the first entry only. For i = 2 this appends a comma and
    // then key "2" with id 2 and level 3.
    units += std::string(i > 1 ? ", " : "") + "\"" + std::to_string(i) + "\": {\"id\": " + std::to_string(i) +
             ", \"lv\": 3}";
    // The deck takes the first six unit ids, giving 1 to 6.
    if (i <= 6) deck += std::string(i > 1 ? ", " : "") + std::to_string(i);
  }
  for (int i = 1001; i <= 1004; ++i)
    leaders += std::string(i > 1001 ? ", " : "") + "\"" + std::to_string(i) + "\": {\"id\": " + std::to_string(i) + "}";
  // The RapidJSON benchmark reads its fields without checking that they exist or what type they
  // have, so a key renamed or retyped here must be changed there too.
  std::string text = R"({"type": 301, "rid": 7, "ok": true, "data": 3, "player": {"aid": "A1", "strict": true,)"
                     R"( "avatar": "avatar_1002", "xp": 120, "rank": 260, "c0": 1, "c1": 2, "c2": 3, "c3": 4,)"
                     R"( "c4": 5, "c5": 6, "opt": true, "bbend": "2027-01-01 00:00:00", "baend": "2027-02-01",)"
                     R"( "daily": "2026-12-19 08:00:00", "p0": 1001, "noname": false, "leaders": {)" +
                     leaders + R"(}, "deck": [)" + deck + R"(], "unlocked": {)" + units +
                     R"(}, "name": "Ann", "coins": 500, "gems": 20, "fcap": 8},)"
                     R"( "clock": {"now": "2026-12-19 12:00:00", "notes": ["welcome", "news"],)"
                     R"( "anns": [{"text": "A", "left": 2}, {"text": "B", "left": 1}]},)"
                     R"( "room": {"rmid": "R7", "rst": 1, "rph": 0, "auth": "A1",)"
                     R"( "rmem": [{"id": "A1", "name": "Ann", "level": 16}, {"id": "B2", "name": "Bo", "level": 3}]}})";
  return text;
}

// Feeds the same text in each time, so from the second iteration on the records are committed over
// equal values.
void BM_IncomingRecordNlohmann(benchmark::State& state) {
  const std::string text = MakeRecordText();
  // The connection's receive step without a socket; the records reach the game's singletons.
  Game::GameServerClient* client = RuntimeApi::New<Game::GameServerClient>();
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  for (auto _ : state) {
    client->ReceiveText(text);
    // Reading a field of the player singleton ties the measured work to a result that the compiler
    // must keep.
    benchmark::DoNotOptimize(player->currencyA);
  }
  // Both parsers report bytes of this same text, so their throughput can be compared directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IncomingRecordNlohmann);

// The same fields read with RapidJSON from an in-situ parse of a copy of the text.
void BM_IncomingRecordRapidJson(benchmark::State& state) {
  const std::string text = MakeRecordText();
  // The extra byte holds the terminating zero that the in-situ parser needs to find the end.
  std::vector<char> buffer(text.size() + 1);
  // The targets live outside the loop, so their strings and vectors keep their capacity and later
  // iterations mostly avoid allocating.
  struct Player {
    std::string accountId, avatar, name;
    int xp = 0, rank = 0, coins = 0, gems = 0, capacity = 0;
    std::vector<int> deck;
    std::vector<std::pair<int, int>> units;
  } player;
  std::vector<std::string> notices;
  std::string roomId;
  for (auto _ : state) {
    // In-situ parsing rewrites the buffer as it decodes strings, so each iteration needs a fresh
    // copy. That copy is part of the measured time.
    std::copy(text.begin(), text.end(), buffer.begin());
    buffer[text.size()] = 0;
    rapidjson::Document d;
    d.ParseInsitu(buffer.data());
    // A failed parse skips the field reads, which would otherwise use members that are not there.
    if (d.HasParseError() || !d.IsObject()) continue;
    const auto& p = d["player"];
    // Parsed strings point into the buffer, which the next iteration overwrites, so the fields are
    // copied into strings of their own.
    player.accountId = p["aid"].GetString();
    player.avatar = p["avatar"].GetString();
    player.xp = p["xp"].GetInt();
    player.rank = p["rank"].GetInt();
    player.deck.clear();
    for (const auto& v : p["deck"].GetArray()) player.deck.push_back(v.GetInt());
    player.units.clear();
    // JSON keys are strings, so "1" to "24" are converted back to integer ids.
    for (const auto& m : p["unlocked"].GetObject())
      player.units.emplace_back(std::atoi(m.name.GetString()), m.value["lv"].GetInt());
    player.name = p["name"].GetString();
    player.coins = p["coins"].GetInt();
    player.gems = p["gems"].GetInt();
    player.capacity = p["fcap"].GetInt();
    notices.clear();
    for (const auto& v : d["clock"]["notes"].GetArray()) notices.emplace_back(v.GetString());
    roomId = d["room"]["rmid"].GetString();
    benchmark::DoNotOptimize(player.coins);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IncomingRecordRapidJson);

// Only Update is timed; creating the delegates and queuing them happens while the timer is paused.
void BM_DrainQueuedActions1000(benchmark::State& state) {
  Game::GameServerClient* client = RuntimeApi::New<Game::GameServerClient>();
  // The actions hold a reference to this sum, so it must outlive every queued action. Each drain
  // of 1000 adds 0 + 1 + ... + 999 = 499500.
  int64_t sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 1000; ++i)
      client->EnqueueMainThread(System::MakeCallableDelegate<System::Action>([&sum, i] { sum += i; }));
    state.ResumeTiming();
    client->Update();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DrainQueuedActions1000);

// The baseline does the same additions through type-erased calls, with no queue, and is also
// filled while the timer is paused.
void BM_FunctionVectorLoop1000(benchmark::State& state) {
  std::vector<std::function<void()>> actions;
  int64_t sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 1000; ++i) actions.emplace_back([&sum, i] { sum += i; });
    state.ResumeTiming();
    for (auto& action : actions) action();
    // Without clearing, the second iteration would run 2000 actions while still counting 1000.
    // Destroying the functions falls within the timed part.
    actions.clear();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FunctionVectorLoop1000);

}  // namespace

// The scripting runtime starts and receives its two assembly images before any benchmark runs,
// because the benchmarks create their clients through RuntimeApi. It is shut down only after the
// last one has finished.
int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"OnlineSpineBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  // The engine assembly comes first and the game assembly second; the count passed below must
  // match this array.
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images, 2);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownScriptingRuntime();
  return 0;
}
