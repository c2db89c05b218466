#pragma once
// Questions asked of the 2D world: 2D rays collecting every collider they cross (one hit per
// collider, in ascending fraction), 3D rays against the colliders laid out at their depths
// (the z of their objects), the colliders under a point, and circles swept along a line. Each
// query keeps nothing between calls; triggers count only when the settings let queries hit
// them, and layers and a depth range filter every fixture. Main thread only, except the circle
// casts, which particle jobs may run concurrently while the world is not stepping.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"

class Collider2D;

/// One hit; the same layout as the managed record (the managed one carries the collider's
/// wrapper where this carries the pointer).
struct RaycastHit2D {
  Vector2f centroid;
  Vector2f point;
  Vector2f normal;
  float distance;
  float fraction;
  Collider2D* collider;
};
static_assert(sizeof(RaycastHit2D) == 40, "the managed record's layout");

namespace Physics2DQuery {
/// Every collider along the ray from origin, within distance (infinite: 100000, the fractions
/// then in world units). With `startInColliders` forced, or by the settings, the colliders
/// under the origin come first with fraction 0 and the normal against the ray.
size_t RaycastAll(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask, bool startInColliders,
                  std::vector<RaycastHit2D>& hits, float distance, float minDepth, float maxDepth);
/// The nearest `capacity` hits of RaycastAll.
size_t Raycast(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask, bool startInColliders,
               RaycastHit2D* hits, size_t capacity, float distance, float minDepth, float maxDepth);
/// A 3D ray against the colliders at their depths, in the order the ray meets them; the point
/// is where the ray crosses the collider's plane, the distance t along the ray and the fraction
/// t / distance (t for an infinite distance).
size_t GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                             std::vector<RaycastHit2D>& hits, float distance);
size_t GetRayIntersectionNonAlloc(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                                  RaycastHit2D* hits, size_t capacity, float distance);
/// The colliders holding the point, in ascending depth.
size_t OverlapPointAll(const Vector2f& point, uint32_t layerMask, std::vector<Collider2D*>& colliders, float minDepth,
                       float maxDepth);
/// The nearest `capacity` colliders met by a circle of `radius` swept from origin along the
/// direction within distance (infinite: 100000, the fractions then in world units), in
/// ascending fraction; the centroid is the circle's centre at contact, the normal points from
/// the collider towards the circle. Nothing for a radius of at most 0.0001. The colliders under
/// the start count only when the settings let queries start in colliders.
size_t CircleCast(const Vector2f& origin, const Vector2f& direction, uint32_t layerMask, RaycastHit2D* hits,
                  size_t capacity, float radius, float distance, float minDepth, float maxDepth);
/// The collider with the lowest depth holding the point, or null.
Collider2D* OverlapPoint(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth);
}  // namespace Physics2DQuery
