// Every input kept from fuzzing the serialized-file reader, replayed as a regression test;
// and the seeds the corpus started from, written by the writer in every format.

#include "Runtime/Serialization/SafeReadRegistries.h"
#include "tests/Runtime/Files/Serialized/Fuzz/SerializedFileFuzzEntry.h"
#include "tests/Runtime/Files/Serialized/SerializedTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

TEST(SerializedFileFuzzCorpus, EveryKeptInputReadsWithoutHarm) {
  std::string folder = VELTO_SERIALIZED_FUZZ_CORPUS;
  const std::vector<std::string> names = FilesTest::ListFiles(folder);
  EXPECT_GE(names.size(), 10u);
  RegisterSafeReadConversions();
  LogCapture quiet;
  for (const std::string& name : names) {
    std::string bytes = FilesTest::ReadAll(folder + "/" + name);
    FuzzSerializedFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}

// Writes the seeds into the corpus folder; run by hand when the format grows:
//   velto_files_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteSeeds*'
TEST(SerializedFileFuzzCorpus, DISABLED_WriteSeeds) {
  InitializeClassesForSerializedTests();
  FuzzObject source;
  source.m_Value = 7;
  source.m_Scale = 0.5f;
  source.m_Name = "seed";
  source.m_Numbers = {1, -2, 3};
  int n = 0;
  for (int32_t version : {5, 8, 9, 10, 11, 13, 14, 15})
    for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig})
      for (bool trees : {true, false}) {
        SerializedFileWriter writer(version, order);
        writer.SetTypeTrees(trees || version < 7);
        writer.AddExternal("sharedassets0.assets");
        writer.AddObject(1, source);
        writer.AddObject(3, source);
        std::vector<uint8_t> bytes = writer.Build();
        FilesTest::WriteAll(std::string(VELTO_SERIALIZED_FUZZ_CORPUS) + "/seed-" + std::to_string(n++),
                            std::string(bytes.begin(), bytes.end()));
      }
}
