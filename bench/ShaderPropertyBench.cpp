// Shader property lookup and sheet hand-over against standard peers: ShaderPropertyLookup of
// 30 ids over a 30-entry material sheet and a 30-entry global sheet (half the ids found in
// each) against a search of sorted (id, value) vectors and against std::unordered_map, and
// WriteFlattened of a sheet of about 1 KB against memcpy of the same byte count.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Materials/ShaderPropertyLookup.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace {

constexpr int kEntries = 30;

// The same 60 ids and values in three forms, so that the three lookup benchmarks do equal work.
struct Fixture {
  ShaderPropertySheet material, global;
  BuiltinShaderParamValues builtins;
  std::vector<int32_t> ids;  // the looked-up ids: 15 of the material's, 15 of the global sheet's
  std::vector<std::pair<int32_t, Vector4f>> sortedMaterial, sortedGlobal;
  std::unordered_map<int32_t, Vector4f> mapMaterial, mapGlobal;

  Fixture() {
    for (int i = 0; i < kEntries; ++i) {
      int32_t m = FastPropertyName::IdForName(("_Material" + std::to_string(i)).c_str());
      int32_t g = FastPropertyName::IdForName(("_Global" + std::to_string(i)).c_str());
      // The x component is the entry's number, which lets the sums be checked. The ids listed
      // below are those of entries 0, 2, up to 28 of both sheets, so a full pass adds 2 * (0 + 2 +
      // ... + 28) = 420.
      Vector4f value(float(i), 1, 2, 3);
      material.SetVector(m, value);
      global.SetVector(g, value);
      sortedMaterial.emplace_back(m, value);
      sortedGlobal.emplace_back(g, value);
      mapMaterial.emplace(m, value);
      mapGlobal.emplace(g, value);
      if (i % 2 == 0) {
        // Material and global ids alternate, so every second search misses the material's entries
        // and goes on to the global ones.
        ids.push_back(m);
        ids.push_back(g);
      }
    }
    // FindSorted does a binary search and needs ascending ids; the order in which names were given
    // ids is not relied on.
    std::sort(sortedMaterial.begin(), sortedMaterial.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::sort(sortedGlobal.begin(), sortedGlobal.end(), [](auto& a, auto& b) { return a.first < b.first; });
  }
};

// Built on the first call, which comes from a benchmark and so after main has initialized the
// runtime. Each benchmark fetches it before its timed loop, which keeps the building out of the
// figures.
Fixture& GetFixture() {
  static Fixture fixture;
  return fixture;
}

void BM_ShaderPropertyLookup30(benchmark::State& state) {
  Fixture& f = GetFixture();
  for (auto _ : state) {
    float sum = 0;
    for (int32_t id : f.ids) {
      // A new location for each id, so nothing found for one id is carried over to the next.
      PropertyLocation location;
      sum += ShaderPropertyLookup::GetVector(&f.material, &f.global, id, location, &f.builtins).x;
    }
    benchmark::DoNotOptimize(sum);
  }
  // An item is one looked-up id, 30 per iteration, so the rates of the three lookup benchmarks
  // compare directly.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.ids.size()));
}
BENCHMARK(BM_ShaderPropertyLookup30);

const Vector4f* FindSorted(const std::vector<std::pair<int32_t, Vector4f>>& sorted, int32_t id) {
  auto it =
      std::lower_bound(sorted.begin(), sorted.end(), id, [](const auto& e, int32_t key) { return e.first < key; });
  // lower_bound gives the first entry whose id is not below the wanted one, which may be a
  // different id or the end. With ids 3 and 7, a search for 5 stops at 7 and returns null.
  return it != sorted.end() && it->first == id ? &it->second : nullptr;
}

void BM_SortedVectorLookup30(benchmark::State& state) {
  Fixture& f = GetFixture();
  for (auto _ : state) {
    float sum = 0;
    for (int32_t id : f.ids) {
      const Vector4f* v = FindSorted(f.sortedMaterial, id);
      // The global entries are searched only after a miss, so the material's value wins if an id
      // is in both.
      if (!v) v = FindSorted(f.sortedGlobal, id);
      sum += v ? v->x : 0.0f;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.ids.size()));
}
BENCHMARK(BM_SortedVectorLookup30);

void BM_UnorderedMapLookup30(benchmark::State& state) {
  Fixture& f = GetFixture();
  for (auto _ : state) {
    float sum = 0;
    for (int32_t id : f.ids) {
      auto it = f.mapMaterial.find(id);
      if (it == f.mapMaterial.end()) it = f.mapGlobal.find(id);
      sum += it != f.mapGlobal.end() ? it->second.x : 0.0f;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.ids.size()));
}
BENCHMARK(BM_UnorderedMapLookup30);

// About 1 KB flat: 48 vectors (768 bytes of values) with their names, offsets and flags.
ShaderPropertySheet& KilobyteSheet() {
  static ShaderPropertySheet sheet;
  // Only the first call fills the sheet; later calls return the same one, so both 1 KB benchmarks
  // work from one flattened size.
  if (sheet.IsEmpty()) {
    for (int i = 0; i < 48; ++i)
      sheet.SetVector(FastPropertyName::IdForName(("_Flat" + std::to_string(i)).c_str()), Vector4f(float(i), 0, 0, 1));
    // Done once, after the last vector is set and outside the timed loops.
    sheet.ComputeHash();
  }
  return sheet;
}

void BM_WriteFlattened1KB(benchmark::State& state) {
  const ShaderPropertySheet& sheet = KilobyteSheet();
  // The size is in bytes and the buffer in 32-bit words. The division relies on a multiple of 4;
  // any other size would leave the buffer short.
  std::vector<uint32_t> out(sheet.GetFlattenedSize() / 4);
  for (auto _ : state) {
    sheet.WriteFlattened(out.data());
    // Makes the compiler treat the written buffer as read, so the writes are not dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sheet.GetFlattenedSize()));
}
BENCHMARK(BM_WriteFlattened1KB);

void BM_Memcpy1KB(benchmark::State& state) {
  const size_t size = KilobyteSheet().GetFlattenedSize();
  // Sized like the buffer of BM_WriteFlattened1KB. The fill value has no effect on the copy's
  // cost.
  std::vector<uint32_t> in(size / 4, 7), out(size / 4);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_Memcpy1KB);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
