// The class world of the physics test program: the player's classes and the physics classes
// (with the cloth, its skinned renderer and the sphere and capsule colliders), added once before
// the first case; each case builds the object model anew.
#include <gtest/gtest.h>

#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Player/PlayerClasses.h"

namespace {

class PhysicsClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterPlayerClasses();
    RegisterPhysicsModule();
    // Not in the player's class list: the cloth, its renderer and its colliders are made by code.
    RegisterClassCallbacks(
        kSkinnedMeshRendererClassID, [] { RegisterClassTypeInfo<SkinnedMeshRenderer>(); }, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(kClothClassID, [] { RegisterClassTypeInfo<Cloth>(); }, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(
        kSphereColliderClassID, [] { RegisterClassTypeInfo<SphereCollider>(); }, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(
        kCapsuleColliderClassID, [] { RegisterClassTypeInfo<CapsuleCollider>(); }, nullptr, nullptr, nullptr);
  }
  void TearDown() override { SetPhysicsInterface(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const g_PhysicsClasses =
    ::testing::AddGlobalTestEnvironment(new PhysicsClassesEnvironment);

}  // namespace
