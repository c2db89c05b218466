#include "Runtime/Physics/MeshCollider.h"

#include "Runtime/Physics/Rigidbody.h"

#include <cmath>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Serialization/Transfers.h"

using namespace physx;

namespace {

constexpr const char* kConcaveTrigger = "Triggers on concave MeshColliders are not supported";
constexpr const char* kNonKinematic =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Velto 5.\nIf you want to use a "
    "non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
constexpr const char* kConcaveTriggerQueued =
    "Non-convex MeshCollider cannot be used as a trigger in Velto 5.\nIf you want to use this mesh as a trigger you "
    "have to make the MeshCollider convex.";

void HandleMeshDeleted(Object* receiver, int32_t, MessageData&) { static_cast<MeshCollider*>(receiver)->Cleanup(); }
void HandleMeshModified(Object* receiver, int32_t, MessageData&) {
  static_cast<MeshCollider*>(receiver)->SetMeshDirty();
}

void ReleaseKitMesh(void* mesh, bool convex) {
  if (!mesh) return;
  if (convex)
    static_cast<PxConvexMesh*>(mesh)->release();
  else
    static_cast<PxTriangleMesh*>(mesh)->release();
}

}  // namespace

MeshCollider::MeshCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode), m_MeshUserNode(this) {}

MeshCollider::~MeshCollider() {
  m_MeshUserNode.RemoveFromList();
  if (PhysicsManager* manager = GetPhysicsManagerPtr()) manager->UnqueueColliderMessage(*this);
}

void MeshCollider::InitializeClass() {
  RegisterMessageCallback(kMeshColliderClassID, kOnDidModifyMeshDelete, &HandleMeshDeleted, kMessageParameterNone);
  RegisterMessageCallback(kMeshColliderClassID, kOnDidModifyMesh, &HandleMeshModified, kMessageParameterNone);
}

template <class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  transfer.Transfer(m_Convex, "m_Convex");
  transfer.Align();
  transfer.Transfer(m_Mesh, "m_Mesh");
}

VELTO_INSTANTIATE_TRANSFER(MeshCollider)
VELTO_IMPLEMENT_TRANSFER_SLOTS(MeshCollider)

void MeshCollider::OnLoadComplete(int32_t mode) {
  if (m_Shape) {
    const bool shapeConvex = m_Shape->getGeometryType() == PxGeometryType::eCONVEXMESH;
    if (shapeConvex != (m_Convex != 0)) SetConvex(m_Convex != 0);
    if (m_Shape) SetSharedMesh(m_Mesh.GetInstanceID());
  }
  Super::OnLoadComplete(mode);
}

void MeshCollider::TakeMeshFromFilter() {
  GameObject* gameObject = GetGameObjectPtr();
  if (!gameObject || m_Mesh.GetInstanceID() != 0) return;
  auto* filter = static_cast<MeshFilter*>(gameObject->QueryComponentExactClass(kMeshFilterClassID));
  if (!filter) return;
  const int32_t mesh = filter->GetMeshReference();
  if (mesh == m_Mesh.GetInstanceID()) return;
  m_Mesh.SetInstanceID(mesh);
  if (gameObject->IsActive()) Create(nullptr);
}

void MeshCollider::ResetToDefaults() {
  Super::ResetToDefaults();
  TakeMeshFromFilter();
  m_Convex = 0;
  m_MeshDirty = true;
}

// Components are reset before they join their game object, so the filter is looked for again
// once they have.
void MeshCollider::OnReset() {
  Super::OnReset();
  TakeMeshFromFilter();
}

void MeshCollider::SetIsTrigger(bool trigger) {
  if (trigger && !m_Convex) {
    ErrorStringObject(kConcaveTrigger, GetInstanceID());
    return;
  }
  Collider::SetIsTrigger(trigger);
}

void MeshCollider::SetConvex(bool convex) {
  if (!convex && m_IsTrigger) {
    ErrorStringObject(kConcaveTrigger, GetInstanceID());
    return;
  }
  m_Convex = convex ? 1 : 0;
  if (IsActiveAndEnabled()) Create(nullptr);
}

void MeshCollider::SetSharedMesh(int32_t meshInstanceID) {
  if (meshInstanceID == m_MeshInShape && !m_MeshDirty) return;
  m_Mesh.SetInstanceID(meshInstanceID);
  if (IsActiveAndEnabled()) Create(nullptr);
}

void* MeshCollider::GetKitMesh(Vector3f& scale) {
  Mesh* mesh = m_Mesh;
  Transform* transform = GetTransform();
  if (!mesh || !transform || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0) return nullptr;
  Matrix4x4f world;
  const uint32_t bits = transform->CalculateLocalToWorld(world);
  const Matrix4x4f m = transform->GetWorldScaleMatrix();
  bool specific = mesh->GetCollisionData().IsDirty();
  if (bits & kNonUniformScaleTransform) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const float v = m.Get(r, c);
        if (r != c && (std::isnan(v) || std::fabs(v) > 0.01f)) specific = true;
        if (r == c && v < 0) specific = true;
      }
  }
  if (specific) {
    if (!mesh->GetIsReadable()) {
      ErrorStringObject(
          "This MeshCollider requires the mesh to be marked as readable in order to be usable with the given "
          "transform.",
          GetInstanceID());
      return nullptr;
    }
    m_SharedKitMesh = false;
    scale = Vector3f(1, 1, 1);
    return CreateCollisionMesh(*mesh, m_Convex != 0, m, int32_t(bits));
  }
  scale = Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
  m_SharedKitMesh = true;
  return m_Convex ? mesh->GetCollisionConvexMesh() : mesh->GetCollisionTriangleMesh();
}

void MeshCollider::Create(Component* ignoreBody) {
  if (m_Shape) Cleanup();
  m_MeshInShape = m_Mesh.GetInstanceID();
  Vector3f scale(1, 1, 1);
  void* kitMesh = GetKitMesh(scale);
  if (!kitMesh) return;
  if (Mesh* mesh = m_Mesh) {
    m_MeshUserNode.RemoveFromList();
    mesh->GetObjectList().push_back(m_MeshUserNode);
  }
  PhysicsManager* manager = GetPhysicsManagerPtr();
  if (manager) manager->UnqueueColliderMessage(*this);
  const PxMeshScale meshScale(PxVec3(scale.x, scale.y, scale.z), PxQuat());
  if (m_Convex) {
    CreateActorAndShape(PxConvexMeshGeometry(static_cast<PxConvexMesh*>(kitMesh), meshScale), ignoreBody);
  } else if (const Rigidbody* body = FindAttachedRigidbody(ignoreBody); body && !body->GetIsKinematic()) {
    if (manager) manager->QueueColliderMessage(*this, kNonKinematic);
  } else if (m_IsTrigger) {
    if (manager) manager->QueueColliderMessage(*this, kConcaveTriggerQueued);
  } else {
    CreateActorAndShape(PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(kitMesh), meshScale), ignoreBody);
  }
  // A mesh cooked for this collider alone is kept by its shape; without a shape it goes now.
  if (!m_SharedKitMesh) ReleaseKitMesh(kitMesh, m_Convex != 0);
  m_MeshDirty = false;
}

void MeshCollider::ScaleChanged() {
  if (!m_Shape) return;
  const bool wasShared = m_SharedKitMesh;
  Vector3f scale(1, 1, 1);
  void* kitMesh = GetKitMesh(scale);
  if (!kitMesh) {
    m_SharedKitMesh = wasShared;
    WarningStringObject("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.",
                        GetInstanceID());
    return;
  }
  const PxMeshScale meshScale(PxVec3(scale.x, scale.y, scale.z), PxQuat());
  if (m_Shape->getGeometryType() == PxGeometryType::eCONVEXMESH)
    m_Shape->setGeometry(PxConvexMeshGeometry(static_cast<PxConvexMesh*>(kitMesh), meshScale));
  else
    m_Shape->setGeometry(PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(kitMesh), meshScale));
  // The shape holds the new mesh; a mesh cooked for this collider alone drops its creator's
  // reference (the shape that used the previous one has let it go).
  if (!m_SharedKitMesh) ReleaseKitMesh(kitMesh, m_Shape->getGeometryType() == PxGeometryType::eCONVEXMESH);
}

void MeshCollider::Cleanup() {
  m_MeshUserNode.RemoveFromList();
  if (PhysicsManager* manager = GetPhysicsManagerPtr()) manager->UnqueueColliderMessage(*this);
  Collider::Cleanup();
  m_MeshDirty = false;
}

void MeshCollider::TransformChanged(uint32_t mask) {
  Collider::TransformChanged(mask);
  if (!m_Shape) {
    if (IsActiveAndEnabled()) Create(nullptr);
    return;
  }
  if (mask & kTransformScaleChanged) ScaleChanged();
  PxRigidActor* actor = m_Shape->getActor();
  if (!actor || !actor->userData) {
    UpdateStaticPose();
    return;
  }
  UpdateBodyLocalPose();
  const Rigidbody* body = GetRigidbody();
  if ((mask & kTransformScaleChanged) || (body && body->GetGameObjectPtr() != GetGameObjectPtr())) UpdateBodyMass();
}
