// The class world of the materials test program, recorded once before its first case: every
// listed class, the shader (with its text part) among the implemented ones.

#include <gtest/gtest.h>

#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace {

class MaterialsClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterShaderClasses();
    RegisterAllNativeClasses();
    InitializeAllClasses();
  }
};

[[maybe_unused]] ::testing::Environment* const g_MaterialsClasses =
    ::testing::AddGlobalTestEnvironment(new MaterialsClassesEnvironment);

}  // namespace
