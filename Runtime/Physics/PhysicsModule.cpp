/*
 * Connects the PhysX-based physics code to the engine by registering its classes and installing
 * one IPhysics object that forwards to mesh cooking, cloth, rigid bodies and the physics manager.
 * Cooked meshes and cloths cross that interface as untyped pointers, so a caller has to hand each
 * one back to the method that matches its real type. RegisterPhysicsModule registers the classes
 * before it installs the interface. The factory for managed collisions is set separately and may
 * be absent at that time.
 */
#include "Runtime/Physics/PhysicsModule.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"

namespace {

ManagedCollisionFactory s_CollisionFactory = nullptr;

class PhysicsModule final : public IPhysics {
 public:
  void* CookCollisionMesh(Mesh& mesh, CookKind kind, const Matrix4x4f& transform, int32_t flags) override {
    return CreateCollisionMesh(mesh, kind == kCookConvexMesh, transform, flags);
  }
  void ReleaseTriangleMesh(void* cooked) override {
    // A cast from void* checks nothing, so the pointer must really be a PxTriangleMesh; convex
    // meshes belong in ReleaseConvexMesh.
    if (cooked) static_cast<physx::PxTriangleMesh*>(cooked)->release();
  }
  void ReleaseConvexMesh(void* cooked) override {
    if (cooked) static_cast<physx::PxConvexMesh*>(cooked)->release();
  }
  void* CreateMeshFromCookedData(bool convex, const void* data, uint32_t size) override {
    // The leading :: selects the free function; without it the name would find this method and
    // recurse without end.
    return ::CreateMeshFromCookedData(convex, data, size);
  }
  void SetupCloth(void* cloth, const void* vertices, const void* normals, const void*, int32_t stride,
                  int32_t flags) override {
    if (!cloth) return;
    auto& target = *static_cast<Cloth*>(cloth);
    target.SetupFromSkinnedVertices(vertices, normals, stride);
    // Any nonzero value asks for the write-back, which has to follow the setup.
    if (flags) target.WriteBack();
  }
  AABB GetClothWorldBounds(void* cloth) override {
    // A missing cloth gives a zero-sized box at the origin instead of an error.
    if (!cloth) return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const auto& source = *static_cast<const Cloth*>(cloth);
    return AABB(source.GetBoundsCenter(), source.GetBoundsExtents());
  }
  Vector3f GetGravity() override {
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager ? manager->GetGravity() : Vector3f(0, -9.81f, 0);
  }
  void* CreateManagedCollision(void* record) override {
    return s_CollisionFactory ? s_CollisionFactory(record) : nullptr;
  }
  Vector3f GetRigidbodyVelocity(Object& body) override {
    // An object of another class gives null here, and its velocity then reads as zero.
    auto* rigidbody = dynamic_cast<Rigidbody*>(&body);
    return rigidbody ? rigidbody->GetVelocity() : Vector3f(0, 0, 0);
  }
  void SetRigidbodyState(Object& body, const RigidbodyStateRecord& state) override {
    auto* rigidbody = dynamic_cast<Rigidbody*>(&body);
    if (!rigidbody) return;
    // The setters check their own input: a rotation that is not unit length is refused with a
    // logged error while the other values still apply. Position and rotation each keep the other
    // half of the actor's pose, so the two calls combine.
    rigidbody->SetPosition(state.position);
    rigidbody->SetRotation(Quaternionf(state.rotation[0], state.rotation[1], state.rotation[2], state.rotation[3]));
    rigidbody->SetVelocity(state.velocity);
    rigidbody->SetAngularVelocity(state.angularVelocity);
  }
  void GetRigidbodyState(Object& body, RigidbodyStateRecord& state) override {
    auto* rigidbody = dynamic_cast<Rigidbody*>(&body);
    // Without an actor the record keeps whatever the caller had in it.
    if (!rigidbody || !rigidbody->GetActor()) return;
    const Quaternionf q = rigidbody->GetRotation();
    state.position = rigidbody->GetPosition();
    state.rotation[0] = q.x, state.rotation[1] = q.y, state.rotation[2] = q.z, state.rotation[3] = q.w;
    state.velocity = rigidbody->GetVelocity();
    state.angularVelocity = rigidbody->GetAngularVelocity();
  }
};

PhysicsModule* s_Module = nullptr;

}  // namespace

void RegisterPhysicsClasses() {
  // The unary plus turns a lambda without captures into a plain function pointer.
  AddClassImplementation(MakeClassImplementation<PhysicsManager>(
      +[] { PhysicsManager::InitializeClass(); }, nullptr, +[] { PhysicsManager::CleanupClass(); }));
  AddClassImplementation(MakeClassImplementation<Collider>(
      +[] { Collider::InitializeClass(); }, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<BoxCollider>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<MeshCollider>(
      +[] { MeshCollider::InitializeClass(); }, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<CharacterController>(
      +[] { CharacterController::InitializeClass(); }, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<Rigidbody>(
      +[] { Rigidbody::InitializeClass(); }, nullptr, +[] {}));
  AddClassImplementation(MakeClassImplementation<SphereCollider>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<CapsuleCollider>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<Cloth>(nullptr, nullptr, nullptr));
}

void RegisterPhysicsModule() {
  RegisterPhysicsClasses();
  // A repeated call reuses the object, so pointers from GetPhysicsModule stay valid.
  if (!s_Module) s_Module = new PhysicsModule;
  SetPhysicsInterface(s_Module);
}

IPhysics* GetPhysicsModule() { return s_Module; }

void SetManagedCollisionFactory(ManagedCollisionFactory factory) { s_CollisionFactory = factory; }
