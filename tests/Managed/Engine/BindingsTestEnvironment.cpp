// The class world of the managed-engine test program, set up once before its first case: the
// player's classes (managers, cameras, textures, script behaviour) and the loading classes (the
// scenes' preload data) keep the factories they are first built with; and the physics module,
// whose manager the physics bindings reach.
#include <gtest/gtest.h>

#include "Runtime/Files/PreloadData.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/PlayerClasses.h"

namespace {

class BindingClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPlayerClasses();
    RegisterLoadingClasses();
    RegisterPhysicsModule();
  }
  void TearDown() override { SetPhysicsInterface(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const g_BindingClasses =
    ::testing::AddGlobalTestEnvironment(new BindingClassesEnvironment);

}  // namespace
