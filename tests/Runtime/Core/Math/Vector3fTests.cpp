/*
 * Checks vector normalisation at the extremes of float range, plus the sign conventions of the
 * cross and dot products. Vectors too short to have a direction must yield +y with an inverse
 * length of 0.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Math/Vector3f.h"

TEST(Vector3f, NormalizeRobustAvoidsOverflowAndTreatsTinyAsZero) {
  struct Case {
    Vector3f v;
    Vector3f expected;
    float invLength;
  };
  const Case cases[] = {
      {{1e-6f, 0, 0}, {0, 1, 0}, 0.0f},
      {{1e-5f, -1e-5f, 1e-5f}, {0, 1, 0}, 0.0f},  // at the threshold still zero
      {{0, 3, -4}, {0, 0.6f, -0.8f}, 0.2f},
      {{-2e-5f, 0, 0}, {-1, 0, 0}, 5e4f},
      {{1e30f, -1e30f, 0}, {0.70710677f, -0.70710677f, 0}, 7.0710677e-31f},  // |v|^2 overflows a float
      {{2e-5f, 1e-6f, 0}, {1, 0, 0}, 5e4f},                                  // the small component is dropped
  };
  for (const Case& c : cases) {
    float inv = -1.0f;
    const Vector3f n = NormalizeRobustInvLength(c.v, inv);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], c.expected[i], 1e-6f) << c.v.x << ", " << c.v.y << ", " << c.v.z;
    // The tolerance is relative because inverse lengths span from 7e-31 to 5e4; for the zero cases
    // it shrinks to an exact comparison.
    EXPECT_NEAR(inv, c.invLength, 1e-6f * c.invLength) << c.v.x << ", " << c.v.y << ", " << c.v.z;
  }

  float scale = -1.0f, largest = -1.0f;
  NormalizeRobust(Vector3f(0, 0, 0), scale, largest);
  EXPECT_EQ(scale, 0.0f);
  EXPECT_EQ(largest, 1.0f);
  NormalizeRobust(Vector3f(0, 3, -4), scale, largest);
  // Dividing by the largest component gives (0, 0.75, -1) of length 1.25, and 1 / 1.25 = 0.8. The
  // inverse length is then 0.8 / 4 = 0.2.
  EXPECT_FLOAT_EQ(scale, 0.8f);
  EXPECT_EQ(largest, 4.0f);
}

TEST(Vector3f, CrossFollowsTheRightHandRule) {
  EXPECT_EQ(Cross(Vector3f::xAxis, Vector3f::yAxis), Vector3f::zAxis);
  EXPECT_EQ(Cross(Vector3f::zAxis, Vector3f::xAxis), Vector3f::yAxis);
  EXPECT_EQ(Dot(Vector3f(1, 2, 3), Vector3f(4, -5, 6)), 12.0f);
}
