// The guide test program's scripting runtime: started once with the engine's and the game's
// images, so engine objects get their managed wrappers.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
class GuideRuntime : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* arguments[] = {"velto_game_guide_tests"};
    InitializeScriptingRuntime("", "", 1, arguments);
    std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                             RuntimeApi::OpenAssembly("Assembly-CSharp.dll"),
                                             RuntimeApi::OpenAssembly("GameGuideTests.dll")};
    SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  }
  void TearDown() override { ShutdownScriptingRuntime(); }
};
[[maybe_unused]] ::testing::Environment* const g_GuideRuntime = ::testing::AddGlobalTestEnvironment(new GuideRuntime);
}  // namespace
