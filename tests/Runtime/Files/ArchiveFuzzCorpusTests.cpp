// Every input kept from fuzzing the archive reader and the stream converter, replayed as a
// regression test; and the seeds the converter's corpus started from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Runtime/Files/ArchiveTestSupport.h"
#include "tests/Runtime/Files/FilesTestSupport.h"
#include "tests/Runtime/Files/Fuzz/ArchiveConverterFuzzEntry.h"
#include "tests/Runtime/Files/Fuzz/ArchiveReaderFuzzEntry.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Replays every input kept in a corpus folder, with the log quiet.
template <typename Replay>
void ReplayCorpus(const std::string& folder, Replay replay) {
  const std::vector<std::string> names = FilesTest::ListFiles(folder);
  EXPECT_GE(names.size(), 10u);
  LogCapture quiet;
  for (const std::string& name : names) {
    std::string bytes = FilesTest::ReadAll(folder + "/" + name);
    replay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), name);
  }
}

}  // namespace

TEST(ArchiveFuzzCorpus, EveryKeptInputReadsWithoutHarm) {
  ReplayCorpus(VELTO_ARCHIVE_FUZZ_CORPUS,
               [](const uint8_t* data, size_t size, const std::string&) { FuzzArchiveReader(data, size); });
}

class ConverterFuzzCorpus : public FilesTest {};

TEST_F(ConverterFuzzCorpus, EveryKeptInputConvertsWithoutHarm) {
  ReplayCorpus(VELTO_CONVERTER_FUZZ_CORPUS, [](const uint8_t* data, size_t size, const std::string& name) {
    EXPECT_TRUE(FuzzArchiveConverter(data, size)) << name;
  });
}

// Writes the converter's seeds into its corpus folder; run by hand when the layouts grow:
//   velto_files_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteConverterSeeds*'
TEST(ConverterFuzzSeeds, DISABLED_WriteConverterSeeds) {
  ArchiveNodeList nodes(kMemFile);
  nodes.push_back(MakeNode("level0", 0, 3000));
  nodes.push_back(MakeNode("level0.resS", 3000, 2600, 0));
  const std::vector<ArchiveSegment> mixed = {{2, false, CompressibleBytes(1500, 1)},
                                             {1, false, CompressibleBytes(1500, 2)},
                                             {0, false, RandomBytes(600, 3)},
                                             {1, true, CompressibleBytes(1200, 4)},
                                             {3, false, CompressibleBytes(800, 5)}};
  const std::vector<std::vector<uint8_t>> archives = {
      BuildArchive(mixed, nodes, false).bytes,
      BuildArchive(mixed, nodes, true).bytes,
      BuildArchive(mixed, nodes, false, 2).bytes,
      BuildArchive({{2, false, CompressibleBytes(5600, 6)}}, nodes, false).bytes,
      BuildLegacyWebArchive({{"level0", CompressibleBytes(3000, 7)}, {"data.resS", RandomBytes(200, 8)}}).bytes,
  };
  // Control prefixes: mode and target, then the piece sizes.
  const std::vector<std::vector<uint8_t>> controls = {
      {0, 1, 0, 1}, {1, 1, 0, 1}, {2, 2, 0x10, 0x00, 0x00, 0x07}, {3, 1, 0x00, 0x00}, {2, 3, 0, 3, 0x01, 0x01, 0, 40}};
  int n = 0;
  for (const std::vector<uint8_t>& archive : archives)
    for (const std::vector<uint8_t>& control : controls) {
      std::string bytes(control.begin(), control.end());
      bytes.append(archive.begin(), archive.end());
      FilesTest::WriteAll(std::string(VELTO_CONVERTER_FUZZ_CORPUS) + "/seed-" + std::to_string(n++), bytes);
    }
}
