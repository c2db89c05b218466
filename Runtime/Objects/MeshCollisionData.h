#pragma once
// The cooked collision meshes of one mesh, kept with the mesh and made on first use through the
// 3D physics module. Without that module nothing is cooked and every query answers null.

#include <cstdint>

class Mesh;

class MeshCollisionData {
 public:
  /// The mesh's collision-cooking flags.
  enum CookingFlags : int32_t { kCookConvex = 2, kCookTriangles = 4 };

  MeshCollisionData() = default;
  ~MeshCollisionData() { Release(); }
  MeshCollisionData(const MeshCollisionData&) = delete;
  MeshCollisionData& operator=(const MeshCollisionData&) = delete;

  /// Releases the triangle mesh, then the convex mesh, through the physics module.
  void Release();
  /// Run whenever the mesh's vertices or indices change: marks the cooked meshes stale.
  void MarkDirty() {
    if (m_TriangleMesh || m_ConvexMesh) m_Dirty = 1;
  }
  bool IsDirty() const { return m_Dirty != 0; }

  /// The cached cooked meshes, cooked with the identity matrix on first use.
  void* GetTriangleMesh(Mesh& mesh);
  void* GetConvexMesh(Mesh& mesh);
  /// Cooks what the mesh's flags ask for and is not cached yet: triangles first, then convex.
  void Prepare(Mesh& mesh, int32_t cookingFlags);
  /// Adopts meshes the physics module made from pre-cooked bytes; null keeps what is cached
  /// (an earlier cooked mesh of that kind is released first).
  void AdoptCookedMeshes(void* convex, void* triangles);
  /// The preparation step run when the mesh has finished loading; nothing to do today.
  void OnMeshLoadComplete() {}

 private:
  void* m_ConvexMesh = nullptr;
  void* m_TriangleMesh = nullptr;
  uint8_t m_Dirty = 0;
};
