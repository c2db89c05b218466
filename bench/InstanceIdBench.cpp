// Instance-id lookup: the engine's instance-id map (raw and through the registry's lookup that
// every reference dereference takes) against std::unordered_map, at 10k and 1M live objects,
// looking ids up in a shuffled order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {

// Run-time ids as the engine hands them out: -12, -14, ...
std::vector<int32_t> MakeIDs(size_t count) {
  std::vector<int32_t> ids(count);
  // Ids are distinct, even and negative. With a million of them the last is -12 - 1,999,998 =
  // -2,000,010, well within int32_t.
  for (size_t i = 0; i < count; ++i) ids[i] = -12 - 2 * int32_t(i);
  return ids;
}

std::vector<int32_t> Shuffled(std::vector<int32_t> ids) {
  // The fixed seed gives all three benchmarks the same lookup order for a given count. The vector
  // comes in by value, so the caller's list keeps its order.
  std::mt19937 random(12345);
  std::shuffle(ids.begin(), ids.end(), random);
  return ids;
}

// The lookups never dereference what they find, so the objects are stand-in addresses.
Object* FakeObject(int32_t id) { return reinterpret_cast<Object*>(uintptr_t(uint32_t(id)) << 4); }

// Takes the lookup as a template parameter so the compiler can inline it. The order must not be
// empty, as its first element is read before any bounds check.
template <class Lookup>
void RunLookups(benchmark::State& state, const std::vector<int32_t>& order, Lookup lookup) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lookup(order[i]));
    // Wraps with a compare instead of a division, which would weigh on so short a loop.
    if (++i == order.size()) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_InstanceIDMapFind(benchmark::State& state) {
  const size_t count = size_t(state.range(0));
  std::vector<int32_t> ids = MakeIDs(count);
  InstanceIDMap map(131072);
  for (int32_t id : ids) map.Insert(id, FakeObject(id));
  std::vector<int32_t> order = Shuffled(ids);
  RunLookups(state, order, [&](int32_t id) { return map.Find(id); });
}

void BM_RegistryLookup(benchmark::State& state) {
  const size_t count = size_t(state.range(0));
  std::vector<int32_t> ids = MakeIDs(count);
  InstanceIDMap& map = *GetInstanceIDMap();
  {
    // The block ends the lock's scope before the timed lookups start.
    ObjectRegistryLock lock;
    for (int32_t id : ids) map.Insert(id, FakeObject(id));
  }
  std::vector<int32_t> order = Shuffled(ids);
  RunLookups(state, order, [](int32_t id) { return InstanceIDToObjectIfLive(id); });
  ObjectRegistryLock lock;
  // This map is the engine's shared one, so the made-up addresses must be gone before other code
  // could follow them as real objects.
  for (int32_t id : ids) map.Erase(id);
}

void BM_UnorderedMapFind(benchmark::State& state) {
  const size_t count = size_t(state.range(0));
  std::vector<int32_t> ids = MakeIDs(count);
  std::unordered_map<int32_t, Object*> map;
  // Enough for the 10,000 case; with a million ids the table grows further while being filled,
  // before timing starts.
  map.reserve(131072);
  for (int32_t id : ids) map.emplace(id, FakeObject(id));
  std::vector<int32_t> order = Shuffled(ids);
  RunLookups(state, order, [&](int32_t id) {
    auto found = map.find(id);
    // Every id in the order was inserted, so the null branch is never taken here and only hits are
    // timed.
    return found == map.end() ? nullptr : found->second;
  });
}

}  // namespace

BENCHMARK(BM_InstanceIDMapFind)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_RegistryLookup)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_UnorderedMapFind)->Arg(10000)->Arg(1000000);

int main(int argc, char** argv) {
  // Comes first because BM_RegistryLookup works on the engine's own instance-id map.
  InitializeRuntime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CleanupRuntime();
  return 0;
}
