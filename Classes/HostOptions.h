#pragma once
// The player program's own command-line options (the engine reads its own switches, the
// single-dash ones such as "-null-gfx-device" and "-batchmode", itself):
//   --data DIR           the data folder (default: "Data" beside the executable)
//   --headless           no window; frames run offscreen, paced at a display's 60 Hz
//   --frames N           end after N frames (0 or more)
//   --capture DIR        write frames as PNG files into DIR (created when missing)
//   --capture-every N    with --capture, every Nth frame only (1 or more; default 1)
//   --draw-captures-only test aid: with --capture, only the captured frames are drawn; every
//                        other frame still runs in full (scripts, layout, culling, the draw calls
//                        and their state), but the rasterizer discards its pixels, so a long
//                        scripted run costs little more than its simulation
//   --input FILE         scripted input and host events, one a line timed by frame (HostInput.h)
//   --size WxH           the view's size in pixels (default 640x480 headless, 1024x768 windowed)
//   --device-profile FILE the device profile (default: "DeviceProfile.json" in the data folder)
//   --open-urls          let the game's OpenURL start the system's opener (xdg-open)
//   --outbox DIR         write what the game shares and the photos it saves into DIR
//   --gi-dump FILE       at the end of the run, write the real-time GI atlas textures into FILE
//   --frame-time S       test aid: every frame lasts S seconds (0 < S <= 1) of engine time,
//                        whatever the wall clock says, so runs can be repeated frame for frame
//   --frame-pace S       test aid: a headless run's frames start at least S seconds (0 <= S <= 1)
//                        of wall time apart instead of a display's 1/60 s; 0 runs them as fast
//                        as allowed, for a test whose frames need not keep time
//   --slow-frames S      test aid: every frame takes at least S seconds of wall time (0 < S <= 1), as
//                        on a machine too slow for the display's rate
//   --await-answers      test aid: before each frame the run waits while an answer it
//                        asked for (a web request, a connection's open or first message, a
//                        pending request's answer) is on its way, so the answer lands in the next
//                        frame however slow the machine is (Platform/Foundation/AnswerGate.h)
//   --random-seed N      test aid: the scripting random generator starts from seed N (0 to 2^32-1)
//   --battle-trace       test aid: each battle prints its "battle-hash" line at its end
//   --help, -h           print the usage with one line per option and end (exit status 0)
// Any other double-dash option is refused.

#include <cstdint>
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
  bool help = false;          // --help or -h: print kHostHelp and end
};

/// The usage line printed with a refused command line.
extern const char* const kHostUsage;
/// What --help prints: the usage line, then one line per option.
extern const char* const kHostHelp;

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

/// "WxH" with both sides 1 to 16384; false otherwise.
bool ParseSize(const std::string& text, int32_t& width, int32_t& height);

/// The capture file of a frame (counted from 1) inside the folder: "frame_000001.png", ...
std::string CaptureFileName(const std::string& folder, int64_t frame);
/// Whether frame `frame` (from 1) is captured with one capture every `every` frames.
bool IsCaptureFrame(int64_t frame, int64_t every);
