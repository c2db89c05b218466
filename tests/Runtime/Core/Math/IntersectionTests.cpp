/*
 * Checks the intersection tests between boxes, spheres, planes, rays, segments and triangles. Most
 * cases come in pairs just either side of contact, so a small error in a distance or a wrong
 * choice of strict or inclusive comparison changes a result. Planes are given as a normal and d,
 * with the positive side of n·p + d counted as inside. The grouped plane tests are compared with
 * plain per-plane tests over a grid of positions. Output parameters are preset wherever a miss
 * should leave them unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"

namespace {
// Builds a rotation from an axis and an angle in radians, using the sine and cosine of the half
// angle. The axis may have any length except zero, since it is normalised first.
Quaternionf AxisAngle(const Vector3f& axis, float angle) {
  const Vector3f n = Normalize(axis);
  const float s = std::sin(angle * 0.5f);
  return Quaternionf(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
}

// The six planes of the box [-1, 1]^3 facing inwards.
void UnitCubePlanes(Plane out[6]) {
  // With normal (1, 0, 0) and d = 1 the inside is x + 1 >= 0, that is x >= -1. The next plane
  // gives x <= 1, and y and z follow in the same pairs.
  out[0] = Plane(1, 0, 0, 1);
  out[1] = Plane(-1, 0, 0, 1);
  out[2] = Plane(0, 1, 0, 1);
  out[3] = Plane(0, -1, 0, 1);
  out[4] = Plane(0, 0, 1, 1);
  out[5] = Plane(0, 0, -1, 1);
}
}  // namespace

TEST(Intersection, SphereTouchingABoxAtItsRadiusDoesNotIntersect) {
  const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
  // The nearest box point is (1, 0, 0), at a distance of 2. Equality with the radius counts as a
  // miss, so 2.001 is needed to hit.
  EXPECT_FALSE(SphereIntersectsAABB(box, Sphere(Vector3f(3, 0, 0), 2.0f)));
  EXPECT_TRUE(SphereIntersectsAABB(box, Sphere(Vector3f(3, 0, 0), 2.001f)));
  EXPECT_TRUE(SphereIntersectsAABB(box, Sphere(Vector3f(0.5f, 0.5f, 0.5f), 1e-3f)));  // centre inside
}

TEST(Intersection, TransformedBoxAgainstSphereWithRotationAndUniformScale) {
  const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
  // A cube of half size 2 turned 45 degrees about z: its corner lies 2 sqrt 2 along +x.
  Matrix4x4f m;
  m.SetTranslationRotationScale(Vector3f(10, 0, 0), AxisAngle(Vector3f(0, 0, 1), 0.785398163f), Vector3f(2, 2, 2));
  // The sphere's centre is 0.5 beyond the corner at x = 12.83, so a radius of 0.6 reaches it and
  // 0.4 does not.
  const Vector3f nearCorner(10 + 2 * std::sqrt(2.0f) + 0.5f, 0, 0);
  EXPECT_TRUE(IntersectTransformedAABBSphere(box, m, kTransformUniformScale, Sphere(nearCorner, 0.6f)));
  EXPECT_FALSE(IntersectTransformedAABBSphere(box, m, kTransformUniformScale, Sphere(nearCorner, 0.4f)));

  // Without scale bits the matrix is taken as a pure rotation.
  Matrix4x4f rotation;
  // Turning about x leaves the x faces at -1 and 1. Centres at 1.9 and 2.1 are thus 0.9 and 1.1
  // away, either side of the radius 1.
  rotation.SetTranslationRotation(Vector3f(0, 5, 0), AxisAngle(Vector3f(1, 0, 0), 1.0f));
  EXPECT_TRUE(IntersectTransformedAABBSphere(box, rotation, 0, Sphere(Vector3f(0, 5, 0), 0.1f)));
  EXPECT_TRUE(IntersectTransformedAABBSphere(box, rotation, 0, Sphere(Vector3f(1.9f, 5, 0), 1.0f)));
  EXPECT_FALSE(IntersectTransformedAABBSphere(box, rotation, 0, Sphere(Vector3f(2.1f, 5, 0), 1.0f)));
}

TEST(Intersection, TransformedBoxAgainstSphereWithNonUniformScale) {
  const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
  // y scaled by 3 then turned a quarter about z: the world box has half sizes (3, 1, 1).
  Matrix4x4f m;
  // Scale applies before rotation, so the half size 3 on local y ends up along world x. A centre
  // at 3.5 is 0.5 from that face.
  m.SetTranslationRotationScale(Vector3f(0, 0, 0), AxisAngle(Vector3f(0, 0, 1), 1.57079633f), Vector3f(1, 3, 1));
  const int bits = kTransformNonUniformScale;
  EXPECT_TRUE(IntersectTransformedAABBSphere(box, m, bits, Sphere(Vector3f(3.5f, 0, 0), 0.6f)));
  EXPECT_FALSE(IntersectTransformedAABBSphere(box, m, bits, Sphere(Vector3f(3.5f, 0, 0), 0.4f)));
  // Off the edge the separations combine: 0.3 and 0.3 give a distance of sqrt 0.18 (0.424).
  EXPECT_TRUE(IntersectTransformedAABBSphere(box, m, bits, Sphere(Vector3f(3.3f, 1.3f, 0), 0.45f)));
  // Each gap of 0.3 is smaller than the radius 0.4, so checking the face axes one at a time would
  // report a hit. The combined distance of 0.424 is what rejects it.
  EXPECT_FALSE(IntersectTransformedAABBSphere(box, m, bits, Sphere(Vector3f(3.3f, 1.3f, 0), 0.4f)));

  // A sheared box separates along its face normals: the face y = 1 lies 1 from (0, 2, 0).
  Matrix4x4f shear;
  // The y column leans towards x, so the box becomes |y| <= 1 and |x - y| <= 1, and its axes are
  // no longer perpendicular.
  shear.SetColumns(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 0, 1));
  EXPECT_TRUE(IntersectTransformedAABBSphere(box, shear, bits, Sphere(Vector3f(0, 2, 0), 1.1f)));
  EXPECT_FALSE(IntersectTransformedAABBSphere(box, shear, bits, Sphere(Vector3f(0, 2, 0), 0.9f)));
  // The face x - y = 1 lies 1/sqrt 2 from the centre.
  EXPECT_TRUE(IntersectTransformedAABBSphere(box, shear, bits, Sphere(Vector3f(1.5f, 0, 0), 0.8f)));
  // At the sphere's centre x - y is 1.5, which is 0.5 / sqrt 2 = 0.354 past the slanted face. The
  // world bounds of the sheared box run to x = 2 and contain this centre, so the slanted normal is
  // needed to separate the two.
  EXPECT_FALSE(IntersectTransformedAABBSphere(box, shear, bits, Sphere(Vector3f(1.5f, 0, 0), 0.3f)));
}

// For each plane the box reaches r = |nx| ex + |ny| ey + |nz| ez towards the positive side, and it
// fails when d + n·c + r is below zero. Passing therefore means not wholly behind any one plane.
TEST(Intersection, BoxAgainstPlanesFailsOnlyWhollyOnTheNegativeSide) {
  const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
  const Plane straddling(0, 1, 0, 0.5f);
  const Plane touchingFromBehind(1, 0, 0, -1);  // d + n·c + r = -1 + 0 + 1 = 0
  const Plane beyond(1, 0, 0, -1.01f);
  EXPECT_TRUE(IntersectAABBPlanes(box, &straddling, 1));
  EXPECT_TRUE(IntersectAABBPlanes(box, &touchingFromBehind, 1));
  EXPECT_FALSE(IntersectAABBPlanes(box, &beyond, 1));
  // With a count of 0 no plane can reject the box.
  EXPECT_TRUE(IntersectAABBPlanes(box, &beyond, 0));
  // A tilted plane reaches the box through its extent on every axis.
  const Plane tilted(1, 1, 1, -2.9f);
  // Here r = 3, so the sum is 0.1 for d = -2.9 and -0.1 for d = -3.1.
  EXPECT_TRUE(IntersectAABBPlanes(box, &tilted, 1));
  const Plane tiltedFar(1, 1, 1, -3.1f);
  EXPECT_FALSE(IntersectAABBPlanes(box, &tiltedFar, 1));

  Plane cube[6];
  UnitCubePlanes(cube);
  // This box starts at x = 0.9, just inside the cube. The next one ends at z = -1.1, just outside.
  EXPECT_TRUE(IntersectAABBFrustum(AABB(Vector3f(1.5f, 0, 0), Vector3f(0.6f, 0.1f, 0.1f)), cube));
  EXPECT_FALSE(IntersectAABBFrustum(AABB(Vector3f(0, 0, -1.8f), Vector3f(0.1f, 0.1f, 0.7f)), cube));
}

TEST(Intersection, PlaneMaskTestsOnlyTheSelectedPlanes) {
  // There is one plane for each bit of a 32-bit mask, so bit 31 has an entry to read.
  Plane planes[32];
  for (Plane& p : planes) p = Plane(0, 1, 0, 10);  // every box passes
  planes[3] = Plane(1, 0, 0, -5);                  // the box is behind this one
  planes[31] = Plane(1, 0, 0, -5);
  const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
  EXPECT_TRUE(IntersectAABBPlaneMask(box, planes, 0));
  // The mask 0x7 selects planes 0 to 2 and misses the rejecting plane 3; 0x8 selects plane 3
  // alone, and 0x3F includes it.
  EXPECT_TRUE(IntersectAABBPlaneMask(box, planes, 0x7));
  EXPECT_FALSE(IntersectAABBPlaneMask(box, planes, 0x8));
  EXPECT_FALSE(IntersectAABBPlaneMask(box, planes, 0x3F));
  // The top bit is reached and the scan ends.
  EXPECT_FALSE(IntersectAABBPlaneMask(box, planes, 0x80000000u));
  // This mask has every bit except 3 and 31, the two rejecting planes.
  EXPECT_TRUE(IntersectAABBPlaneMask(box, planes, 0x7FFFFFF7u));
}

TEST(Intersection, OptimizedPlanesPadWithTheLastPlaneAndMatchThePlainTests) {
  Plane planes[6];
  UnitCubePlanes(planes);
  planes[5] = Plane(0.3f, -0.4f, -0.8f, 1.2f);
  OptimizedPlaneGroup groups[2];
  // Planes are packed four to a group, one array per component, and the return value is the count
  // rounded up to whole groups. Six planes give 8, and lanes 2 and 3 of the second group repeat
  // plane 5. A repeated plane can't change the outcome, whereas leftover lane values could.
  ASSERT_EQ(PrepareOptimizedPlanes(planes, 6, groups), 8);
  for (int lane = 2; lane < 4; ++lane) {
    EXPECT_EQ(groups[1].nx[lane], 0.3f);
    EXPECT_EQ(groups[1].ny[lane], -0.4f);
    EXPECT_EQ(groups[1].nz[lane], -0.8f);
    EXPECT_EQ(groups[1].d[lane], 1.2f);
  }
  EXPECT_EQ(groups[0].nx[1], -1.0f);
  EXPECT_EQ(groups[1].d[0], 1.0f);
  EXPECT_EQ(PrepareOptimizedPlanes(planes, 0, groups), 0);
  EXPECT_EQ(PrepareOptimizedPlanes(planes, 1, groups), 4);

  // The one-plane call above reused these groups, so the six planes are packed again before the
  // comparison.
  ASSERT_EQ(PrepareOptimizedPlanes(planes, 6, groups), 8);
  int misses = 0;
  for (int i = 0; i < 343; ++i) {
    // The index is split into three base-7 digits, giving centres from -2.7 to 2.7 on each axis.
    const Vector3f c(float(i % 7) - 3.0f, float(i / 7 % 7) - 3.0f, float(i / 49) - 3.0f);
    const AABB box(c * 0.9f, Vector3f(0.3f, 0.5f, 0.2f));
    const bool plain = IntersectAABBPlanes(box, planes, 6);
    misses += plain ? 0 : 1;
    EXPECT_EQ(IntersectAABBOptimizedPlanes(box, groups, 8), plain) << i;
    const Sphere sphere(c * 0.9f, 0.4f);
    bool sphereInside = true;
    for (const Plane& p : planes) sphereInside &= !(p.GetDistanceToPoint(sphere.center) < -sphere.radius);
    EXPECT_EQ(IntersectSphereOptimizedPlanes(sphere, groups, 8), sphereInside) << i;
  }
  // The grid must contain both hits and misses; otherwise a test that returned a constant could
  // still agree.
  EXPECT_GT(misses, 0);
  EXPECT_LT(misses, 343);

  // The sphere test is strict: a centre exactly one radius behind passes.
  const Plane single(1, 0, 0, 0);
  OptimizedPlaneGroup one;
  PrepareOptimizedPlanes(&single, 1, &one);
  // The count passed is the padded 4, not the single plane supplied.
  EXPECT_TRUE(IntersectSphereOptimizedPlanes(Sphere(Vector3f(-0.5f, 0, 0), 0.5f), &one, 4));
  EXPECT_FALSE(IntersectSphereOptimizedPlanes(Sphere(Vector3f(-0.5f, 0, 0), 0.49f), &one, 4));
}

TEST(Intersection, DistanceBehindNearestPlaneTakesTheShallowestPlane) {
  // For the first point the signed distances are -3, -1 and 5. The plane it lies in front of is
  // ignored, and the smaller of the two depths, 1, is returned. A point behind no plane gives 0.
  const Plane planes[3] = {Plane(1, 0, 0, 0), Plane(0, 1, 0, 0), Plane(0, 0, 1, 5)};
  EXPECT_FLOAT_EQ(DistanceBehindNearestPlane(Vector3f(-3, -1, 0), planes, 3), 1.0f);
  EXPECT_EQ(DistanceBehindNearestPlane(Vector3f(1, 1, 1), planes, 3), 0.0f);
  EXPECT_EQ(DistanceBehindNearestPlane(Vector3f(-3, -1, 0), planes, 0), 0.0f);
}

TEST(Intersection, RayAndSegmentAgainstPlane) {
  const Plane floor(0, 1, 0, 2);  // y = -2
  float t = 123.0f;
  EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 3, 0), Vector3f(0, -2, 0)), floor, t));
  // The ray drops 5 units to y = -2 at 2 units per step of t, so the direction need not be
  // normalised.
  EXPECT_FLOAT_EQ(t, 2.5f);  // in units of the direction's length

  t = 123.0f;
  EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 3, 0), Vector3f(1, 1e-7f, 0)), floor, t));
  EXPECT_EQ(t, 123.0f);  // parallel: t untouched
  // A caller can't use t to detect a miss: it stays as it was for a parallel ray but is
  // overwritten here.
  EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 3, 0), Vector3f(0, 1, 0)), floor, t));
  EXPECT_FLOAT_EQ(t, -5.0f);  // behind the origin: written, reported as a miss

  Vector3f point(9, 9, 9);
  EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, -2, 0), floor, point));  // t = 1
  EXPECT_EQ(point, Vector3f(0, -2, 0));
  // The segment crosses at t = 0.5, while the case above shows that an end point lying on the
  // plane counts.
  EXPECT_TRUE(IntersectSegmentPlane(Vector3f(1, 0, 0), Vector3f(1, -4, 0), floor, point));
  EXPECT_EQ(point, Vector3f(1, -2, 0));
  point = Vector3f(9, 9, 9);
  // This segment stops 0.1 short of the plane and the next runs parallel to it. Neither writes
  // point.
  EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, -1.9f, 0), floor, point));
  EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(1, 0, 0), floor, point));
  EXPECT_EQ(point, Vector3f(9, 9, 9));
}

TEST(Intersection, RayAgainstTriangle) {
  const Vector3f a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
  float t = -1.0f;
  EXPECT_TRUE(IntersectRayTriangleDistance(Ray(Vector3f(0.5f, 0.5f, 4), Vector3f(0, 0, -2)), a, b, c, t));
  EXPECT_FLOAT_EQ(t, 2.0f);
  // From behind too: no back-face culling.
  EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.5f, 0.5f, -4), Vector3f(0, 0, 1)), a, b, c));
  // Through the long edge, u + v = 1.
  EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(1, 1, 1), Vector3f(0, 0, -1)), a, b, c));
  // Here u and v are both 0.505, and their sum of 1.01 lies past the long edge.
  EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(1.01f, 1.01f, 1), Vector3f(0, 0, -1)), a, b, c));
  // Edge-on, and a triangle behind the origin.
  EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(-1, 0.5f, 0), Vector3f(1, 0, 0)), a, b, c));
  t = -1.0f;
  // Unlike IntersectRayPlane, a triangle behind the origin leaves t unchanged.
  EXPECT_FALSE(IntersectRayTriangleDistance(Ray(Vector3f(0.5f, 0.5f, 1), Vector3f(0, 0, 1)), a, b, c, t));
  EXPECT_EQ(t, -1.0f);

  // Both triangles have a right angle, so the area is half the product of the legs: 2 * 2 / 2 and
  // 3 * 4 / 2.
  EXPECT_FLOAT_EQ(TriangleArea(a, b, c), 2.0f);
  EXPECT_FLOAT_EQ(TriangleArea(Vector3f(0, 0, 0), Vector3f(0, 0, 3), Vector3f(0, 4, 0)), 6.0f);
}
