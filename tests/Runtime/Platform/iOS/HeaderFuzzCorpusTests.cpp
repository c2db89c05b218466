// Every input kept from fuzzing the header parser and the header-text builder, replayed.
#include <gtest/gtest.h>

#include "tests/Runtime/Platform/iOS/Fuzz/HeaderFuzzEntry.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

TEST(HeaderFuzzCorpus, EveryKeptInputParsesAndRebuildsConsistently) {
  ReplayFuzzCorpus(VELTO_HEADER_LINES_FUZZ_CORPUS, FuzzParseHeaderLines);
  ReplayFuzzCorpus(VELTO_HEADER_TEXT_FUZZ_CORPUS, FuzzResponseHeaderText);
}
