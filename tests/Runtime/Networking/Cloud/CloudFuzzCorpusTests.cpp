// Every input kept from fuzzing the cloud services' readers, replayed as a regression test.
#include <gtest/gtest.h>

#include "tests/Runtime/Networking/Cloud/Fuzz/CloudFuzzEntries.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/LogCapture.h"

TEST(CloudFuzzCorpus, EveryKeptInputIsReadWithoutHarm) {
  LogCapture quiet;
  ReplayFuzzCorpus(VELTO_ARCHIVE_LINES_FUZZ_CORPUS, &FuzzArchiveLines);
  ReplayFuzzCorpus(VELTO_EVENT_BLOCK_FUZZ_CORPUS, &FuzzEventBlockLoad);
  ReplayFuzzCorpus(VELTO_RESPONSE_HEADERS_FUZZ_CORPUS, &FuzzResponseHeaders);
}
