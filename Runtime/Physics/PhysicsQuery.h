#pragma once
// Ray queries against the colliders of the main scene, for the managed physics API, a
// collider's own raycast and the engine-wide raycast interface (the camera's picking ray, the
// lens flares' occlusion rays, the particle system's batched casts). The buffers are reused by
// every call: a RaycastAll result is valid until the next RaycastAll. Main thread only, except
// the closest-hit raycasts and IntersectSegments, which keep their work on the caller's stack
// or in its arrays and may be called from job threads while no step runs.

#include <cstdint>
#include <vector>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/ModuleInterfaces.h"

class Collider;

/// The hit record the native queries and the managed value type share (48 bytes).
struct RaycastHit {
  Vector3f point;
  Vector3f normal;
  int32_t faceIndex;
  float distance;
  Vector2f barycentric;
  Collider* collider;
};
static_assert(sizeof(RaycastHit) == 48, "the managed RaycastHit has the same layout");

/// Query trigger modes: the global setting, never, always.
enum QueryTriggerMode : int32_t { kQueryTriggerUseGlobal = 0, kQueryTriggerIgnore = 1, kQueryTriggerCollide = 2 };

/// The pre- and post-filter of the queries: triggers by mode, the layer by mask, hits at
/// distance 0 (rays starting inside a shape) dropped.
class CastFilter : public physx::PxQueryFilterCallback {
 public:
  CastFilter(physx::PxQueryHitType::Enum hitType, uint32_t layerMask, int32_t triggerMode);
  physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                                        const physx::PxRigidActor* actor, uint16_t& queryFlags) override;
  physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData& filterData,
                                         const physx::PxRaycastHit& hit) override;

 private:
  physx::PxQueryHitType::Enum m_HitType;
  const physx::PxRigidActor* m_SkipActor = nullptr;
  uint32_t m_LayerMask;
  bool m_ReportTriggers;
};

class PhysicsQuery {
 public:
  static constexpr uint32_t kTouchBufferSize = 128;
  PhysicsQuery();

  bool Raycast(const Ray& ray, uint32_t layerMask, int32_t triggerMode, RaycastHit& hit, float maxDistance);
  bool RaycastTest(const Ray& ray, uint32_t layerMask, int32_t triggerMode, float maxDistance);
  /// Every hit along the ray, nearest first.
  const std::vector<RaycastHit>& RaycastAll(const Ray& ray, uint32_t layerMask, int32_t triggerMode, float maxDistance);

 private:
  physx::PxRaycastHit m_Touches[kTouchBufferSize];
  std::vector<RaycastHit> m_Results;
};

/// The engine's raycast interface over the physics manager's queries.
class PhysXRaycast final : public IRaycast {
 public:
  Object* RaycastClosestGameObject(const Ray& ray, float distance, uint32_t layerMask,
                                   int32_t queryTriggerInteraction) override;
  bool Raycast(const Ray& ray, uint32_t layerMask, int32_t triggerMode, RaycastHit& hit, float maxDistance);
  void RaycastAll(const Ray& ray, uint32_t layerMask, int32_t triggerMode, std::vector<RaycastHit>& out,
                  float maxDistance);
  /// The hit collider's rigid body's game object, else the collider's, else null.
  Object* GetHitGameObject(const RaycastHit& hit) const;
  int32_t IntersectSegments(const RaycastSegment* segments, int32_t count, SegmentIntersectionHit* hits,
                            uint32_t layerMask, bool includeDynamic, int32_t maxShapes, int32_t triggerMode,
                            bool startHits) override;
};
