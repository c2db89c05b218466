// The class world of the cloud test program: the player's classes and the services settings
// with the cloud web services manager, added once before the first case.
#include <gtest/gtest.h>

#include "Runtime/Networking/ServicesSettings.h"
#include "Runtime/Player/PlayerClasses.h"

namespace {

class CloudClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPlayerClasses();
    RegisterServicesSettingsClasses();
  }
};

[[maybe_unused]] ::testing::Environment* const g_CloudClasses =
    ::testing::AddGlobalTestEnvironment(new CloudClassesEnvironment);

}  // namespace
