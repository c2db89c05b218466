// Every input kept from fuzzing the archive reader, replayed as a regression test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Runtime/Files/FilesTestSupport.h"
#include "tests/Runtime/Files/Fuzz/ArchiveReaderFuzzEntry.h"
#include "tests/TestSupport/LogCapture.h"

TEST(ArchiveFuzzCorpus, EveryKeptInputReadsWithoutHarm) {
  std::string folder = VELTO_ARCHIVE_FUZZ_CORPUS;
  const std::vector<std::string> names = FilesTest::ListFiles(folder);
  EXPECT_GE(names.size(), 10u);
  LogCapture quiet;
  for (const std::string& name : names) {
    std::string bytes = FilesTest::ReadAll(folder + "/" + name);
    FuzzArchiveReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}
