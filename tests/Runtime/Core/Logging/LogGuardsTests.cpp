/*
 * Checks that a guard, which logs only when its condition has failed and returns that condition,
 * raises the same entry as calling its helper directly. A preprocess hook stores message, mode and
 * instance id in a global list while a log capture collects the printed lines and levels. A
 * recording scope ties the two together and empties the list at its start, so recordings must
 * follow one another and not overlap.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Logging/LogGuards.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
// What one log entry was raised with: its message, mode and instance id.
struct GuardEntry {
  std::string message;
  int32_t mode;
  int32_t instanceId;
};
// Global because the hook is a plain function pointer and has no way to carry state.
std::vector<GuardEntry> g_GuardEntries;
void RecordGuardEntry(const std::string& message, std::string&, std::string&, int32_t, std::string&, int32_t&,
                      int32_t mode, int32_t instanceId) {
  g_GuardEntries.push_back({message, mode, instanceId});
}

// Records the entries raised within a scope, and what they printed.
struct GuardRecording {
  // The capture is a member, so it is already in place when the hook is installed, and it outlasts
  // the hook's removal.
  GuardRecording() {
    g_GuardEntries.clear();
    SetLogPreprocessHook(&RecordGuardEntry);
  }
  ~GuardRecording() { SetLogPreprocessHook(nullptr); }
  LogCapture capture;
};

// Pairs a guard with the helper it should match; both have to use the same text and id for the
// comparison to mean anything.
struct GuardCase {
  const char* what;
  bool (*guard)(bool failed);
  void (*helper)();
};
const GuardCase kGuardCases[] = {
    {"error", [](bool failed) { return ErrorStringIf(failed, "Width must be positive"); },
     [] { ErrorString("Width must be positive"); }},
    {"error of an object", [](bool failed) { return ErrorStringObjectIf(failed, "Invalid mip level", 42); },
     [] { ErrorStringObject("Invalid mip level", 42); }},
};
}  // namespace

TEST(LogGuards, AFailedGuardLogsWhatItsHelperLogsAndReturnsTrue) {
  for (const GuardCase& c : kGuardCases) {
    std::vector<GuardEntry> expectedEntries;
    std::vector<std::string> expectedLines;
    std::vector<int> expectedLevels;
    {
      GuardRecording direct;
      c.helper();
      expectedEntries = g_GuardEntries;
      expectedLines = direct.capture.Lines();
      expectedLevels = direct.capture.Levels();
    }
    GuardRecording guarded;
    EXPECT_TRUE(c.guard(true)) << c.what;
    // Stops here on a wrong count, as the lines below index the first entry.
    ASSERT_EQ(g_GuardEntries.size(), 1u) << c.what;
    ASSERT_EQ(expectedEntries.size(), 1u) << c.what;
    EXPECT_EQ(g_GuardEntries[0].message, expectedEntries[0].message) << c.what;
    EXPECT_EQ(g_GuardEntries[0].mode, expectedEntries[0].mode) << c.what;
    EXPECT_EQ(g_GuardEntries[0].instanceId, expectedEntries[0].instanceId) << c.what;
    EXPECT_EQ(guarded.capture.Lines(), expectedLines) << c.what;
    EXPECT_EQ(guarded.capture.Levels(), expectedLevels) << c.what;
  }
}

TEST(LogGuards, APassedGuardLogsNothingAndReturnsFalse) {
  for (const GuardCase& c : kGuardCases) {
    GuardRecording guarded;
    EXPECT_FALSE(c.guard(false)) << c.what;
    EXPECT_TRUE(g_GuardEntries.empty()) << c.what;
    EXPECT_TRUE(guarded.capture.Lines().empty()) << c.what;
  }
}

TEST(LogGuards, EntriesTakeTheModeAndInstanceIdOfTheirLevel) {
  struct Case {
    const char* what;
    bool (*guard)();
    const char* message;
    int32_t mode;
    int32_t instanceId;
    int consoleLevel;
  } cases[] = {
      {"error", [] { return ErrorStringIf(true, "Broken"); }, "Broken", kLogModeError, 0, 0},
      {"error of an object", [] { return ErrorStringObjectIf(true, "Broken", 42); }, "Broken", kLogModeError, 42, 0},
  };
  for (const Case& c : cases) {
    GuardRecording guarded;
    EXPECT_TRUE(c.guard()) << c.what;
    ASSERT_EQ(g_GuardEntries.size(), 1u) << c.what;
    EXPECT_EQ(g_GuardEntries[0].message, c.message) << c.what;
    EXPECT_EQ(g_GuardEntries[0].mode, c.mode) << c.what;
    EXPECT_EQ(g_GuardEntries[0].instanceId, c.instanceId) << c.what;
    ASSERT_EQ(guarded.capture.Levels().size(), 1u) << c.what;
    EXPECT_EQ(guarded.capture.Levels()[0], c.consoleLevel) << c.what;
    // A search backwards from position 0 can match only at the start, so the line may carry a file
    // position after the message.
    EXPECT_EQ(guarded.capture.Lines()[0].rfind(c.message, 0), 0u) << c.what;
  }
}
