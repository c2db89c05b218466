// The game's shared ground: a bus dispatch to 10 listeners against a loop over a
// std::vector<std::function>; the text table of 1,000 unit rows against a plain std::from_chars
// split of the same bytes; the locked pool's get and release against an uncontended
// std::mutex free list.
#include <benchmark/benchmark.h>

#include <charconv>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/LockedPool.h"
#include "Game/Flow/TextTable.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "bench/GameFlowBench.h"

namespace {
constexpr int kListeners = 10;

void BM_BusDispatch10(benchmark::State& state) {
  Game::GameEventBus* bus = Game::GameEventBus::GetInstance();
  const int32_t id = 900001;
  // The listeners hold a reference to this local, so they must be off the bus before the function
  // returns; RemoveAllListeners at the end sees to that. One dispatch adds 0 + 1 + ... + 9 = 45.
  int64_t calls = 0;
  for (int i = 0; i < kListeners; ++i)
    bus->AddListener(id,
                     System::MakeCallableDelegate<Game::EventListener>([&calls, i](Game::GameEvent*) { calls += i; }));
  // The null event is fine for these listeners, as they ignore their argument.
  for (auto _ : state) bus->Dispatch(id, nullptr);
  benchmark::DoNotOptimize(calls);
  bus->RemoveAllListeners(id);
}

void BM_FunctionVectorLoop10(benchmark::State& state) {
  int64_t calls = 0;
  std::vector<std::function<void(int)>> listeners;
  // The same addition as in the bus listeners, so the difference between the two benchmarks lies
  // in how the calls are made.
  for (int i = 0; i < kListeners; ++i) listeners.emplace_back([&calls, i](int) { calls += i; });
  for (auto _ : state) {
    for (size_t i = 0; i < listeners.size(); ++i) listeners[i](1);
    // Makes the compiler assume memory is read here, so the additions to calls cannot be put off
    // until after the loop.
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(calls);
}

// Built once and shared, so both parsers see the same bytes. Row 10 reads
// 1010,unit10,2,4.500000,0.000000, as std::to_string prints six decimals. Rows are parted by a
// carriage return and line feed, with none after the last, so the text does not end in an empty
// row.
const std::string& UnitTable() {
  static const std::string text = [] {
    std::string t = "id,name,cost,speed,range\r\n";
    for (int i = 0; i < 1000; ++i)
      t += std::to_string(1000 + i) + ",unit" + std::to_string(i) + "," + std::to_string(i % 9 + 1) + "," +
           std::to_string(1.5 + i % 7) + "," + std::to_string(0.25 * (i % 5)) + (i + 1 < 1000 ? "\r\n" : "");
    return t;
  }();
  return text;
}

void BM_ParseTextTable1000(benchmark::State& state) {
  // Converted once before the loop, so that only the parsing is timed.
  ManagedString* text = MakeManagedString(UnitTable().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(Game::TextTable::ParseTextTable<BenchGameFlow::UnitRow*>(text));
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}

// The peer: the same bytes split at line feeds and commas into plain structs.
struct PlainRow {
  int id;
  std::string name;
  int cost;
  float speed;
  float range;
};
void BM_FromCharsSplit1000(benchmark::State& state) {
  const std::string& text = UnitTable();
  for (auto _ : state) {
    std::vector<PlainRow> rows;
    const char* p = text.data();
    const char* end = p + text.size();
    // Moves past the header to the first data row; the header always ends in a line feed, so
    // memchr finds one.
    p = static_cast<const char*>(memchr(p, '\n', size_t(end - p))) + 1;  // the header
    while (p < end) {
      PlainRow row{};
      const char* line_end = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
      // The last row has no line feed, so it runs to the end of the text.
      if (!line_end) line_end = end;
      // The searches for a comma stop at the end of the line and count on finding one: the split
      // works for rows with exactly the five cells that UnitTable writes, without quoting.
      const char* cell_end = static_cast<const char*>(memchr(p, ',', size_t(line_end - p)));
      std::from_chars(p, cell_end, row.id);
      p = cell_end + 1;
      cell_end = static_cast<const char*>(memchr(p, ',', size_t(line_end - p)));
      row.name.assign(p, cell_end);
      p = cell_end + 1;
      cell_end = static_cast<const char*>(memchr(p, ',', size_t(line_end - p)));
      std::from_chars(p, cell_end, row.cost);
      p = cell_end + 1;
      cell_end = static_cast<const char*>(memchr(p, ',', size_t(line_end - p)));
      std::from_chars(p, cell_end, row.speed);
      p = cell_end + 1;
      // The last cell still carries the carriage return; from_chars stops at the first character
      // that is not part of the number, so it does no harm.
      std::from_chars(p, line_end, row.range);
      rows.push_back(std::move(row));
      p = line_end + 1;
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}

void BM_LockedPoolGetRelease(benchmark::State& state) {
  // Leaves a record in the pool before the timing starts, so the first timed Get finds one
  // waiting.
  Game::LockedPool::Release(Game::LockedPool::Get());
  for (auto _ : state) {
    Game::PooledRecord* record = Game::LockedPool::Get();
    record->number = 1;
    Game::LockedPool::Release(record);
  }
}

struct FreeRecord {
  int number = 0;
  void* value = nullptr;
};
// One thread takes the single record and puts it back, so the list is never empty at back() and
// the mutex is never contended.
void BM_MutexFreeListGetRelease(benchmark::State& state) {
  std::mutex lock;
  std::vector<FreeRecord*> free_list;
  // Space is reserved up front, so push_back does not allocate while the lock is held.
  free_list.reserve(16);
  FreeRecord keep;
  free_list.push_back(&keep);
  for (auto _ : state) {
    FreeRecord* record;
    {
      std::lock_guard<std::mutex> hold(lock);
      record = free_list.back();
      free_list.pop_back();
    }
    record->number = 1;
    // Clears both fields before the record goes back, so that the next taker finds them in their
    // initial state.
    record->number = 0;
    record->value = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock);
      free_list.push_back(record);
    }
  }
}

BENCHMARK(BM_BusDispatch10);
BENCHMARK(BM_FunctionVectorLoop10);
BENCHMARK(BM_ParseTextTable1000);
BENCHMARK(BM_FromCharsSplit1000);
BENCHMARK(BM_LockedPoolGetRelease);
BENCHMARK(BM_MutexFreeListGetRelease);
}  // namespace

// Scripting is started before the assemblies are opened, and it is shut down only after the
// benchmarks, which create managed strings, delegates and rows. The 3 passed on below must match
// the length of the image array.
int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"GameFlowBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("Assembly-CSharp.dll"),
                                RuntimeApi::OpenAssembly("BenchGameFlow.dll")};
  SetScriptingAssemblyImages(images, 3);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownScriptingRuntime();
  return 0;
}
