#include "Classes/HostOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char* const kHostUsage =
    "usage: velto [--data DIR] [--headless] [--frames N] [--capture DIR [--capture-every N] [--draw-captures-only]] "
    "[--input FILE] [--size WxH] [--device-profile FILE] [--open-urls] [--outbox DIR] [--gi-dump FILE] [--frame-time "
    "S] [--frame-pace S] [--slow-frames S] [--await-answers] [--random-seed N] [--battle-trace] [-engine-switch ...]";

const char* const kHostHelp =
    "usage: velto [options] [-engine-switch ...]\n"
    "  --data DIR             the data folder (default: Data beside the program)\n"
    "  --headless             no window: frames run offscreen, paced at 60 Hz\n"
    "  --frames N             end after N frames\n"
    "  --size WxH             the view's size in pixels (640x480 headless, 1024x768 in a window)\n"
    "  --input FILE           scripted input and host events, one a line timed by frame\n"
    "  --device-profile FILE  the device profile (default: DeviceProfile.json in the data folder)\n"
    "  --open-urls            let the game open URLs with the system's opener (xdg-open)\n"
    "  --outbox DIR           write what the game shares and the photos it saves into DIR\n"
    "  --capture DIR          write the presented frames as PNG files into DIR\n"
    "  --capture-every N      with --capture, every Nth frame only\n"
    "  --draw-captures-only   with --capture, draw only the captured frames\n"
    "  --gi-dump FILE         at the end, write the real-time GI atlas textures into FILE\n"
    "  --frame-time S         every frame lasts S seconds of engine time (0 < S <= 1)\n"
    "  --frame-pace S         headless frames start S seconds apart (0 <= S <= 1; 0: unpaced)\n"
    "  --slow-frames S        every frame takes at least S seconds (0 < S <= 1)\n"
    "  --await-answers        frames wait for the answers the run asked for\n"
    "  --random-seed N        the scripting random generator starts from seed N\n"
    "  --battle-trace         each battle prints its battle-hash line at its end\n"
    "  --help, -h             print this help and end\n"
    "  -null-gfx-device       (engine switch) run on the null graphics device: nothing is drawn\n";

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

/// The seconds after option i; false unless they are a plain number above 0 (or 0 itself with
/// `zero`) and at most 1.
bool ReadSeconds(int argc, const char* const* argv, int& i, double& out, bool zero = false) {
  if (i + 1 >= argc) return false;
  const char* text = argv[i + 1];
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(text, &end);
  // NaN fails both comparisons; hexadecimal and infinite texts are not seconds.
  if (end == text || *end != '\0' || errno != 0 || !((seconds > 0.0 || (zero && seconds == 0.0)) && seconds <= 1.0) ||
      std::strpbrk(text, "xXnN"))
    return false;
  out = seconds;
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
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      out.help = true;
    } else if (std::strcmp(arg, "--headless") == 0) {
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
    } else if (std::strcmp(arg, "--draw-captures-only") == 0) {
      out.drawCapturesOnly = true;
    } else if (std::strcmp(arg, "--input") == 0) {
      if (!ReadFolder(argc, argv, i, out.inputFile)) {
        error = "--input needs a file";
        return false;
      }
    } else if (std::strcmp(arg, "--open-urls") == 0) {
      out.openURLs = true;
    } else if (std::strcmp(arg, "--outbox") == 0) {
      if (!ReadFolder(argc, argv, i, out.outboxFolder)) {
        error = "--outbox needs a folder";
        return false;
      }
    } else if (std::strcmp(arg, "--await-answers") == 0) {
      out.awaitAnswers = true;
    } else if (std::strcmp(arg, "--battle-trace") == 0) {
      out.battleTrace = true;
    } else if (std::strcmp(arg, "--gi-dump") == 0) {
      if (!ReadFolder(argc, argv, i, out.giDumpFile)) {
        error = "--gi-dump needs a file";
        return false;
      }
    } else if (std::strcmp(arg, "--device-profile") == 0) {
      if (!ReadFolder(argc, argv, i, out.deviceProfile)) {
        error = "--device-profile needs a file";
        return false;
      }
    } else if (std::strcmp(arg, "--frame-time") == 0) {
      if (!ReadSeconds(argc, argv, i, out.frameTime)) {
        error = "--frame-time needs seconds above 0 and at most 1";
        return false;
      }
    } else if (std::strcmp(arg, "--frame-pace") == 0) {
      if (!ReadSeconds(argc, argv, i, out.framePace, true)) {
        error = "--frame-pace needs seconds of 0 to 1";
        return false;
      }
    } else if (std::strcmp(arg, "--slow-frames") == 0) {
      if (!ReadSeconds(argc, argv, i, out.slowFrames)) {
        error = "--slow-frames needs seconds above 0 and at most 1";
        return false;
      }
    } else if (std::strcmp(arg, "--random-seed") == 0) {
      if (!ReadCount(argc, argv, i, 0, out.randomSeed) || out.randomSeed > int64_t(UINT32_MAX)) {
        error = "--random-seed needs a seed of 0 to 4294967295";
        return false;
      }
    } else if (std::strcmp(arg, "--size") == 0) {
      if (i + 1 >= argc || !ParseSize(argv[i + 1], out.width, out.height)) {
        error = "--size needs WxH with sides of 1 to 16384";
        return false;
      }
      ++i;
    } else if (std::strncmp(arg, "--", 2) == 0) {
      error = std::string("unknown option ") + arg;
      return false;
    }
    // Anything else (the engine's single-dash switches and their values) is the engine's.
  }
  if (out.drawCapturesOnly && out.captureFolder.empty()) {
    error = "--draw-captures-only needs --capture";
    return false;
  }
  return true;
}

bool HasWindowDisplay(const char* x11Display, const char* waylandDisplay, const char* videoDriver) {
  const auto named = [](const char* value) { return value && *value; };
  return named(x11Display) || named(waylandDisplay) || named(videoDriver);
}

bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != x && (text[i] < '0' || text[i] > '9')) return false;
  if (x > 5 || text.size() - x - 1 > 5) return false;
  const long w = std::strtol(text.c_str(), nullptr, 10), h = std::strtol(text.c_str() + x + 1, nullptr, 10);
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
  width = int32_t(w);
  height = int32_t(h);
  return true;
}

std::string CaptureFileName(const std::string& folder, int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
  return folder + "/" + name;
}

bool IsCaptureFrame(int64_t frame, int64_t every) { return every > 0 && frame > 0 && frame % every == 0; }
