// Test entry: brings the runtime up the way the player does, so tests run against the
// same memory manager, main-thread identity and start-up callbacks as the engine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/TestSupport/ProcessTempDir.h"
#include "tests/TestSupport/TestRuntime.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The players the tests start, and an application run in the process, keep the sound-server
  // client's files in a runtime folder of the process's own (XDG_RUNTIME_DIR, private to the
  // user): without one the client makes a randomly named folder under /tmp whenever the
  // configuration folder it links one from is new. A death test's child inherits its parent's.
  if (GTEST_FLAG_GET(internal_run_death_test).empty()) {
    const std::string runtime = ProcessTempDir() + "runtime";
    if (::mkdir(runtime.c_str(), 0700) == 0) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  TestRuntimeScope runtime;
  return RUN_ALL_TESTS();
}
