/*
 * Checks how the player's command line becomes a HostOptions, how the small frame and size helpers
 * behave at their limits, and how queued platform events reach the player. The option tests are
 * mostly tables whose rows pair an input with the exact result or error text. The two delivery
 * tests work on process-wide state: the installed PlayerServices pointer and a single slot for a
 * waiting platform request. They install a recorder, queue events, deliver them, compare the
 * recorded string, and set the pointer back to null before the recorder leaves scope. The last
 * test ends a process, so it runs its statements in a child.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Classes/EngineBridge.h"
#include "Classes/HostOptions.h"
#include "Classes/PlatformRequest.h"
#include "Runtime/Files/AsyncOperation.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/Player/PlayerServices.h"

// Words with a single dash, such as -null-gfx-device, must pass through without an error, while an
// unknown word with two dashes is refused in the table below. The count passed to the parser
// includes the program name, so it has to follow the array when a word is added.
TEST(HostOptions, ReadsTheDataFolderHeadlessAndFrameLimit) {
  const char* argv[] = {"velto",       "--headless",       "--frames",  "12",  "--data",
                        "/games/data", "-null-gfx-device", "--capture", "out", "--capture-every",
                        "3",           "-force-clamped"};
  HostOptions options;
  std::string error;
  ASSERT_TRUE(ParseHostOptions(12, argv, options, error)) << error;
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.frameLimit, 12);
  EXPECT_EQ(options.dataFolder, "/games/data");
  EXPECT_EQ(options.captureFolder, "out");
  EXPECT_EQ(options.captureEvery, 3);
  EXPECT_FALSE(options.drawCapturesOnly);
  EXPECT_FALSE(options.openURLs);
  EXPECT_EQ(options.outboxFolder, "");
  const char* deviceArgv[] = {"velto", "--device-profile", "ipad.json", "--open-urls", "--outbox", "shared"};
  HostOptions device;
  ASSERT_TRUE(ParseHostOptions(6, deviceArgv, device, error)) << error;
  EXPECT_EQ(device.deviceProfile, "ipad.json");
  EXPECT_TRUE(device.openURLs);
  EXPECT_EQ(device.outboxFolder, "shared");
  const char* drawnArgv[] = {"velto", "--draw-captures-only", "--capture", "out"};
  HostOptions drawn;
  ASSERT_TRUE(ParseHostOptions(4, drawnArgv, drawn, error)) << error;
  EXPECT_TRUE(drawn.drawCapturesOnly);

  // The words are kept in a vector so that each row's count comes from its own size; a row that
  // ends at an option really has no value after it.
  struct Bad {
    std::vector<const char*> argv;
    const char* error;
  };
  // The rows cover a missing value, a negative count, trailing characters (7x), an empty folder
  // name, and a shortened name (--frame must not be taken for --frames). The last row is a rule
  // between options: --draw-captures-only is well formed but refused without --capture.
  const Bad bad[] = {
      {{"velto", "--frames"}, "--frames needs a count of 0 or more"},
      {{"velto", "--frames", "-3"}, "--frames needs a count of 0 or more"},
      {{"velto", "--frames", "7x"}, "--frames needs a count of 0 or more"},
      {{"velto", "--data"}, "--data needs a folder"},
      {{"velto", "--data", ""}, "--data needs a folder"},
      {{"velto", "--frame", "5"}, "unknown option --frame"},
      {{"velto", "--headless", "--window"}, "unknown option --window"},
      {{"velto", "--capture"}, "--capture needs a folder"},
      {{"velto", "--device-profile"}, "--device-profile needs a file"},
      {{"velto", "--outbox"}, "--outbox needs a folder"},
      {{"velto", "--capture", "out", "--capture-every", "0"}, "--capture-every needs a count of 1 or more"},
      {{"velto", "--headless", "--draw-captures-only"}, "--draw-captures-only needs --capture"},
  };
  for (const Bad& b : bad) {
    HostOptions ignored;
    std::string message;
    // Only the return value and the message are checked on failure; what the parser leaves in the
    // options by then is not relied on.
    EXPECT_FALSE(ParseHostOptions(int(b.argv.size()), b.argv.data(), ignored, message)) << b.error;
    EXPECT_EQ(message, b.error);
  }
}

// --help and -h anywhere on the line ask for the help; the help names every option of the usage
// line at the start of a line of its own.
TEST(HostOptions, HelpIsAskedByBothSpellingsAndNamesEveryOptionOnItsOwnLine) {
  const std::vector<std::vector<const char*>> asking = {{"velto", "--help"},
                                                        {"velto", "-h"},
                                                        {"velto", "--headless", "-h", "--frames", "3"},
                                                        {"velto", "--data", "d", "--help"}};
  // Asking for help is a successful parse, not an error, and the options around it are still
  // accepted.
  for (const auto& argv : asking) {
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseHostOptions(int(argv.size()), argv.data(), options, error)) << error;
    EXPECT_TRUE(options.help) << argv.back();
  }
  HostOptions plain;
  std::string error;
  const char* argv[] = {"velto", "--headless"};
  ASSERT_TRUE(ParseHostOptions(2, argv, plain, error));
  EXPECT_FALSE(plain.help);

  const std::string usage = HostUsage(), help = HostHelp();
  // The split below keeps only text that ends in a newline, so without this a last line lacking
  // one would be dropped unnoticed.
  ASSERT_EQ(help.back(), '\n');
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = help.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(help.substr(at, end - at));
  EXPECT_EQ(lines.front().rfind("usage: velto", 0), 0u);
  // Takes each option name out of the usage line: from the two dashes up to a space or a closing
  // bracket, so "[--name VALUE]" and "[--name]" both give "--name". The search resumes two
  // characters on, past the dashes just found.
  for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
    const std::string option = usage.substr(at, usage.find_first_of(" ]", at) - at);
    size_t found = 0;
    // The space or comma after the name keeps a longer option from counting for a shorter one: the
    // line of --capture-every must not match --capture. The count must be exactly one, so both a
    // missing and a repeated entry fail.
    for (const std::string& line : lines)
      if (line.rfind("  " + option + " ", 0) == 0 || line.rfind("  " + option + ",", 0) == 0) ++found;
    EXPECT_EQ(found, 1u) << option;
  }
  // Every option of the table is on the usage line but the help's, with the value it takes.
  for (const HostOption& option : HostOptionTable()) {
    const std::string named = "[" + std::string(option.name) + (option.value ? std::string(" ") + option.value : "");
    // Compares two truths, so it works both ways: the help option must be absent from the usage
    // line and each other option present.
    EXPECT_EQ(usage.find(named) != std::string::npos, option.flag != &HostOptions::help) << option.name;
  }
}

// The README's table of the player's options names every option of the table the parser reads,
// with the value it takes, and no other (the help is told of below the table).
TEST(HostOptions, TheReadmesTableNamesEveryOptionOfTheTableAndNoOther) {
  std::ifstream readme(VELTO_README);
  ASSERT_TRUE(readme) << VELTO_README;
  // Sets make the order of the rows irrelevant, and a mismatch prints both whole collections.
  std::set<std::string> rows, options;
  bool inPlayer = false;
  for (std::string line; std::getline(readme, line);) {
    // Each second-level heading decides afresh whether the player's section is open, so the next
    // one closes it. A "### " heading does not match the prefix and leaves the section open.
    if (line.rfind("## ", 0) == 0) inPlayer = line == "## The player";
    // The opening backtick is at index 2, so the search for the closing one starts at 3. For "|
    // `--headless` |" it is found at 13, and 13 - 1 = 12 characters from index 2 keep the name
    // with both backticks, the form the options are given below.
    if (inPlayer && line.rfind("| `--", 0) == 0) rows.insert(line.substr(2, line.find('`', 3) - 1));
  }
  for (const HostOption& option : HostOptionTable())
    if (option.flag != &HostOptions::help)
      options.insert("`" + std::string(option.name) + (option.value ? std::string(" ") + option.value : "") + "`");
  EXPECT_EQ(rows, options);
}

TEST(HostOptions, AWindowNeedsADisplayOrANamedVideoDriver) {
  // A null pointer stands for an unset variable. An empty string must count the same, and a named
  // driver is enough even with no display at all.
  struct Case {
    const char* x11;
    const char* wayland;
    const char* driver;
    bool display;
  };
  const Case cases[] = {{nullptr, nullptr, nullptr, false},    {"", "", "", false},
                        {":0", nullptr, nullptr, true},        {nullptr, "wayland-0", nullptr, true},
                        {"", "wayland-1", "", true},           {":99", "", nullptr, true},
                        {nullptr, nullptr, "offscreen", true}, {"", "", "dummy", true}};
  for (const Case& c : cases)
    EXPECT_EQ(HasWindowDisplay(c.x11, c.wayland, c.driver), c.display)
        << (c.x11 ? c.x11 : "unset") << " / " << (c.wayland ? c.wayland : "unset") << " / "
        << (c.driver ? c.driver : "unset");
}

TEST(HostOptions, FixedFrameTimeAndRandomSeedAreReadAndAbsentByDefault) {
  HostOptions none;
  std::string error;
  const char* plain[] = {"velto", "--headless"};
  ASSERT_TRUE(ParseHostOptions(2, plain, none, error)) << error;
  // The defaults lie outside what the options accept, so "not given" can be told from a given
  // value: a frame time of 0 is refused, while 0 is a valid seed and a valid pace, which is why
  // those two default to -1.
  EXPECT_EQ(none.frameTime, 0.0);
  EXPECT_EQ(none.randomSeed, -1);
  EXPECT_EQ(none.framePace, -1.0) << "a display's pace";
  EXPECT_FALSE(none.battleTrace);
  EXPECT_FALSE(none.awaitAnswers);
  const char* awaited[] = {"velto", "--await-answers", "--headless"};
  HostOptions await;
  ASSERT_TRUE(ParseHostOptions(3, awaited, await, error)) << error;
  EXPECT_TRUE(await.awaitAnswers);
  const char* awaitedInWindow[] = {"velto", "--await-answers"};
  HostOptions windowAwait;
  ASSERT_TRUE(ParseHostOptions(2, awaitedInWindow, windowAwait, error)) << error;
  EXPECT_TRUE(windowAwait.awaitAnswers) << "a window run awaits its answers too";
  // A pace of 0 is a real setting and must not be read as the absent value, -1.
  const char* unpaced[] = {"velto", "--headless", "--frame-pace", "0"};
  HostOptions asFastAsAllowed;
  ASSERT_TRUE(ParseHostOptions(4, unpaced, asFastAsAllowed, error)) << error;
  EXPECT_EQ(asFastAsAllowed.framePace, 0.0);
  EXPECT_EQ(asFastAsAllowed.slowFrames, 0.0);
  const char* slow[] = {"velto", "--slow-frames", "0.05"};
  HostOptions slowed;
  ASSERT_TRUE(ParseHostOptions(3, slow, slowed, error)) << error;
  EXPECT_EQ(slowed.slowFrames, 0.05);
  const char* traced[] = {"velto", "--battle-trace", "--raycast-debug"};
  HostOptions trace;
  ASSERT_TRUE(ParseHostOptions(3, traced, trace, error)) << error;
  EXPECT_TRUE(trace.battleTrace);
  EXPECT_TRUE(trace.raycastDebug);
  EXPECT_FALSE(none.raycastDebug);
  // 4294967295 is the largest 32-bit unsigned value; the seed's field has to hold it and -1 alike,
  // so a 32-bit type would not do. The seconds are compared exactly, so parsing must yield the
  // same double as the literal.
  const char* argv[] = {"velto", "--frame-time", "0.02", "--random-seed", "4294967295", "--frame-pace", "0.005"};
  HostOptions options;
  ASSERT_TRUE(ParseHostOptions(7, argv, options, error)) << error;
  EXPECT_EQ(options.frameTime, 0.02);
  EXPECT_EQ(options.framePace, 0.005);
  EXPECT_EQ(options.randomSeed, 4294967295LL);
  // Some rows would slip past a plain number reader: nan fails every ordered comparison, so a test
  // for "too small or too large" alone lets it through, and 0x1p-4 is 0.0625, within the range but
  // refused for its spelling. Zero is refused for --frame-time and --slow-frames, yet allowed for
  // --frame-pace.
  const struct {
    std::vector<const char*> argv;
    const char* error;
  } bad[] = {
      {{"velto", "--frame-time"}, "--frame-time needs seconds above 0 and at most 1"},
      {{"velto", "--frame-time", "0"}, "--frame-time needs seconds above 0 and at most 1"},
      {{"velto", "--frame-time", "-0.5"}, "--frame-time needs seconds above 0 and at most 1"},
      {{"velto", "--frame-time", "1.5"}, "--frame-time needs seconds above 0 and at most 1"},
      {{"velto", "--frame-time", "nan"}, "--frame-time needs seconds above 0 and at most 1"},
      {{"velto", "--frame-time", "0x1p-4"}, "--frame-time needs seconds above 0 and at most 1"},
      {{"velto", "--frame-time", "0.1s"}, "--frame-time needs seconds above 0 and at most 1"},
      {{"velto", "--frame-pace"}, "--frame-pace needs seconds of 0 to 1"},
      {{"velto", "--frame-pace", "-0.01"}, "--frame-pace needs seconds of 0 to 1"},
      {{"velto", "--frame-pace", "2"}, "--frame-pace needs seconds of 0 to 1"},
      {{"velto", "--frame-pace", "nan"}, "--frame-pace needs seconds of 0 to 1"},
      {{"velto", "--slow-frames", "0"}, "--slow-frames needs seconds above 0 and at most 1"},
      {{"velto", "--slow-frames", "3"}, "--slow-frames needs seconds above 0 and at most 1"},
      {{"velto", "--random-seed"}, "--random-seed needs a seed of 0 to 4294967295"},
      {{"velto", "--random-seed", "-1"}, "--random-seed needs a seed of 0 to 4294967295"},
      {{"velto", "--random-seed", "4294967296"}, "--random-seed needs a seed of 0 to 4294967295"},
  };
  for (const auto& b : bad) {
    HostOptions ignored;
    std::string message;
    EXPECT_FALSE(ParseHostOptions(int(b.argv.size()), b.argv.data(), ignored, message)) << b.argv.back();
    EXPECT_EQ(message, b.error) << b.argv.back();
  }
}

// The number is padded to six digits, so names sort in frame order up to 999999. Kept frames are
// the multiples of the interval: with 2, frame 2 is kept and frames 1 and 3 are not. Frame 0 is
// never kept, and an interval of 0 keeps nothing instead of dividing by zero.
TEST(HostOptions, CapturesAreNumberedFromOneAndEveryNthIsKept) {
  EXPECT_EQ(CaptureFileName("out", 1), "out/frame_000001.png");
  EXPECT_EQ(CaptureFileName("/tmp/c", 123456), "/tmp/c/frame_123456.png");
  const struct {
    int64_t frame, every;
    bool captured;
  } cases[] = {{1, 1, true}, {2, 1, true}, {1, 2, false}, {2, 2, true}, {3, 2, false}, {0, 1, false}, {5, 0, false}};
  for (const auto& c : cases) EXPECT_EQ(IsCaptureFrame(c.frame, c.every), c.captured) << c.frame << "/" << c.every;
}

TEST(HostOptions, AViewIsHeldToTheDevicesSideAndToAViewsPixels) {
  // (asked, the device's largest texture side, what is made, whether it was held)
  const struct {
    double width, height;
    int32_t device;
    double madeWidth, madeHeight;
    bool held;
  } cases[] = {{1024, 768, 0, 1024, 768, false},     {4096, 4096, 16384, 4096, 4096, false},
               {8000, 8000, 0, 4096, 4096, true},    {8000, 8000, 16384, 4096, 4096, true},
               {9000, 100, 0, 8192, 100, true},      {8192, 4096, 0, 5792, 2896, true},
               {3000, 3000, 2048, 2048, 2048, true}, {16384, 1, 0, 8192, 1, true}};
  // The side limit cuts each side by itself: 9000x100 becomes 8192x100, its height untouched. The
  // pixel limit shrinks both sides together: 8192x4096 has twice the 16,777,216 pixels of
  // 4096x4096, so each side is divided by the square root of 2, giving 5792.6 and 2896.3, rounded
  // down to 5792x2896. A device side of 0 still leaves a limit of 8192.
  for (const auto& c : cases) {
    // The sizes are changed in place, so the row's own values are copied first and stay available
    // for the messages.
    double width = c.width, height = c.height;
    EXPECT_EQ(HeldViewSize(width, height, c.device), c.held) << c.width << "x" << c.height;
    EXPECT_EQ(width, c.madeWidth) << c.width << "x" << c.height;
    EXPECT_EQ(height, c.madeHeight) << c.width << "x" << c.height;
    EXPECT_LE(width * height, double(kMaxViewPixels));
  }
}

// Both sides must lie in 1 to 16384 and be joined by an "x", with neither missing; 16385x10 is
// refused rather than reduced.
TEST(HostOptions, SizesAreWidthByHeightWithinTheTextureLimit) {
  const struct {
    const char* text;
    bool ok;
    int32_t width, height;
  } cases[] = {{"1136x640", true, 1136, 640}, {"1x1", true, 1, 1},    {"16384x16384", true, 16384, 16384},
               {"16385x10", false, 0, 0},     {"0x10", false, 0, 0},  {"10x", false, 0, 0},
               {"x10", false, 0, 0},          {"10*10", false, 0, 0}, {"-5x10", false, 0, 0},
               {"123456789x1", false, 0, 0}};
  for (const auto& c : cases) {
    int32_t w = 0, h = 0;
    EXPECT_EQ(ParseSize(c.text, w, h), c.ok) << c.text;
    // The numbers are compared only for accepted text; the zeros in the refused rows are fillers,
    // not a promise about the outputs.
    if (c.ok) {
      EXPECT_EQ(w, c.width) << c.text;
      EXPECT_EQ(h, c.height) << c.text;
    }
  }
}

namespace {
// A recorder installed in place of the real services: messages are appended to one string, so a
// single comparison checks their content, number and order. The loading methods do nothing and
// report no result.
class NotedMessages final : public PlayerServices {
 public:
  std::string LoadGlobalManagersNoGraphics(const std::string&) override { return {}; }
  std::string LoadGlobalManagersGraphics(const std::string&, const std::string&, uint32_t) override { return {}; }
  bool GetBuildScenes(std::string*, int32_t*) override { return false; }
  // The argument is optional, and null is noted just like false. The trailing space separates
  // entries and is part of the expected strings.
  void SendMessageToAllActiveGameObjects(const char* message, const bool* argument) override {
    sent += std::string(message) + (argument && *argument ? "(true) " : "(false) ");
  }
  std::string sent;
};
}  // namespace

TEST(EngineBridge, QueuedPauseAndResumeAreDeliveredOnceEachPauseFirst) {
  NotedMessages services;
  SetPlayerServices(&services);
  // The resume is queued first on purpose: the expected order comes from the delivery, not from
  // the order of queueing.
  EngineQueueApplicationResume();
  EngineQueueApplicationPause();
  EngineQueueApplicationPause();  // merged with the first
  DeliverPendingPlatformEvents();
  DeliverPendingPlatformEvents();  // nothing left
  EXPECT_EQ(services.sent, "OnApplicationPause(true) OnApplicationPause(false) ");
  // The recorder lives on this test's stack, so the global pointer must be cleared before it is
  // destroyed.
  SetPlayerServices(nullptr);
}

namespace {
// A request whose completion notes itself in the messages (its clean-up runs whether or not the
// owner exists).
class AnsweredRequest final : public AsyncOperation {
 public:
  // The completion callback is empty; the note is written by the clean-up function, which receives
  // the log as its user pointer. The string must therefore outlive the request's completion or
  // reset.
  explicit AnsweredRequest(std::string* log) {
    SetCompletionCallback([](Object*, void*) {}, nullptr, log,
                          [](void* user) { *static_cast<std::string*>(user) += "request completed "; });
  }
  bool IsDone() const override { return true; }
  float GetProgress() const override { return 1.0f; }
};
}  // namespace

// The platform request's answer is a ninth flag: delivered after the application resume, once,
// completing and releasing the waiting operation.
TEST(EngineBridge, TheAnsweredPlatformRequestCompletesAfterTheResume) {
  NotedMessages services;
  SetPlayerServices(&services);
  // The request writes to the same string as the recorder, which makes the order between a message
  // and a completion visible.
  auto* request = new AnsweredRequest(&services.sent);
  ASSERT_TRUE(SetPendingPlatformRequest(request));
  auto* second = new AnsweredRequest(&services.sent);
  // The refused request must not be retained or altered; it is offered again further down and ends
  // with only the test's own reference.
  EXPECT_FALSE(SetPendingPlatformRequest(second)) << "one request at a time";
  EXPECT_FALSE(IsPlatformRequestAnswered());
  // The answer is queued before the resume, so the string expected below shows that delivery sets
  // the order here too.
  EngineOnPlatformRequestAnswered();
  EngineQueueApplicationResume();
  // One reference belongs to the test, which created the request, and one to the slot.
  EXPECT_EQ(request->GetRetainCount(), 2);
  DeliverPendingPlatformEvents();
  DeliverPendingPlatformEvents();
  EXPECT_EQ(services.sent, "OnApplicationPause(false) request completed ");
  // The answered state outlasts the delivery although the slot is empty by then; placing the next
  // request clears it.
  EXPECT_TRUE(IsPlatformRequestAnswered());
  EXPECT_FALSE(HasPendingPlatformRequest());
  EXPECT_EQ(request->GetRetainCount(), 1) << "the slot's reference is released";
  // Gives up the test's own reference; the pointer must not be used after this.
  request->Release();

  // A request still waiting at shutdown is dropped: its clean-up runs, the reference goes.
  services.sent.clear();
  ASSERT_TRUE(SetPendingPlatformRequest(second));
  EXPECT_FALSE(IsPlatformRequestAnswered());
  // No answer was queued for this request, so the note can only come from the reset itself.
  ResetPendingPlatformRequest();
  EXPECT_EQ(services.sent, "request completed ");
  EXPECT_EQ(second->GetRetainCount(), 1);
  second->Release();
  SetPlayerServices(nullptr);
}

TEST(EngineBridge, AFailedGraphicsDeviceEndsTheProcessWithItsLine) {
  // EXPECT_EXIT runs the block in a child process, so the hook and the rendering API set there do
  // not carry over to other tests.
  EXPECT_EXIT(
      {
        SetConsoleOutputHook([](int, const char* format, va_list args) {
          // The exit check matches its pattern against the child's standard error alone, so
          // console output is sent there.
          vfprintf(stderr, format, args);
          return 0;
        });
        EngineSetRenderingAPI(kRenderingAPIMetal);  // no such device on this machine
        EngineInitGraphics();
      },
      testing::ExitedWithCode(1), "   gfx device intialization failed");
}
