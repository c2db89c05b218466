#pragma once
// Geometric predicates on boxes, spheres, planes, rays and triangles. Culling, lights, shadows,
// colliders and particles call these every frame: the plane tests use no division, and the
// four-plane form tests one group of planes per vector step.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Sphere.h"
#include "Runtime/Core/Math/Vector3f.h"

class Matrix4x4f;

// Four planes transposed for one vector step: their normals' x, y and z components and their
// distances.
struct alignas(16) OptimizedPlaneGroup {
  float nx[4];
  float ny[4];
  float nz[4];
  float d[4];
};

// Transform-type bits that a transform reports with its local-to-world matrix.
enum TransformTypeBits : int {
  kTransformUniformScale = 1,
  kTransformNonUniformScale = 2,
  kTransformMirrored = 4,
};

// Closest point of the box strictly nearer than the radius.
bool SphereIntersectsAABB(const AABB& box, const Sphere& sphere);
// A box in local space, placed by localToWorld (with the transform's type bits), against a
// world-space sphere.
bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& localToWorld, int transformType,
                                    const Sphere& sphere);

// False when the box lies wholly on the negative side of some plane; true for count <= 0.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
inline bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]) { return IntersectAABBPlanes(box, planes, 6); }
// The same test for plane i only where bit i of the mask is set (bits 0 to 31; mask 0 is true).
bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask);

// Transposes count planes into ceil(count / 4) groups, repeating the last plane in a group's
// missing slots. Returns the padded plane count ((count + 3) rounded down to a multiple of 4),
// 0 when count < 1.
int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneGroup* outGroups);
// IntersectAABBPlanes over prepared groups; paddedCount as PrepareOptimizedPlanes returned it.
bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneGroup* groups, int paddedCount);
// False when the centre is farther than the radius behind some plane.
bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const OptimizedPlaneGroup* groups, int paddedCount);

// How far p lies behind the plane it is least behind (0 when it is behind none).
float DistanceBehindNearestPlane(const Vector3f& p, const Plane* planes, int count);

// Ray parameter of the crossing; t is written whenever the ray is not parallel to the plane,
// and the result is t > 0.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t);
// The crossing point of segment ab, ends included.
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint);
// Möller-Trumbore without back-face culling; t is the distance in ray-direction units.
bool IntersectRayTriangleDistance(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
inline float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c) {
  return 0.5f * Magnitude(Cross(b - a, c - a));
}
