// The class world of the materials test program, recorded once before its first case: the
// shader and material classes (type records keep the factory they are first built with).

#include <gtest/gtest.h>

#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace {

class MaterialsClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterShaderClasses();
    RegisterMaterialClasses();
    RegisterAllNativeClasses();
    InitializeAllClasses();
  }
};

[[maybe_unused]] ::testing::Environment* const g_MaterialsClasses =
    ::testing::AddGlobalTestEnvironment(new MaterialsClassesEnvironment);

}  // namespace
