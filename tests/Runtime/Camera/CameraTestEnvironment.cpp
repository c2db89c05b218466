// The class world of the camera test program, recorded once before its first case: the camera
// and the stand-in shader, material and render-texture classes (type records keep the factory
// they are first built with).

#include <gtest/gtest.h>

#include "Runtime/Camera/CameraClasses.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

namespace {

class CameraClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterCameraClasses();
    AddRenderingTestClassImplementations();
  }
};

[[maybe_unused]] ::testing::Environment* const g_CameraClasses =
    ::testing::AddGlobalTestEnvironment(new CameraClassesEnvironment);

}  // namespace
