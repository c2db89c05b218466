#pragma once
// The cloth behaviour: the mesh of the skinned-mesh renderer on its game object as a kit cloth of
// the separate cloth scene. Every welded vertex is a particle; each frame the renderer's freshly
// skinned vertices say how far the particles may move (the motion constraints) and how far behind
// the skinned surface they may not go (the separation constraints); sphere and capsule colliders
// push them; after the cloth scene's step the particles and their normals go back into the
// renderer's skinned vertices. Class 183, loaded with scenes. Main thread only; the cloth scene
// steps on the job system between set-up and write-back.
//
// The kit cloth is built from the renderer's welded mesh, with fixed particles where the
// coefficients' distance is 0, and its settings held to their ranges with their messages. Each
// frame IPhysics::SetupCloth gives it the renderer's skinned vertices as the motion and separation
// constraints and the sphere and capsule colliders as collision spheres in the root's frame; the
// write-back takes the renderer's skinned buffer again and writes the particles, blended towards
// the skinned positions by the skinned blend, and their normals only when that buffer still holds
// the vertices.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"

class Mesh;
class SkinnedMeshRenderer;
class Transform;
namespace physx {
class PxCloth;
}

/// Two sphere colliders (instance ids): each a collision sphere, both together a tapered capsule.
struct ClothSphereColliderPair {
  int32_t first = 0;
  int32_t second = 0;
};
/// How far a particle may leave its skinned position, and how far behind the skinned surface
/// (along the normal) it may not go.
struct ClothConstrainCoefficients {
  float maxDistance = 3.4028235e38f;
  float collisionSphereDistance = 3.4028235e38f;
};
/// A collision sphere in the renderer root's position-and-rotation frame.
struct ClothCollisionSphere {
  Vector3f centre;
  float radius;
};

class Cloth : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(Cloth, Behaviour, kClothClassID)

 public:
  Cloth(MemoryLabel label, ObjectCreationMode mode);
  ~Cloth() override;

  void ResetToDefaults() override;
  void OnLoadComplete(int32_t mode) override;
  void AddToManager() override {}
  void RemoveFromManager() override {}
  void OnWillDestroy() override;
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Builds the kit cloth from the renderer's mesh (logging why when it cannot).
  void InitializeFromSkinnedMesh();
  /// The renderer's freshly skinned vertices (positions, normals or null, stride in bytes).
  void SetupFromSkinnedVertices(const void* positions, const void* normals, int32_t stride);
  /// The simulated particles and their normals into the renderer's skinned vertices.
  void WriteBack();
  void ApplySettings();
  void Release();
  void ComputeParticleNormals();
  void UpdateCollisionSpheres();
  void SetupCollisionShapes();

  void SetBendingStiffness(float value);
  void SetStretchingStiffness(float value);
  void SetUseTethers(bool value);
  void SetUseGravity(bool value);
  void SetDamping(float value);
  void SetInertiaScale(float value);
  void SetFriction(float value);
  void SetCollisionMassScale(float value);
  void SetUseContinuousCollision(bool value);
  void SetUseVirtualParticles(bool value);
  void SetSolverFrequency(uint32_t value);
  void SetSleepThreshold(float value);
  void SetSkinnedBlend(float value) { m_SkinnedBlend = value; }
  void SetSphereColliders(const std::vector<ClothSphereColliderPair>& pairs);
  void SetCapsuleColliders(const std::vector<int32_t>& capsules);
  void SetCoefficients(const std::vector<ClothConstrainCoefficients>& coefficients) { m_Coefficients = coefficients; }
  /// The next set-up puts the particles back at the skinned positions.
  void ClearTransformMotion() { m_TeleportPending = true; }

  float GetBendingStiffness() const { return m_BendingStiffness; }
  float GetStretchingStiffness() const { return m_StretchingStiffness; }
  float GetDamping() const { return m_Damping; }
  float GetInertiaScale() const { return m_InertiaScale; }
  float GetSkinnedBlend() const { return m_SkinnedBlend; }
  float GetFriction() const { return m_Friction; }
  float GetCollisionMassScale() const { return m_CollisionMassScale; }
  uint32_t GetSolverFrequency() const { return m_SolverFrequency; }
  float GetSleepThreshold() const { return m_SleepThreshold; }
  const std::vector<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }
  const std::vector<ClothSphereColliderPair>& GetSphereColliders() const { return m_SphereColliders; }
  const std::vector<int32_t>& GetCapsuleColliders() const { return m_CapsuleColliders; }
  physx::PxCloth* GetKitCloth() const { return m_KitCloth; }
  uint32_t GetParticleCount() const { return m_ParticleCount; }
  uint32_t GetSourceVertexCount() const { return m_SourceVertexCount; }
  bool HasFixedParticles() const { return m_HasFixedParticles; }
  const dynamic_array<Vector3f>& GetParticlePositions() const { return m_Positions; }
  const dynamic_array<Vector3f>& GetParticleNormals() const { return m_Normals; }
  const dynamic_array<uint16_t>& GetVertexRemap() const { return m_Remap; }
  const std::vector<ClothCollisionSphere>& GetCollisionSpheres() const { return m_CollisionSpheres; }
  const Vector3f& GetBoundsCenter() const { return m_BoundsCenter; }
  const Vector3f& GetBoundsExtents() const { return m_BoundsExtents; }

 private:
  SkinnedMeshRenderer* FindRenderer() const;
  Transform* RootOf(SkinnedMeshRenderer& renderer) const;
  void StoreBounds();

  // Settings.
  float m_BendingStiffness = 0;
  float m_StretchingStiffness = 1;
  bool m_UseTethers = true;
  bool m_UseGravity = true;
  float m_Damping = 0;
  float m_InertiaScale = 1;
  float m_Friction = 0.5f;
  float m_CollisionMassScale = 0;
  bool m_UseContinuousCollision = true;
  bool m_UseVirtualParticles = false;
  uint32_t m_SolverFrequency = 300;
  float m_SleepThreshold = 0.1f;
  std::vector<ClothSphereColliderPair> m_SphereColliders;
  std::vector<int32_t> m_CapsuleColliders;
  std::vector<ClothConstrainCoefficients> m_Coefficients;
  float m_SkinnedBlend = 1;
  bool m_TeleportPending = false;

  // The built cloth.
  int32_t m_Mesh = 0;
  uint32_t m_SourceVertexCount = 0;
  uint32_t m_ParticleCount = 0;
  dynamic_array<Vector3f> m_Positions;
  dynamic_array<uint16_t> m_Indices;
  dynamic_array<uint16_t> m_Remap;
  dynamic_array<Vector3f> m_Normals;
  bool m_HasFixedParticles = false;
  std::vector<int32_t> m_DistinctSpheres;
  std::vector<ClothCollisionSphere> m_CollisionSpheres;
  physx::PxCloth* m_KitCloth = nullptr;
  // Where the set-up's skinned vertices were: the write-back takes the renderer's buffer again
  // and writes only when it still holds them (the normals as an offset within a vertex).
  bool m_HasSkinnedVertices = false;
  int32_t m_NormalOffset = -1;
  int32_t m_Stride = 0;
  Vector3f m_BoundsCenter = Vector3f(0, 0, 0);
  Vector3f m_BoundsExtents = Vector3f(0, 0, 0);
};
