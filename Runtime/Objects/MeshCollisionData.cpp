/*
 * Cooks triangle and convex collision meshes on demand through the physics interface and owns the
 * two opaque handles until they are released or replaced. A null handle means nothing is cached,
 * which is what makes the getters cook.
 */
#include "Runtime/Objects/MeshCollisionData.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Objects/ModuleInterfaces.h"

namespace {
void* Cook(Mesh& mesh, IPhysics::CookKind kind) {
  IPhysics* physics = GetPhysicsInterface();
  if (!physics) return nullptr;
  return physics->CookCollisionMesh(mesh, kind, Matrix4x4f::identity, 0);
}
}  // namespace

void MeshCollisionData::Release() {
  IPhysics* physics = GetPhysicsInterface();
  if (m_TriangleMesh && physics) physics->ReleaseTriangleMesh(m_TriangleMesh);
  m_TriangleMesh = nullptr;
  if (m_ConvexMesh && physics) physics->ReleaseConvexMesh(m_ConvexMesh);
  m_ConvexMesh = nullptr;
}

void* MeshCollisionData::GetTriangleMesh(Mesh& mesh) {
  // A cook that returns null is not remembered, so the next call tries again.
  if (!m_TriangleMesh) m_TriangleMesh = Cook(mesh, IPhysics::kCookTriangleMesh);
  return m_TriangleMesh;
}

void* MeshCollisionData::GetConvexMesh(Mesh& mesh) {
  if (!m_ConvexMesh) m_ConvexMesh = Cook(mesh, IPhysics::kCookConvexMesh);
  return m_ConvexMesh;
}

void MeshCollisionData::Prepare(Mesh& mesh, int32_t cookingFlags) {
  // The flags are bits and can be combined: 6 asks for both kinds.
  if ((cookingFlags & kCookTriangles) && !m_TriangleMesh) GetTriangleMesh(mesh);
  if ((cookingFlags & kCookConvex) && !m_ConvexMesh) GetConvexMesh(mesh);
}

void MeshCollisionData::AdoptCookedMeshes(void* convex, void* triangles) {
  IPhysics* physics = GetPhysicsInterface();
  if (convex) {
    // The old handle goes back to physics before it is overwritten, because no other pointer to it
    // is kept here.
    if (m_ConvexMesh && physics) physics->ReleaseConvexMesh(m_ConvexMesh);
    m_ConvexMesh = convex;
  }
  if (triangles) {
    if (m_TriangleMesh && physics) physics->ReleaseTriangleMesh(m_TriangleMesh);
    m_TriangleMesh = triangles;
  }
}
