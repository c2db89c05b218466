// The class world of the global-illumination test program.

#include <gtest/gtest.h>

#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Textures/TextureClasses.h"

namespace {

// Registers the mesh, renderer, shader, material, texture, lightmap settings, light and render
// settings classes once, before the first test runs. The static initializer of g_GIClasses hands
// the environment to gtest, which calls its SetUp ahead of all tests and deletes it at the end, so
// nothing here frees it.
class GIClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterMeshClasses();
    RegisterRendererClasses();
    RegisterShaderClasses();
    RegisterMaterialClasses();
    RegisterTextureClasses();
    RegisterLightmapSettingsClasses();
    RegisterLightClasses();
    RegisterRenderSettingsClasses();
  }
};

[[maybe_unused]] ::testing::Environment* const g_GIClasses =
    ::testing::AddGlobalTestEnvironment(new GIClassesEnvironment);

}  // namespace
