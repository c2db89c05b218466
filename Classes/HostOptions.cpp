/*
 * Turns the player's command line into a HostOptions and builds the usage and help texts from the
 * same table. ParseHostOptions looks each argument up in kHostOptions and either sets the row's
 * switch or hands the next argument to the row's reader, which writes its field only once the text
 * has passed the checks. HostUsage and HostHelp walk the same rows, so a new row is parsed and
 * listed without further code. The other functions are stateless helpers for displays, view sizes
 * and capture files.
 */
#include "Classes/HostOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
/// A whole number of `minimum` to `maximum`; false for anything else.
bool ReadCount(const char* text, int64_t minimum, int64_t maximum, int64_t& out) {
  // strtoll reports overflow through errno, so it is cleared first; end tells an empty text from
  // trailing characters. For a range from 0, "12" gives 12, while "12a", "" and "-1" are refused
  // and leave out as it was.
  char* end = nullptr;
  errno = 0;
  const long long count = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || count < minimum || count > maximum) return false;
  out = count;
  return true;
}

/// Seconds above 0 (or 0 itself with `zero`) and at most 1, written as a plain number.
bool ReadSeconds(const char* text, double& out, bool zero = false) {
  // The range test alone would let a hexadecimal "0x0.8" through as 0.5, so the characters are
  // searched too. "0" passes only with zero set, as --frame-pace does.
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(text, &end);
  // NaN fails both comparisons; hexadecimal and infinite texts are not seconds.
  if (end == text || *end != '\0' || errno != 0 || !((seconds > 0.0 || (zero && seconds == 0.0)) && seconds <= 1.0) ||
      std::strpbrk(text, "xXnN"))
    return false;
  out = seconds;
  return true;
}

/// A path (a folder or a file); false when it is empty.
bool ReadPath(const char* text, std::string& out) {
  if (text[0] == '\0') return false;
  out = text;
  return true;
}

using O = HostOptions;
// A row has either a reader or a flag: the parser takes a row with a flag as a switch and calls
// read on the others without testing it for null. A row with a reader also needs its needs text,
// for the error message.
const HostOption kHostOptions[] = {
    {"--data", nullptr, "DIR", "the data folder (default: Data beside the program)", "a folder",
     [](const char* t, O& o) { return ReadPath(t, o.dataFolder); }, nullptr},
    {"--headless", nullptr, nullptr, "no window: frames run offscreen, paced at 60 Hz", nullptr, nullptr, &O::headless},
    {"--frames", nullptr, "N", "end after N frames", "a count of 0 or more",
     [](const char* t, O& o) { return ReadCount(t, 0, INT64_MAX, o.frameLimit); }, nullptr},
    {"--size", nullptr, "WxH", "the view's size in pixels (640x480 headless, 1024x768 in a window)",
     "WxH with sides of 1 to 16384", [](const char* t, O& o) { return ParseSize(t, o.width, o.height); }, nullptr},
    {"--input", nullptr, "FILE", "scripted input and host events, one a line timed by frame", "a file",
     [](const char* t, O& o) { return ReadPath(t, o.inputFile); }, nullptr},
    {"--device-profile", nullptr, "FILE", "the device profile (default: DeviceProfile.json in the data folder)",
     "a file", [](const char* t, O& o) { return ReadPath(t, o.deviceProfile); }, nullptr},
    {"--open-urls", nullptr, nullptr, "let the game open URLs with the system's opener (xdg-open)", nullptr, nullptr,
     &O::openURLs},
    {"--outbox", nullptr, "DIR",
     "write what the game shares and the photos it saves into DIR (else under the game's documents)", "a folder",
     [](const char* t, O& o) { return ReadPath(t, o.outboxFolder); }, nullptr},
    {"--capture", nullptr, "DIR", "write the presented frames as PNG files into DIR", "a folder",
     [](const char* t, O& o) { return ReadPath(t, o.captureFolder); }, nullptr},
    {"--capture-every", nullptr, "N", "with --capture, every Nth frame only", "a count of 1 or more",
     [](const char* t, O& o) { return ReadCount(t, 1, INT64_MAX, o.captureEvery); }, nullptr},
    {"--draw-captures-only", nullptr, nullptr, "with --capture, draw only the captured frames", nullptr, nullptr,
     &O::drawCapturesOnly},
    {"--gi-dump", nullptr, "FILE", "at the end, write the real-time GI atlas textures into FILE", "a file",
     [](const char* t, O& o) { return ReadPath(t, o.giDumpFile); }, nullptr},
    {"--frame-time", nullptr, "S", "every frame lasts S seconds of engine time (0 < S <= 1)",
     "seconds above 0 and at most 1", [](const char* t, O& o) { return ReadSeconds(t, o.frameTime); }, nullptr},
    {"--frame-pace", nullptr, "S", "headless frames start S seconds apart (0 <= S <= 1; 0: unpaced)",
     "seconds of 0 to 1", [](const char* t, O& o) { return ReadSeconds(t, o.framePace, true); }, nullptr},
    {"--slow-frames", nullptr, "S", "every frame takes at least S seconds (0 < S <= 1)",
     "seconds above 0 and at most 1", [](const char* t, O& o) { return ReadSeconds(t, o.slowFrames); }, nullptr},
    {"--await-answers", nullptr, nullptr, "frames wait for the answers the run asked for", nullptr, nullptr,
     &O::awaitAnswers},
    {"--random-seed", nullptr, "N", "the scripting random generator starts from seed N", "a seed of 0 to 4294967295",
     [](const char* t, O& o) { return ReadCount(t, 0, int64_t(UINT32_MAX), o.randomSeed); }, nullptr},
    {"--battle-trace", nullptr, nullptr, "each battle prints its battle-hash line at its end", nullptr, nullptr,
     &O::battleTrace},
    {"--raycast-debug", nullptr, nullptr, "log where each press went and show the widget toolkit's debug overlay",
     nullptr, nullptr, &O::raycastDebug},
    {"--help", "-h", nullptr, "print this help and end", nullptr, nullptr, &O::help},
};

/// "--frames N", or "--help, -h".
std::string Spelling(const HostOption& option) {
  std::string text = option.name;
  if (option.value) text += std::string(" ") + option.value;
  if (option.alias) text += std::string(", ") + option.alias;
  return text;
}
}  // namespace

std::span<const HostOption> HostOptionTable() { return kHostOptions; }

// Built on the first call and kept, so the returned reference stays valid. Rows with a reader have
// a null flag, so only the help's own row is left out.
const std::string& HostUsage() {
  static const std::string usage = [] {
    std::string text = "usage: velto";
    for (const HostOption& option : kHostOptions)
      if (option.flag != &HostOptions::help)
        text += " [" + std::string(option.name) + (option.value ? std::string(" ") + option.value : "") + "]";
    return text + " [-engine-switch ...]";
  }();
  return usage;
}

const std::string& HostHelp() {
  static const std::string help = [] {
    // Spellings are padded to 23 characters: "--frames N" has 10 and gets 13 spaces. One of 23 or
    // more gets a single space, so the unsigned subtraction can't wrap round.
    constexpr size_t kColumn = 23;
    const auto line = [](const std::string& spelling, const char* what) {
      return "  " + spelling + std::string(spelling.size() < kColumn ? kColumn - spelling.size() : 1, ' ') + what +
             "\n";
    };
    std::string text = "usage: velto [options] [-engine-switch ...]\n";
    for (const HostOption& option : kHostOptions) text += line(Spelling(option), option.help);
    return text + line("-null-gfx-device", "(engine switch) run on the null graphics device: nothing is drawn");
  }();
  return help;
}

// Values go into out as they are read, so after a false return it may hold the options before the
// refused one. An option given twice keeps its last value, and single-dash arguments are passed
// over without being recorded.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const HostOption* option = nullptr;
    for (const HostOption& row : kHostOptions)
      if (std::strcmp(arg, row.name) == 0 || (row.alias && std::strcmp(arg, row.alias) == 0)) option = &row;
    if (option && option->flag) {
      out.*option->flag = true;
    } else if (option) {
      // The bounds test comes first, so a reader never gets the null after the last argument.
      // "--frames -1" ends here with "--frames needs a count of 0 or more".
      if (i + 1 >= argc || !option->read(argv[i + 1], out)) {
        error = std::string(option->name) + " needs " + option->needs;
        return false;
      }
      ++i;
    } else if (std::strncmp(arg, "--", 2) == 0) {
      error = std::string("unknown option ") + arg;
      return false;
    }
    // Anything else (the engine's single-dash switches and their values) is the engine's.
  }
  // Tested after the loop, so the two options may come in either order.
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

bool HeldViewSize(double& width, double& height, int32_t deviceSide) {
  const double side = double(deviceSide > 0 ? std::min(deviceSide, kMaxViewSide) : kMaxViewSide);
  bool held = width > side || height > side;
  width = std::min(width, side);
  height = std::min(height, side);
  if (width * height > double(kMaxViewPixels)) {
    const double scale = std::sqrt(double(kMaxViewPixels) / (width * height));
    // Rounding down keeps the product within the limit; rounding to the nearest could exceed it
    // again.
    width = std::max(1.0, std::floor(width * scale));
    height = std::max(1.0, std::floor(height * scale));
    held = true;
  }
  return held;
}

bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != x && (text[i] < '0' || text[i] > '9')) return false;
  // At most five digits a side keep strtol far from overflow. In "640x480" x is 3, and 7 - 3 - 1
  // leaves 3 digits for the height.
  if (x > 5 || text.size() - x - 1 > 5) return false;
  const long w = std::strtol(text.c_str(), nullptr, 10), h = std::strtol(text.c_str() + x + 1, nullptr, 10);
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
  width = int32_t(w);
  height = int32_t(h);
  return true;
}

std::string CaptureFileName(const std::string& folder, int64_t frame) {
  // Room for the longest name: 6 characters before the number, up to 20 for a signed 64-bit value,
  // 4 after it and the final zero.
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
  return folder + "/" + name;
}

// Testing every first keeps the remainder from dividing by zero. With every 3, frames 3, 6 and 9
// are captured.
bool IsCaptureFrame(int64_t frame, int64_t every) { return every > 0 && frame > 0 && frame % every == 0; }
