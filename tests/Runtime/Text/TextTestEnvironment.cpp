// The class world of the text test program: the player's classes and the font class, added
// once before the first case, with the font class's FreeType set-up; the scripting runtime.

#include <gtest/gtest.h>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture.h"
#include "tests/TestSupport/ScriptingTestRuntime.h"

namespace {

class TextClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPlayerClasses();
    RegisterFontClasses();
    RegisterAllNativeClasses();
    InitializeAllClasses();
    RunClassInitializers();
  }
  void TearDown() override { CleanupAllClasses(); }
};

[[maybe_unused]] ::testing::Environment* const g_TextScripting =
    ::testing::AddGlobalTestEnvironment(new ScriptingTestRuntime(nullptr));
[[maybe_unused]] ::testing::Environment* const g_TextClasses =
    ::testing::AddGlobalTestEnvironment(new TextClassesEnvironment);

}  // namespace
