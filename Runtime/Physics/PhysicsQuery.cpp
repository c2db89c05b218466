/*
 * Answers ray and segment queries by passing them to the PhysX scene with a filter callback that
 * decides which shapes count. PhysicsQuery does the scene raycasts, and PhysXRaycast reaches them
 * through the physics manager and turns hits into game objects. Whether a query finds the nearest
 * hit or gathers many depends on the hit type its CastFilter returns: a blocking hit ends the
 * search at the nearest shape, a touching one lets it go on. IntersectSegments skips the scene
 * raycast: it collects candidate shapes once for a whole batch and then casts against them
 * directly. Without a scene or manager the queries report no hits.
 */
#include "Runtime/Physics/PhysicsQuery.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace physx;

namespace {

constexpr float kMaxFloat = 3.4028235e38f;
constexpr uint16_t kHitFlags = PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eUV;
// PhysX calls the filter object only for the stages named here, so dropping ePREFILTER or
// ePOSTFILTER would silently switch off that half of CastFilter.
constexpr uint16_t kQueryFlags =
    PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER;

// PhysX needs a finite length: infinity becomes the largest float, while 100 stays 100.
float KitDistance(float maxDistance) { return std::isinf(maxDistance) ? kMaxFloat : maxDistance; }
PxVec3 ToKit(const Vector3f& v) { return PxVec3(v.x, v.y, v.z); }

// A mode that is neither collide nor ignore follows the manager's setting, and triggers are
// reported when there is no manager.
bool ReportTriggers(int32_t triggerMode) {
  if (triggerMode == kQueryTriggerCollide) return true;
  if (triggerMode == kQueryTriggerIgnore) return false;
  const PhysicsManager* manager = GetPhysicsManagerPtr();
  return manager ? manager->GetQueriesHitTriggers() : true;
}

/// Appends every handed-over batch of touches to the result array.
class RaycastCallback final : public PxRaycastCallback {
 public:
  // The buffer is borrowed and refilled between batches, so hits have to be copied out in
  // processTouches. With a buffer of 128, a ray with 300 touches needs at least three batches.
  RaycastCallback(PxRaycastHit* buffer, uint32_t size, std::vector<RaycastHit>& results)
      : PxRaycastCallback(buffer, size), m_Results(results) {}
  bool processTouches(const PxRaycastHit* buffer, uint32_t count) override {
    m_Results.reserve(m_Results.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
      RaycastHit hit;
      FillRaycastHit(buffer[i], hit);
      m_Results.push_back(hit);
    }
    // True tells PhysX to continue; false would end the query after this batch.
    return true;
  }

 private:
  std::vector<RaycastHit>& m_Results;
};

}  // namespace

// The trigger mode is resolved once here, so the filter keeps one answer for the whole query even
// if the global setting changes.
CastFilter::CastFilter(PxQueryHitType::Enum hitType, uint32_t layerMask, int32_t triggerMode)
    : m_HitType(hitType), m_LayerMask(layerMask), m_ReportTriggers(ReportTriggers(triggerMode)) {}

// Runs before the exact intersection test, so a shape refused here costs no geometry work.
PxQueryHitType::Enum CastFilter::preFilter(const PxFilterData& filterData, const PxShape* shape,
                                           const PxRigidActor* actor, uint16_t&) {
  if (actor && actor == m_SkipActor) return PxQueryHitType::eNONE;
  if ((shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) && !m_ReportTriggers) return PxQueryHitType::eNONE;
  // Rigid bodies whose collisions are off are skipped (none exist in this build).
  if (PhysicsManager::IsColliderPairIgnored(filterData, shape->getQueryFilterData())) return PxQueryHitType::eNONE;
  // The low byte of word0 holds the layer, and the modulo keeps the shift below 32, beyond which
  // it would be undefined. Layer 10 tests mask bit 0x400, and a byte of 42 would test the same
  // bit.
  const uint32_t layer = (shape->getQueryFilterData().word0 & 0xFF) % 32;
  return (m_LayerMask & (1u << layer)) ? m_HitType : PxQueryHitType::eNONE;
}

PxQueryHitType::Enum CastFilter::postFilter(const PxFilterData&, const PxRaycastHit& hit) {
  // This needs the exact hit distance, which is not yet known in preFilter.
  return hit.distance > 0 ? m_HitType : PxQueryHitType::eNONE;
}

// Room for one full touch buffer lets the first 128 hits arrive without a reallocation.
PhysicsQuery::PhysicsQuery() { m_Results.reserve(kTouchBufferSize); }

bool PhysicsQuery::Raycast(const Ray& ray, uint32_t layerMask, int32_t triggerMode, RaycastHit& hit,
                           float maxDistance) {
  PxScene* scene = PhysicsManager::GetScene();
  if (!scene) return false;
  CastFilter filter(PxQueryHitType::eBLOCK, layerMask, triggerMode);
  PxRaycastBuffer buffer;
  scene->raycast(ToKit(ray.origin), ToKit(ray.direction), KitDistance(maxDistance), buffer, kHitFlags,
                 PxQueryFilterData(PxFilterData(), kQueryFlags), &filter);
  // On a miss the caller's hit is left untouched.
  if (!buffer.hasBlock || !buffer.block.shape) return false;
  FillRaycastHit(buffer.block, hit);
  return true;
}

bool PhysicsQuery::RaycastTest(const Ray& ray, uint32_t layerMask, int32_t triggerMode, float maxDistance) {
  PxScene* scene = PhysicsManager::GetScene();
  if (!scene) return false;
  CastFilter filter(PxQueryHitType::eBLOCK, layerMask, triggerMode);
  PxRaycastBuffer buffer;
  // eANY_HIT lets PhysX stop at the first accepted shape instead of looking for the nearest, which
  // is enough for a yes or no answer.
  scene->raycast(ToKit(ray.origin), ToKit(ray.direction), KitDistance(maxDistance), buffer, 0,
                 PxQueryFilterData(PxFilterData(), kQueryFlags | PxQueryFlag::eANY_HIT), &filter);
  return buffer.hasBlock;
}

const std::vector<RaycastHit>& PhysicsQuery::RaycastAll(const Ray& ray, uint32_t layerMask, int32_t triggerMode,
                                                        float maxDistance) {
  // Cleared before the scene check, so a missing scene gives an empty list and not the hits of the
  // previous call.
  m_Results.clear();
  PxScene* scene = PhysicsManager::GetScene();
  if (!scene) return m_Results;
  // Touching hits let the ray pass through; with eBLOCK everything beyond the nearest shape would
  // be cut off.
  CastFilter filter(PxQueryHitType::eTOUCH, layerMask, triggerMode);
  // Touches and results both live in this object, so two RaycastAll calls on it must not overlap.
  RaycastCallback callback(m_Touches, kTouchBufferSize, m_Results);
  scene->raycast(ToKit(ray.origin), ToKit(ray.direction), KitDistance(maxDistance), callback, kHitFlags,
                 PxQueryFilterData(PxFilterData(), kQueryFlags), &filter);
  return m_Results;
}

// --- the raycast interface -----------------------------------------------------------------------

bool PhysXRaycast::Raycast(const Ray& ray, uint32_t layerMask, int32_t triggerMode, RaycastHit& hit,
                           float maxDistance) {
  PhysicsManager* manager = GetPhysicsManagerPtr();
  return manager && manager->Raycast(ray, maxDistance, hit, layerMask, triggerMode);
}

void PhysXRaycast::RaycastAll(const Ray& ray, uint32_t layerMask, int32_t triggerMode, std::vector<RaycastHit>& out,
                              float maxDistance) {
  PhysicsManager* manager = GetPhysicsManagerPtr();
  if (!manager) return;
  const std::vector<RaycastHit>& hits = manager->RaycastAll(ray, maxDistance, layerMask, triggerMode);
  // Hits are added behind what out already holds, and copied because the source list is reused by
  // later queries.
  out.reserve(out.size() + hits.size());
  out.insert(out.end(), hits.begin(), hits.end());
}

Object* PhysXRaycast::GetHitGameObject(const RaycastHit& hit) const {
  if (!hit.collider) return nullptr;
  // The body comes first, so a hit on a child object's collider resolves to the object that
  // carries the body.
  if (Component* body = hit.collider->GetRigidbody()) return body->GetGameObjectPtr();
  return hit.collider->GetGameObjectPtr();
}

Object* PhysXRaycast::RaycastClosestGameObject(const Ray& ray, float distance, uint32_t layerMask,
                                               int32_t queryTriggerInteraction) {
  RaycastHit hit{};
  if (!Raycast(ray, layerMask, queryTriggerInteraction, hit, distance)) return nullptr;
  return GetHitGameObject(hit);
}

namespace {

/// Records the accepted shapes of a broadphase box and reports no hit to the kit.
class CollectBroadphaseShapes final : public CastFilter {
 public:
  // The capacity must not be negative, as the conversion to size_t would make it huge;
  // IntersectSegments turns away values below 1 beforehand.
  CollectBroadphaseShapes(uint32_t layerMask, int32_t triggerMode, std::vector<PxShape*>& out, int32_t capacity)
      : CastFilter(PxQueryHitType::eTOUCH, layerMask, triggerMode), m_Out(out), m_Capacity(size_t(capacity)) {}
  PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor* actor,
                                 uint16_t& flags) override {
    // The qualified call runs the base filter without dispatching back to this override. Once the
    // capacity is reached, further shapes are dropped in the order PhysX visits them. Answering
    // eNONE even for a collected shape spares the exact overlap test.
    if (CastFilter::preFilter(data, shape, actor, flags) != PxQueryHitType::eNONE && m_Out.size() < m_Capacity)
      m_Out.push_back(const_cast<PxShape*>(shape));
    return PxQueryHitType::eNONE;
  }

 private:
  std::vector<PxShape*>& m_Out;
  size_t m_Capacity;
};

// Casts against one shape without the scene. The geometry getters return false for a shape of
// another type, so they are tried in turn, and a geometry none of them matches counts as no hit.
uint32_t RaycastShape(const PxShape& shape, const PxVec3& origin, const PxVec3& direction, float length, uint16_t flags,
                      PxRaycastHit& hit) {
  // A shape's pose is relative to its actor: an unrotated actor at (10, 0, 0) with a shape offset
  // of (0, 1, 0) puts the shape at (10, 1, 0).
  const PxTransform pose = shape.getActor()->getGlobalPose().transform(shape.getLocalPose());
  PxBoxGeometry box;
  PxTriangleMeshGeometry triangles;
  PxConvexMeshGeometry convex;
  if (shape.getBoxGeometry(box)) return PxGeometryQuery::raycast(origin, direction, box, pose, length, flags, 1, &hit);
  if (shape.getTriangleMeshGeometry(triangles))
    return PxGeometryQuery::raycast(origin, direction, triangles, pose, length, flags, 1, &hit);
  if (shape.getConvexMeshGeometry(convex))
    return PxGeometryQuery::raycast(origin, direction, convex, pose, length, flags, 1, &hit);
  return 0;
}

AABB WorldBoxOf(const PxShape& shape) {
  const PxTransform pose = shape.getActor()->getGlobalPose().transform(shape.getLocalPose());
  PxBoxGeometry box;
  PxTriangleMeshGeometry triangles;
  PxConvexMeshGeometry convex;
  PxBounds3 b;
  // Starts as a single point at the shape's position, which remains if no geometry below matches.
  b.minimum = b.maximum = pose.p;
  if (shape.getBoxGeometry(box))
    b = PxGeometryQuery::getWorldBounds(box, pose, 1.0f);
  else if (shape.getTriangleMeshGeometry(triangles))
    b = PxGeometryQuery::getWorldBounds(triangles, pose, 1.0f);
  else if (shape.getConvexMeshGeometry(convex))
    b = PxGeometryQuery::getWorldBounds(convex, pose, 1.0f);
  const Vector3f lo(b.minimum.x, b.minimum.y, b.minimum.z), hi(b.maximum.x, b.maximum.y, b.maximum.z);
  // Converts corners to centre and half extents: 0 to 2 on an axis becomes centre 1 and extent
  // 1.00001. The padding gives flat shapes some thickness, so rounding does not make box tests
  // miss them.
  return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f + Vector3f(0.00001f, 0.00001f, 0.00001f));
}

}  // namespace

// Works from coarse to fine: one overlap gathers shapes around the whole batch, box tests discard
// segments and shapes, and exact casts decide the rest. A segment writes at most one record, so
// hits needs room for count entries. Segments without a hit leave no gap, which is why a record
// carries its segmentIndex.
int32_t PhysXRaycast::IntersectSegments(const RaycastSegment* segments, int32_t count, SegmentIntersectionHit* hits,
                                        uint32_t layerMask, bool includeDynamic, int32_t maxShapes, int32_t triggerMode,
                                        bool startHits) {
  if (maxShapes < 1 || count <= 0) return 0;
  PxScene* scene = PhysicsManager::GetScene();
  if (!scene) return 0;
  MinMaxAABB bounds = ComputeSegmentBatchBounds(segments, count);
  // Segments lying in one plane give a box with zero thickness, but PhysX requires positive half
  // extents.
  const Vector3f grow(0.00001f, 0.00001f, 0.00001f);
  const Vector3f centre = (bounds.m_Min + bounds.m_Max) * 0.5f;
  const Vector3f half = (bounds.m_Max - bounds.m_Min) * 0.5f + grow;
  // Per call: concurrent particle jobs each keep their own shape list.
  std::vector<PxShape*> shapes;
  shapes.reserve(size_t(maxShapes));
  CollectBroadphaseShapes collect(layerMask, triggerMode, shapes, maxShapes);
  // Has no room for touches and stays empty; the shapes arrive through the filter's list.
  PxOverlapBuffer none;
  const uint16_t flags = PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER | (includeDynamic ? PxQueryFlag::eDYNAMIC : 0);
  scene->overlap(PxBoxGeometry(ToKit(half)), PxTransform(ToKit(centre)), none, PxQueryFilterData(PxFilterData(), flags),
                 &collect);
  std::vector<AABB> boxes;
  boxes.reserve(shapes.size());
  // Kept parallel to shapes: boxes[i] belongs to shapes[i], and the inner loop below relies on it.
  for (const PxShape* shape : shapes) boxes.push_back(WorldBoxOf(*shape));
  int32_t written = 0;
  const uint16_t hitFlags = startHits ? uint16_t(PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE)
                                      : uint16_t(PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL);
  for (int32_t s = 0; s < count; ++s) {
    const RaycastSegment& segment = segments[s];
    if (!SegmentOverlapsAnyBox(segment, boxes.data(), int32_t(boxes.size()))) continue;
    const Vector3f from(segment.from[0], segment.from[1], segment.from[2]);
    const Vector3f to(segment.to[0], segment.to[1], segment.to[2]);
    const float length = Magnitude(to - from);
    // Shorter segments have no usable direction, and the division below would blow up.
    if (length <= 0.000001f) continue;
    const Vector3f direction = (to - from) / length;
    const Vector3f middle = (from + to) * 0.5f;
    const Vector3f d = (to - from) * 0.5f;
    // Half extents must be positive: from x = 4 to x = 0 gives d.x = -2 and an extent of 2.
    const AABB rayBox(middle, Vector3f(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)) + grow);
    float best = kMaxFloat;
    PxRaycastHit bestHit;
    const PxShape* bestShape = nullptr;
    for (size_t i = 0; i < shapes.size(); ++i) {
      if (!AABBIntersectsAABB(rayBox, boxes[i])) continue;
      PxRaycastHit hit;
      if (RaycastShape(*shapes[i], ToKit(from), ToKit(direction), length, hitFlags, hit) == 0) continue;
      // With startHits a distance of 0 passes because it exceeds -1; otherwise it is refused. The
      // negated form also rejects NaN.
      if (!(hit.distance > (startHits ? -1.0f : 0.0f))) continue;
      // Triggers do not become hits here, whatever triggerMode let into the list.
      if (shapes[i]->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) continue;
      const Vector3f point(hit.position.x, hit.position.y, hit.position.z);
      // Squared distances sort like plain ones and save the root: 3 and 4 compare as 9 and 16. On
      // a tie the earlier shape stays.
      const float squared = SqrMagnitude(point - from);
      if (squared < best) {
        best = squared;
        bestHit = hit;
        bestShape = shapes[i];
      }
    }
    if (!bestShape) continue;
    const auto* collider = static_cast<const Collider*>(bestShape->userData);
    SegmentIntersectionHit& out = hits[written++];
    out.segmentIndex = s;
    out.point[0] = bestHit.position.x;
    out.point[1] = bestHit.position.y;
    out.point[2] = bestHit.position.z;
    out.normal[0] = bestHit.normal.x;
    out.normal[1] = bestHit.normal.y;
    out.normal[2] = bestHit.normal.z;
    out.colliderInstanceID = collider ? collider->GetInstanceID() : 0;
    const Component* body = collider ? collider->GetRigidbody() : nullptr;
    // A collider without a body reports its own id in both fields, and both are 0 when the shape
    // has no collider.
    out.bodyInstanceID = body ? body->GetInstanceID() : out.colliderInstanceID;
  }
  return written;
}
