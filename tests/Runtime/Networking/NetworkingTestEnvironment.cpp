// The class world of the networking test program: the network manager and view classes, added
// once before the first case; each case builds the object model anew.
#include <gtest/gtest.h>

#include "Runtime/Networking/NetworkingClasses.h"

namespace {

class NetworkingClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { RegisterNetworkingClasses(); }
};

[[maybe_unused]] ::testing::Environment* const g_NetworkingClasses =
    ::testing::AddGlobalTestEnvironment(new NetworkingClassesEnvironment);

}  // namespace
