#include "Runtime/Core/Math/TriangleBarycentric.h"

#include <gtest/gtest.h>

namespace {
struct BarycentricCase {
  const char* name;
  Vector3f triangle[3];
  Vector3f point;
  Vector3f expected;
};

TEST(TriangleBarycentric, WeightsOfCornersCentroidAndEachProjection) {
  const float third = 1.0f / 3.0f;
  const BarycentricCase cases[] = {
      {"corner 0", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 0}, {1, 0, 0}},
      {"corner 1", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {1, 0, 0}, {0, 1, 0}},
      {"corner 2", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 0}, {0, 0, 1}},
      {"centroid", {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, {1, 1, 0}, {third, third, third}},
      // The plane x = 2 projects onto (y, z); the point's x does not matter.
      {"plane x = const", {{2, 0, 0}, {2, 1, 0}, {2, 0, 1}}, {7, 0.25f, 0.5f}, {0.25f, 0.25f, 0.5f}},
      // Normal along y (denominator -n.y) and along -z (winding reversed).
      {"plane y = const", {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}}, {0.5f, -3, 0.25f}, {0.25f, 0.25f, 0.5f}},
      {"reversed winding", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0.5f, 0.25f, 0}, {0.25f, 0.25f, 0.5f}},
      {"outside the triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {2, 0, 0}, {-1, 2, 0}},
      // Degenerate triangles: all points on a line, or all the same point.
      {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0.5f, 0.5f, 0.5f}, {1, 0, 0}},
      {"one point", {{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}, {0, 0, 0}, {1, 0, 0}},
  };
  for (const BarycentricCase& c : cases) {
    const Vector3f w = ComputeTriangleBarycentric(c.triangle, c.point);
    EXPECT_NEAR(w.x, c.expected.x, 1e-6f) << c.name;
    EXPECT_NEAR(w.y, c.expected.y, 1e-6f) << c.name;
    EXPECT_NEAR(w.z, c.expected.z, 1e-6f) << c.name;
  }
}

TEST(MatrixStack, ResetLeavesOneIdentityMatrix) {
  MatrixStack stack;
  for (Matrix4x4f& m : stack.matrices) m.SetScale(Vector3f(2, 3, 4));
  stack.depth = 9;
  stack.Reset();
  EXPECT_EQ(stack.depth, 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(stack.matrices[0].m_Data[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
  // Deeper matrices are no longer in use and keep what they held.
  EXPECT_EQ(stack.matrices[1].m_Data[0], 2.0f);
}
}  // namespace
