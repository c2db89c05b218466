// The kept inputs of the playable-graph fuzz target, replayed, and seeded random programs.

#include <gtest/gtest.h>

#include <random>

#include "tests/Runtime/Director/DirectorTestSupport.h"
#include "tests/Runtime/Director/Fuzz/PlayableGraphFuzzEntries.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

class PlayableGraphFuzzCorpus : public DirectorTest {};

TEST_F(PlayableGraphFuzzCorpus, EveryKeptProgramEndsWithAConsistentGraph) {
  LogCapture quiet;
  ReplayFuzzCorpus(
      VELTO_PLAYABLE_GRAPH_FUZZ_CORPUS,
      +[](const uint8_t* data, size_t size) { return playable_graph_fuzz::FuzzPlayableGraph(data, size); });
  // Each program ends by tearing down and deleting the players it made, so a binding still listed
  // here would belong to a player that no longer exists.
  EXPECT_TRUE(GetDirectorManager()->GetFrameBindings().empty());
}

TEST_F(PlayableGraphFuzzCorpus, SeededProgramsEndWithAConsistentGraph) {
  LogCapture quiet;
  // The fixed seed gives the same 200 programs on each run, of 64 to 575 bytes, so the program
  // number printed on failure is enough to find the bytes again.
  std::mt19937 random(66);
  for (int program = 0; program < 200; ++program) {
    std::vector<uint8_t> bytes(64 + random() % 512);
    for (uint8_t& b : bytes) b = uint8_t(random());
    ASSERT_TRUE(playable_graph_fuzz::FuzzPlayableGraph(bytes.data(), bytes.size())) << program;
  }
}

}  // namespace
