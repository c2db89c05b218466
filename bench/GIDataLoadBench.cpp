// Loading a scene's GI data: 200 systems and 50 probe sets (the eight file kinds) through the
// radiosity data store and the GI stream, against fread with a 64 KB buffer reading the same
// files whole.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/RadiosityDataManager.h"
#include "tools/GIDataWriter/GIDataWriter.h"

namespace {

constexpr int kSystems = 200;
constexpr int kProbeSets = 50;

// Writes the GI files once and keeps what both benchmarks need: the hashes for the store and the
// plain paths for fread.
struct Fixture {
  std::string folder;
  std::vector<Hash128> systems;
  std::vector<Hash128> probeSets;
  std::vector<std::string> files;
  // Geo is given a pointer to this member, so it has to live as long as the library may allocate.
  // The destructor body resets the pointer before the member itself is destroyed.
  Geo::AnsiAllocator allocator;

  Fixture() {
    CreateFileSystem();
    Geo::SetMemoryAllocator(&allocator);
    // The process id keeps two simultaneous runs apart, and remove_all clears what an earlier
    // process with the same id may have left.
    folder = std::filesystem::temp_directory_path().string() + "/velto-gi-bench-" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    auto hashOf = [](const std::array<uint8_t, 16>& id) {
      Hash128 hash;
      std::memcpy(hash.Bytes(), id.data(), 16);
      return hash;
    };
    // The two sizes cycle separately, over four and three values: system 7 is 16 + 3 * 16 = 64 by
    // 16 + 1 * 16 = 32.
    for (int i = 0; i < kSystems; ++i) {
      // Output sizes like a scene's small systems (16 to 64 texels a side).
      const auto fixture = gidata::MakeSystemFixture(uint32_t(i), 16 + (i % 4) * 16, 16 + (i % 3) * 16);
      gidata::WriteSystem(folder, fixture);
      systems.push_back(hashOf(fixture.id));
    }
    for (int i = 0; i < kProbeSets; ++i) {
      const auto fixture = gidata::MakeProbeSetFixture(uint32_t(i), 64);
      gidata::WriteProbeSet(folder, fixture);
      probeSets.push_back(hashOf(fixture.id));
    }
    // Collected after all the writes, so the list is complete. Its length is the item count of
    // both benchmarks, which makes their rates comparable.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  ~Fixture() {
    std::filesystem::remove_all(folder);
    Geo::SetMemoryAllocator(nullptr);
  }
};

// Built by whichever benchmark runs first, before its timed loop starts, and removed at process
// exit.
Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void BM_GIDataLoadThroughStore(benchmark::State& state) {
  Fixture& data = Data();
  RadiosityDataManager store;
  int64_t loaded = 0;
  for (auto _ : state) {
    // Each successful load is expected to add 1, so a full iteration adds 250; the check after the
    // loop depends on that.
    for (const Hash128& hash : data.systems) loaded += store.LoadSystemData(data.folder.c_str(), hash);
    for (const Hash128& hash : data.probeSets) loaded += store.LoadProbeSetData(data.folder.c_str(), hash);
    store.CommitPendingData();
    // Emptying the store is not timed, but it must happen, so that the next iteration loads the
    // same hashes into an empty store.
    state.PauseTiming();
    store.RemoveAll();
    state.ResumeTiming();
  }
  if (loaded != int64_t(state.iterations()) * (kSystems + kProbeSets)) state.SkipWithError("a load failed");
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.files.size()));
}

void BM_FreadSameFiles(benchmark::State& state) {
  Fixture& data = Data();
  // One buffer serves all the files in turn. That works because each file is closed before the
  // next is given the buffer.
  std::vector<char> buffer(64 * 1024);
  std::vector<uint8_t> contents;
  for (auto _ : state) {
    for (const std::string& path : data.files) {
      FILE* file = std::fopen(path.c_str(), "rb");
      if (!file) {
        state.SkipWithError("open failed");
        return;
      }
      // setvbuf has to come after the open and before any other operation on the stream, hence its
      // place ahead of the seek.
      std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
      std::fseek(file, 0, SEEK_END);
      // The vector keeps its capacity, so once the largest file has been read the resize no longer
      // allocates.
      contents.resize(size_t(std::ftell(file)));
      std::fseek(file, 0, SEEK_SET);
      const size_t got = std::fread(contents.data(), 1, contents.size(), file);
      benchmark::DoNotOptimize(got);
      std::fclose(file);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.files.size()));
}

}  // namespace

BENCHMARK(BM_GIDataLoadThroughStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadSameFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
