// The class world of the render-loop program, recorded once before its first case: the camera,
// rendering and texture classes with the real shader, material and mesh classes.

#include <gtest/gtest.h>

#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderingClasses.h"
#include "Runtime/Textures/TextureClasses.h"

namespace {

class RenderLoopClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterCameraClasses();
    RegisterRenderingClasses();
    RegisterTextureClasses();
    RegisterShaderClasses();
    RegisterMaterialClasses();
    RegisterMeshClasses();
  }
};

[[maybe_unused]] ::testing::Environment* const g_RenderLoopClasses =
    ::testing::AddGlobalTestEnvironment(new RenderLoopClassesEnvironment);

}  // namespace
