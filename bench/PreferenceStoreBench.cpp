// The preference store's round: 10 000 SetInt, 10 000 GetInt and one Save (the file written
// through a temporary file, flushed to disk and renamed over the old one), against a
// std::unordered_map's 10 000 inserts and finds plus one std::ofstream write of the same values
// as JSON (no flush to disk, no rename).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/Foundation/PreferenceStore.h"

namespace {

constexpr int kValues = 10000;

const std::vector<std::string>& Keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kValues; ++i) out.push_back("player.progress." + std::to_string(i));
    return out;
  }();
  return keys;
}

/// A folder of its own for the run's files, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/velto-prefs-bench-XXXXXX";
    if (mkdtemp(pattern)) m_Path = pattern;
  }
  ~ScratchFolder() {
    if (!m_Path.empty()) std::system(("rm -rf '" + m_Path + "'").c_str());
  }
  const std::string& Path() const { return m_Path; }

 private:
  std::string m_Path;
};

void BM_PlayerPrefsSetGetSave(benchmark::State& state) {
  ScratchFolder folder;
  PreferenceStore::SetFilePath(folder.Path() + "/preferences");
  const std::vector<std::string>& keys = Keys();
  int32_t generation = 0;
  for (auto _ : state) {
    ++generation;  // new values every round, so every Save has something to write
    for (int i = 0; i < kValues; ++i) PlayerPrefs::SetInt(keys[i], generation + i);
    int64_t sum = 0;
    for (int i = 0; i < kValues; ++i) sum += PlayerPrefs::GetInt(keys[i], 0);
    benchmark::DoNotOptimize(sum);
    if (!PlayerPrefs::Save()) state.SkipWithError("the preferences could not be saved");
  }
  PreferenceStore::SetFilePath("");
  state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

void BM_UnorderedMapSetGetJsonWrite(benchmark::State& state) {
  ScratchFolder folder;
  const std::string path = folder.Path() + "/preferences.json";
  const std::vector<std::string>& keys = Keys();
  std::unordered_map<std::string, int32_t> values;
  int32_t generation = 0;
  for (auto _ : state) {
    ++generation;
    for (int i = 0; i < kValues; ++i) values[keys[i]] = generation + i;
    int64_t sum = 0;
    for (int i = 0; i < kValues; ++i) {
      auto found = values.find(keys[i]);
      sum += found == values.end() ? 0 : found->second;
    }
    benchmark::DoNotOptimize(sum);
    std::string json = "{";
    for (const auto& [key, value] : values) {
      if (json.size() > 1) json += ",";
      json += "\"" + key + "\":" + std::to_string(value);
    }
    json += "}";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << json;
    out.close();
    if (!out) state.SkipWithError("the JSON could not be written");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}

}  // namespace

BENCHMARK(BM_PlayerPrefsSetGetSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapSetGetJsonWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
