// Every input kept from fuzzing the blob entry reader and the flattened sheet reader, replayed
// as a regression test.
#include <gtest/gtest.h>

#include "tests/Runtime/ShaderValues/Fuzz/ShaderValuesFuzzEntries.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

TEST(ShaderValuesFuzzCorpus, EveryKeptBlobEntryReadsWithoutHarm) {
  ReplayFuzzCorpus(VELTO_BLOB_FUZZ_CORPUS, &FuzzGpuProgramBlobEntry);
}

TEST(ShaderValuesFuzzCorpus, EveryKeptFlatSheetReadsWithoutHarm) {
  ReplayFuzzCorpus(VELTO_SHEET_FUZZ_CORPUS, &FuzzFlattenedSheet);
}
