#include "Classes/HostOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool ParseHostOptions(int argc, const char* const* argv, HostOptions& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--headless") == 0) {
      out.headless = true;
    } else if (std::strcmp(arg, "--data") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        error = "--data needs a folder";
        return false;
      }
      out.dataFolder = argv[++i];
    } else if (std::strcmp(arg, "--frames") == 0) {
      char* end = nullptr;
      errno = 0;
      const long long count = i + 1 < argc ? std::strtoll(argv[i + 1], &end, 10) : -1;
      if (i + 1 >= argc || end == argv[i + 1] || *end != '\0' || errno != 0 || count < 0) {
        error = "--frames needs a count of 0 or more";
        return false;
      }
      out.frameLimit = count;
      ++i;
    }
  }
  return true;
}

int FrameIntervalForTargetFrameRate(int32_t fps) {
  if (fps < 1) return 1;
  const int interval = 60 / fps;
  return interval < 1 ? 1 : interval;
}
