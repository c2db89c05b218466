// The class world of the physics test program: the player's classes and the physics classes,
// added once before the first case; each case builds the object model anew.
#include <gtest/gtest.h>

#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/PlayerClasses.h"

namespace {

class PhysicsClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPlayerClasses();
    RegisterPhysicsModule();
  }
  void TearDown() override { SetPhysicsInterface(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const g_PhysicsClasses =
    ::testing::AddGlobalTestEnvironment(new PhysicsClassesEnvironment);

}  // namespace
