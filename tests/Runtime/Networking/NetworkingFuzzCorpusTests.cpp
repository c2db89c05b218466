// Every input kept from fuzzing the networking's wire readers, replayed as a regression test.
#include <gtest/gtest.h>

#include "tests/Runtime/Networking/Fuzz/NetworkingFuzzEntries.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/LogCapture.h"

TEST(NetworkingFuzzCorpus, EveryKeptInputIsReadWithoutHarm) {
  LogCapture quiet;  // refused view ids log their error
  ReplayFuzzCorpus(VELTO_VIEW_ID_FUZZ_CORPUS, &FuzzViewIDs);
  ReplayFuzzCorpus(VELTO_STATE_READ_FUZZ_CORPUS, &FuzzStateRead);
  ReplayFuzzCorpus(VELTO_LIBRARY_FRAME_FUZZ_CORPUS, &FuzzLibraryFrames);
}
