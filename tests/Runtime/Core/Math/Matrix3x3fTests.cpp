/*
 * Checks 3x3 inversion, inverse transposition and the conversions to and from the 4x4 form, using
 * glm as the yardstick. Both inversions overwrite their matrix, so the first test works on copies
 * and keeps the input for the final product check. Tolerance 0 appears where values are only
 * copied or zeroed.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_inverse.hpp>

#include "tests/Runtime/Core/Math/GlmReference.h"

TEST(Matrix3x3f, InvertAndInvertTransposeMatchGlm) {
  Matrix3x3f m;
  // Element (0, 0) is 0 although the determinant is 1, so the matrix is invertible but its first
  // entry cannot serve as a pivot.
  m.SetColumns(Vector3f(0, 2, 1), Vector3f(3, 1, 0), Vector3f(-1, 4, 2));
  const glm::mat3 reference = ToGlm(m);

  Matrix3x3f inverse = m;
  ASSERT_TRUE(inverse.Invert());
  EXPECT_TRUE(MatricesNear(inverse, glm::inverse(reference), 1e-5f));

  Matrix3x3f normal = m;
  ASSERT_TRUE(normal.InvertTranspose());
  EXPECT_TRUE(MatricesNear(normal, glm::inverseTranspose(reference), 1e-5f));

  Matrix3x3f product;
  MultiplyMatrices3x3(m, inverse, product);
  EXPECT_TRUE(MatricesNear(product, glm::mat3(1.0f), 1e-5f));
}

TEST(Matrix3x3f, InvertOfASingularMatrixFailsAndZeroes) {
  Matrix3x3f m;
  // Dependent columns whose elimination factors (1/4, 1/2) are exact, so the zero pivot stays
  // exactly zero whether or not the compiler fuses the multiply-adds.
  m.SetColumns(Vector3f(1, 2, 4), Vector3f(2, 4, 8), Vector3f(0, 1, 5));
  EXPECT_FALSE(m.Invert());
  EXPECT_TRUE(MatricesNear(m, glm::mat3(0.0f), 0.0f));
  m.FromVector(Vector3f(1, 0, 2));
  EXPECT_FALSE(m.InvertTranspose());
  EXPECT_TRUE(MatricesNear(m, glm::mat3(0.0f), 0.0f));
}

TEST(Matrix3x3f, ConvertsToAndFromTheFourByFourForm) {
  Matrix4x4f wide;
  wide.SetTranslationRotationScale(Vector3f(7, 8, 9), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)),
                                   Vector3f(1, 2, 3));
  const Matrix3x3f narrow(wide);
  EXPECT_TRUE(MatricesNear(narrow, glm::mat3(ToGlm(wide)), 0.0f));
  const Matrix4x4f back(narrow);
  EXPECT_TRUE(MatricesNear(back, glm::mat4(glm::mat3(ToGlm(wide))), 0.0f));
  Matrix4x4f assigned = wide;
  // The target still holds the translation (7, 8, 9), so the comparison also proves that assigning
  // a 3x3 matrix clears it.
  assigned = narrow;
  EXPECT_TRUE(MatricesNear(assigned, ToGlm(back), 0.0f));
  // Row 1, column 2 is 2 * 3 + 1 = 7 in the narrow layout and 2 * 4 + 1 = 9 in the wide one.
  EXPECT_EQ(narrow.Get(1, 2), wide.m_Data[9]);
  EXPECT_EQ(narrow.m_Data[7], wide.m_Data[9]);
}
