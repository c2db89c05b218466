// The scripting runtime of the test program, started once with the engine's, the toolkit's
// and these tests' assemblies as the loaded images.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
class WidgetToolkitRuntime : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* arguments[] = {"velto_toolkit_widgets_tests"};
    InitializeScriptingRuntime("", "", 1, arguments);
    std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                             RuntimeApi::OpenAssembly("Assembly-CSharp.dll"),
                                             RuntimeApi::OpenAssembly("WidgetToolkitTests.dll")};
    SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  }
  void TearDown() override {
    ShutdownScriptingRuntime();
    // The program ends next: what managed objects still own (the colour picker's class-wide
    // curves, say) is freed first, as the player does at its exit.
    RuntimeApi::FinalizeEverythingForExit();
  }
};
[[maybe_unused]] ::testing::Environment* const g_WidgetToolkitRuntime =
    ::testing::AddGlobalTestEnvironment(new WidgetToolkitRuntime);
}  // namespace
