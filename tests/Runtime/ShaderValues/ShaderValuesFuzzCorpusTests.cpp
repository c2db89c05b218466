// Every input kept from fuzzing the blob entry reader and the flattened sheet reader, replayed
// as a regression test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/Runtime/ShaderValues/Fuzz/ShaderValuesFuzzEntries.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

template <typename Replay>
void ReplayCorpus(const std::string& folder, Replay replay) {
  size_t count = 0;
  LogCapture quiet;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(replay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << file.path();
    ++count;
  }
  EXPECT_GE(count, 10u) << folder;
}

}  // namespace

TEST(ShaderValuesFuzzCorpus, EveryKeptBlobEntryReadsWithoutHarm) {
  ReplayCorpus(VELTO_BLOB_FUZZ_CORPUS, &FuzzGpuProgramBlobEntry);
}

TEST(ShaderValuesFuzzCorpus, EveryKeptFlatSheetReadsWithoutHarm) {
  ReplayCorpus(VELTO_SHEET_FUZZ_CORPUS, &FuzzFlattenedSheet);
}
