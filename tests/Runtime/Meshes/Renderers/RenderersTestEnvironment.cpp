// The class world of the renderer test program, recorded once before its first case.

#include <gtest/gtest.h>

#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Textures/TextureClasses.h"

namespace {

class RendererClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterMeshClasses();
    RegisterRendererClasses();
    RegisterShaderClasses();
    RegisterMaterialClasses();
    RegisterTextureClasses();
  }
};

[[maybe_unused]] ::testing::Environment* const g_RendererClasses =
    ::testing::AddGlobalTestEnvironment(new RendererClassesEnvironment);

}  // namespace
