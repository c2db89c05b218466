#include "Runtime/Physics2D/Physics2DQuery.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"

namespace {

constexpr float kInfiniteLength = 100000.0f;
constexpr float kTinySquared = 1.4210855e-14f;  // 2^-46

struct DepthRange {
  float low, high;
  DepthRange(float minDepth, float maxDepth) {
    low = std::isinf(minDepth) && minDepth < 0 ? -3.4028235e38f : minDepth;
    high = std::isinf(maxDepth) && maxDepth > 0 ? 3.4028235e38f : maxDepth;
    if (!(low < high)) std::swap(low, high);
  }
};

float DepthOf(const Collider2D& collider) {
  const Transform* transform = collider.GetTransform();
  return transform ? transform->GetPosition().z : 0.0f;
}

/// The collider of a fixture the filter keeps, or null.
Collider2D* Filtered(b2Fixture* fixture, uint32_t layerMask, const DepthRange& depths) {
  const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
  if (fixture->IsSensor() && !(settings && settings->m_QueriesHitTriggers)) return nullptr;
  auto* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
  if (!collider || !collider->GetGameObjectPtr()) return nullptr;
  if (!(layerMask & (1u << (collider->GetGameObjectPtr()->GetLayer() & 31)))) return nullptr;
  const float depth = DepthOf(*collider);
  return depth >= depths.low && depth <= depths.high ? collider : nullptr;
}

Vector2f Normalised(const Vector2f& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  return length > 0 ? v / length : v;
}

class OverlapPointQuery2D final : public b2QueryCallback {
 public:
  OverlapPointQuery2D(const Vector2f& point, uint32_t layerMask, const DepthRange& depths,
                      std::vector<Collider2D*>& colliders)
      : m_Point(point), m_LayerMask(layerMask), m_Depths(depths), m_Colliders(colliders) {}

  size_t Execute() {
    m_Colliders.clear();
    b2World* world = Physics2DWorld::GetWorld();
    if (!world) return 0;
    b2AABB box;
    box.lowerBound.Set(m_Point.x, m_Point.y);
    box.upperBound = box.lowerBound;
    world->QueryAABB(this, box);
    std::sort(m_Colliders.begin(), m_Colliders.end(),
              [](const Collider2D* a, const Collider2D* b) { return DepthOf(*a) < DepthOf(*b); });
    return m_Colliders.size();
  }
  bool ReportFixture(b2Fixture* fixture) override {
    Collider2D* collider = Filtered(fixture, m_LayerMask, m_Depths);
    if (!collider || std::find(m_Colliders.begin(), m_Colliders.end(), collider) != m_Colliders.end()) return true;
    if (fixture->TestPoint(b2Vec2(m_Point.x, m_Point.y))) m_Colliders.push_back(collider);
    return true;
  }

 private:
  Vector2f m_Point;
  uint32_t m_LayerMask;
  DepthRange m_Depths;
  std::vector<Collider2D*>& m_Colliders;
};

class Raycast2DQuery final : public b2RayCastCallback {
 public:
  Raycast2DQuery(uint32_t layerMask, const DepthRange& depths, const Vector2f& start, const Vector2f& end,
                 std::vector<RaycastHit2D>& hits)
      : m_LayerMask(layerMask), m_Depths(depths), m_Start(start), m_End(end), m_Hits(hits) {}

  size_t Execute(bool startInColliders) {
    b2World* world = Physics2DWorld::GetWorld();
    if (!world) return m_Hits.size();
    const Vector2f ray = m_End - m_Start;
    const float lengthSquared = ray.x * ray.x + ray.y * ray.y;
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (startInColliders || (settings && settings->m_QueriesStartInColliders)) {
      std::vector<Collider2D*> inside;
      OverlapPointQuery2D(m_Start, m_LayerMask, m_Depths, inside).Execute();
      const Vector2f normal = lengthSquared > kTinySquared ? Normalised(m_Start - m_End) : Vector2f(0, 0);
      for (Collider2D* collider : inside) m_Hits.push_back({m_Start, m_Start, normal, 0.0f, 0.0f, collider});
    }
    if (lengthSquared > kTinySquared) {
      world->RayCast(this, b2Vec2(m_Start.x, m_Start.y), b2Vec2(m_End.x, m_End.y));
      std::stable_sort(m_Hits.begin(), m_Hits.end(),
                       [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    }
    return m_Hits.size();
  }
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    Collider2D* collider = Filtered(fixture, m_LayerMask, m_Depths);
    if (!collider) return -1.0f;
    const Vector2f p(point.x, point.y);
    const Vector2f n(normal.x, normal.y);
    const Vector2f offset = p - m_Start;
    const float distance = fraction > 0 ? std::sqrt(offset.x * offset.x + offset.y * offset.y) : 0.0f;
    auto found = std::find_if(m_Hits.begin(), m_Hits.end(), [&](const RaycastHit2D& h) { return h.collider == collider; });
    if (found == m_Hits.end()) {
      // The centroid of a ray hit is its point.
      m_Hits.push_back({p, p, n, distance, fraction, collider});
    } else if (fraction < found->fraction) {
      *found = {p, p, n, distance, fraction, collider};
    }
    return 1.0f;  // never shorten the ray: every collider along it is reported
  }

 private:
  uint32_t m_LayerMask;
  DepthRange m_Depths;
  Vector2f m_Start, m_End;
  std::vector<RaycastHit2D>& m_Hits;
};

}  // namespace

size_t Physics2DQuery::RaycastAll(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask,
                                  bool startInColliders, std::vector<RaycastHit2D>& hits, float distance,
                                  float minDepth, float maxDepth) {
  const bool infinite = std::isinf(distance);
  const Vector2f unit = Normalised(direction);
  Vector2f end = origin + unit * (infinite ? kInfiniteLength : distance);
  const Vector2f span = end - origin;
  if (!std::isfinite(span.x * span.x + span.y * span.y)) end = origin + unit * kInfiniteLength;
  const size_t before = hits.size();
  std::vector<RaycastHit2D> found;
  Raycast2DQuery(layerMask, DepthRange(minDepth, maxDepth), origin, end, found).Execute(startInColliders);
  if (infinite)
    for (RaycastHit2D& hit : found) hit.fraction *= kInfiniteLength;
  hits.insert(hits.end(), found.begin(), found.end());
  return hits.size() - before;
}

size_t Physics2DQuery::Raycast(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask,
                               bool startInColliders, RaycastHit2D* hits, size_t capacity, float distance,
                               float minDepth, float maxDepth) {
  if (capacity == 0 || !hits) return 0;
  std::vector<RaycastHit2D> found;
  RaycastAll(origin, direction, layerMask, startInColliders, found, distance, minDepth, maxDepth);
  const size_t count = std::min(capacity, found.size());
  std::copy_n(found.begin(), count, hits);
  return count;
}

size_t Physics2DQuery::GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                                             std::vector<RaycastHit2D>& hits, float distance) {
  hits.clear();
  const float length3 = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  if (!(length3 > 0)) return 0;
  const Vector3f unit(direction.x / length3, direction.y / length3, direction.z / length3);
  const bool infinite = std::isinf(distance);
  const float length = infinite ? kInfiniteLength : distance;
  const float endZ = origin.z + length * unit.z;
  if (std::fabs(origin.z - endZ) <= 1e-6f) return 0;
  std::vector<RaycastHit2D> found;
  const Vector2f start(origin.x, origin.y);
  Raycast2DQuery(layerMask, DepthRange(origin.z, endZ), start, start + Vector2f(unit.x, unit.y) * length, found)
      .Execute(true);
  if (found.empty()) return 0;
  const bool forward = origin.z < endZ;
  std::stable_sort(found.begin(), found.end(), [&](const RaycastHit2D& a, const RaycastHit2D& b) {
    return forward ? DepthOf(*a.collider) < DepthOf(*b.collider) : DepthOf(*a.collider) > DepthOf(*b.collider);
  });
  const float s = forward ? 1.0f : -1.0f;
  for (RaycastHit2D& hit : found) {
    // The ray meets the collider's plane z = depth at t.
    const float facing = unit.z * s;
    if (std::fabs(facing) <= 1e-6f) continue;
    const float t = (DepthOf(*hit.collider) - origin.z) * s / facing;
    if (!(t > 0)) continue;
    const Vector2f p(origin.x + t * unit.x, origin.y + t * unit.y);
    if (!hit.collider->OverlapPoint(p)) continue;
    hit.point = p;
    hit.distance = t;
    hit.fraction = infinite ? t : t / distance;
    hits.push_back(hit);
  }
  return hits.size();
}

size_t Physics2DQuery::GetRayIntersectionNonAlloc(const Vector3f& origin, const Vector3f& direction,
                                                  uint32_t layerMask, RaycastHit2D* hits, size_t capacity,
                                                  float distance) {
  if (capacity == 0 || !hits) return 0;
  std::vector<RaycastHit2D> found;
  GetRayIntersectionAll(origin, direction, layerMask, found, distance);
  const size_t count = std::min(capacity, found.size());
  std::copy_n(found.begin(), count, hits);
  return count;
}

size_t Physics2DQuery::OverlapPointAll(const Vector2f& point, uint32_t layerMask, std::vector<Collider2D*>& colliders,
                                       float minDepth, float maxDepth) {
  return OverlapPointQuery2D(point, layerMask, DepthRange(minDepth, maxDepth), colliders).Execute();
}

Collider2D* Physics2DQuery::OverlapPoint(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth) {
  std::vector<Collider2D*> colliders;
  OverlapPointAll(point, layerMask, colliders, minDepth, maxDepth);
  return colliders.empty() ? nullptr : colliders.front();
}
