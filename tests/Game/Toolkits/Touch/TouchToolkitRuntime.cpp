// The scripting runtime of the test program, started once with the engine's, the game's and
// these tests' assemblies as the loaded images.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
class TouchToolkitRuntime : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* arguments[] = {"velto_toolkit_touch_tests"};
    InitializeScriptingRuntime("", "", 1, arguments);
    std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                             RuntimeApi::OpenAssembly("Assembly-CSharp.dll"),
                                             RuntimeApi::OpenAssembly("TouchToolkitTests.dll")};
    SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  }
  void TearDown() override { ShutdownScriptingRuntime(); }
};
[[maybe_unused]] ::testing::Environment* const g_TouchToolkitRuntime =
    ::testing::AddGlobalTestEnvironment(new TouchToolkitRuntime);
}  // namespace
