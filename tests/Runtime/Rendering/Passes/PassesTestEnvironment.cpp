// The class world of the passes program, recorded once before its first case: camera and GUI
// classes, rendering, textures (the real render texture), meshes, shaders and materials, and
// the test GUI element in the text element's slot.

#include <gtest/gtest.h>

#include "tests/Runtime/Rendering/Passes/PassesTestSupport.h"

namespace {

class PassesClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPassesWorldClasses();
    AddClassImplementation(MakeClassImplementation<TestGUIElement>(nullptr, nullptr, nullptr));
  }
};

[[maybe_unused]] ::testing::Environment* const g_PassesClasses =
    ::testing::AddGlobalTestEnvironment(new PassesClassesEnvironment);

}  // namespace
