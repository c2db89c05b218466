// Test entry: brings the runtime up the way the player does, so tests run against the
// same memory manager, main-thread identity and start-up callbacks as the engine.
#include <gtest/gtest.h>

#include "tests/TestSupport/TestRuntime.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TestRuntimeScope runtime;
  return RUN_ALL_TESTS();
}
