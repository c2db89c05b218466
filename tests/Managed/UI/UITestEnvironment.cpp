// The class world of the managed UI test program, set up once before its first case: the
// player's classes, the physics modules and the canvas classes; the scripting runtime with the
// engine's, the UI's and the test scripts' assemblies as the loaded images.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextRenderingModule.h"

namespace {

class UITestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPlayerClasses();
    RegisterPhysicsModule();
    RegisterPhysics2DClasses();
    UI::RegisterCanvasClasses();
    // The fonts the texts lay out with, FreeType set up for the dynamic ones.
    RegisterFontClasses();
    TextRenderingPrivate::InitializeFontClassResources();
    const char* arguments[] = {"velto_managed_ui_tests"};
    InitializeScriptingRuntime("", "", 1, arguments);
    std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                             RuntimeApi::OpenAssembly("VeltoEngine.UI.dll"),
                                             RuntimeApi::OpenAssembly("UITests.dll")};
    SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  }
  void TearDown() override {
    SetPhysicsInterface(nullptr);
    SetPhysics2DInterface(nullptr);
    ShutdownScriptingRuntime();
    // The program ends next: what managed objects still own (text generators) is freed first.
    RuntimeApi::FinalizeEverythingForExit();
    TextRenderingPrivate::CleanupFontClassResources();
  }
};

[[maybe_unused]] ::testing::Environment* const g_UIEnvironment =
    ::testing::AddGlobalTestEnvironment(new UITestEnvironment);

}  // namespace
