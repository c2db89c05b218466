// The class world of the physics test program: the player's classes and the physics classes
// (with the cloth, its skinned renderer and the sphere and capsule colliders), added once before
// the first case; each case builds the object model anew.
#include <gtest/gtest.h>

#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/PlayerClasses.h"
#include "tests/Runtime/Physics/ClothTestSupport.h"

namespace {

class PhysicsClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPlayerClasses();
    RegisterPhysicsModule();
    // Not in the player's class list: the cloth, its renderer and its colliders are made by code.
    RegisterClothClasses();
  }
  void TearDown() override { SetPhysicsInterface(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const g_PhysicsClasses =
    ::testing::AddGlobalTestEnvironment(new PhysicsClassesEnvironment);

}  // namespace
