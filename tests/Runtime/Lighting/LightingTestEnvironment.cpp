// The class world of the lighting test program: the light class beside the object model's, and
// the flare asset a light may name.

#include <gtest/gtest.h>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Rendering/Flare.h"

namespace {

class LightingClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterLightClasses();
    RegisterRenderSettingsClasses();
    RegisterFlareClasses();
  }
};

[[maybe_unused]] ::testing::Environment* const g_LightingClasses =
    ::testing::AddGlobalTestEnvironment(new LightingClassesEnvironment);

}  // namespace
