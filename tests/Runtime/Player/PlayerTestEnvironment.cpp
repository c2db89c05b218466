// The class world of the player test program, set up once before its first case.
//
// A class's type record is built by the first set-up of the class registry in a process and
// keeps the factory it found then, as in the engine, where every class implementation is added
// before the records are built. So the player's classes are added before any case runs, not
// only by the fixtures that use them.

#include <gtest/gtest.h>

#include "Runtime/Player/PlayerClasses.h"

namespace {

class PlayerClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { RegisterPlayerClasses(); }
};

[[maybe_unused]] ::testing::Environment* const g_PlayerClasses =
    ::testing::AddGlobalTestEnvironment(new PlayerClassesEnvironment);

}  // namespace
