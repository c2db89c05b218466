#pragma once
// A mesh collider (class 64): the triangles of a mesh, or their convex hull. Under a plain
// (unsheared, unmirrored) scale it shares the mesh's own cooked mesh and scales its geometry;
// otherwise it cooks a mesh of its own with the vertices transformed, and releases it.
// Configuration errors are queued and logged by the next fixed step. An added one takes its
// object's mesh filter's mesh; meshes are cooked from their welded collision data
// (CollisionMeshCooking.h).

#include "Runtime/Objects/ObjectListNode.h"
#include "Runtime/Physics/Collider.h"

class Mesh;

class MeshCollider : public Collider {
  VELTO_DECLARE_OBJECT_CLASS(MeshCollider, Collider)

 public:
  MeshCollider(MemoryLabel label, ObjectCreationMode mode);
  ~MeshCollider() override;

  static void InitializeClass();

  void OnLoadComplete(int32_t mode) override;
  void ResetToDefaults() override;
  /// A collider added to a game object takes its mesh filter's mesh once it has joined it.
  void OnReset() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  void SetIsTrigger(bool trigger) override;
  void Create(Component* ignoreBody) override;
  void ScaleChanged() override;
  void Cleanup() override;
  void TransformChanged(uint32_t mask) override;

  void SetConvex(bool convex);
  bool GetConvex() const { return m_Convex != 0; }
  void SetSharedMesh(int32_t meshInstanceID);
  int32_t GetSharedMesh() const { return m_Mesh.GetInstanceID(); }
  void SetMeshDirty() { m_MeshDirty = true; }
  bool GetSharedKitMesh() const { return m_SharedKitMesh; }

  /// The queued configuration message (null when none).
  const char* GetQueuedMessage() const { return m_QueuedMessage; }
  void SetQueuedMessage(const char* message) { m_QueuedMessage = message; }

 private:
  /// The kit mesh for the current transform and its geometry scale, or null.
  void* GetKitMesh(Vector3f& scale);
  /// With no mesh set, takes the game object's mesh filter's mesh (creating the shape when
  /// that changes the mesh and the game object is active).
  void TakeMeshFromFilter();

  uint8_t m_Convex = 0;
  bool m_SharedKitMesh = false;
  PPtr<Mesh> m_Mesh;
  int32_t m_MeshInShape = 0;
  ObjectListNode<Object> m_MeshUserNode;
  const char* m_QueuedMessage = nullptr;
  bool m_MeshDirty = true;
};
