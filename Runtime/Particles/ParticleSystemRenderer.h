#pragma once
// The particle renderer (class 199, renderer type 8): draws the particles of the ParticleSystem
// on its game object as camera-facing, stretched, horizontal or vertical quads, generated anew
// for the current camera into the device's dynamic vertex buffer. Its bounds are the world
// bounds the particle system hands it, not a mesh's.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Particles/ParticleGeometry.h"

class Camera;
class Mesh;
class ParticleSystem;

class ParticleSystemRenderer : public Renderer {
  VELTO_DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer)

 public:
  ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode);
  ~ParticleSystemRenderer() override;

  void CheckConsistency() override;
  void OnReset() override;
  void UpdateTransformInfo() override;
  void UpdateLocalAABB() override;
  void RefreshRegistryMembership() override;
  float GetSortingFudge() const override { return m_Settings.sortingFudge; }

  /// Generates this renderer's quads for the current camera and draws them.
  void Render(int32_t subsetIndex, const VertexInputAssignment& channels) override;

  /// Called by the particle system whenever its bounds change.
  void SetWorldAABB(const AABB& box);
  const AABB& GetStoredWorldAABB() const { return m_WorldAABB; }
  /// The world bounds in the local space of the transform used for rendering.
  AABB GetLocalAABB() const;
  /// The particle system on the game object, or null.
  ParticleSystem* GetParticleSystem() const;

  const ParticleRenderSettings& GetSettings() const { return m_Settings; }
  ParticleRenderSettings& GetWritableSettings() { return m_Settings; }
  /// The view of one camera: matrices, size clamp, emitter transform and sheet tiles.
  void PrepareRenderView(ParticleSystem& system, Camera& camera, ParticleRenderView& view) const;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 private:
  ParticleRenderSettings m_Settings;
  PPtr<Mesh> m_Meshes[4];
  AABB m_WorldAABB{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
};

void RegisterParticleSystemRendererClass();
