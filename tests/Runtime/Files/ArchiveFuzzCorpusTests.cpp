// Every input kept from fuzzing the archive reader, replayed as a regression test.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Runtime/Files/FilesTestSupport.h"
#include "tests/Runtime/Files/Fuzz/ArchiveReaderFuzzEntry.h"
#include "tests/TestSupport/LogCapture.h"

TEST(ArchiveFuzzCorpus, EveryKeptInputReadsWithoutHarm) {
  std::string folder = VELTO_ARCHIVE_FUZZ_CORPUS;
  DIR* dir = opendir(folder.c_str());
  ASSERT_NE(dir, nullptr) << folder;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(dir);
  EXPECT_GE(names.size(), 10u);
  LogCapture quiet;
  for (const std::string& name : names) {
    std::string bytes = FilesTest::ReadAll(folder + "/" + name);
    FuzzArchiveReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}
