// Every input kept for the GI data file readers, replayed as a regression test: whole,
// cut-short and wrong-version files of the eight kinds.
#include <gtest/gtest.h>

#include "tests/Runtime/GI/Fuzz/GIDataFuzzEntries.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

namespace {

TEST(GIDataFuzzCorpus, EveryKeptGIDataFileReadsWithoutHarm) {
  ReplayFuzzCorpus(VELTO_GI_DATA_FUZZ_CORPUS, &FuzzGIDataRead);
}

}  // namespace
