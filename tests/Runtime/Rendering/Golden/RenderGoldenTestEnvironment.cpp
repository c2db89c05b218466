// The class world of the golden rendering program, recorded once before its first case: the
// camera, rendering, texture, mesh, renderer and particle classes (the real render texture) and the stand-in shader and
// material classes, whose passes the OpenGL ES material services draw.

#include <gtest/gtest.h>

#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Rendering/RenderingClasses.h"
#include "Runtime/Textures/TextureClasses.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

namespace {

class RenderGoldenClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterCameraClasses();
    RegisterRenderingClasses();
    RegisterTextureClasses();
    RegisterMeshClasses();
    RegisterRendererClasses();
    RegisterParticleSystemClasses();
    AddClassImplementation(MakeClassImplementation<TestShader>(nullptr, nullptr, nullptr));
    AddClassImplementation(MakeClassImplementation<TestMaterial>(nullptr, nullptr, nullptr));
  }
};

[[maybe_unused]] ::testing::Environment* const g_RenderGoldenClasses =
    ::testing::AddGlobalTestEnvironment(new RenderGoldenClassesEnvironment);

}  // namespace
