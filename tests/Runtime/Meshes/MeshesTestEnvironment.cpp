// The class world of the mesh test program, recorded once before its first case.

#include <gtest/gtest.h>

#include "Runtime/Meshes/Mesh.h"

namespace {

class MeshClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { RegisterMeshClasses(); }
};

[[maybe_unused]] ::testing::Environment* const g_MeshClasses =
    ::testing::AddGlobalTestEnvironment(new MeshClassesEnvironment);

}  // namespace
