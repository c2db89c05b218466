// Every input kept from fuzzing the shader text front end and the shader asset read, replayed
// as a regression test.
#include <gtest/gtest.h>

#include "tests/Runtime/Materials/Fuzz/MaterialsFuzzEntries.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

TEST(MaterialsFuzzCorpus, EveryKeptShaderTextBuildsWithoutHarm) {
  ReplayFuzzCorpus(VELTO_SHADER_SOURCE_FUZZ_CORPUS, &FuzzShaderSource);
}

TEST(MaterialsFuzzCorpus, EveryKeptShaderAssetReadsWithoutHarm) {
  ReplayFuzzCorpus(VELTO_SHADER_READ_FUZZ_CORPUS, &FuzzShaderRead);
}
