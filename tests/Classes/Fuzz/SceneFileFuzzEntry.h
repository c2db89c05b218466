#pragma once
// One fuzz input for whole scene files: per-object field mutations applied to a built data
// folder's "level0" and "sharedassets0.assets", then a player run of a few frames over the
// changed folder. The input is a list of 9-byte records:
//   byte 0      file (even: "level0", odd: "sharedassets0.assets")
//   bytes 1-2   object (little endian, taken modulo the file's object count, in table order)
//   bytes 3-4   32-bit field within the object (modulo its field count)
//   byte 5      change: 0 set, 1 xor, 2 add, 3 an edge value (0, -1, 0x7FFFFFFF, 0x80000000,
//               0xFFFF, NaN, infinity, 1e30) chosen by the value
//   bytes 6-8   value (little endian, 24 bits; set and xor place it in the field's low bits)
// Whatever the records, the run must end by itself with status 0 or 1 and its last line.

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/SerializedFile.h"

struct SceneFuzzRun {
  int status = -1;  // the program's exit status; 128 + the signal for a killed or crashed run
  std::string output;
  /// Ended by itself with 0 or 1 and the line that says how.
  bool Sound() const {
    const size_t end = output.find_last_not_of('\n');
    if (end == std::string::npos) return false;
    const size_t begin = output.rfind('\n', end);
    const std::string last = output.substr(begin == std::string::npos ? 0 : begin + 1);
    if (status == 0) return last.find("velto: 3 frames in") != std::string::npos;
    if (status == 1) return last.find("intialization failed") != std::string::npos;
    return false;
  }
};

/// The object rows (byte start and size) of a serialized file, in table order.
inline std::vector<std::pair<uint32_t, uint32_t>> SceneFuzzObjectRanges(const std::string& path) {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
  if (file->Open(path.c_str(), nullptr, kSerializedFileBlockSize, 0, 0, -1) == kSerializedFileOpenSuccess)
    for (const ObjectTableEntry& row : file->GetObjects()) ranges.emplace_back(row.byteStart, row.byteSize);
  file->Release();
  return ranges;
}

/// Applies the input's records to copies of the base folder's two scene files in `work` (a copy
/// of the base folder) and runs the player on it.
inline SceneFuzzRun RunSceneFuzzInput(const std::filesystem::path& base, const std::filesystem::path& work,
                                      const char* player, const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  fs::remove_all(work, ignored);
  fs::copy(base, work, fs::copy_options::recursive, ignored);
  const char* const names[2] = {"level0", "sharedassets0.assets"};
  std::vector<char> bytes[2];
  std::vector<std::pair<uint32_t, uint32_t>> ranges[2];
  for (int f = 0; f < 2; ++f) {
    std::ifstream in(base / names[f], std::ios::binary);
    bytes[f].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ranges[f] = SceneFuzzObjectRanges((base / names[f]).string());
  }
  constexpr size_t kRecord = 9;
  constexpr size_t kMostRecords = 16;
  for (size_t at = 0; at + kRecord <= size && at / kRecord < kMostRecords; at += kRecord) {
    const uint8_t* r = data + at;
    const int f = r[0] & 1;
    if (ranges[f].empty()) continue;
    const auto [start, length] = ranges[f][(r[1] | r[2] << 8) % ranges[f].size()];
    if (length < 4) continue;
    const size_t field = start + 4 * ((r[3] | r[4] << 8) % (length / 4));
    if (field + 4 > bytes[f].size()) continue;
    const uint32_t value = uint32_t(r[6]) | uint32_t(r[7]) << 8 | uint32_t(r[8]) << 16;
    uint32_t word;
    std::memcpy(&word, &bytes[f][field], 4);
    static const uint32_t kEdges[] = {0u,      0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u,
                                      0xFFFFu, 0x7FC00000u, 0x7F800000u, 0x7149F2CAu};
    switch (r[5] % 4) {
      case 0: word = value; break;
      case 1: word ^= value; break;
      case 2: word += value; break;
      default: word = kEdges[value % (sizeof kEdges / sizeof kEdges[0])]; break;
    }
    std::memcpy(&bytes[f][field], &word, 4);
  }
  for (int f = 0; f < 2; ++f) {
    std::ofstream out(work / names[f], std::ios::binary | std::ios::trunc);
    out.write(bytes[f].data(), std::streamsize(bytes[f].size()));
  }

  SceneFuzzRun run;
  // Far above what a run takes, so only a hang hits it.
  const std::string command = std::string("timeout -s KILL 30 ") + player +
                              " --headless --frame-pace 0 --frames 3 -null-gfx-device --data '" + work.string() +
                              "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t read;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, read);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  fs::remove_all(work, ignored);
  return run;
}
