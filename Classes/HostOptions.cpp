#include "Classes/HostOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const kHostUsage =
    "usage: velto [--data DIR] [--headless] [--frames N] [--capture DIR [--capture-every N]] [--input FILE] [-engine-switch ...]";

namespace {
/// The count after option i; false when it is missing, not a whole number or below `minimum`.
bool ReadCount(int argc, const char* const* argv, int& i, int64_t minimum, int64_t& out) {
  if (i + 1 >= argc) return false;
  const char* text = argv[i + 1];
  char* end = nullptr;
  errno = 0;
  const long long count = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || count < minimum) return false;
  out = count;
  ++i;
  return true;
}

/// The path after option i (a folder or a file); false when it is missing or empty.
bool ReadFolder(int argc, const char* const* argv, int& i, std::string& out) {
  if (i + 1 >= argc || argv[i + 1][0] == '\0') return false;
  out = argv[++i];
  return true;
}
}  // namespace

bool ParseHostOptions(int argc, const char* const* argv, HostOptions& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--headless") == 0) {
      out.headless = true;
    } else if (std::strcmp(arg, "--data") == 0) {
      if (!ReadFolder(argc, argv, i, out.dataFolder)) {
        error = "--data needs a folder";
        return false;
      }
    } else if (std::strcmp(arg, "--frames") == 0) {
      if (!ReadCount(argc, argv, i, 0, out.frameLimit)) {
        error = "--frames needs a count of 0 or more";
        return false;
      }
    } else if (std::strcmp(arg, "--capture") == 0) {
      if (!ReadFolder(argc, argv, i, out.captureFolder)) {
        error = "--capture needs a folder";
        return false;
      }
    } else if (std::strcmp(arg, "--capture-every") == 0) {
      if (!ReadCount(argc, argv, i, 1, out.captureEvery)) {
        error = "--capture-every needs a count of 1 or more";
        return false;
      }
    } else if (std::strcmp(arg, "--input") == 0) {
      if (!ReadFolder(argc, argv, i, out.inputFile)) {
        error = "--input needs a file";
        return false;
      }
    } else if (std::strncmp(arg, "--", 2) == 0) {
      error = std::string("unknown option ") + arg;
      return false;
    }
    // Anything else (the engine's single-dash switches and their values) is the engine's.
  }
  return true;
}

int FrameIntervalForTargetFrameRate(int32_t fps) {
  if (fps < 1) return 1;
  const int interval = 60 / fps;
  return interval < 1 ? 1 : interval;
}

std::string CaptureFileName(const std::string& folder, int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
  return folder + "/" + name;
}

bool IsCaptureFrame(int64_t frame, int64_t every) { return every > 0 && frame > 0 && frame % every == 0; }
