// The class world of the passes program, recorded once before its first case: camera and GUI
// classes, rendering, textures (the real render texture), meshes, shaders, materials, fonts,
// canvases, and the test GUI element in the text element's slot.

#include <gtest/gtest.h>

#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "tests/Runtime/Rendering/Passes/PassesTestSupport.h"

namespace {

class PassesClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPassesWorldClasses();
    UI::RegisterCanvasClasses();
    AddClassImplementation(MakeClassImplementation<TestGUIElement>(nullptr, nullptr, nullptr));
    // The font class alone (the text element's slot is the test element's), with FreeType.
    using TextRenderingPrivate::Font;
    AddClassImplementation(MakeClassImplementation<Font>(nullptr, nullptr, nullptr));
    TextRenderingPrivate::InitializeFontClassResources();
  }
  void TearDown() override { TextRenderingPrivate::CleanupFontClassResources(); }
};

[[maybe_unused]] ::testing::Environment* const g_PassesClasses =
    ::testing::AddGlobalTestEnvironment(new PassesClassesEnvironment);

}  // namespace
