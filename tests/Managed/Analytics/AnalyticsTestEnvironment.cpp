// The class world of the analytics test program, set up once before its first case: the
// player's classes (managers, the script behaviour), the services settings with the cloud web
// services manager the client's channel reaches, and the scripting runtime with the engine's
// and the analytics client's assemblies as the loaded images.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Networking/ServicesSettings.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {

class AnalyticsTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPlayerClasses();
    RegisterServicesSettingsClasses();
    const char* arguments[] = {"velto_managed_analytics_tests"};
    InitializeScriptingRuntime("", "", 1, arguments);
    std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                             RuntimeApi::OpenAssembly("VeltoEngine.Analytics.dll")};
    SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  }
  void TearDown() override { ShutdownScriptingRuntime(); }
};

[[maybe_unused]] ::testing::Environment* const g_AnalyticsEnvironment =
    ::testing::AddGlobalTestEnvironment(new AnalyticsTestEnvironment);

}  // namespace
