/*
 * Answers point, ray and circle queries against the 2D world. The public functions turn their
 * arguments into a start, an end and a depth range, run a query object whose Execute lets Box2D
 * call back with fixtures, and then copy or adjust what it found. The callbacks share Filtered,
 * which maps a fixture to its collider or rejects it by sensor flag, layer and depth. A collider
 * made of many fixtures is reported once, with its nearest hit for rays and casts. An infinite
 * distance is run as kInfiniteLength, and the fractions then come back as distances.
 */
#include "Runtime/Physics2D/Physics2DQuery.h"

#include <box2d/b2_body.h>
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_time_of_impact.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"

namespace {

// Stands in for an infinite distance. Fractions of such a cast are multiplied by it and so become
// distances: 0.0003 of the way is reported as 30.
constexpr float kInfiniteLength = 100000.0f;
constexpr float kTinySquared = 1.4210855e-14f;  // 2^-46

struct DepthRange {
  float low, high;
  // Infinite bounds become the largest finite floats. Bounds given in the wrong order are swapped,
  // so (5, -5) means -5 to 5; GetRayIntersectionAll relies on this when its ray runs towards lower
  // z.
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
  // Layer 5 is tested against the mask value 32; the & 31 keeps the shift within the width of the
  // type.
  if (!(layerMask & (1u << (collider->GetGameObjectPtr()->GetLayer() & 31)))) return nullptr;
  const float depth = DepthOf(*collider);
  // Both ends count, so a range of equal bounds still finds colliders at exactly that depth.
  return depth >= depths.low && depth <= depths.high ? collider : nullptr;
}

Vector2f Normalised(const Vector2f& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  return length > 0 ? v / length : v;
}

// Collects the colliders containing a point, lowest depth first. Execute empties the caller's
// vector, then Box2D reports the fixtures whose boxes meet the point and ReportFixture tests the
// true shape.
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
    // Returning true keeps the search going. A collider already found is not tested again, so
    // several overlapping fixtures yield one entry.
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

// Gathers one hit per collider along a segment, nearest first. Execute may first add the colliders
// around the start at fraction 0, then lets Box2D report the fixtures crossed, in no fixed order;
// ReportFixture keeps the smallest fraction for each collider.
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
      // A start inside a collider has no surface normal, so the hit gets the direction back along
      // the ray, or zero for a ray without length.
      const Vector2f normal = lengthSquared > kTinySquared ? Normalised(m_Start - m_End) : Vector2f(0, 0);
      for (Collider2D* collider : inside) m_Hits.push_back({m_Start, m_Start, normal, 0.0f, 0.0f, collider});
    }
    // Box2D's ray cast needs a ray with length; for a shorter one the overlaps above are the whole
    // result.
    if (lengthSquared > kTinySquared) {
      world->RayCast(this, b2Vec2(m_Start.x, m_Start.y), b2Vec2(m_End.x, m_End.y));
      // Stable, so the overlap hits at fraction 0 keep their depth order at the front.
      std::stable_sort(m_Hits.begin(), m_Hits.end(),
                       [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    }
    return m_Hits.size();
  }
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    Collider2D* collider = Filtered(fixture, m_LayerMask, m_Depths);
    // -1 tells Box2D to ignore this fixture and continue with the ray as it is.
    if (!collider) return -1.0f;
    const Vector2f p(point.x, point.y);
    const Vector2f n(normal.x, normal.y);
    const Vector2f offset = p - m_Start;
    const float distance = fraction > 0 ? std::sqrt(offset.x * offset.x + offset.y * offset.y) : 0.0f;
    auto found =
        std::find_if(m_Hits.begin(), m_Hits.end(), [&](const RaycastHit2D& h) { return h.collider == collider; });
    // A collider recorded at the start has fraction 0, so a later crossing of its outline never
    // replaces it.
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

// The library counts its distance and time-of-impact calls in plain globals: concurrent casts
// take turns there.
std::mutex s_DistanceLock;

/// A circle swept from start to end without turning, against every fixture its swept box
/// meets: per collider the earliest impact, as a hit at the circle's pose then.
class CircleCast2DQuery final : public b2QueryCallback {
 public:
  CircleCast2DQuery(const Vector2f& start, const Vector2f& end, float radius, uint32_t layerMask,
                    const DepthRange& depths, std::vector<RaycastHit2D>& hits)
      : m_Start(start), m_End(end), m_LayerMask(layerMask), m_Depths(depths), m_Hits(hits) {
    m_Circle.m_radius = radius;
    m_Circle.m_p.SetZero();
  }

  size_t Execute(bool startInColliders) {
    m_Hits.clear();
    m_Candidates.clear();
    b2World* world = Physics2DWorld::GetWorld();
    if (!world) return 0;
    const float r = m_Circle.m_radius;
    b2AABB swept;
    swept.lowerBound.Set(std::min(m_Start.x, m_End.x) - r, std::min(m_Start.y, m_End.y) - r);
    swept.upperBound.Set(std::max(m_Start.x, m_End.x) + r, std::max(m_Start.y, m_End.y) + r);
    // The box around the whole sweep only preselects: a fixture in a corner of it may never be met
    // and is dropped below.
    world->QueryAABB(this, swept);

    b2TOIInput input;
    input.proxyA.Set(&m_Circle, 0);
    input.sweepA.localCenter.SetZero();
    input.sweepA.c0.Set(m_Start.x, m_Start.y);
    input.sweepA.c.Set(m_End.x, m_End.y);
    input.sweepA.a0 = input.sweepA.a = 0.0f;
    input.sweepA.alpha0 = 0.0f;
    b2Transform startPose;
    startPose.Set(b2Vec2(m_Start.x, m_Start.y), 0.0f);
    // No increment here: erasing a candidate moves the next one into slot c.
    for (size_t c = 0; c < m_Candidates.size();) {
      Candidate& candidate = m_Candidates[c];
      const b2Body* body = candidate.fixture->GetBody();
      const b2Shape* shape = candidate.fixture->GetShape();
      candidate.bodyPose = body->GetTransform();
      input.sweepB.localCenter = body->GetLocalCenter();
      // Equal start and end poses hold the body still, so the circle is swept against the world as
      // it stands at the call.
      input.sweepB.c0 = input.sweepB.c = body->GetWorldCenter();
      input.sweepB.a0 = input.sweepB.a = body->GetAngle();
      input.sweepB.alpha0 = 0.0f;
      input.tMax = 1.0f;
      for (int32 child = 0; child < shape->GetChildCount(); ++child) {
        input.proxyB.Set(shape, child);
        b2TOIOutput output;
        bool overlapsAtStart = false;
        {
          // Covers both calls because b2TestOverlap also runs the distance routine with its global
          // counter. The lock is taken anew for each child, which lets other casts in between.
          std::lock_guard<std::mutex> lock(s_DistanceLock);
          b2TimeOfImpact(&output, &input);
          // A touch at time zero can come from a circle that already overlaps the shape a little,
          // which the time of impact alone does not reveal. The overlap test at the start pose
          // decides, and such an overlap is refused unless starting inside is allowed.
          if (output.state == b2TOIOutput::e_touching && output.t <= 1.1920929e-6f && !startInColliders)
            overlapsAtStart = b2TestOverlap(&m_Circle, 0, shape, child, startPose, candidate.bodyPose);
        }
        // Separated and failed results never count. The overlapped state comes with t = 0, so such
        // a hit lies at the start of the sweep.
        const bool accepted = (output.state == b2TOIOutput::e_touching && !overlapsAtStart) ||
                              (output.state == b2TOIOutput::e_overlapped && startInColliders);
        if (!accepted) continue;
        const float t = output.t;
        const Vector2f centre = m_Start + (m_End - m_Start) * t;
        candidate.child = child;
        candidate.time = t;
        candidate.centre = centre;
        candidate.distance = std::sqrt(LengthSquared2(centre - m_Start));
        input.tMax = t;  // later children count only when met earlier
      }
      if (candidate.child < 0)
        m_Candidates.erase(m_Candidates.begin() + std::ptrdiff_t(c));
      else
        ++c;
    }
    // Earliest first, so the first usable impact of a collider takes its place in m_Hits and its
    // later fixtures are skipped. If ComputeHit finds no contact, a later fixture of the same
    // collider can still supply the hit.
    std::stable_sort(m_Candidates.begin(), m_Candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.time < b.time; });
    for (const Candidate& candidate : m_Candidates) {
      auto* collider = reinterpret_cast<Collider2D*>(candidate.fixture->GetUserData().pointer);
      auto found =
          std::find_if(m_Hits.begin(), m_Hits.end(), [&](const RaycastHit2D& h) { return h.collider == collider; });
      if (found != m_Hits.end() && !(candidate.time < found->fraction)) continue;
      RaycastHit2D hit;
      if (!ComputeHit(candidate, collider, hit)) continue;
      if (found != m_Hits.end())
        *found = hit;
      else
        m_Hits.push_back(hit);
    }
    return m_Hits.size();
  }

  bool ReportFixture(b2Fixture* fixture) override {
    // Box2D reports once per child whose box is met, so a chain can be filed several times; the
    // search by collider in Execute reduces that to one hit.
    if (Filtered(fixture, m_LayerMask, m_Depths)) m_Candidates.push_back({fixture});
    return true;
  }

 private:
  struct Candidate {
    b2Fixture* fixture;
    int32 child = -1;
    float time = 0.0f;
    float distance = 0.0f;
    Vector2f centre = Vector2f(0, 0);
    b2Transform bodyPose;
  };

  static float LengthSquared2(const Vector2f& v) { return v.x * v.x + v.y * v.y; }

  /// The contact between the circle at its impact pose and the candidate's child, through the
  /// library's public collide functions (the candidate first, so the normal points to the circle).
  bool ComputeHit(const Candidate& candidate, Collider2D* collider, RaycastHit2D& hit) const {
    b2Transform circlePose;
    circlePose.Set(b2Vec2(candidate.centre.x, candidate.centre.y), 0.0f);
    const b2Shape* shape = candidate.fixture->GetShape();
    b2Manifold manifold;
    manifold.pointCount = 0;
    float radius = shape->m_radius;
    switch (shape->GetType()) {
      case b2Shape::e_circle:
        b2CollideCircles(&manifold, static_cast<const b2CircleShape*>(shape), candidate.bodyPose, &m_Circle,
                         circlePose);
        break;
      case b2Shape::e_polygon:
        b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(shape), candidate.bodyPose, &m_Circle,
                                  circlePose);
        break;
      case b2Shape::e_edge:
        b2CollideEdgeAndCircle(&manifold, static_cast<const b2EdgeShape*>(shape), candidate.bodyPose, &m_Circle,
                               circlePose);
        break;
      case b2Shape::e_chain: {
        b2EdgeShape edge;
        static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, candidate.child);
        radius = edge.m_radius;
        b2CollideEdgeAndCircle(&manifold, &edge, candidate.bodyPose, &m_Circle, circlePose);
        break;
      }
      default: return false;
    }
    // Happens when the shapes at the impact pose are still farther apart than their radii; Execute
    // then skips the candidate.
    if (manifold.pointCount < 1) return false;
    b2WorldManifold world;
    world.Initialize(&manifold, candidate.bodyPose, radius, circlePose, m_Circle.m_radius);
    hit.centroid = candidate.centre;
    hit.point = Vector2f(world.points[0].x, world.points[0].y);
    hit.normal = Vector2f(world.normal.x, world.normal.y);
    hit.distance = candidate.distance;
    hit.fraction = candidate.time;
    hit.collider = collider;
    return true;
  }

  Vector2f m_Start, m_End;
  uint32_t m_LayerMask;
  DepthRange m_Depths;
  b2CircleShape m_Circle;
  std::vector<RaycastHit2D>& m_Hits;
  std::vector<Candidate> m_Candidates;
};

}  // namespace

size_t Physics2DQuery::CircleCast(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask,
                                  RaycastHit2D* hits, size_t capacity, float radius, float distance, float minDepth,
                                  float maxDepth) {
  // Written as a negation so that a radius that is not a number is refused too.
  if (!(radius > 0.0001f) || capacity == 0 || !hits) return 0;
  const bool infinite = std::isinf(distance);
  const Vector2f unit = Normalised(direction);
  Vector2f end = origin + unit * (infinite ? kInfiniteLength : distance);
  const Vector2f span = end - origin;
  // A finite distance can still overflow when squared (1e30 does); the cast then runs to
  // kInfiniteLength instead.
  if (!std::isfinite(span.x * span.x + span.y * span.y)) end = origin + unit * kInfiniteLength;
  const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
  const bool startInColliders = settings && settings->m_QueriesStartInColliders;
  std::vector<RaycastHit2D> found;
  CircleCast2DQuery(origin, end, radius, layerMask, DepthRange(minDepth, maxDepth), found).Execute(startInColliders);
  const size_t count = std::min(capacity, found.size());
  for (size_t i = 0; i < count; ++i) {
    hits[i] = found[i];
    if (infinite) hits[i].fraction *= kInfiniteLength;
  }
  return count;
}

size_t Physics2DQuery::RaycastAll(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask,
                                  bool startInColliders, std::vector<RaycastHit2D>& hits, float distance,
                                  float minDepth, float maxDepth) {
  const bool infinite = std::isinf(distance);
  const Vector2f unit = Normalised(direction);
  Vector2f end = origin + unit * (infinite ? kInfiniteLength : distance);
  const Vector2f span = end - origin;
  if (!std::isfinite(span.x * span.x + span.y * span.y)) end = origin + unit * kInfiniteLength;
  const size_t before = hits.size();
  // A separate vector, because the sort and the search by collider must not touch hits the caller
  // already holds; the new ones are appended after those.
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
  // All hits are gathered and sorted first, so the capacity cuts off the farthest ones.
  RaycastAll(origin, direction, layerMask, startInColliders, found, distance, minDepth, maxDepth);
  const size_t count = std::min(capacity, found.size());
  std::copy_n(found.begin(), count, hits);
  return count;
}

// Treats each collider as a flat shape lying in the plane z = its depth. The ray is projected to
// 2D to find candidates, then each candidate is tested again at the point where the ray meets its
// plane.
size_t Physics2DQuery::GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                                             std::vector<RaycastHit2D>& hits, float distance) {
  hits.clear();
  const float length3 = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  if (!(length3 > 0)) return 0;
  const Vector3f unit(direction.x / length3, direction.y / length3, direction.z / length3);
  const bool infinite = std::isinf(distance);
  const float length = infinite ? kInfiniteLength : distance;
  const float endZ = origin.z + length * unit.z;
  // A ray that hardly changes depth runs along the planes and meets none.
  if (std::fabs(origin.z - endZ) <= 1e-6f) return 0;
  std::vector<RaycastHit2D> found;
  const Vector2f start(origin.x, origin.y);
  // Starts inside colliders must count: a ray straight along z projects to a single point, and the
  // overlap test is then the sole source of candidates.
  Raycast2DQuery(layerMask, DepthRange(origin.z, endZ), start, start + Vector2f(unit.x, unit.y) * length, found)
      .Execute(true);
  if (found.empty()) return 0;
  const bool forward = origin.z < endZ;
  // Depth order along the ray replaces the 2D order by fraction; the stable sort keeps the latter
  // for equal depths.
  std::stable_sort(found.begin(), found.end(), [&](const RaycastHit2D& a, const RaycastHit2D& b) {
    return forward ? DepthOf(*a.collider) < DepthOf(*b.collider) : DepthOf(*a.collider) > DepthOf(*b.collider);
  });
  const float s = forward ? 1.0f : -1.0f;
  for (RaycastHit2D& hit : found) {
    // The ray meets the collider's plane z = depth at t.
    const float facing = unit.z * s;
    if (std::fabs(facing) <= 1e-6f) continue;
    // s makes facing positive in both directions, leaving t as the length along the ray. From z =
    // 10 with unit.z = -1 to depth 4: (4 - 10) * -1 / 1 = 6.
    const float t = (DepthOf(*hit.collider) - origin.z) * s / facing;
    if (!(t > 0)) continue;
    const Vector2f p(origin.x + t * unit.x, origin.y + t * unit.y);
    // The projected ray may cross the collider elsewhere than at its plane, so the real meeting
    // point decides.
    if (!hit.collider->OverlapPoint(p)) continue;
    hit.point = p;
    hit.distance = t;
    // For an infinite ray the fraction is the distance itself, as in the other casts.
    hit.fraction = infinite ? t : t / distance;
    hits.push_back(hit);
  }
  return hits.size();
}

size_t Physics2DQuery::GetRayIntersectionNonAlloc(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                                                  RaycastHit2D* hits, size_t capacity, float distance) {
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
  // The front entry has the lowest z of those found.
  return colliders.empty() ? nullptr : colliders.front();
}
