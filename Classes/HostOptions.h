#pragma once
// The player program's own command-line options (the engine reads the rest itself):
//   --data DIR     the data folder (default: "Data" beside the executable)
//   --headless     no window; frames run as fast as allowed
//   --frames N     end after N frames (0 or more)

#include <cstdint>
#include <string>

struct HostOptions {
  std::string dataFolder;  // empty: the default
  bool headless = false;
  int64_t frameLimit = -1;  // -1: no limit
};

/// False with a message for a malformed option (a missing or negative count, a missing folder).
bool ParseHostOptions(int argc, const char* const* argv, HostOptions& out, std::string& error);

/// Display ticks (1/60 s) per frame for a target frame rate: max(1, 60 / fps), 1 below 1 fps or
/// when unset (-1).
int FrameIntervalForTargetFrameRate(int32_t fps);
