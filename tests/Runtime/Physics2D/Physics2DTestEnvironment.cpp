// The class world of the 2D physics test program: the player's classes and the 2D physics
// classes, added once before the first case; each case builds the object model anew.
#include <gtest/gtest.h>

#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/PlayerClasses.h"

namespace {

class Physics2DClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPlayerClasses();
    RegisterPhysics2DClasses();
  }
};

[[maybe_unused]] ::testing::Environment* const g_Physics2DClasses =
    ::testing::AddGlobalTestEnvironment(new Physics2DClassesEnvironment);

}  // namespace
