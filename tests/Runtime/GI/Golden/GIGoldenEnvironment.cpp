// The class world of the GI golden program: the device world's classes and the renderers.

#include <gtest/gtest.h>

#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "tests/Runtime/Rendering/Passes/PassesTestSupport.h"

namespace {

class GIGoldenClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPassesWorldClasses();
    RegisterRendererClasses();
    RegisterLightmapSettingsClasses();
  }
};

[[maybe_unused]] ::testing::Environment* const g_GIGoldenClasses =
    ::testing::AddGlobalTestEnvironment(new GIGoldenClassesEnvironment);

}  // namespace
