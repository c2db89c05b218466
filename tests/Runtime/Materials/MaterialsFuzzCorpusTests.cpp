// Every input kept from fuzzing the shader text front end and the shader asset read, replayed
// as a regression test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/Runtime/Materials/Fuzz/MaterialsFuzzEntries.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

template <typename Replay>
void ReplayMaterialsCorpus(const std::string& folder, Replay replay) {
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

TEST(MaterialsFuzzCorpus, EveryKeptShaderTextBuildsWithoutHarm) {
  ReplayMaterialsCorpus(VELTO_SHADER_SOURCE_FUZZ_CORPUS, &FuzzShaderSource);
}

TEST(MaterialsFuzzCorpus, EveryKeptShaderAssetReadsWithoutHarm) {
  ReplayMaterialsCorpus(VELTO_SHADER_READ_FUZZ_CORPUS, &FuzzShaderRead);
}
