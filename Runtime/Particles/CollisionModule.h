#pragma once
// The collision module: particles bounce off, slow down on, lose lifetime on or die on up to six
// planes given by transforms, or the colliders of the 3D or 2D physics world found through one
// batched cast per step (at the lower qualities only a budgeted share of particles is queried,
// the rest reuse planes of the voxel cache). World hits are recorded as collision events that
// become "OnParticleCollision" messages after the frame's updates.
//
// Up to six planes from transforms' up axes (read on the main thread
// in BeginUpdate, moved into a local-space system's frame in the job) or the world through the
// physics modules' batched casts (IRaycast::IntersectSegments of Runtime/Physics,
// IPhysics2D::CircleCastBatch of Runtime/Physics2D, one batch per system and step, the 2D batch
// given no more hit slots than it may fill), then the bounce, dampen, energy-loss and kill response
// with three draws of the module's own generator.
//
// World hits become sorted ParticleCollisionEvents in the storage's two buffers, swapped at the end
// hook (and after Simulate), where "OnParticleCollision" goes to the system's object and once to
// each collided rigidbody's (or collider's) object through GameObject::SendMessageToComponents.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Random/Random.h"
#include "Runtime/Objects/BitField.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleCollisionCache.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialization/TransferFlags.h"

class ParticleStorage;
class Transform;
struct ParticleSystemMainSettings;
struct ParticleSystemRuntimeState;
struct CircleCastSegment2D;
struct SegmentIntersectionHit;

/// The ray of one queried particle (world space) and the hit a physics batch writes for it.
using ParticleCollisionRay = CircleCastSegment2D;
using ParticleCollisionHit = SegmentIntersectionHit;

/// One particle's plane for a step. `distance` FLT_MAX: no plane.
struct ParticleCollisionPlane {
  Vector3f normal;
  float distance;
  /// Bit 0: found by an unextended query of this step; bits 1-31: the collider's id (signed).
  uint32_t word;
  int32_t rigidbodyInstanceID;

  bool ExactHit() const { return (word & 1u) != 0; }
  int32_t ColliderInstanceID() const { return int32_t(word) >> 1; }
  void SetColliderInstanceID(int32_t id) { word = (uint32_t(id) << 1) | (word & 1u); }
  void SetExactHit(bool exact) { word = (word & ~1u) | (exact ? 1u : 0u); }
};

class CollisionModule : public ParticleSystemModule {
 public:
  static constexpr int kPlanes = 6;
  enum : int32_t { kTypePlanes = 0, kTypeWorld = 1 };
  enum : int32_t { kCollision3D = 0, kCollision2D = 1 };
  enum : int32_t { kQualityHigh = 0, kQualityMedium = 1, kQualityLow = 2 };

  CollisionModule();
  static const char* GetTypeString() { return "CollisionModule"; }
  /// Response curves into range, radiusScale at least 0.01, voxelSize at least 0.01 (NaN too),
  /// quality into 0..2 and maxCollisionShapes at least 0.
  void CheckConsistency();
  /// Seeds the module generator from "randomSeed", or the next automatic seed when it is 0.
  void ResetSeed(const ParticleSystemMainSettings& settings);
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Main thread, before the update job: the world planes of the resolving plane transforms.
  void CacheWorldPlanes(const ParticleSystemMainSettings& settings, ParticleSystemRuntimeState& state) const;
  /// In the job, once the state's matrices are set: the planes into a local-space system's frame.
  void TransformPlanesToLocal(const ParticleSystemMainSettings& settings, ParticleSystemRuntimeState& state) const;
  /// Main thread, after the update.
  static void FreePlanes(ParticleSystemRuntimeState& state);
  /// One step's detection and response for particles [fromIndex, count); may kill particles.
  void Update(const ParticleSystemMainSettings& settings, ParticleSystemRuntimeState& state, ParticleStorage& particles,
              size_t fromIndex, float dt);

  ParticleCollisionCache& GetCache() { return cache; }
  RandomState& GetRandom() { return random; }

  ParticleCollisionCache cache;
  int32_t type = kTypePlanes;
  int32_t collisionMode = kCollision3D;
  MinMaxCurve m_Dampen;
  MinMaxCurve m_Bounce;
  MinMaxCurve m_EnergyLossOnCollision;
  float minKillSpeed = 0.0f;
  float radiusScale = 1.0f;
  bool collidesWithDynamic = true;
  bool interiorCollisions = true;
  int32_t maxCollisionShapes = 256;
  BitField collidesWith;
  int32_t quality = kQualityHigh;
  float voxelSize = 0.5f;
  bool collisionMessages = false;
  PPtr<Transform> planes[kPlanes];
  RandomState random;
};

template <class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer) {
  static const char* const kPlaneNames[kPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
  ParticleSystemModule::Transfer(transfer);
  transfer.SetVersion(2);
  transfer.Transfer(type, "type");
  transfer.Transfer(collisionMode, "collisionMode");
  for (int i = 0; i < kPlanes; ++i) transfer.Transfer(planes[i], kPlaneNames[i]);
  transfer.Transfer(m_Dampen, "m_Dampen");
  transfer.Transfer(m_Bounce, "m_Bounce");
  transfer.Transfer(m_EnergyLossOnCollision, "m_EnergyLossOnCollision");
  transfer.Transfer(minKillSpeed, "minKillSpeed");
  transfer.Transfer(radiusScale, "radiusScale");
  transfer.Transfer(collidesWith, "collidesWith");
  transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
  transfer.Transfer(quality, "quality");
  transfer.Transfer(voxelSize, "voxelSize");
  transfer.Transfer(collisionMessages, "collisionMessages");
  transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
  transfer.Transfer(interiorCollisions, "interiorCollisions");
  transfer.Align();
  if constexpr (TransferFunction::IsSafeRead()) {
    if (transfer.VersionAtMost(1)) {
      // Older data kept three plain floats; each one present becomes its curve's scalar.
      MinMaxCurve* curves[] = {&m_Dampen, &m_Bounce, &m_EnergyLossOnCollision};
      const char* const names[] = {"dampen", "bounce", "energyLossOnCollision"};
      for (int i = 0; i < 3; ++i) {
        float value = curves[i]->scalar;
        transfer.Transfer(value, names[i]);
        if (transfer.DidReadLastField()) {
          curves[i]->scalar = value;
          curves[i]->RebuildPolynomials();
        }
      }
    }
  }
}
