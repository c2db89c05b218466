// The class world of the physics test program: the player's classes (the skinned renderer among
// them) and the physics classes (the cloth and the sphere and capsule colliders among them), added
// once before the first case; each case builds the object model anew.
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
