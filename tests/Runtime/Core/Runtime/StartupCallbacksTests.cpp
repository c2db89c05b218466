#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "tests/TestSupport/FreshProcess.h"

namespace {
std::string g_StartupTrace;

void Late(void*) { g_StartupTrace += "L"; }
void Early(void*) { g_StartupTrace += "E"; }
void Added(void*) { g_StartupTrace += "A"; }
void AddsAnother(void*) {
  g_StartupTrace += "R";
  AddStartupCallbacks(&Added, nullptr, -5, nullptr);
}
void Cleanup(void* tag) { g_StartupTrace += static_cast<const char*>(tag); }
}  // namespace

// The test program has already run the table once; entries added now run on the next call.
TEST(StartupCallbacks, RunsByOrderOnceAndAppendedEntriesInTheSameWalk) {
  g_StartupTrace.clear();
  AddStartupCallbacks(&Late, nullptr, 1, nullptr);
  AddStartupCallbacks(&AddsAnother, nullptr, 0, nullptr);
  AddStartupCallbacks(&Early, nullptr, -1, nullptr);
  RunStartupCallbacks();
  EXPECT_EQ(g_StartupTrace, "ERLA") << "sorted by order; the entry added mid-walk runs last, unsorted";
  RunStartupCallbacks();
  EXPECT_EQ(g_StartupTrace, "ERLA") << "a second run initialises nothing again";
}

TEST(StartupCallbacks, CleanupRunsInReverseEvenWithoutInitialisation) {
  // Shutdown tears down every service of the program, so it runs in a process of its own.
  RunInFreshProcess([] {
    g_StartupTrace.clear();
    static char first[] = "1", second[] = "2";
    AddStartupCallbacks(nullptr, &Cleanup, 0, first);
    AddStartupCallbacks(nullptr, &Cleanup, 0, second);
    RunShutdownCallbacks();
    EXPECT_EQ(g_StartupTrace.substr(0, 2), "21");
  });
}
