// The game foundations' showcase (Showcase/flow, written by the data builder with --flow-scene)
// run headless with scripted taps: its script reads every table of the built game data folder
// through the text-table reader with no warning, its label's text follows the pooled-token
// count through a property binding, and taps on the left half spawn pooled tokens while taps on
// the right half release the last one (the pool reuses a released token).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/Classes/CapturedFrames.h"

namespace {
namespace fs = std::filesystem;

// Taps (input points, y from the top, on the 640 x 480 view): left, left, right, left, right,
// right, right.
constexpr const char* kFlowTaps =
    "1 touch 1 began 100 240\n2 touch 1 ended 100 240\n3 touch 1 began 120 200\n4 touch 1 ended 120 200\n"
    "5 touch 1 began 500 240\n6 touch 1 ended 500 240\n7 touch 1 began 140 240\n8 touch 1 ended 140 240\n"
    "9 touch 1 began 500 240\n10 touch 1 ended 500 240\n11 touch 1 began 500 240\n12 touch 1 ended 500 240\n"
    "13 touch 1 began 500 240\n14 touch 1 ended 500 240\n";

class FlowShowcaseRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velto-flow-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
  }
  void TearDown() override { fs::remove_all(m_Root); }
  /// The lines of the run's log that start with one of the prefixes, in order.
  static std::vector<std::string> LinesStarting(const std::string& log, std::initializer_list<const char*> prefixes) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
      for (const char* prefix : prefixes)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }
  fs::path m_Root;
};

TEST_F(FlowShowcaseRun, TablesBoundValuesAndPooledSpawnsAreLogged) {
  { std::ofstream(m_Root / "input.txt") << kFlowTaps; }
  const std::string data = std::string(VELTO_SHOWCASE_DATA) + "/flow";
  const std::string command = std::string(VELTO_PLAYER_PROGRAM) + " --headless --frame-pace 0 --frames 16 --data '" +
                              data + "' --input '" + (m_Root / "input.txt").string() + "' >'" +
                              (m_Root / "log.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadCaptureLog(m_Root / "log.txt");
  const std::string log = ReadCaptureLog(m_Root / "log.txt");

  // Every table of the built data folder, each read in full, and no short-line warning.
  std::set<std::string> tables;
  for (const auto& entry : fs::directory_iterator(VELTO_GAME_TABLES_DIR))
    if (entry.path().extension() == ".csv") tables.insert(entry.path().stem().string());
  ASSERT_FALSE(tables.empty());
  for (const std::string& table : tables) {
    std::ifstream csv(fs::path(VELTO_GAME_TABLES_DIR) / (table + ".csv"));
    size_t rows = 0;
    for (std::string line; std::getline(csv, line);) rows += !line.empty();
    EXPECT_NE(log.find("FlowShowcase: table " + table + ": " + std::to_string(rows - 1) + " records\n"),
              std::string::npos)
        << table << "\n"
        << log;
  }
  EXPECT_NE(log.find("FlowShowcase: " + std::to_string(tables.size()) + " tables read\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("fewer cells than the header"), std::string::npos) << log;
  // The units table's typed columns (the sheet's first unit).
  EXPECT_NE(log.find("FlowShowcase: the first unit, Spearman (0), has 40 hit points\n"), std::string::npos) << log;

  // Each spawn and release, and the label's bound text after each.
  const std::vector<std::string> expected = {"FlowLabel: text \"0\"", "FlowShowcase: spawned Token #1 (new)",
                                             "FlowLabel: text \"1\"", "FlowShowcase: spawned Token #2 (new)",
                                             "FlowLabel: text \"2\"", "FlowShowcase: released Token #2",
                                             "FlowLabel: text \"1\"", "FlowShowcase: spawned Token #2 (reused)",
                                             "FlowLabel: text \"2\"", "FlowShowcase: released Token #2",
                                             "FlowLabel: text \"1\"", "FlowShowcase: released Token #1",
                                             "FlowLabel: text \"0\"", "FlowShowcase: nothing to release"};
  EXPECT_EQ(
      LinesStarting(log, {"FlowLabel:", "FlowShowcase: spawned", "FlowShowcase: released", "FlowShowcase: nothing"}),
      expected)
      << log;
  EXPECT_NE(log.find("velto: 14 scripted input events applied"), std::string::npos) << log;
  EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
  EXPECT_EQ(log.find("PropertyBinding: cannot convert"), std::string::npos) << log;
}

}  // namespace
