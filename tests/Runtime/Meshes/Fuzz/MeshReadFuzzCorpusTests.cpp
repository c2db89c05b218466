#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/Runtime/Meshes/Fuzz/MeshReadFuzzInput.h"
#include "tests/TestSupport/LogCapture.h"

// Every kept input of the mesh-reader fuzzer reads, prepares and writes back without fault (the
// sanitizer builds check the memory side).
TEST(MeshReadFuzzCorpus, EveryKeptInputReadsWithoutFault) {
  LogCapture log;
  // VELTO_MESH_FUZZ_SEEDS=<corpus folder> rewrites the seeds first (after a format change).
  if (const char* seeds = std::getenv("VELTO_MESH_FUZZ_SEEDS")) WriteMeshReadFuzzSeeds(seeds);
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VELTO_MESH_FUZZ_CORPUS)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    RunMeshReadFuzzInput(bytes.data(), bytes.size());
    ++count;
    log.Clear();
  }
  EXPECT_GT(count, 0u);
}
