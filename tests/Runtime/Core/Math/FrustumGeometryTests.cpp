#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/FrustumGeometry.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

namespace {
constexpr float kFrustumTolerance = 1e-4f;

void ExpectCornerNear(const Vector3f& actual, const Vector3f& expected, float tolerance = kFrustumTolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The cube [lo, hi]^3 as frustum corners in ring order.
void CubeCorners(float lo, float hi, Vector3f out[8]) {
  MinMaxAABB(Vector3f(lo, lo, lo), Vector3f(hi, hi, hi)).GetVertices(out);
}

bool Contains(const dynamic_array<Vector3f>& points, const Vector3f& p) {
  for (const Vector3f& q : points)
    if (SqrMagnitude(q - p) < 1e-8f) return true;
  return false;
}
}  // namespace

TEST(FrustumGeometry, CornersOfAnOrthographicAndAPerspectiveFrustum) {
  Matrix4x4f ortho, inverse;
  ortho.SetOrtho(-2, 2, -1, 1, 1, 10);
  ASSERT_TRUE(InvertMatrix4x4Full(ortho, inverse));
  Vector3f corners[8];
  GetFrustumPoints(inverse, corners);
  const Vector3f expected[8] = {{-2, -1, -1},  {2, -1, -1},  {2, 1, -1},  {-2, 1, -1},
                                {-2, -1, -10}, {2, -1, -10}, {2, 1, -10}, {-2, 1, -10}};
  for (int i = 0; i < 8; ++i) ExpectCornerNear(corners[i], expected[i]);

  Matrix4x4f perspective;
  perspective.SetPerspective(90, 2, 1, 100);
  ASSERT_TRUE(InvertMatrix4x4Full(perspective, inverse));
  GetFrustumPoints(inverse, corners);
  ExpectCornerNear(corners[0], Vector3f(-2, -1, -1));
  ExpectCornerNear(corners[2], Vector3f(2, 1, -1));
  ExpectCornerNear(corners[6], Vector3f(200, 100, -100), 0.05f);

  // A matrix that sends every w to zero gives the origin rather than dividing by it.
  Matrix4x4f flat = Matrix4x4f::identity;
  flat.m_Data[15] = 0.0f;
  GetFrustumPoints(flat, corners);
  for (const Vector3f& c : corners) EXPECT_EQ(c, Vector3f(0, 0, 0));
}

TEST(FrustumGeometry, SliceInterpolatesBetweenTheFacesAndSpotPyramidUsesTheCotangent) {
  Vector3f corners[8], slice[8];
  Matrix4x4f perspective, inverse;
  perspective.SetPerspective(60, 1.5f, 0.5f, 20);
  InvertMatrix4x4Full(perspective, inverse);
  GetFrustumPoints(inverse, corners);
  GetFrustumSlice(corners, slice, 0.25f, 0.5f);
  for (int i = 0; i < 4; ++i) {
    ExpectCornerNear(slice[i], corners[i] + (corners[i + 4] - corners[i]) * 0.25f);
    ExpectCornerNear(slice[i + 4], corners[i] + (corners[i + 4] - corners[i]) * 0.5f);
  }
  GetFrustumSlice(corners, corners, 0.0f, 1.0f);  // in place, the whole frustum
  ExpectCornerNear(corners[0], slice[0] - (slice[4] - slice[0]));

  Matrix4x4f light;
  light.SetTranslate(Vector3f(1, 2, 3));
  Vector3f pyramid[5];
  GetSpotLightPyramidPoints(light, pyramid, 10, 2);
  ExpectCornerNear(pyramid[0], Vector3f(1, 2, 3));
  ExpectCornerNear(pyramid[1], Vector3f(-4, -3, 13));
  ExpectCornerNear(pyramid[2], Vector3f(6, -3, 13));
  ExpectCornerNear(pyramid[3], Vector3f(6, 7, 13));
  ExpectCornerNear(pyramid[4], Vector3f(-4, 7, 13));
}

TEST(FrustumGeometry, ClippingKeepsInsideVerticesAndRecordsTheCut) {
  const Plane rightHalf(1, 0, 0, 0);  // keeps x >= 0
  Vector3f out[16], newPoints[8];
  uint8_t count = 99;
  int newCount = 0;

  const Vector3f inside[3] = {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}};
  ASSERT_TRUE(ClipPolygonAgainstPlane(3, inside, rightHalf, count, out, 16, newCount, newPoints, 8));
  ASSERT_EQ(count, 3);
  EXPECT_EQ(out[0], inside[1]);  // each edge emits its end vertex
  EXPECT_EQ(out[1], inside[2]);
  EXPECT_EQ(out[2], inside[0]);
  EXPECT_EQ(newCount, 0);

  const Vector3f outside[3] = {{-1, 0, 0}, {-2, 0, 0}, {-1, 1, 0}};
  EXPECT_FALSE(ClipPolygonAgainstPlane(3, outside, rightHalf, count, out, 16, newCount, newPoints, 8));
  EXPECT_EQ(count, 0);
  count = 99;
  EXPECT_FALSE(ClipPolygonAgainstPlane(2, inside, rightHalf, count, out, 16, newCount, newPoints, 8));
  EXPECT_EQ(count, 0);

  const Vector3f square[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  ASSERT_TRUE(ClipPolygonAgainstPlane(4, square, rightHalf, count, out, 16, newCount, newPoints, 8));
  ASSERT_EQ(count, 4);
  ASSERT_EQ(newCount, 2);
  EXPECT_EQ(out[0], Vector3f(0, -1, 0));
  EXPECT_EQ(out[1], Vector3f(1, -1, 0));
  EXPECT_EQ(out[2], Vector3f(1, 1, 0));
  EXPECT_EQ(out[3], Vector3f(0, 1, 0));
  EXPECT_EQ(newPoints[0], Vector3f(0, -1, 0));
  EXPECT_EQ(newPoints[1], Vector3f(0, 1, 0));

  // Buffers too small are respected: no output past the capacity, no new point past its room.
  Vector3f small[4] = {};
  newCount = 1;
  EXPECT_FALSE(ClipPolygonAgainstPlane(4, square, rightHalf, count, small, 3, newCount, newPoints, 2));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(small[3], Vector3f(0, 0, 0));
  EXPECT_EQ(newCount, 2);
}

TEST(FrustumGeometry, ProjectedBoundsClipProjectAndLimitToTheScreen) {
  Matrix4x4f projection;
  projection.SetPerspective(90, 1, 1, 100);
  const Plane inFront(0, 0, -1, -1);  // keeps z <= -1
  // A quad at z = -2 from x = -1 to 6 and y = -1 to 1, and a triangle wholly behind the plane.
  const Vector3f vertices[7] = {{-1, -1, -2}, {6, -1, -2}, {6, 1, -2}, {-1, 1, -2}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  const uint8_t counts[2] = {4, 3};
  MinMaxAABB bounds;
  CalculateProjectedPolygonBounds(vertices, counts, 2, inFront, projection, bounds);
  EXPECT_NEAR(bounds.m_Min.x, -0.5f, kFrustumTolerance);
  EXPECT_EQ(bounds.m_Max.x, 1.0f);  // 3 before the limit
  EXPECT_NEAR(bounds.m_Min.y, -0.5f, kFrustumTolerance);
  EXPECT_NEAR(bounds.m_Max.y, 0.5f, kFrustumTolerance);
  EXPECT_NEAR(bounds.m_Min.z, bounds.m_Max.z, kFrustumTolerance);  // depth is not limited

  // Only polygons behind the plane: the box comes back as passed.
  MinMaxAABB passed(Vector3f(-0.25f, -0.25f, 0), Vector3f(0.25f, 0.25f, 0.5f));
  CalculateProjectedPolygonBounds(vertices + 4, counts + 1, 1, inFront, projection, passed);
  EXPECT_EQ(passed.m_Min, Vector3f(-0.25f, -0.25f, 0));
  EXPECT_EQ(passed.m_Max, Vector3f(0.25f, 0.25f, 0.5f));
}

TEST(FrustumGeometry, LightHullClipsToTheSceneAndExtrudesTowardsTheLight) {
  Vector3f frustum[8];
  CubeCorners(-1, 1, frustum);
  const Vector3f down(0, -1, 0);  // x and z components zero: parallel slabs

  // The scene holds the whole frustum: every face vertex is kept and extruded to y = 5.
  dynamic_array<Vector3f> hull;
  CalculateFocusedLightHull(frustum, down, MinMaxAABB(Vector3f(-5, -5, -5), Vector3f(5, 5, 5)), hull);
  ASSERT_EQ(hull.size(), 48u);
  for (size_t i = 0; i < hull.size(); i += 2) ExpectCornerNear(hull[i + 1], Vector3f(hull[i].x, 5, hull[i].z));

  // A scene box cutting the frustum: the points stay in [0, 1] on x and z and reach y = 5.
  hull.clear();
  CalculateFocusedLightHull(frustum, down, MinMaxAABB(Vector3f(0, 0, 0), Vector3f(5, 5, 5)), hull);
  ASSERT_FALSE(hull.empty());
  MinMaxAABB extent;
  for (const Vector3f& p : hull) extent.Encapsulate(p);
  ExpectCornerNear(extent.m_Min, Vector3f(0, 0, 0));
  ExpectCornerNear(extent.m_Max, Vector3f(1, 5, 1));
  EXPECT_TRUE(Contains(hull, Vector3f(0, 0, 0)));
  EXPECT_TRUE(Contains(hull, Vector3f(1, 1, 1)));
  EXPECT_TRUE(Contains(hull, Vector3f(1, 5, 0)));

  // A slanted light: the extrusion ends on the box face it leaves through.
  hull.clear();
  const Vector3f slanted = Normalize(Vector3f(-1, -1, 0));
  CalculateFocusedLightHull(frustum, slanted, MinMaxAABB(Vector3f(-2, -2, -2), Vector3f(2, 2, 2)), hull);
  EXPECT_TRUE(Contains(hull, Vector3f(2, 2, 1)));   // from (1, 1, 1)
  EXPECT_TRUE(Contains(hull, Vector3f(0, 2, -1)));  // from (-1, 1, -1)
  EXPECT_TRUE(Contains(hull, Vector3f(2, 0, -1)));  // from (1, -1, -1)
  for (const Vector3f& p : hull) EXPECT_LE(std::fmax(std::fabs(p.x), std::fabs(p.y)), 2.0f + kFrustumTolerance);

  // A frustum that misses the scene leaves the list as it was.
  dynamic_array<Vector3f> untouched;
  untouched.push_back(Vector3f(7, 7, 7));
  CalculateFocusedLightHull(frustum, down, MinMaxAABB(Vector3f(3, 3, 3), Vector3f(4, 4, 4)), untouched);
  ASSERT_EQ(untouched.size(), 1u);
  EXPECT_EQ(untouched[0], Vector3f(7, 7, 7));
}

TEST(FrustumGeometry, BoundingSphereOfSlices) {
  // A short, widening slice: the far diagonal (corners 5 and 7) holds the near corners.
  Vector3f slice[8];
  const float n = 1.0f, f = 1.5f;
  const Vector3f nearFace[4] = {{-n, -n, -n}, {n, -n, -n}, {n, n, -n}, {-n, n, -n}};
  for (int i = 0; i < 4; ++i) {
    slice[i] = nearFace[i];
    slice[i + 4] = Vector3f(nearFace[i].x * f / n, nearFace[i].y * f / n, -f);
  }
  Vector3f center;
  float radius = 0;
  CalculateBoundingSphereOfFrustumPoints(slice, center, radius);
  ExpectCornerNear(center, (slice[5] + slice[7]) * 0.5f);
  EXPECT_NEAR(radius, std::sqrt(2.0f) * f, kFrustumTolerance);

  // A long slice needs the sphere through all four points.
  for (int i = 0; i < 4; ++i) slice[i + 4] = Vector3f(nearFace[i].x * 2, nearFace[i].y * 2, -10);
  CalculateBoundingSphereOfFrustumPoints(slice, center, radius);
  for (int i : {0, 3, 5, 7}) EXPECT_NEAR(Magnitude(slice[i] - center), radius, 1e-3f) << i;

  const Vector3f onSphere[4] = {{3, 2, 3}, {1, 4, 3}, {1, 2, 5}, {-1, 2, 3}};
  CalculateSphereFrom4Points(onSphere, center, radius);
  ExpectCornerNear(center, Vector3f(1, 2, 3));
  EXPECT_NEAR(radius, 2.0f, kFrustumTolerance);
}
