// The player program on damaged data: 50 copies of the built data folder, each with one file
// changed by a seeded byte-flipper (the four files in turn, their headers and their bodies in
// turn). Every run must end by itself, within a generous time limit, with an exit status of 0
// or 1 and a last line that says how it ended; a hang or a crash is a failure.
//
// And on data folders with one damaged object or file: each case is a kept file
// of tests/Classes/DamagedObjects/ naming the data folder, the file, the object (by path id) and
// the damage, with the exit status and the lines the run must (and must not) print. The damage
// is applied to a freshly built folder, so the cases follow the data builder's layout.
//
// A case file holds "key value" lines:
//   scene      battle | script (the data builder's scene; battle without the line)
//   file       the data file damaged
//   object     path id of the damaged object ("whole" damages the whole file)
//   damage     zero (every byte of the object) | random (seeded bytes over it) | delete (the file)
//   status     the exit status
//   expect     a text the output must hold (any number of lines)
//   refuse     a text the output must not hold (any number of lines)
//   once       a text the output must hold exactly once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/SerializedFile.h"
#include "tests/Classes/Fuzz/SceneFileFuzzEntry.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 50;
// Kills a run that has not ended by itself: far above what a run takes, so only a hang hits it.
constexpr int kTimeLimitSeconds = 30;
const char* const kFiles[] = {"globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets"};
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
    const std::string command = "timeout -s KILL " + std::to_string(kTimeLimitSeconds) +
                                " " VELTO_PLAYER_PROGRAM
                                " --headless --frame-pace 0 --frames 3 -null-gfx-device --data '" +
                                data.string() + "' 2>&1";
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
  return text.substr(begin == std::string::npos ? 0 : begin + 1,
                     end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

struct DamageCase {
  std::string name;
  std::string scene = "battle";
  std::string file;
  std::string object;
  std::string damage;
  int status = 0;
  std::vector<std::string> expect;
  std::vector<std::string> refuse;
  std::vector<std::string> once;
};

DamageCase ReadCase(const fs::path& path) {
  DamageCase c;
  c.name = path.stem().string();
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (key == "scene")
      c.scene = value;
    else if (key == "file")
      c.file = value;
    else if (key == "object")
      c.object = value;
    else if (key == "damage")
      c.damage = value;
    else if (key == "status")
      c.status = std::atoi(value.c_str());
    else if (key == "expect")
      c.expect.push_back(value);
    else if (key == "refuse")
      c.refuse.push_back(value);
    else if (key == "once")
      c.once.push_back(value);
  }
  return c;
}

/// The byte range of a stored object, found through the engine's own reader of the table.
bool FindObjectRange(const fs::path& path, int64_t pathID, size_t& begin, size_t& size) {
  SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
  const int32_t result = file->Open(path.c_str(), nullptr, kSerializedFileBlockSize, 0, 0, -1);
  bool found = false;
  std::string listed;
  if (result == kSerializedFileOpenSuccess)
    for (const ObjectTableEntry& row : file->GetObjects())
      listed += " " + std::to_string(row.pathID) + ":" + std::to_string(row.classID);
  if (result == kSerializedFileOpenSuccess)
    for (const ObjectTableEntry& row : file->GetObjects())
      if (row.pathID == pathID) {
        begin = row.byteStart;
        size = row.byteSize;
        found = true;
      }
  file->Release();
  if (!found) ADD_FAILURE() << path << " holds (path id:class id)" << listed;
  return found;
}

bool Damage(const fs::path& data, const DamageCase& c) {
  const fs::path target = data / c.file;
  if (c.damage == "delete") {
    fs::remove(target);
    return !fs::exists(target);
  }
  std::vector<char> bytes = ReadFile(target);
  size_t begin = 0;
  size_t size = bytes.size();
  if (c.object != "whole" && !FindObjectRange(target, std::atoll(c.object.c_str()), begin, size)) return false;
  if (begin + size > bytes.size()) return false;
  std::mt19937 random(0x5EED98u);
  for (size_t i = begin; i < begin + size; ++i) bytes[i] = c.damage == "zero" ? 0 : char(random() % 256);
  WriteFile(target, bytes);
  return true;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

/// A scratch folder of its own under /tmp.
fs::path MakeScratchFolder(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

/// The data builder's folder (with an option such as " --script-scene"); true when written.
bool BuildDataFolder(const fs::path& folder, const std::string& option = "") {
  fs::create_directories(folder);
  return std::system(
             (std::string(VELTO_MAKE_PLAYER_DATA " '") + folder.string() + "'" + option + " >/dev/null").c_str()) == 0;
}

}  // namespace

TEST(PlayerOnDamagedData, EveryRunEndsByItselfWithItsLineAndAStatus) {
  const fs::path root = MakeScratchFolder("velto-fuzz");
  ASSERT_FALSE(root.empty());
  const fs::path clean = root / "clean";
  ASSERT_TRUE(BuildDataFolder(clean));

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
      const std::string what =
          std::string(c.file) + (c.header ? " (header)" : " (body)") + ", run " + std::to_string(run);
      const std::string last = LastLine(result.output);
      ASSERT_TRUE(result.status == 0 || result.status == 1)
          << what << ": status " << result.status << (result.status == 137 ? " (hung)" : "") << "\n"
          << result.output;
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

TEST(PlayerOnDamagedObjects, EachKeptCaseEndsAsItsFileSays) {
  const fs::path root = MakeScratchFolder("velto-damaged");
  ASSERT_FALSE(root.empty());
  std::vector<DamageCase> cases;
  for (const auto& entry : fs::directory_iterator(VELTO_DAMAGED_OBJECT_CASES))
    if (entry.path().extension() == ".case") cases.push_back(ReadCase(entry.path()));
  ASSERT_FALSE(cases.empty());

  ASSERT_TRUE(BuildDataFolder(root / "battle"));
  ASSERT_TRUE(BuildDataFolder(root / "script", " --script-scene"));
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = root / c.name;
    fs::copy(root / c.scene, data);
    ASSERT_TRUE(Damage(data, c)) << "cannot damage " << c.file << " object " << c.object;
    const RunResult result = PlayerRun(data).Finish();
    const int status = result.status;
    const std::string& output = result.output;
    EXPECT_EQ(status, c.status) << output;
    for (const std::string& text : c.expect) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
    for (const std::string& text : c.refuse) EXPECT_EQ(output.find(text), std::string::npos) << text << "\n" << output;
    for (const std::string& text : c.once) EXPECT_EQ(Count(output, text), 1u) << text << "\n" << output;
    fs::remove_all(data);
  }
  fs::remove_all(root);
}

// The scene fuzz entry's kept corpus (inputs it once found unsound, and seeds), then a few
// seeded inputs of 4 to 16 field mutations each.
TEST(PlayerOnMutatedScenes, EveryKeptAndSeededInputEndsByItselfWithItsLine) {
  const fs::path root = MakeScratchFolder("velto-scenes");
  ASSERT_FALSE(root.empty());
  const fs::path base = root / "base";
  ASSERT_TRUE(BuildDataFolder(base));

  std::vector<std::pair<std::string, std::vector<char>>> inputs;
  for (const auto& entry : fs::directory_iterator(VELTO_SCENE_FUZZ_CORPUS))
    inputs.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
  constexpr int kSeeded = 10;
  for (int run = 0; run < kSeeded; ++run) {
    std::mt19937 random(0x5CE00000u + uint32_t(run));
    std::vector<char> bytes(9 * (4 + random() % 13));
    for (char& b : bytes) b = char(random() % 256);
    inputs.emplace_back("seeded " + std::to_string(run), bytes);
  }
  for (const auto& [name, bytes] : inputs) {
    const SceneFuzzRun run = RunSceneFuzzInput(base, root / "work", VELTO_PLAYER_PROGRAM,
                                               reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(run.Sound()) << name << ": status " << run.status << "\n" << run.output;
  }
  fs::remove_all(root);
}

// The sprite scene's kept inputs: damaged 32-bit values in its font table and atlas text
// (glyphs the font then lacks, a sprite the atlas no longer names, numbers that do not parse,
// entry lines cut short, cut and overlong texts). Each run ends by itself with its line, and no
// script meets a null or lets an exception escape on the way.
TEST(PlayerOnMutatedSpriteScenes, EveryKeptInputEndsByItselfWithItsLine) {
  const fs::path root = MakeScratchFolder("velto-sprite-scenes");
  ASSERT_FALSE(root.empty());
  // The build's folder, with the default resources the scene's materials need.
  const fs::path base = VELTO_SPRITE_SCENE_DATA;
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(VELTO_SPRITE_SCENE_FUZZ_CORPUS)) {
    const std::vector<char> bytes = ReadFile(entry.path());
    const SceneFuzzRun run = RunSceneFuzzInput(base, root / "work", VELTO_PLAYER_PROGRAM,
                                               reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(run.Sound()) << entry.path() << ": status " << run.status << "\n" << run.output;
    for (const char* escaped : {"NullReferenceException", "Unhandled Exception"})
      EXPECT_EQ(run.output.find(escaped), std::string::npos) << entry.path() << "\n" << run.output;
    ++count;
  }
  EXPECT_GE(count, 6u);
  fs::remove_all(root);
}
