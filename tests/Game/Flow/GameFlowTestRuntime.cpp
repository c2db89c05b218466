// The game flow test program's scripting runtime: started once with the engine's, the game's
// and the tests' images, so engine objects get their managed wrappers and the log its calls.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace {
class GameFlowRuntime : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* arguments[] = {"velto_game_flow_tests"};
    InitializeScriptingRuntime("", "", 1, arguments);
    std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                             RuntimeApi::OpenAssembly("Assembly-CSharp.dll"),
                                             RuntimeApi::OpenAssembly("GameFlowTests.dll")};
    SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  }
  void TearDown() override { ShutdownScriptingRuntime(); }
};
[[maybe_unused]] ::testing::Environment* const g_GameFlowRuntime =
    ::testing::AddGlobalTestEnvironment(new GameFlowRuntime);
}  // namespace
