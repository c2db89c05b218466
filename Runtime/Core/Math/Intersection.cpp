/*
 * Answers overlap and hit questions for boxes, spheres, planes, rays and triangles. Plane tests
 * evaluate n·p + d and reject a shape as soon as one plane has it wholly on the negative side, so
 * a shape beside a corner of the enclosed volume can still pass. The grouped variants need planes
 * transposed by PrepareOptimizedPlanes first, with its return value passed on as the count. Ray
 * and segment tests treat near-zero denominators as parallel and report no hit.
 */
#include "Runtime/Core/Math/Intersection.h"

#include <cmath>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/SimdFloat4.h"

// The comparison is strict: a sphere that only touches the box does not count, nor does one of
// radius 0.
bool SphereIntersectsAABB(const AABB& box, const Sphere& sphere) {
  return SqrDistancePointAABB(sphere.center, box) < sphere.radius * sphere.radius;
}

// Works in box space when the scale is uniform, since a sphere stays a sphere there, and otherwise
// measures the gap along world-space axes of the box.
bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& m, int transformType,
                                    const Sphere& sphere) {
  const Vector3f column[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};

  if ((transformType & kTransformNonUniformScale) == 0) {
    // Rotation with uniform scale: bring the sphere into the box's space.
    const float s = transformType == 0 ? 1.0f : 1.0f / Magnitude(column[0]);
    const Vector3f d = sphere.center - m.GetPosition();
    // Each column is a unit axis times the scale, so the dot product carries the scale once and
    // the local coordinate needs it divided out twice. With scale 2, an offset of 6 along the axis
    // gives 12 * 0.25 = 3.
    const Vector3f local = Vector3f(Dot(d, column[0]), Dot(d, column[1]), Dot(d, column[2])) * (s * s);
    const float r = sphere.radius * s;
    return SqrDistancePointAABB(local, localBox) < r * r;
  }

  // Non-uniform scale: separate along the box's world axes.
  const Vector3f d = sphere.center - m.MultiplyPoint3(localBox.m_Center);
  if (SqrMagnitude(d) < sphere.radius * sphere.radius) return true;

  Vector3f axis[3];
  float length[3];
  for (int i = 0; i < 3; ++i) {
    length[i] = Magnitude(column[i]);
    // A column scaled to zero stays a zero vector, which avoids dividing by 0.
    axis[i] = length[i] > 0.0f ? column[i] / length[i] : column[i];
  }
  // The largest cosine between two axes; non-uniform scale above a rotation shears the box, so its
  // axes are no longer perpendicular.
  const float skew = std::fmax(std::fabs(Dot(axis[0], axis[1])),
                               std::fmax(std::fabs(Dot(axis[1], axis[2])), std::fabs(Dot(axis[2], axis[0]))));
  const bool skewed = skew > 1e-4f;

  float half[3];
  if (skewed) {
    // The face normals of a sheared box are the columns of the inverse transpose of its axes.
    Matrix4x4f axes;
    axes.SetAxes(axis[0], axis[1], axis[2]);
    Matrix4x4f normals;
    InvertAffineMatrix(axes, normals);
    normals.TransposeInPlace();
    for (int i = 0; i < 3; ++i) {
      const Vector3f n(normals.Get(0, i), normals.Get(1, i), normals.Get(2, i));
      axis[i] = NormalizeSafe(n);
      // A face normal is perpendicular to the other two columns, so only column i contributes to
      // the half width along it. The product can be negative, hence the absolute value taken
      // below.
      half[i] = localBox.m_Extent[i] * Dot(column[i], axis[i]);
    }
  } else {
    for (int i = 0; i < 3; ++i) half[i] = localBox.m_Extent[i] * length[i];
  }

  float separation[3];
  // The gap between the sphere's centre and the box's slab on this axis, 0 when the centre is
  // within the slab.
  for (int i = 0; i < 3; ++i) separation[i] = std::fmax(std::fabs(Dot(d, axis[i])) - std::fabs(half[i]), 0.0f);

  // Gaps combine as squares only along perpendicular axes. Gaps of 3, 4 and 0 mean a distance of 5
  // for an unsheared box; for a sheared one the largest, 4, is a lower bound, so a sphere close to
  // an edge may be accepted without touching.
  if (skewed) return std::fmax(separation[0], std::fmax(separation[1], separation[2])) < sphere.radius;
  return separation[0] * separation[0] + separation[1] * separation[1] + separation[2] * separation[2] <
         sphere.radius * sphere.radius;
}

namespace {
// Signed distance of the box's most positive corner from the plane.
inline float BoxPlaneReach(const AABB& box, const Plane& p) {
  const Vector3f& n = p.normal;
  const Vector3f& e = box.m_Extent;
  // For n = (1, 0, 0), d = -5, centre x 3 and extent 1 the result is -5 + 3 + 1 = -1, so the whole
  // box is behind the plane. Only the sign matters to the callers, so normals need not have unit
  // length.
  return p.distance + Dot(n, box.m_Center) + (std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z);
}
}  // namespace

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count) {
  for (int i = 0; i < count; ++i)
    if (BoxPlaneReach(box, planes[i]) < 0.0f) return false;
  return true;
}

// The array must reach the highest set bit: mask 5 tests planes 0 and 2 and skips plane 1.
bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask) {
  // The bit index is bounded so that a mask with bit 31 set cannot shift the bit value to 0
  // and loop forever.
  for (int i = 0; i < 32 && (uint64_t(1) << i) <= mask; ++i) {
    if ((mask & (uint32_t(1) << i)) && BoxPlaneReach(box, planes[i]) < 0.0f) return false;
  }
  return true;
}

int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneGroup* outGroups) {
  if (count < 1) return 0;
  // Six planes become 8 slots in two groups, with slots 6 and 7 repeating plane 5. Testing a plane
  // again cannot change the verdict, so the group tests need no special last step. outGroups must
  // have room for padded / 4 groups.
  const int padded = (count + 3) & ~3;
  for (int slot = 0; slot < padded; ++slot) {
    const Plane& p = planes[slot < count ? slot : count - 1];
    OptimizedPlaneGroup& g = outGroups[slot / 4];
    const int lane = slot % 4;
    g.nx[lane] = p.normal.x;
    g.ny[lane] = p.normal.y;
    g.nz[lane] = p.normal.z;
    g.d[lane] = p.distance;
  }
  return padded;
}

bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneGroup* groups, int paddedCount) {
#if VELTO_SIMD_FLOAT4
  const simd::float4 cx = simd::Splat(box.m_Center.x), cy = simd::Splat(box.m_Center.y),
                     cz = simd::Splat(box.m_Center.z);
  const simd::float4 ex = simd::Splat(box.m_Extent.x), ey = simd::Splat(box.m_Extent.y),
                     ez = simd::Splat(box.m_Extent.z);
  for (int i = 0; i < paddedCount; i += 4) {
    const OptimizedPlaneGroup& g = groups[i / 4];
    const simd::float4 nx = simd::Load(g.nx), ny = simd::Load(g.ny), nz = simd::Load(g.nz);
    // Builds the same sum as BoxPlaneReach, one plane per lane; one negative lane is enough to
    // reject the box.
    simd::float4 s = simd::MulAdd(cx, nx, simd::Load(g.d));
    s = simd::MulAdd(cy, ny, s);
    s = simd::MulAdd(cz, nz, s);
    s = simd::MulAdd(ex, simd::Abs(nx), s);
    s = simd::MulAdd(ey, simd::Abs(ny), s);
    s = simd::MulAdd(ez, simd::Abs(nz), s);
    if (simd::NegativeLanes(s)) return false;
  }
  return true;
#else
  for (int i = 0; i < paddedCount; i += 4) {
    const OptimizedPlaneGroup& g = groups[i / 4];
    for (int lane = 0; lane < 4; ++lane) {
      const Plane p(g.nx[lane], g.ny[lane], g.nz[lane], g.d[lane]);
      if (BoxPlaneReach(box, p) < 0.0f) return false;
    }
  }
  return true;
#endif
}

// The radius is compared with n·c + d directly, so the planes need unit normals here, unlike in
// the box tests. A sphere just touching a plane from behind still passes.
bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const OptimizedPlaneGroup* groups, int paddedCount) {
#if VELTO_SIMD_FLOAT4
  const simd::float4 cx = simd::Splat(sphere.center.x), cy = simd::Splat(sphere.center.y),
                     cz = simd::Splat(sphere.center.z), r = simd::Splat(sphere.radius);
  for (int i = 0; i < paddedCount; i += 4) {
    const OptimizedPlaneGroup& g = groups[i / 4];
    simd::float4 s = simd::MulAdd(cx, simd::Load(g.nx), simd::Load(g.d));
    s = simd::MulAdd(cy, simd::Load(g.ny), s);
    s = simd::MulAdd(cz, simd::Load(g.nz), s);
    // n·c + d < -r  <=>  n·c + d + r < 0
    if (simd::NegativeLanes(_mm_add_ps(s, r))) return false;
  }
  return true;
#else
  for (int i = 0; i < paddedCount; i += 4) {
    const OptimizedPlaneGroup& g = groups[i / 4];
    for (int lane = 0; lane < 4; ++lane) {
      const float s =
          g.nx[lane] * sphere.center.x + g.ny[lane] * sphere.center.y + g.nz[lane] * sphere.center.z + g.d[lane];
      if (s < -sphere.radius) return false;
    }
  }
  return true;
#endif
}

float DistanceBehindNearestPlane(const Vector3f& p, const Plane* planes, int count) {
  bool behind = false;
  float nearest = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float s = planes[i].GetDistanceToPoint(p);
    // The flag is needed because nearest starts at 0, which no negative distance exceeds.
    // Distances of -5, -2 and 3 give a result of 2.
    if (s < 0.0f && (!behind || s > nearest)) {
      nearest = s;
      behind = true;
    }
  }
  return behind ? -nearest : 0.0f;
}

// A ray starting on the plane gives t = 0 and counts as a miss. From height 5 straight down onto
// the plane y = 0, t is -5 / -1 = 5.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t) {
  const float denominator = Dot(ray.direction, plane.normal);
  if (std::fabs(denominator) <= 1e-6f) return false;
  t = (-Dot(ray.origin, plane.normal) - plane.distance) / denominator;
  return t > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint) {
  const Vector3f ab = b - a;
  // Equals b's signed distance minus a's. With a at 2 and b at -6 it is -8, and t = -2 / -8 =
  // 0.25. A segment lying in the plane gives 0 and reports no crossing.
  const float denominator = Dot(plane.normal, ab);
  if (std::fabs(denominator) <= 1e-6f) return false;
  const float t = (-Dot(plane.normal, a) - plane.distance) / denominator;
  if (t < 0.0f || t > 1.0f) return false;
  outPoint = a + ab * t;
  return true;
}

// Solves for the barycentric weights u (towards b) and v (towards c), leaving early once either
// falls outside the triangle. t is written only on a hit. For the triangle (0,0,0), (1,0,0),
// (0,1,0) and a ray from (0.25, 0.25, 2) along -z, u and v are 0.25 and t is 2.
bool IntersectRayTriangleDistance(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t) {
  const Vector3f e1 = b - a;
  const Vector3f e2 = c - a;
  const Vector3f p = Cross(ray.direction, e2);
  const float det = Dot(e1, p);
  // The determinant is near zero for a ray parallel to the triangle or a triangle without area;
  // its sign depends on the facing, so the absolute value accepts both sides.
  if (std::fabs(det) < 1e-6f) return false;
  const float inv = 1.0f / det;
  const Vector3f s = ray.origin - a;
  const float u = Dot(s, p) * inv;
  if (u < 0.0f || u > 1.0f) return false;
  const Vector3f q = Cross(s, e1);
  const float v = Dot(ray.direction, q) * inv;
  if (v < 0.0f || u + v > 1.0f) return false;
  const float distance = Dot(e2, q) * inv;
  // Rejects hits behind the origin; a ray starting on the triangle counts as a hit at distance 0.
  if (distance < 0.0f) return false;
  t = distance;
  return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c) {
  float t;
  return IntersectRayTriangleDistance(ray, a, b, c, t);
}
