// The class world of the rendering test program, recorded once before its first case: the
// camera, the graphics settings, meshes and the stand-in shader, material and render-texture classes.

#include <gtest/gtest.h>

#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderingClasses.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

namespace {

class RenderingClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterCameraClasses();
    RegisterRenderingClasses();
    RegisterMeshClasses();
    AddRenderingTestClassImplementations();
  }
};

[[maybe_unused]] ::testing::Environment* const g_RenderingClasses =
    ::testing::AddGlobalTestEnvironment(new RenderingClassesEnvironment);

}  // namespace
