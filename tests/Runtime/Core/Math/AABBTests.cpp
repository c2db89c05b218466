/*
 * Checks the two box forms, centre with half extents and minimum with maximum, against
 * hand-computed results and against each other. Boxes are expanded to corners, grown from points,
 * transformed, tested for overlap and containment, and measured against points. Several cases sit
 * exactly on a boundary, because whether touching counts is part of each function's contract.
 * Where a function can fail, the output is filled beforehand to show whether it was written.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"

namespace {
constexpr float kBoxTolerance = 1e-5f;

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = kBoxTolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

Matrix4x4f RotationScaleTranslation() {
  Matrix4x4f m;
  // The squared length of these four numbers is 1.02, so they must be normalised before they serve
  // as a rotation.
  const Quaternionf q = Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.9f));
  m.SetTranslationRotationScale(Vector3f(3, -2, 5), q, Vector3f(2, 0.5f, 1.5f));
  return m;
}
}  // namespace

// The box spans (0, 0, 0) to (2, 4, 6). In bit order, index i picks the maximum on each axis whose
// bit is set, so index 7 is the far corner. Ring order walks around the low z face and then the
// high z face, which keeps neighbours in a face adjacent. The two orders differ at indices 2 and
// 3, so they can't be interchanged.
TEST(AABB, CornersFollowBitOrderAndRingOrder) {
  const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
  Vector3f bit[8];
  box.GetVertices(bit);
  ExpectNear(bit[0], Vector3f(0, 0, 0));
  ExpectNear(bit[1], Vector3f(2, 0, 0));  // bit 0: +x
  ExpectNear(bit[2], Vector3f(0, 4, 0));  // bit 1: +y
  ExpectNear(bit[4], Vector3f(0, 0, 6));  // bit 2: +z
  ExpectNear(bit[7], Vector3f(2, 4, 6));

  const MinMaxAABB mm(Vector3f(0, 0, 0), Vector3f(2, 4, 6));
  Vector3f ring[8];
  mm.GetVertices(ring);
  const Vector3f expected[8] = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 0}, {0, 0, 6}, {2, 0, 6}, {2, 4, 6}, {0, 4, 6}};
  for (int i = 0; i < 8; ++i) ExpectNear(ring[i], expected[i]);
}

// An empty box runs from plus infinity down to minus infinity. Any finite point is below that
// minimum and above that maximum, so the first point sets both ends without a special case.
TEST(AABB, EmptyMinMaxBoxTakesTheFirstPointItEncapsulates) {
  MinMaxAABB box;
  EXPECT_FALSE(box.IsValid());
  EXPECT_EQ(box.m_Min.x, std::numeric_limits<float>::infinity());
  EXPECT_EQ(box.m_Max.z, -std::numeric_limits<float>::infinity());
  box.Encapsulate(Vector3f(1, -2, 3));
  EXPECT_TRUE(box.IsValid());
  EXPECT_EQ(box.m_Min, Vector3f(1, -2, 3));
  EXPECT_EQ(box.m_Max, Vector3f(1, -2, 3));
}

TEST(AABB, TransformedBoxesAgreeBetweenTheExtentFormulaAndTheCorners) {
  const AABB box(Vector3f(1, -1, 0.5f), Vector3f(0.5f, 2, 1));
  const Matrix4x4f m = RotationScaleTranslation();

  AABB byExtent, byCorners;
  TransformAABB(box, m, byExtent);
  TransformAABBByCorners(box, m, byCorners);
  ExpectNear(byExtent.m_Center, m.MultiplyPoint3(box.m_Center));
  ExpectNear(byExtent.m_Center, byCorners.m_Center);
  ExpectNear(byExtent.m_Extent, byCorners.m_Extent);

  // The min/max route is a third way to the same box, so its result is compared with the corner
  // route.
  MinMaxAABB corners;
  TransformAABBCorners(MinMaxAABB(box), m, corners);
  ExpectNear(corners.m_Min, byCorners.GetMin());
  ExpectNear(corners.m_Max, byCorners.GetMax());

  // A quarter turn about z swaps the x and y extents.
  Matrix4x4f quarter;
  // This quaternion maps +x to +y. The centre (1, 0, 0) therefore moves to (0, 1, 0) and the
  // extents (1, 2, 3) become (2, 1, 3), with no negative extent left by the rotation.
  quarter.SetTranslationRotation(Vector3f(0, 0, 0), Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
  AABB turned;
  TransformAABB(AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3)), quarter, turned);
  ExpectNear(turned.m_Center, Vector3f(0, 1, 0));
  ExpectNear(turned.m_Extent, Vector3f(2, 1, 3));
}

// Two boxes meet on an axis when the centre distance is at most the sum of the extents. Here that
// sum is 2: a distance of 2 passes the inclusive test but not the strict one, 1.5 passes both and
// 2.01 passes neither.
TEST(AABB, TouchingBoxesIntersectOnlyInTheInclusiveTest) {
  struct Case {
    AABB a, b;
    bool intersects, strict;
  };
  const AABB unit(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
  const Case cases[] = {
      {unit, AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), true, false},       // touching faces
      {unit, AABB(Vector3f(1.5f, 0.5f, 0), Vector3f(1, 1, 1)), true, true},  // overlapping
      {unit, AABB(Vector3f(0, 2.01f, 0), Vector3f(1, 1, 1)), false, false},  // apart on y
      {unit, AABB(Vector3f(0, 0, -2), Vector3f(1, 1, 1)), true, false},      // touching on z
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AABBIntersectsAABB(c.a, c.b), c.intersects) << c.b.m_Center.x << "," << c.b.m_Center.y;
    EXPECT_EQ(AABBIntersectsAABB(c.b, c.a), c.intersects);
    EXPECT_EQ(AABBIntersectsAABBStrict(c.a, c.b), c.strict);
  }
}

TEST(AABB, InsideCountsEqualBoundariesAndMinMaxOverlapIsTheCommonPart) {
  const AABB outer(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
  EXPECT_TRUE(AABBInsideAABB(outer, outer));
  EXPECT_TRUE(AABBInsideAABB(AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1)), outer));
  // On x this box reaches 1.5 + 1 = 2.5, past the outer face at 2, while the box above ends
  // exactly on it.
  EXPECT_FALSE(AABBInsideAABB(AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1)), outer));
  EXPECT_FALSE(AABBInsideAABB(outer, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))));

  const MinMaxAABB a(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
  const MinMaxAABB b(Vector3f(1, -1, 2), Vector3f(3, 1, 4));
  MinMaxAABB overlap;
  // The overlap takes the larger minimum and the smaller maximum per axis. On z both are 2, so a
  // flat box of zero thickness still counts as an overlap.
  ASSERT_TRUE(IntersectMinMaxAABB(a, b, overlap));
  EXPECT_EQ(overlap.m_Min, Vector3f(1, 0, 2));
  EXPECT_EQ(overlap.m_Max, Vector3f(2, 1, 2));

  const MinMaxAABB apart(Vector3f(2.5f, 0, 0), Vector3f(3, 1, 1));
  // The preset corners show that a failed intersection leaves its output alone.
  MinMaxAABB untouched(Vector3f(7, 7, 7), Vector3f(8, 8, 8));
  EXPECT_FALSE(MinMaxAABBIntersects(a, apart));
  EXPECT_FALSE(IntersectMinMaxAABB(a, apart, untouched));
  EXPECT_EQ(untouched.m_Min, Vector3f(7, 7, 7));
  EXPECT_EQ(untouched.m_Max, Vector3f(8, 8, 8));
}

TEST(AABB, SquaredDistanceToPointSumsTheOutsideAxes) {
  // The box spans 0 to 2 on x, -1 to 3 on y and -2 to 4 on z. An axis on which the point lies
  // within the span adds nothing, so an inside point gives exactly zero.
  const AABB box(Vector3f(1, 1, 1), Vector3f(1, 2, 3));
  EXPECT_EQ(SqrDistancePointAABB(Vector3f(1.5f, 0, 3), box), 0.0f);
  EXPECT_FLOAT_EQ(SqrDistancePointAABB(Vector3f(3, 1, 1), box), 1.0f);           // 1 past +x
  EXPECT_FLOAT_EQ(SqrDistancePointAABB(Vector3f(-3, -3, 1), box), 9.0f + 4.0f);  // 3 past -x, 2 past -y
  EXPECT_FLOAT_EQ(SqrDistancePointAABB(Vector3f(1, 1, -5), box), 9.0f);
}
