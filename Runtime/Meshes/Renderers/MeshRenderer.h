#pragma once
// A game object draws a mesh through two components: the MeshFilter (class 33) holds which
// mesh, the MeshRenderer (class 23) draws it with the renderer's materials, one submesh per
// material. The filter pushes its mesh to the renderer of its game object whenever it changes
// (set, load, or any component added); the renderer caches the resolved mesh, listens to its
// change messages and derives its bounds from it.

#include "Runtime/Meshes/Renderers/Renderer.h"

class Mesh;

class MeshFilter : public Component {
  VELTO_DECLARE_OBJECT_CLASS(MeshFilter, Component)

 public:
  MeshFilter(MemoryLabel label, ObjectCreationMode mode);
  ~MeshFilter() override;

  void OnLoadComplete(int32_t mode) override;

  int32_t GetMeshReference() const { return m_Mesh.GetInstanceID(); }
  /// Stores the mesh and hands it to the game object's MeshRenderer.
  void SetMeshReference(int32_t instanceID);
  void SetSharedMesh(Mesh* mesh);
  /// The shared mesh (loaded when needed), or null.
  Mesh* GetSharedMesh() const;
  /// The mesh owned by this filter, made from the shared one on first use (the managed "mesh").
  Mesh* GetInstantiatedMesh();
  /// Hands the mesh to the MeshRenderer of the game object when it holds another one.
  void PushMeshToRenderer();

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();

 private:
  PPtr<Mesh> m_Mesh;
};

class MeshRenderer : public Renderer {
  VELTO_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer)

 public:
  MeshRenderer(MemoryLabel label, ObjectCreationMode mode);
  ~MeshRenderer() override;

  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  void UpdateLocalAABB() override;

  // --- drawing -----------------------------------------------------------------------------------
  void Render(int32_t subsetIndex, const VertexInputAssignment& channels) override;
  int32_t Flatten(RenderNodeQueue& queue, uint32_t argumentA, uint32_t argumentB, int32_t replacementKey) override;
  uint32_t GetBatchingFlags() const override { return 1; }
  /// Draws a run of this renderer kind's draws through dynamic batching.
  void RenderMultiple(const DrawBatchFrame& frame, const DrawBatchPass& pass) override;
  uint32_t GetStaticBatchId() const;
  uint32_t GetMeshPoolIndex() const;

  // --- the mesh ----------------------------------------------------------------------------------
  void SetMeshReference(int32_t instanceID);
  int32_t GetMeshReference() const { return m_MeshReference.GetInstanceID(); }
  Mesh* GetCachedMesh() const { return m_CachedMesh; }
  Mesh* GetAdditionalVertexStreams() const;
  void SetAdditionalVertexStreams(Mesh* mesh);
  /// Resolves the mesh reference; a changed mesh drops the static-batching subset indices
  /// (when it replaces another), marks the bounds dirty and moves the user link.
  void UpdateCachedMesh();
  /// The mesh is being destroyed: the renderer forgets it.
  void ForgetCachedMesh() { m_CachedMesh = nullptr; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();

 private:
  ObjectListNode<Object> m_MeshUserNode;
  Mesh* m_CachedMesh = nullptr;
  PPtr<Mesh> m_MeshReference;
  PPtr<Mesh> m_AdditionalVertexStreams;
};
