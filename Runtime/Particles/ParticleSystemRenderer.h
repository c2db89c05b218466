#pragma once
// The particle renderer (class 199, renderer type 8): draws the particles of the ParticleSystem on
// its game object as camera-facing, stretched, horizontal or vertical quads or as mesh copies,
// generated anew for each camera into the device's dynamic vertex buffer by geometry jobs
// (PrepareGeometryBatch) and drawn by Render and RenderMultiple. Its bounds are the world bounds
// the particle system hands it, not a mesh's.
//
// The particle renderer (class 199, renderer type 8; registered with the
// system's class): its stored settings repaired on load, the system's world bounds taken as they
// are (handed over after every update and on a suspended system's move; the measured box grows by
// the renderer's stretched tails, mesh extent and pivot, copied into the system's run-time state on
// the main thread before it is measured), the scene only beside a system.
//
// Render runs the type-8 callback for one renderer and RenderMultiple draws mesh renderers range by
// range and every quad renderer of the batcher's run in one chunk draw of runs of at most 16384
// quads. The cached meshes (one submesh each, strips converted, packed to the front) follow the
// mesh's object list and drop a deleted mesh.
//
// The particle system's class initialisation registers its batch callback for renderer type 8 among
// the cull's renderer-type hooks (ParticleSystem::PrepareRenderersForCamera: the update jobs and
// the last batch's CPU fence waited for, then ParticleSystemRenderer::PrepareGeometryBatch): per
// visible renderer not already built for this camera's culling mask and world-to-clip matrix in a
// live chunk, one geometry job holding a reference on the live storage and its eight appearance
// modules (the last holder frees them, ParticleRenderValues.h), all quad-mode jobs in one
// dynamic-vertex-buffer chunk and all mesh-mode jobs in another (ScheduleDynamicGeometryJobs, each
// renderer's offset a multiple of its stride in a chunk of the common stride; an index-only entry
// writes the shared quad pattern on devices without native quads), then InsertCpuFence, on which
// the next particle update waits.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/ObjectListNode.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Particles/ParticleMeshGeometry.h"

class Camera;
class Mesh;
class ParticleSystem;

/// Where a renderer's geometry of the last preparation lies, and for which view.
struct ParticleRendererFrameData {
  DynamicVBOChunkHandle chunk;
  uint32_t vertexByteOffset = 0;
  uint32_t indexByteOffset = 0;
  uint32_t particleCount = 0;
  Matrix4x4f worldMatrix = Matrix4x4f::identity;
  /// The draw ranges for drawing (its mesh references are not held here).
  ParticleMeshRenderData mesh;
  Matrix4x4f worldToClip = Matrix4x4f::identity;
  uint32_t cullingMask = 0;
};

class ParticleSystemRenderer : public Renderer {
  VELTO_DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer)

 public:
  ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode);
  ~ParticleSystemRenderer() override;

  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  void CheckConsistency() override;
  void OnReset() override;
  void UpdateTransformInfo() override;
  void UpdateLocalAABB() override;
  void RefreshRegistryMembership() override;
  /// The renderer's own visibility change, then the particle system's suspension or catch-up.
  void BecameVisible() override;
  void BecameInvisible() override;
  float GetSortingFudge() const override { return m_Settings.sortingFudge; }
  uint32_t GetBatchingFlags() const override { return 1; }

  /// Generates this renderer's geometry for the current camera (unless it exists) and draws it.
  void Render(int32_t subsetIndex, const VertexInputAssignment& channels) override;
  /// Draws the batcher's particle renderers: mesh renderers range by range, every quad renderer
  /// in one chunk draw.
  void RenderMultiple(const DrawBatchFrame& frame, const DrawBatchPass& pass) override;
  /// The draws of a list of renderers whose geometry was prepared for the current camera.
  static void DrawRenderers(ParticleSystemRenderer* const* renderers, size_t count,
                            const VertexInputAssignment& channels);
  /// Builds the geometry of the visible particle renderers for `camera` in jobs: one chunk for
  /// the quad modes, one for the mesh mode.
  static void PrepareGeometryBatch(BaseRenderer* const* renderers, size_t count, Camera& camera);

  /// Called by the particle system whenever its bounds change.
  void SetWorldAABB(const AABB& box);
  const AABB& GetStoredWorldAABB() const { return m_WorldAABB; }
  /// The world bounds in the local space of the transform used for rendering.
  AABB GetLocalAABB() const;
  /// The particle system on the game object, or null.
  ParticleSystem* GetParticleSystem() const;

  const ParticleRenderSettings& GetSettings() const { return m_Settings; }
  ParticleRenderSettings& GetWritableSettings() { return m_Settings; }
  PPtr<Mesh>& GetMeshReference(int slot) { return m_Meshes[slot]; }
  /// Rebuilds the cached meshes and their triangle lists from the four references.
  void UpdateCachedMeshes();
  /// Drops every cached slot holding the mesh (the references stay).
  void OnMeshDeleted(Mesh* mesh);
  Mesh* GetCachedMesh(int slot) const { return m_CachedMeshes[slot]; }
  const ParticleMeshIndices* GetCachedIndices(int slot) const { return m_CachedIndices[slot]; }
  float GetMaxMeshExtent() const { return m_MaxMeshExtent; }
  const ParticleRendererFrameData& GetFrameData() const { return m_Frame; }
  /// The view of one camera: matrices, size clamp, emitter transform and sheet tiles.
  void PrepareRenderView(ParticleSystem& system, Camera& camera, ParticleRenderView& view) const;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 private:
  void ClearCachedMesh(int slot);

  ParticleRenderSettings m_Settings;
  PPtr<Mesh> m_Meshes[kMaxParticleMeshes];
  Mesh* m_CachedMeshes[kMaxParticleMeshes] = {};
  ParticleMeshIndices* m_CachedIndices[kMaxParticleMeshes] = {};
  ObjectListNode<Object> m_MeshUserNodes[kMaxParticleMeshes];
  float m_MaxMeshExtent = 0.0f;
  AABB m_WorldAABB{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
  ParticleRendererFrameData m_Frame;
};

void RegisterParticleSystemRendererClass();
