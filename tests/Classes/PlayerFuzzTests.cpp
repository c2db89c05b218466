// The player program on damaged data: 50 copies of the built data folder, each with one file
// changed by a seeded byte-flipper (the four files in turn, their headers and their bodies in
// turn). Every run must end by itself, within a generous time limit, with an exit status of 0
// or 1 and a last line that says how it ended; a hang or a crash is a failure.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 50;
// Kills a run that has not ended by itself: far above what a run takes, so only a hang hits it.
constexpr int kTimeLimitSeconds = 30;
const char* const kFiles[] = {"globalgamemanagers", "globalgamemanagers.assets", "level0",
                              "sharedassets0.assets"};
// The serialized-file header and the start of the metadata; the rest of a file is its body.
constexpr size_t kHeaderBytes = 64;

std::vector<char> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

/// Flips 1 to 8 bytes of the header or of the body, chosen by the seed.
void Mutate(std::vector<char>& bytes, bool header, uint32_t seed) {
  if (bytes.empty()) return;
  std::mt19937 random(seed);
  const size_t begin = header ? 0 : std::min(kHeaderBytes, bytes.size() - 1);
  const size_t end = header ? std::min(kHeaderBytes, bytes.size()) : bytes.size();
  const int flips = 1 + int(random() % 8);
  for (int i = 0; i < flips; ++i) {
    const size_t at = begin + random() % (end - begin);
    // Either a random byte or one of the values that break sizes and floats most often.
    static const unsigned char kEdges[] = {0x00, 0xFF, 0x7F, 0x80, 0x7F, 0xC0};
    bytes[at] = char(random() % 2 ? kEdges[random() % sizeof kEdges] : random() % 256);
  }
}

struct RunResult {
  int status = -1;  // the program's exit status; 128 + the signal for a killed or crashed run
  std::string output;
};

/// A player run on a data folder, started at once and waited for with Finish.
class PlayerRun {
 public:
  explicit PlayerRun(const fs::path& data) {
    const std::string command = "timeout -s KILL " + std::to_string(kTimeLimitSeconds) + " " VELTO_PLAYER_PROGRAM
                                " --headless --frames 3 -null-gfx-device --data '" + data.string() + "' 2>&1";
    m_Pipe = popen(command.c_str(), "r");
  }
  PlayerRun(PlayerRun&& other) noexcept : m_Pipe(other.m_Pipe) { other.m_Pipe = nullptr; }
  PlayerRun(const PlayerRun&) = delete;
  PlayerRun& operator=(const PlayerRun&) = delete;
  ~PlayerRun() {
    if (m_Pipe) pclose(m_Pipe);
  }
  RunResult Finish() {
    RunResult result;
    if (!m_Pipe) return result;
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof buffer, m_Pipe)) > 0) result.output.append(buffer, read);
    const int status = pclose(m_Pipe);
    m_Pipe = nullptr;
    // timeout passes the program's status on, and 128 + 9 when it had to kill it.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
  }

 private:
  FILE* m_Pipe = nullptr;
};

std::string LastLine(const std::string& text) {
  size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  size_t begin = text.rfind('\n', end);
  return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

}  // namespace

TEST(PlayerOnDamagedData, EveryRunEndsByItselfWithItsLineAndAStatus) {
  char pattern[] = "/tmp/velto-fuzz-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  const fs::path clean = root / "clean";
  fs::create_directories(clean);
  ASSERT_EQ(std::system((std::string(VELTO_MAKE_PLAYER_DATA " '") + clean.string() + "'").c_str()), 0);

  struct Case {
    const char* file;
    bool header;
    fs::path data;
  };
  std::vector<Case> cases;
  for (int run = 0; run < kRuns; ++run) {
    Case c{kFiles[run % 4], (run / 4) % 2 == 0, root / ("run" + std::to_string(run))};
    fs::copy(clean, c.data);
    std::vector<char> bytes = ReadFile(c.data / c.file);
    Mutate(bytes, c.header, 0x5EED0000u + uint32_t(run));
    WriteFile(c.data / c.file, bytes);
    cases.push_back(c);
  }

  // A run mostly waits for its threads to start and stop, so a few run side by side.
  constexpr int kSideBySide = 5;
  int failedRuns = 0;
  for (int first = 0; first < kRuns; first += kSideBySide) {
    std::vector<PlayerRun> runs;
    runs.reserve(kSideBySide);
    for (int run = first; run < std::min(kRuns, first + kSideBySide); ++run) runs.emplace_back(cases[size_t(run)].data);
    for (int run = first; run < std::min(kRuns, first + kSideBySide); ++run) {
      const Case& c = cases[size_t(run)];
      const RunResult result = runs[size_t(run - first)].Finish();
      const std::string what = std::string(c.file) + (c.header ? " (header)" : " (body)") + ", run " + std::to_string(run);
      const std::string last = LastLine(result.output);
      ASSERT_TRUE(result.status == 0 || result.status == 1)
          << what << ": status " << result.status << (result.status == 137 ? " (hung)" : "") << "\n" << result.output;
      if (result.status == 1) {
        ++failedRuns;
        EXPECT_NE(last.find("intialization failed"), std::string::npos) << what << "\n" << result.output;
      } else {
        EXPECT_NE(last.find("velto: 3 frames in"), std::string::npos) << what << "\n" << result.output;
      }
    }
  }
  fs::remove_all(root);
  // Damaged headers must stop some runs; the flipper is seeded, so this never changes by chance.
  EXPECT_GT(failedRuns, 0);
}
