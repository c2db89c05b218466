/*
 * Constructing the class puts it in both module slots, and destroying it puts the former occupants
 * back. A cast filters the colliders, takes the nearest entry distance for a segment from the
 * shared Cast function, and packs the hits densely through Write, so a hit is matched to its
 * segment by the stored index and not by its place. The collider list is read without a lock, so
 * it must be filled before casts run and left alone meanwhile.
 */
#pragma once
// Narrow stand-ins of the physics modules' batched particle casts for tests that need no physics
// world: analytic 3D rays and 2D circle casts against static spheres and axis-aligned boxes, with
// layers, triggers, dynamic bodies and rigidbody ids. Read-only while casting, so the concurrent
// batches of several particle jobs may share one. Installed into the module slots for a scope.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/ModuleInterfaces.h"

struct StandInCollider {
  enum Shape { kSphere, kBox };
  Shape shape = kSphere;
  Vector3f centre{0, 0, 0};
  float radius = 0.5f;                    // spheres (circles in 2D)
  Vector3f halfExtent{0.5f, 0.5f, 0.5f};  // boxes
  int32_t colliderInstanceID = 1;
  int32_t rigidbodyInstanceID = 0;  // 0: the collider's own
  // Used as a shift count against the layer mask, so it must be 0 to 31.
  int32_t layer = 0;
  bool trigger = false;
  bool dynamic = false;
};

/// A static box collider.
inline StandInCollider StandInBox(const Vector3f& centre, const Vector3f& halfExtent, int32_t colliderInstanceID = 1) {
  StandInCollider box;
  box.shape = StandInCollider::kBox;
  box.centre = centre;
  box.halfExtent = halfExtent;
  box.colliderInstanceID = colliderInstanceID;
  return box;
}

namespace particle_stand_in {
// Nearest entry distance along a unit direction within [0, length], or -1; `inside` when the
// origin starts inside (distance 0).
inline float Cast(const StandInCollider& c, const Vector3f& o, const Vector3f& d, float length, float grow,
                  Vector3f& normal, bool& inside) {
  inside = false;
  if (c.shape == StandInCollider::kSphere) {
    // Growing the shape by the circle's radius turns a circle cast into a ray cast; a plain ray
    // passes 0.
    const float r = c.radius + grow;
    const Vector3f m = o - c.centre;
    // With d of length 1 the distances solve t*t + 2*b*t + cc = 0. For radius 0.5 at the origin, a
    // ray from (-3, 0, 0) along +x has cc = 8.75, b = -3, disc = 0.25 and enters at t = 3 - 0.5 =
    // 2.5.
    const float cc = Dot(m, m) - r * r;
    if (cc <= 0.0f) {
      inside = true;
      normal = SqrMagnitude(m) > 0.0f ? Normalize(m) : Vector3f(0, 1, 0);
      return 0.0f;
    }
    const float b = Dot(m, d);
    const float disc = b * b - cc;
    if (b > 0.0f || disc < 0.0f) return -1.0f;
    const float t = -b - std::sqrt(disc);
    if (t > length) return -1.0f;
    normal = Normalize(m + d * t);
    return t;
  }
  const Vector3f lo = c.centre - c.halfExtent - Vector3f(grow, grow, grow);
  const Vector3f hi = c.centre + c.halfExtent + Vector3f(grow, grow, grow);
  // The range starts as the whole segment and shrinks to the stretch inside each slab in turn; an
  // empty range is a miss.
  float tMin = 0.0f, tMax = length;
  int axisHit = -1;
  float sign = 0.0f;
  const float oc[3] = {o.x, o.y, o.z}, dc[3] = {d.x, d.y, d.z}, lc[3] = {lo.x, lo.y, lo.z}, hc[3] = {hi.x, hi.y, hi.z};
  for (int a = 0; a < 3; ++a) {
    // Parallel to this pair of faces: dividing would be by almost zero, and the start alone
    // decides whether the ray lies between them.
    if (std::fabs(dc[a]) < 1e-12f) {
      if (oc[a] < lc[a] || oc[a] > hc[a]) return -1.0f;
      continue;
    }
    float t0 = (lc[a] - oc[a]) / dc[a], t1 = (hc[a] - oc[a]) / dc[a];
    // Moving up the axis, the ray enters through the low face, whose normal points down; the swap
    // marks the opposite direction.
    float s = -1.0f;
    if (t0 > t1) {
      std::swap(t0, t1);
      s = 1.0f;
    }
    if (t0 > tMin) {
      tMin = t0;
      axisHit = a;
      sign = s;
    }
    tMax = std::min(tMax, t1);
    if (tMin > tMax) return -1.0f;
  }
  // No slab was entered after distance 0, so the origin is already within the box.
  if (axisHit < 0) {
    inside = true;
    normal = Vector3f(0, 1, 0);
    return 0.0f;
  }
  float n[3] = {0, 0, 0};
  n[axisHit] = sign;
  normal = Vector3f(n[0], n[1], n[2]);
  return tMin;
}
}  // namespace particle_stand_in

class ParticlePhysicsStandIn final : public IRaycast, public IPhysics2D {
 public:
  ParticlePhysicsStandIn() : m_Previous3D(GetRaycastInterface()), m_Previous2D(GetPhysics2DInterface()) {
    SetRaycastInterface(this);
    SetPhysics2DInterface(this);
  }
  ~ParticlePhysicsStandIn() override {
    // Nested instances must end in reverse order, or a slot is left pointing at a destroyed one.
    SetRaycastInterface(m_Previous3D);
    SetPhysics2DInterface(m_Previous2D);
  }
  ParticlePhysicsStandIn(const ParticlePhysicsStandIn&) = delete;
  ParticlePhysicsStandIn& operator=(const ParticlePhysicsStandIn&) = delete;

  std::vector<StandInCollider> colliders;
  /// Rays and circles handed to the casts, and the calls made (counted atomically).
  std::atomic<int64_t> rays{0};
  std::atomic<int64_t> calls{0};

  int32_t IntersectSegments(const RaycastSegment* segments, int32_t count, SegmentIntersectionHit* hits,
                            uint32_t layerMask, bool includeDynamic, int32_t maxShapes, int32_t,
                            bool startHits) override {
    calls.fetch_add(1);
    rays.fetch_add(count);
    if (maxShapes <= 0) return 0;
    int32_t written = 0;
    for (int32_t s = 0; s < count; ++s) {
      const Vector3f from(segments[s].from[0], segments[s].from[1], segments[s].from[2]);
      const Vector3f to(segments[s].to[0], segments[s].to[1], segments[s].to[2]);
      const float length = Magnitude(to - from);
      if (length <= 1e-6f) continue;
      const Vector3f d = (to - from) / length;
      float best = FLT_MAX;
      const StandInCollider* bestCollider = nullptr;
      Vector3f bestNormal;
      int32_t considered = 0;
      for (const StandInCollider& c : colliders) {
        if (!(layerMask & (1u << c.layer)) || (c.dynamic && !includeDynamic)) continue;
        // Counted before triggers are dropped, so a trigger uses up a place: with maxShapes 1 and
        // a trigger first in the list, a solid collider after it is not tried.
        if (++considered > maxShapes) break;
        if (c.trigger) continue;
        Vector3f normal;
        bool inside = false;
        const float t = particle_stand_in::Cast(c, from, d, length, 0.0f, normal, inside);
        // Without startHits a collider around the start is passed over, and one further along may
        // still be hit.
        if (t < 0.0f || (inside && !startHits)) continue;
        if (t < best) {
          best = t;
          bestCollider = &c;
          bestNormal = normal;
        }
      }
      if (bestCollider) Write(hits[written++], s, from + d * best, bestNormal, *bestCollider);
    }
    return written;
  }

  int32_t CircleCastBatch(const CircleCastSegment2D* segments, int32_t count, SegmentIntersectionHit* hits,
                          uint32_t layerMask, int32_t limit) override {
    calls.fetch_add(1);
    rays.fetch_add(count);
    int32_t written = 0;
    // Stops once `limit` hits are written: the buffer holds no more.
    for (int32_t s = 0; s < count && written < limit; ++s) {
      const CircleCastSegment2D& seg = segments[s];
      if (seg.radius <= 1e-4f) continue;
      const Vector3f from(seg.from[0], seg.from[1], 0.0f);
      const Vector3f to(seg.to[0], seg.to[1], 0.0f);
      const float length = Magnitude(to - from);
      // A circle that does not move gets an arbitrary direction; with length 0 it can only hit
      // what it already overlaps.
      const Vector3f d = length > 0.0f ? (to - from) / length : Vector3f(1, 0, 0);
      float best = FLT_MAX;
      const StandInCollider* bestCollider = nullptr;
      Vector3f bestNormal;
      for (const StandInCollider& c : colliders) {
        if (!(layerMask & (1u << c.layer)) || c.trigger) continue;
        StandInCollider flat = c;
        flat.centre.z = 0.0f;
        // Quartered to leave room for adding the radius without overflow; with d.z at 0 the z slab
        // then lets the ray through.
        flat.halfExtent.z = FLT_MAX / 4;
        Vector3f normal;
        bool inside = false;
        const float t = particle_stand_in::Cast(flat, from, d, length, seg.radius, normal, inside);
        if (t < 0.0f || t >= best) continue;
        best = t;
        bestCollider = &c;
        bestNormal = Vector3f(normal.x, normal.y, 0.0f);
      }
      if (!bestCollider) continue;
      const Vector3f centre = from + d * best;
      // From the circle's centre at contact back to the surface, then 0.01 outwards. Radius 0.5
      // moving along +x from (-3, 0) to a circle of 0.5 at the origin: best is 2, the centre (-1,
      // 0), the point (-0.51, 0).
      Vector3f point = centre - bestNormal * seg.radius + bestNormal * 0.01f;
      point.z = seg.to[2];
      // Stores the segment's own index, where the 3D cast stores the position in the batch.
      Write(hits[written++], seg.index, point, bestNormal, *bestCollider);
    }
    return written;
  }

 private:
  static void Write(SegmentIntersectionHit& hit, int32_t index, const Vector3f& point, const Vector3f& normal,
                    const StandInCollider& c) {
    hit.segmentIndex = index;
    hit.point[0] = point.x, hit.point[1] = point.y, hit.point[2] = point.z;
    hit.normal[0] = normal.x, hit.normal[1] = normal.y, hit.normal[2] = normal.z;
    hit.colliderInstanceID = c.colliderInstanceID;
    hit.bodyInstanceID = c.rigidbodyInstanceID != 0 ? c.rigidbodyInstanceID : c.colliderInstanceID;
  }
  IRaycast* m_Previous3D;
  IPhysics2D* m_Previous2D;
};
