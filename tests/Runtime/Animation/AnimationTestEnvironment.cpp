// The class world of the animation test program: the legacy Animation class, the director player
// and the Animator, and the mesh and the skinned renderer (for the skinned roots of animator
// bindings) beside the object model's.

#include <gtest/gtest.h>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace {

class AnimationClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterAnimationClasses();
    RegisterDirectorClasses();
    RegisterAnimatorClasses();
    RegisterMeshClasses();
    AddClassImplementation(MakeClassImplementation<SkinnedMeshRenderer>(nullptr, nullptr, nullptr));
  }
};

[[maybe_unused]] ::testing::Environment* const g_AnimationClasses =
    ::testing::AddGlobalTestEnvironment(new AnimationClassesEnvironment);

}  // namespace
