/*
 * Checks the path of a log entry: a preprocess hook may supply traces and a position, registered
 * callbacks receive the entry, and a console line is formatted and offered to an output hook
 * before it reaches the stream. It also covers the mapping from mode bits to types and levels, the
 * log-once set, and the splitting of long text into lines. Hooks, callbacks and the stack-trace
 * level are process-wide, so a test that changes them has to put them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
// Restores the process-wide stack-trace level at the end of a test.
struct StackTraceLevelScope {
  // The old level is saved in the initialiser, before the body changes it.
  explicit StackTraceLevelScope(int32_t level) : m_Saved(GetStackTraceLogType()) { SetStackTraceLogType(level); }
  ~StackTraceLevelScope() { SetStackTraceLogType(m_Saved); }
  int32_t m_Saved;
};

struct Received {
  std::string message, trace;
  LogType type;
  bool mainThread;
};
// Filled by a plain function without a lock, so a test that logs from another thread has to join
// it before reading.
std::vector<Received> g_Received;
void Record(const std::string& message, const std::string& trace, LogType type, bool mainThread) {
  g_Received.push_back({message, trace, type, mainThread});
}
}  // namespace

// Holds whatever the order of the tests, because those that change the level restore it.
TEST(Log, StartsAtScriptOnlyStackTraces) { EXPECT_EQ(GetStackTraceLogType(), kStackTraceLogScriptOnly); }

TEST(Log, ConsoleLinesTakeTheFixedFormats) {
  struct Case {
    const char* what;
    int32_t stackTraceLevel;
    int32_t mode;
    int32_t errorNumber;
    const char* file;
    int32_t line;
    const char* expected;
    int level;
  } cases[] = {
      {"error, script traces", 1, 1, 0, "", 0, "Broken\n \n(Filename:  Line: 0)\n\n", 0},
      {"error, no traces", 0, 1, 0, "", 0, "Broken\n", 0},
      {"warning keeps the position without traces", 0, 512, 0, "", 0, "Broken\n \n(Filename:  Line: 0)\n\n", 2},
      {"mode 0x100 keeps the position", 0, 0x100, 0, "f", 3, "Broken\n \n(Filename: f Line: 3)\n\n", 0},
      {"error number, no traces", 0, 4, 7, "src/A.cpp", 12, "Broken\n \n(Error: 7 Filename: src/A.cpp Line: 12)\n\n",
       3},
      {"log", 1, 4, 0, "", 0, "Broken\n \n(Filename:  Line: 0)\n\n", 3},
      {"assert", 0, 2, 0, "", 0, "Broken\n", 1},
      {"managed exception", 1, 0x20104, 0, "", 0, "Broken\n \n(Filename:  Line: 0)\n\n", 3},
  };
  for (const Case& c : cases) {
    StackTraceLevelScope level(c.stackTraceLevel);
    LogCapture capture;
    EmitLogEntry("Broken", c.errorNumber, c.file, c.line, c.mode, 0, 0, 0);
    ASSERT_EQ(capture.Lines().size(), 1u) << c.what;
    EXPECT_EQ(capture.Lines()[0], c.expected) << c.what;
    EXPECT_EQ(capture.Levels()[0], c.level) << c.what;
  }
}

// The position stays on the message's line only if neither message nor trace needs a second one:
// the line break in the third call and the trace in the fourth both move it to a line of its own.
TEST(Log, DispatchWithoutTraceUsesTheSingleLineForms) {
  LogCapture capture;
  FormatAndDispatchLogEntry("m", nullptr, nullptr, 0, "a.cpp", 3, 1, 0, 0, 0);
  FormatAndDispatchLogEntry("m", nullptr, nullptr, 5, "a.cpp", 3, 1, 0, 0, 0);
  FormatAndDispatchLogEntry("two\nlines", nullptr, nullptr, 0, "a.cpp", 3, 1, 0, 0, 0);
  FormatAndDispatchLogEntry("m", nullptr, "trace", 0, "a.cpp", 3, 1, 0, 0, 0);
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{
                                 "m (Filename: a.cpp Line: 3)\n",
                                 "m (Error: 5 Filename: a.cpp Line: 3)\n",
                                 "two\nlines \n(Filename: a.cpp Line: 3)\n\n",
                                 "m\ntrace \n(Filename: a.cpp Line: 3)\n\n",
                             }));
}

TEST(Log, ModesMapToLogTypesAndConsoleLevelsByPrecedence) {
  struct Case {
    int32_t mode;
    LogType type;
    int level;
  } cases[] = {
      {0x20104, kLogTypeException, 3}, {0x1, kLogTypeError, 0},      {0x11, kLogTypeError, 0},
      {0x8011, kLogTypeError, 0},      {0x40, kLogTypeError, 0},     {0x100, kLogTypeError, 0},
      {0x804, kLogTypeError, 3},       {0x2000, kLogTypeError, 0},   {0x100000, kLogTypeError, 0},
      {0x40001, kLogTypeError, 0},     {0x2, kLogTypeAssert, 1},     {0x200000, kLogTypeAssert, 1},
      {0x204000, kLogTypeAssert, 1},   {0x80, kLogTypeWarning, 2},   {0x200, kLogTypeWarning, 2},
      {0x1000, kLogTypeWarning, 0},    {0x4200, kLogTypeWarning, 2}, {0x4, kLogTypeLog, 3},
      {0x4400, kLogTypeLog, 3},        {0x0, kLogTypeLog, 0},        {0x201, kLogTypeError, 2},
      {0x202, kLogTypeAssert, 2},      {0x206, kLogTypeAssert, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetLogTypeForMode(c.mode), c.type) << std::hex << c.mode;
    EXPECT_EQ(GetConsoleLevelForMode(c.mode), c.level) << std::hex << c.mode;
  }
}

TEST(Log, CallbacksReceiveEveryEntryWithTypeAndThread) {
  g_Received.clear();
  ASSERT_TRUE(RegisterLogMessageCallback(&Record));
  EXPECT_TRUE(GetEngineCallbackLists().logMessage.IsRegistered(&Record));
  LogCapture capture;
  WarningString("careful");
  // Joined at once, so the worker's entry is stored before the next one and the order below is
  // fixed.
  std::thread([] { EmitLogEntry("from worker", 0, "", 0, 0x20104, 0, 0, 0); }).join();
  FormatAndDispatchLogEntry("traced", "listener", "console", 0, "", 0, 1, 0, 0, 0);
  PrintLog("not an entry\n");
  ASSERT_TRUE(UnregisterLogMessageCallback(&Record));
  LogString("after");

  // Printed text is not an entry, and the last message comes after the callback has gone, so three
  // are received while all five reach the console.
  ASSERT_EQ(g_Received.size(), 3u);
  EXPECT_EQ(g_Received[0].message, "careful");
  EXPECT_EQ(g_Received[0].type, kLogTypeWarning);
  EXPECT_TRUE(g_Received[0].mainThread);
  EXPECT_EQ(g_Received[1].type, kLogTypeException);
  EXPECT_FALSE(g_Received[1].mainThread);
  EXPECT_EQ(g_Received[2].trace, "listener");
  EXPECT_EQ(capture.Lines().size(), 5u);
}

namespace {
// Gives listener and console different traces, so a test can tell which one arrived where. The
// results go back through the reference parameters.
void FillTraces(const std::string& message, std::string& listener, std::string& console, int32_t, std::string& file,
                int32_t& line, int32_t, int32_t) {
  listener = "L:" + message;
  console = "at Script.Update()";
  file = "Assets/Script.cs";
  line = 42;
}
void LogFromCallback(const std::string&, const std::string&, LogType, bool) { ErrorString("nested from callback"); }
// Stores the line before it logs again; if the nested entry got through, the hook would be entered
// a second time and the list would grow past one. Returning 0 keeps the line from the stream.
int LoggingHook(int, const char* format, va_list args) {
  char buffer[256];
  vsnprintf(buffer, sizeof buffer, format, args);
  g_Received.push_back({buffer, "", kLogTypeLog, true});
  ErrorString("nested from console hook");
  return 0;
}
void LoggingPreprocess(const std::string&, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t,
                       int32_t) {
  ErrorString("nested from preprocess hook");
}
}  // namespace

TEST(Log, PreprocessHookSuppliesTracesAndPositionUnlessTracesAreOff) {
  g_Received.clear();
  RegisterLogMessageCallback(&Record);
  SetLogPreprocessHook(&FillTraces);
  {
    LogCapture capture;
    ErrorString("Boom");
    EXPECT_EQ(capture.Lines(),
              std::vector<std::string>{"Boom\nat Script.Update() \n(Filename: Assets/Script.cs Line: 42)\n\n"});
    ASSERT_EQ(g_Received.size(), 1u);
    EXPECT_EQ(g_Received[0].trace, "L:Boom");
  }
  {
    StackTraceLevelScope none(kStackTraceLogNone);
    LogCapture capture;
    ErrorString("Boom");
    WarningString("Hm");
    EXPECT_EQ(capture.Lines(),
              (std::vector<std::string>{"Boom\n", "Hm\n \n(Filename: Assets/Script.cs Line: 42)\n\n"}));
    // Index 1 is the second error, as the callback stays registered across both blocks and the
    // list is not cleared between them.
    EXPECT_EQ(g_Received[1].trace, "") << "traces are dropped when stack traces are off";
  }
  SetLogPreprocessHook(nullptr);
  UnregisterLogMessageCallback(&Record);
}

// Tries logging from each of the three places an entry passes through: a callback, the console
// hook and the preprocess hook. The last step shows that the block on nested entries ends with the
// outer one.
TEST(Log, EntriesRaisedWhileDispatchingAreDropped) {
  RegisterLogMessageCallback(&LogFromCallback);
  {
    LogCapture capture;
    ErrorString("outer");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_FALSE(capture.Contains("nested"));
  }
  UnregisterLogMessageCallback(&LogFromCallback);

  g_Received.clear();
  SetConsoleOutputHook(&LoggingHook);
  ErrorString("outer");
  SetConsoleOutputHook(nullptr);
  ASSERT_EQ(g_Received.size(), 1u);
  EXPECT_EQ(g_Received[0].message.rfind("outer", 0), 0u);

  SetLogPreprocessHook(&LoggingPreprocess);
  {
    LogCapture capture;
    ErrorString("outer");
    EXPECT_EQ(capture.Lines().size(), 1u);
    EXPECT_FALSE(capture.Contains("nested"));
  }
  SetLogPreprocessHook(nullptr);

  LogCapture capture;
  ErrorString("logging works again afterwards");
  EXPECT_EQ(capture.Lines().size(), 1u);
}

namespace {
// A hook that returns 0 keeps the line for itself; 1 lets it go on to standard output.
int Swallow(int, const char*, va_list) { return 0; }
int PassOn(int, const char*, va_list) { return 1; }
}  // namespace

TEST(Log, ConsoleOutputHookDecidesWhetherTheStreamGetsTheLine) {
  testing::internal::CaptureStdout();
  SetConsoleOutputHook(&Swallow);
  LogString("swallowed");
  SetConsoleOutputHook(&PassOn);
  LogString("passed on");
  SetConsoleOutputHook(nullptr);
  PrintLog("plain %d\n", 7);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("swallowed"), std::string::npos);
  EXPECT_NE(out.find("passed on\n \n(Filename:  Line: 0)\n\n"), std::string::npos);
  EXPECT_NE(out.find("plain 7\n"), std::string::npos);
}

TEST(Log, LogOnceKeysOnTextModeAndObject) {
  LogCapture capture;
  EmitLogEntryOnce("Texture is not readable", 256, 10);
  EmitLogEntryOnce("Texture is not readable", 256, 12);
  EmitLogEntryOnce("Texture is not readable", 256, 10);
  EmitLogEntryOnce("Texture is not readable", 512, 10);
  EmitLogEntryOnce("Texture is not readable.", 256, 10);
  // Of five calls only the third repeats an earlier text, mode and object, which leaves four. The
  // variant with a full stop is a key of its own but still contains the text counted here.
  EXPECT_EQ(capture.Count("Texture is not readable"), 4u);
  EXPECT_EQ(capture.Levels()[0], 0) << "mode 256 is an error";
  capture.Clear();
  // Without this the first call below would be dropped, as the same key was logged above.
  ClearLogOnceSet();
  EmitLogEntryOnce("Texture is not readable", 256, 10);
  EmitLogEntryOnce("Texture is not readable", 256, 10);
  EXPECT_EQ(capture.Lines().size(), 1u);

  // The set is not made again within a process, so the rest runs in a process of its own.
  RunInFreshProcess([&capture] {
    capture.Clear();
    CleanupLogSystem();  // without the set every entry is logged
    EmitLogEntryOnce("again", 1, 0);
    EmitLogEntryOnce("again", 1, 0);
    EXPECT_EQ(capture.Lines().size(), 2u);
  });
}

TEST(Log, PrintLinesToConsoleCutsLongLinesAndSkipsLineBreakRuns) {
  LogCapture capture;
  // A maximum of -1 selects the default of 1023 characters a line: 3000 is 1023 + 1023 + 954.
  PrintLinesToConsole(std::string(3000, 'x').c_str(), -1);
  ASSERT_EQ(capture.Lines().size(), 3u);
  EXPECT_EQ(capture.Lines()[0], std::string(1023, 'x') + "\n");
  EXPECT_EQ(capture.Lines()[1], std::string(1023, 'x') + "\n");
  EXPECT_EQ(capture.Lines()[2], std::string(954, 'x') + "\n");
  EXPECT_EQ(capture.Levels()[2], kConsoleLevelPrint);

  capture.Clear();
  PrintLinesToConsole("\r\n\r\nA\r\n\nB");
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"A\n", "B\n"}));

  capture.Clear();
  // The count starts afresh after a line break: ten letters give 4, 4 and 2, and the next four fit
  // on one line.
  PrintLinesToConsole("abcdefghij\nklmn", 4);
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"abcd\n", "efgh\n", "ij\n", "klmn\n"}));

  capture.Clear();
  PrintLinesToConsole("short", 0);  // a maximum that could never advance means the default
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"short\n"});
}
