/*
 * Feeds argument lists to the command line parser and checks the switches, values and stack trace
 * level read back from it. Parse fills state that the query functions share without taking it as a
 * parameter, so each call replaces what the previous list left behind, across tests too. A query
 * therefore speaks for the latest Parse only.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Utilities/CommandLine.h"

namespace {
// The pointer array dies when this returns, while the strings are literals and live on. Later
// queries must not depend on the array itself.
void Parse(std::initializer_list<const char*> arguments) {
  std::vector<const char*> v(arguments);
  ParseCommandLine(static_cast<int>(v.size()), v.data());
}
}  // namespace

TEST(CommandLine, SwitchesNeedTheDashAndIgnoreCase) {
  Parse({"/app/velto", "-batchmode", "automated"});
  EXPECT_TRUE(HasCommandLineArgument("BatchMode"));
  EXPECT_TRUE(IsBatchmode());
  EXPECT_FALSE(HasCommandLineArgument("automated")) << "no dash, no switch";
  EXPECT_FALSE(IsInteractiveSession());
  EXPECT_FALSE(IsRunNativeTests());

  Parse({"-runNativeTests"});
  EXPECT_TRUE(HasCommandLineArgument("runnativetests")) << "argument 0 counts too";
  EXPECT_TRUE(IsRunNativeTests());
  EXPECT_TRUE(IsInteractiveSession());
  Parse({"/app/velto", "-AUTOMATED"});
  EXPECT_FALSE(IsInteractiveSession());
}

TEST(CommandLine, ValuesRunUpToTheNextDash) {
  // Counting the program path as 0, "z" is argument 5 and the last valid index is 7, so index 8
  // gives null.
  Parse({"/app/velto", "-a", "x", "y", "-b", "z", "-a", "w"});
  dynamic_array<CoreString> a = GetCommandLineArgumentValues("a");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0], "x");
  EXPECT_EQ(a[1], "y") << "only the first -a counts";
  EXPECT_EQ(GetCommandLineArgumentValue("b"), "z");
  EXPECT_TRUE(GetCommandLineArgumentValues("c").empty());
  EXPECT_EQ(GetCommandLineArgumentValue("c"), "");
  EXPECT_EQ(GetCommandLineArgumentCount(), 8);
  EXPECT_STREQ(GetCommandLineArgument(5), "z");
  EXPECT_EQ(GetCommandLineArgument(8), nullptr);
}

TEST(CommandLine, StackTraceLevelTakesExactNamesOnly) {
  struct Case {
    const char* value;
    // Unknown names, and "full" in the wrong case, give 1, the same level as no switch.
    int level;
  } cases[] = {{"None", 0}, {"ScriptOnly", 1}, {"Full", 2}, {"full", 1}, {"Verbose", 1}};
  for (const Case& c : cases) {
    Parse({"velto", "-stackTraceLogType", c.value});
    EXPECT_EQ(GetCommandLineStackTraceLogType(), c.level) << c.value;
    EXPECT_EQ(GetStackTraceLogType(), c.level) << "the log system takes the switch: " << c.value;
  }
  Parse({"velto"});
  EXPECT_EQ(GetCommandLineStackTraceLogType(), 1);
}
