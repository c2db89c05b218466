#pragma once
// The player program's own command-line options (the engine reads its own switches, the
// single-dash ones such as "-null-gfx-device" and "-batchmode", itself). Every option is one row
// of kHostOptions (HostOptions.cpp): the parser, the usage line, the help and the check of the
// README's table of options all read it. Any other double-dash option is refused.

#include <cstdint>
#include <span>
#include <string>

struct HostOptions {
  std::string dataFolder;  // empty: the default
  bool headless = false;
  int64_t frameLimit = -1;    // -1: no limit
  std::string captureFolder;  // empty: no capture
  int64_t captureEvery = 1;
  bool drawCapturesOnly = false;
  std::string inputFile;      // empty: none
  std::string deviceProfile;  // empty: the data folder's, when present
  bool openURLs = false;
  std::string outboxFolder;  // empty: shares and saved photos are not written
  std::string giDumpFile;    // empty: no dump
  int32_t width = 0;         // 0: the default size
  int32_t height = 0;
  double frameTime = 0;       // 0: the engine's time follows the wall clock
  double framePace = -1;      // -1: a display's 1/60 s; 0: a headless run's frames follow each other at once
  double slowFrames = 0;      // 0: a frame takes what it takes
  bool awaitAnswers = false;  // headless frames wait for the answers the run asked for
  int64_t randomSeed = -1;    // -1: the generator's own start-up seed
  bool battleTrace = false;   // each battle prints its "battle-hash" line at its end
  bool raycastDebug = false;  // every event camera's raycastDebug on: each press logs where it went
  bool help = false;          // --help or -h: print HostHelp() and end
};

/// One option of the player: its name, the value it takes and what it does.
struct HostOption {
  const char* name;   // "--frames"
  const char* alias;  // another spelling ("-h"), or null
  const char* value;  // what the usage calls its value ("N", "DIR", ...), or null for a switch
  const char* help;   // its line of the help
  // What a missing or refused value needs, for the error "<name> needs <needs>".
  const char* needs;
  // Reads the value into the options; false when it is refused. Null for a switch.
  bool (*read)(const char* text, HostOptions& out);
  // The switch's field, set when it is given.
  bool HostOptions::*flag;
};

/// Every option of the player, in the order the usage and the help name them.
std::span<const HostOption> HostOptionTable();

/// The usage line printed with a refused command line: every option but the help's.
const std::string& HostUsage();
/// What --help prints: a short usage line, then one line per option and the engine switch.
const std::string& HostHelp();

/// False with a message for a malformed or unknown option (a missing or negative count, a
/// missing folder, a double-dash option the player does not have).
bool ParseHostOptions(int argc, const char* const* argv, HostOptions& out, std::string& error);

/// Whether a window can be opened: DISPLAY (X11) or WAYLAND_DISPLAY names a display, or
/// SDL_VIDEODRIVER names the window system's driver itself (such as "offscreen" or "dummy", which
/// need none). The environment's values are passed in, null when unset.
bool HasWindowDisplay(const char* x11Display, const char* waylandDisplay, const char* videoDriver);

/// The largest side of a view the host makes: well above any device screen, and small enough
/// that its surfaces stay within a few hundred megabytes.
constexpr int32_t kMaxViewSide = 8192;
/// The most pixels a view the host makes holds: a 4096 x 4096 view, past any device screen's,
/// so that a view of the largest sides is not drawn at gigabytes of surfaces either.
constexpr int64_t kMaxViewPixels = int64_t(4096) * 4096;

/// A view size held to what the host makes: each side to `deviceSide` (the device's largest
/// render texture, 0 when unknown) and kMaxViewSide, the whole to kMaxViewPixels (both sides
/// scaled alike, the shape kept); true when it was held.
bool HeldViewSize(double& width, double& height, int32_t deviceSide);

/// "WxH" with both sides 1 to 16384; false otherwise.
bool ParseSize(const std::string& text, int32_t& width, int32_t& height);

/// The capture file of a frame (counted from 1) inside the folder: "frame_000001.png", ...
std::string CaptureFileName(const std::string& folder, int64_t frame);
/// Whether frame `frame` (from 1) is captured with one capture every `every` frames.
bool IsCaptureFrame(int64_t frame, int64_t every);
