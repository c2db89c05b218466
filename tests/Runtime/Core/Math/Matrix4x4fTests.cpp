/*
 * Checks the 4x4 matrix functions in two ways: against glm within a tolerance, and against simpler
 * element-by-element code bit for bit. Inputs come from TRS, the setters or literal column-major
 * arrays, and ToGlm turns them into the form glm works on. ReferenceInverse is a second yardstick
 * for the general inverse: it fixes the order of the float operations, and therefore the rounding,
 * which is what makes a memcmp of the results meaningful. Points are transformed with an implied w
 * of 1 and directions with 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <utility>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/transform.hpp>

#include "tests/Runtime/Core/Math/GlmReference.h"

namespace {
// Float rounding of a handful of operations, relative for large entries.
constexpr float kTolerance = 1e-5f;

// The angle is in radians. The quaternion is (axis * sin(angle / 2), cos(angle / 2)), which has
// length 1 only for a unit axis, so the axis is normalized first and callers can pass directions
// such as (1, 2, 3).
Matrix4x4f TRS(const Vector3f& t, const Vector3f& axis, float angle, const Vector3f& s) {
  const Vector3f n = Normalize(axis);
  const float h = std::sin(angle * 0.5f);
  Matrix4x4f m;
  m.SetTranslationRotationScale(t, Quaternionf(n.x * h, n.y * h, n.z * h, std::cos(angle * 0.5f)), s);
  return m;
}
}  // namespace

TEST(Matrix4x4f, ElementOfRowAndColumnIsAtFourTimesColumnPlusRow) {
  Matrix4x4f m;
  // Row 1 of column 3 is element 3 * 4 + 1 = 13, so the translation occupies 12 to 14. Element 3
  // is row 3 of column 0 and stays 0; a row-major layout would put the x translation there.
  m.SetTranslate(Vector3f(1, 2, 3));
  EXPECT_EQ(m.m_Data[12], 1.0f);
  EXPECT_EQ(m.m_Data[13], 2.0f);
  EXPECT_EQ(m.m_Data[14], 3.0f);
  EXPECT_EQ(m.Get(1, 3), 2.0f);
  EXPECT_EQ(m.m_Data[15], 1.0f);
  EXPECT_EQ(m.m_Data[3], 0.0f);
  // A point picks up the translation, (1, 1, 1) + (1, 2, 3) = (2, 3, 4), while a vector ignores
  // it.
  EXPECT_EQ(m.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(2, 3, 4));
  EXPECT_EQ(m.MultiplyVector3(Vector3f(1, 1, 1)), Vector3f(1, 1, 1));
}

TEST(Matrix4x4f, PerspectiveMatchesGlmAndItsFixedFigures) {
  struct Case {
    float fovy, aspect, zNear, zFar;
  };
  const Case cases[] = {{60, 1, 0.3f, 1000}, {90, 16.0f / 9.0f, 0.1f, 100}, {35, 0.75f, 1, 5}, {150, 2, 0.01f, 1e4f}};
  for (const Case& c : cases) {
    Matrix4x4f m;
    // The field of view is passed in degrees, whereas glm::perspective takes radians, hence the
    // conversion on the glm side only.
    m.SetPerspective(c.fovy, c.aspect, c.zNear, c.zFar);
    EXPECT_TRUE(MatricesNear(m, glm::perspective(glm::radians(c.fovy), c.aspect, c.zNear, c.zFar), kTolerance))
        << "fov " << c.fovy;
  }

  Matrix4x4f m;
  m.SetPerspective(60, 1, 0.3f, 1000);
  // Element 5 is the cotangent of half the vertical angle: 1 / tan(30 degrees) = 1.7320508.
  EXPECT_FLOAT_EQ(m.m_Data[5], 1.7320508f);
  // The last row is (0, 0, -1, 0), so clip w becomes -z, the distance in front of the camera that
  // the perspective division needs.
  EXPECT_EQ(m.m_Data[11], -1.0f);
  EXPECT_EQ(m.m_Data[15], 0.0f);

  // The cotangent form with aspect 1.
  Matrix4x4f cotan;
  cotan.SetPerspectiveCotan(1.7320508f, 0.3f, 1000);
  EXPECT_TRUE(MatricesNear(cotan, glm::perspective(glm::radians(60.0f), 1.0f, 0.3f, 1000.0f), kTolerance));
}

TEST(Matrix4x4f, FrustumTakesTopBeforeBottom) {
  struct Case {
    float left, right, bottom, top, zNear, zFar;
  };
  const Case cases[] = {{-1, 1, -1, 1, 1, 10}, {-2, 1, -0.5f, 2, 0.5f, 50}, {0.1f, 0.7f, 0.2f, 0.4f, 0.3f, 1000}};
  for (const Case& c : cases) {
    Matrix4x4f m;
    // The third and fourth arguments are top, then bottom, the reverse of glm::frustum and of
    // SetOrtho. Swapping them compiles without complaint but flips the image vertically.
    m.SetFrustum(c.left, c.right, c.top, c.bottom, c.zNear, c.zFar);
    EXPECT_TRUE(MatricesNear(m, glm::frustum(c.left, c.right, c.bottom, c.top, c.zNear, c.zFar), kTolerance))
        << "left " << c.left << " top " << c.top;
  }
  Matrix4x4f m;
  m.SetFrustum(-1, 1, 1, -1, 1, 10);
  // Element 5 is 2 * near / (top - bottom) = 2 * 1 / (1 - (-1)) = 1, so exchanged arguments would
  // show up as -1. Element 9, (top + bottom) / (top - bottom), is 0 for a symmetric frustum.
  EXPECT_EQ(m.m_Data[5], 1.0f);
  EXPECT_EQ(m.m_Data[9], 0.0f);
}

TEST(Matrix4x4f, OrthoMatchesGlmAndMapsDepthToOpenGlClipRange) {
  struct Case {
    float left, right, bottom, top, zNear, zFar;
  };
  const Case cases[] = {{-1, 1, -1, 1, -1, 1}, {0, 1024, 0, 768, 0.3f, 1000}, {-5, 3, 2, 9, -10, 20}};
  for (const Case& c : cases) {
    Matrix4x4f m;
    m.SetOrtho(c.left, c.right, c.bottom, c.top, c.zNear, c.zFar);
    EXPECT_TRUE(MatricesNear(m, glm::ortho(c.left, c.right, c.bottom, c.top, c.zNear, c.zFar), kTolerance))
        << "right " << c.right;
    // The camera looks down -z: the near plane lands on clip z = -1, the far plane on +1.
    EXPECT_NEAR(m.MultiplyPoint3(Vector3f(0, 0, -c.zNear)).z, -1.0f, 1e-5f);
    // Both planes are tested through the negated distance. With zNear = -10 the near plane lies at
    // z = 10, behind the camera, and must still land on -1.
    EXPECT_NEAR(m.MultiplyPoint3(Vector3f(0, 0, -c.zFar)).z, 1.0f, 1e-5f);
  }
}

TEST(Matrix4x4f, ProductsApplyTheRightFactorFirstAndMatchGlm) {
  const Matrix4x4f a = TRS(Vector3f(1, -2, 3), Vector3f(1, 2, 3), 0.7f, Vector3f(2, 0.5f, 1.5f));
  Matrix4x4f b = TRS(Vector3f(-4, 0.5f, 2), Vector3f(-1, 0, 2), -1.9f, Vector3f(1, 1, 3));
  b.m_Data[3] = 0.25f;  // not affine, so every lane of the product is exercised
  b.m_Data[7] = -0.5f;

  Matrix4x4f product;
  MultiplyMatrices4x4(a, b, product);
  EXPECT_TRUE(MatricesNear(product, ToGlm(a) * ToGlm(b), kTolerance));
  const Vector3f p(0.3f, -1.2f, 2.5f);
  EXPECT_TRUE(MatricesNear(a * b, ToGlm(a) * ToGlm(b), kTolerance));

  // The receiver is the left factor, so this yields a * b and not b * a. Tolerance 0 requires the
  // same values as the out-of-place product above.
  Matrix4x4f inPlace = a;
  inPlace.MultiplyInPlace(b);
  EXPECT_TRUE(MatricesNear(inPlace, ToGlm(product), 0.0f));

  // Affine product: same 3x3 part and translation, last row exactly (0, 0, 0, 1).
  const Matrix4x4f c = TRS(Vector3f(-4, 0.5f, 2), Vector3f(-1, 0, 2), -1.9f, Vector3f(1, 1, 3));
  Matrix4x4f affine;
  MultiplyAffineMatrices(a, c, affine);
  EXPECT_TRUE(MatricesNear(affine, ToGlm(a) * ToGlm(c), kTolerance));
  // Transforming by the combined matrix must equal transforming by c first and then by a.
  EXPECT_TRUE(
      ElementsNear(affine.MultiplyPoint3(p).GetPtr(), a.MultiplyPoint3(c.MultiplyPoint3(p)).GetPtr(), 3, kTolerance));
  EXPECT_EQ(affine.GetRow(3), Vector4f(0, 0, 0, 1));
}

TEST(Matrix4x4f, SettersBuildTranslationRotationScaleAsGlmComposesThem) {
  const Vector3f t(3, -1, 7), s(2, 0.5f, -3);
  const Quaternionf q = Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.8f));
  const glm::mat4 T = glm::translate(glm::vec3(t.x, t.y, t.z));
  const glm::mat4 R = glm::mat4_cast(ToGlm(q));
  const glm::mat4 S = glm::scale(glm::vec3(s.x, s.y, s.z));

  Matrix4x4f m;
  // One matrix is reused for the four setters, so each has to overwrite what the previous one left
  // behind. The z scale of -3 brings in mirroring as well.
  EXPECT_TRUE(MatricesNear(m.SetTranslationRotation(t, q), T * R, kTolerance));
  EXPECT_TRUE(MatricesNear(m.SetTranslationRotationScale(t, q, s), T * R * S, kTolerance));
  EXPECT_TRUE(MatricesNear(m.SetInverseTranslationRotation(t, q), glm::inverse(T * R), kTolerance));
  EXPECT_TRUE(MatricesNear(m.SetScale(s), S, 0.0f));

  // Translate and ScaleColumns multiply on the right; they act on all four rows.
  Matrix4x4f p;
  // A perspective matrix has a last row other than (0, 0, 0, 1), which exposes a shortcut valid
  // only for affine input. Translating by z = 7 must turn element 15 from 0 into -1 * 7 = -7.
  p.SetPerspective(70, 1.5f, 0.1f, 50);
  Matrix4x4f translated = p;
  translated.Translate(t);
  EXPECT_TRUE(MatricesNear(translated, ToGlm(p) * T, kTolerance));
  Matrix4x4f scaled = p;
  scaled.ScaleColumns(s);
  EXPECT_TRUE(MatricesNear(scaled, ToGlm(p) * S, kTolerance));

  const Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9), origin(-1, -2, -3);
  Matrix4x4f axes, rows, columns;
  // The same three vectors become columns here and rows in SetRowsFromAxes, so the two results are
  // transposes of each other. SetColumns takes the origin first, yet stores it in the last column
  // with w = 1.
  axes.SetAxes(x, y, z);
  rows.SetRowsFromAxes(x, y, z);
  columns.SetColumns(origin, x, y, z);
  EXPECT_EQ(axes.GetAxisY(), y);
  EXPECT_EQ(axes.GetPosition(), Vector3f::zero);
  EXPECT_EQ(axes.GetRow(3), Vector4f(0, 0, 0, 1));
  EXPECT_TRUE(MatricesNear(rows, glm::transpose(ToGlm(axes)), 0.0f));
  EXPECT_EQ(columns.GetAxisZ(), z);
  EXPECT_EQ(columns.GetColumn(3), Vector4f(-1, -2, -3, 1));

  Matrix4x4f transposed;
  // This has to read p before TransposeInPlace changes it below; the result then serves as the
  // expected value for the in-place version.
  Matrix4x4f::Transpose(p, transposed);
  EXPECT_TRUE(MatricesNear(transposed, glm::transpose(ToGlm(p)), 0.0f));
  p.TransposeInPlace();
  EXPECT_TRUE(MatricesNear(p, ToGlm(transposed), 0.0f));
}

TEST(Matrix4x4f, InversesMatchGlmAndMayWorkInPlace) {
  Matrix4x4f perspective, general;
  perspective.SetPerspective(60, 1.3f, 0.3f, 100);
  // Zero in the first pivot position, so a row exchange is needed.
  const float generalData[16] = {0, 2, 1, 0.5f, 3, 1, 0, 2, -1, 4, 2, 1, 2, 0, 1, 3};
  general = Matrix4x4f(generalData);
  const Matrix4x4f affine[] = {
      TRS(Vector3f(1, 2, 3), Vector3f(0, 1, 0), 0.5f, Vector3f(1, 1, 1)),
      TRS(Vector3f(-10, 0.5f, 4), Vector3f(1, -1, 2), 2.5f, Vector3f(2, 0.25f, 4)),
      TRS(Vector3f(0, 0, 0), Vector3f(3, 1, -2), -0.9f, Vector3f(-1, 3, 0.5f)),
  };
  // The general inverse has to cope with affine input too, so the three affine matrices run
  // through it here and through InvertAffineMatrix in the next loop.
  for (const Matrix4x4f& m : {perspective, general, affine[0], affine[1], affine[2]}) {
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(m, inverse));
    EXPECT_TRUE(MatricesNear(inverse, glm::inverse(ToGlm(m)), 1e-4f));
    Matrix4x4f same = m;
    // Source and destination are the same object. An implementation that wrote results before it
    // had read its whole input would differ from the separate-output result, which has to match
    // with tolerance 0.
    ASSERT_TRUE(InvertMatrix4x4Full(same, same));
    EXPECT_TRUE(MatricesNear(same, ToGlm(inverse), 0.0f));
  }
  for (const Matrix4x4f& m : affine) {
    Matrix4x4f inverse = m;
    // The copy is inverted onto itself, so aliasing is covered for the affine version as well; m
    // stays intact for the glm side.
    ASSERT_TRUE(InvertAffineMatrix(inverse, inverse));
    EXPECT_TRUE(MatricesNear(inverse, glm::affineInverse(ToGlm(m)), 1e-4f));
    EXPECT_EQ(inverse.GetRow(3), Vector4f(0, 0, 0, 1));
  }

  Matrix4x4f identity;
  ASSERT_TRUE(InvertMatrix4x4Full(Matrix4x4f::identity, identity));
  EXPECT_TRUE(MatricesNear(identity, glm::mat4(1.0f), 0.0f));

  Matrix4x4f translation, inverseTranslation;
  translation.SetTranslate(Vector3f(4, -5, 6));
  ASSERT_TRUE(InvertAffineMatrix(translation, inverseTranslation));
  // Inverting a pure translation only negates it, which floats do exactly, so no tolerance is
  // allowed.
  EXPECT_TRUE(MatricesNear(inverseTranslation, glm::translate(glm::vec3(-4, 5, -6)), 0.0f));
}

TEST(Matrix4x4f, SingularMatricesFailWithAZeroResult) {
  Matrix4x4f zeroColumn = TRS(Vector3f(1, 2, 3), Vector3f(1, 1, 0), 0.4f, Vector3f(1, 2, 3));
  // Elements 8 to 11 form column 2. With that column zero the matrix flattens space along one axis
  // and has no inverse.
  zeroColumn.m_Data[8] = zeroColumn.m_Data[9] = zeroColumn.m_Data[10] = zeroColumn.m_Data[11] = 0.0f;
  // Rows 1 and 2 equal: elimination leaves an exact zero pivot.
  const float dependentData[16] = {1, 2, 2, 0, 3, 5, 5, 0, 4, 1, 1, 0, 0, 0, 0, 1};
  const Matrix4x4f dependent(dependentData);
  for (const Matrix4x4f& m : {zeroColumn, dependent}) {
    // Starting from identity makes the zero check meaningful: a function that failed without
    // writing its output would leave ones on the diagonal. The output is reset before the second
    // call for the same reason.
    Matrix4x4f out = Matrix4x4f::identity;
    EXPECT_FALSE(InvertMatrix4x4Full(m, out));
    EXPECT_TRUE(MatricesNear(out, glm::mat4(0.0f), 0.0f));
    out = Matrix4x4f::identity;
    EXPECT_FALSE(InvertAffineMatrix(m, out));
    EXPECT_TRUE(MatricesNear(out, glm::mat4(0.0f), 0.0f));
  }
  Matrix4x4f tiny;
  tiny.SetScale(Vector3f(1e-5f, 1e-5f, 1e-3f));  // determinant 1e-13, squared below 1e-25
  Matrix4x4f out;
  // The matrix is invertible in exact arithmetic, with scales 1e5, 1e5 and 1e3, but the affine
  // version rejects a determinant this small. Callers with tiny scales therefore get different
  // answers from the two functions.
  EXPECT_FALSE(InvertAffineMatrix(tiny, out));
  EXPECT_TRUE(InvertMatrix4x4Full(tiny, out));  // the general inverse applies no tolerance
}

TEST(Matrix4x4f, DeterminantMatchesGlm) {
  Matrix4x4f perspective;
  perspective.SetPerspective(45, 1.2f, 0.5f, 30);
  const float generalData[16] = {0, 2, 1, 0.5f, 3, 1, 0, 2, -1, 4, 2, 1, 2, 0, 1, 3};
  for (const Matrix4x4f& m :
       {perspective, Matrix4x4f(generalData), TRS(Vector3f(1, 2, 3), Vector3f(1, 0, 1), 1.1f, Vector3f(2, -3, 0.5f))}) {
    const float expected = glm::determinant(ToGlm(m));
    // The allowance is absolute up to a determinant of 1 and relative beyond it. The last matrix
    // has determinant 2 * -3 * 0.5 = -3, as rotation and translation contribute a factor of 1, so
    // it may be off by 3e-5.
    EXPECT_NEAR(m.GetDeterminant(), expected, 1e-5f * std::fmax(1.0f, std::fabs(expected)));
  }
}

TEST(Matrix4x4f, ClassifyMatrixScaleSeparatesNoneUniformAndNonUniform) {
  struct Case {
    Vector3f scale;
    MatrixScaleKind expected;
  };
  // The scale 1.000005 differs from 1 by 5e-6, less than the 1e-5 passed in, and counts as no
  // scale. The mirrored (-3, 3, 3) counts as uniform, so the sign does not matter, and a flattened
  // axis counts as non-uniform.
  const Case cases[] = {
      {{1, 1, 1}, kMatrixNoScale},         {{2, 2, 2}, kMatrixUniformScale},    {{1, 1, 1.000005f}, kMatrixNoScale},
      {{1, 2, 1}, kMatrixNonUniformScale}, {{1, 1, 0}, kMatrixNonUniformScale}, {{-3, 3, 3}, kMatrixUniformScale},
  };
  for (const Case& c : cases) {
    // The rotation spreads the scale over the whole 3x3 part, so the classification cannot be read
    // off the diagonal.
    const Matrix4x4f m = TRS(Vector3f(5, 6, 7), Vector3f(1, 2, -1), 0.8f, c.scale);
    EXPECT_EQ(ClassifyMatrixScale(m, 1e-5f), c.expected)
        << "scale " << c.scale.x << ", " << c.scale.y << ", " << c.scale.z;
  }
}

TEST(Matrix4x4f, CompareMatricesUsesAnInclusiveTolerance) {
  Matrix4x4f a = Matrix4x4f::identity, b = Matrix4x4f::identity;
  // 0.5 is exact in binary, so the difference equals the tolerance precisely and the first check
  // really tests the boundary.
  b.m_Data[13] = 0.5f;
  EXPECT_TRUE(CompareMatrices(a, b, 0.5f));
  EXPECT_FALSE(CompareMatrices(a, b, 0.4f));
}

TEST(Matrix4x4f, StridedKernelsTransformEachRecordAndKeepTheRest) {
  // Interleaved records: a position followed by an unrelated tag that must survive.
  struct Record {
    Vector3f v;
    float tag;
    char pad;
  };
  // A quarter turn about z, a scale of 2 and a translation: the point (1, 0, 0) goes to (2, 0, 0),
  // then (0, 2, 0), then (1, 4, 3). As a direction it stops at (0, 2, 0).
  const Matrix4x4f m = TRS(Vector3f(1, 2, 3), Vector3f(0, 0, 1), 1.5707964f, Vector3f(2, 2, 2));
  Record in[3] = {{{1, 0, 0}, 10, 'a'}, {{0, 1, 0}, 11, 'b'}, {{1, 2, 3}, 12, 'c'}};
  Record points[3], directions[3];
  // The outputs start as copies of the input, so a kernel that wrote a fourth float per element
  // would overwrite the tag and be caught below.
  std::memcpy(points, in, sizeof(in));
  std::memcpy(directions, in, sizeof(in));
  // Strides are in bytes from one vector to the next, so the size of the whole record is passed,
  // not that of the vector.
  TransformPointsStrided(m, &in[0].v, sizeof(Record), &points[0].v, sizeof(Record), 3);
  TransformDirectionsStrided(m, &in[0].v, sizeof(Record), &directions[0].v, sizeof(Record), 3);
  for (int i = 0; i < 3; ++i) {
    const glm::vec4 p = ToGlm(m) * glm::vec4(in[i].v.x, in[i].v.y, in[i].v.z, 1.0f);
    const glm::vec4 d = ToGlm(m) * glm::vec4(in[i].v.x, in[i].v.y, in[i].v.z, 0.0f);
    EXPECT_TRUE(ElementsNear(points[i].v.GetPtr(), &p.x, 3, kTolerance)) << i;
    EXPECT_TRUE(ElementsNear(directions[i].v.GetPtr(), &d.x, 3, kTolerance)) << i;
    EXPECT_EQ(points[i].tag, in[i].tag);
    EXPECT_EQ(directions[i].pad, in[i].pad);
  }

  Vector3f packed[2] = {{1, 0, 0}, {0, 0, 1}}, out[2] = {{7, 7, 7}, {7, 7, 7}};
  // A count of zero or below must write nothing, so the sevens have to survive both calls.
  TransformDirections(m, packed, out, 0);
  TransformPointsStrided(m, packed, sizeof(Vector3f), out, sizeof(Vector3f), -1);
  EXPECT_EQ(out[0], Vector3f(7, 7, 7));
  TransformDirections(m, packed, out, 2);
  EXPECT_TRUE(ElementsNear(out[1].GetPtr(), Vector3f(0, 0, 2).GetPtr(), 3, kTolerance));
}

namespace {
// The general inverse element by element: Gauss-Jordan on [M | I] with partial pivoting
// (ties keep the upper row), right-half updates skipped where the pivot row holds 0.
bool ReferenceInverse(const Matrix4x4f& in, Matrix4x4f& out) {
  // The left four columns hold the matrix and the right four start as identity. Rows are reached
  // through pointers, so an exchange swaps two pointers instead of eight floats.
  float rows[4][8];
  float* r[4] = {rows[0], rows[1], rows[2], rows[3]};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 4; ++c) {
      rows[i][c] = in.Get(i, c);
      rows[i][4 + c] = i == c ? 1.0f : 0.0f;
    }
  for (int c = 0; c < 4; ++c) {
    // Larger entries bubble up from the bottom row by neighbour swaps. Magnitudes 1, 2, 3, 0
    // become 3, 1, 2, 0, so the displaced rows shift down by one instead of trading places with
    // the pivot row. The strict comparison is what keeps the upper of two equal rows.
    for (int i = 3; i > c; --i)
      if (std::fabs(r[i][c]) > std::fabs(r[i - 1][c])) std::swap(r[i], r[i - 1]);
    const float pivot = r[c][c];
    // The pivot is the largest magnitude left in its column, so zero means that no usable row
    // remains. The function returns before touching out; the caller has to supply the zero matrix
    // itself.
    if (pivot == 0.0f) return false;
    for (int i = c + 1; i < 4; ++i) {
      // The factor is stored first because the loop below overwrites r[i][c]. Rounding residue
      // under the diagonal does no harm, as back substitution reads only the diagonal and what
      // lies to its right.
      const float factor = r[i][c] / pivot;
      for (int k = 0; k < 4; ++k) r[i][k] -= factor * r[c][k];
      for (int k = 4; k < 8; ++k)
        if (r[c][k] != 0.0f) r[i][k] -= factor * r[c][k];
    }
  }
  // Back substitution runs upwards because row c needs the finished inverse rows below it. Only
  // the right half is updated. Multiplying by the reciprocal can round differently from dividing,
  // so changing either step can change the compared bits.
  for (int c = 3; c >= 0; --c) {
    for (int k = 3; k > c; --k)
      for (int e = 4; e < 8; ++e) r[c][e] -= r[c][k] * r[k][e];
    const float inverse = 1.0f / r[c][c];
    for (int e = 4; e < 8; ++e) r[c][e] *= inverse;
  }
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 4; ++c) out.Get(i, c) = r[i][4 + c];
  return true;
}
}  // namespace

TEST(Matrix4x4f, GeneralInverseGivesTheEliminationsExactResults) {
  Matrix4x4f perspective;
  perspective.SetPerspective(60, 1.3f, 0.3f, 100);
  const float exchange[16] = {0, 2, 1, 0.5f, 3, 1, 0, 2, -1, 4, 2, 1, 2, 0, 1, 3};
  // Equal magnitudes in a column: the upper row stays the pivot.
  const float ties[16] = {2, -2, 2, 1, 1, 3, -1, 0, 0.5f, 1, 4, -2, 1, 1, 1, 5};
  const float wide[16] = {1e-3f, 5e3f, -7, 0.25f, 3e4f, -1e-2f, 2, 9, -6, 8e-4f, 1e5f, -3, 0.5f, 4, -2e2f, 1};
  Matrix4x4f cases[] = {perspective, Matrix4x4f(exchange), Matrix4x4f(ties), Matrix4x4f(wide),
                        TRS(Vector3f(-10, 0.5f, 4), Vector3f(1, -1, 2), 2.5f, Vector3f(2, 0.25f, 4))};
  for (int n = 0; n < int(std::size(cases)); ++n) {
    Matrix4x4f expected, actual;
    ASSERT_TRUE(ReferenceInverse(cases[n], expected)) << n;
    ASSERT_TRUE(InvertMatrix4x4Full(cases[n], actual)) << n;
    // Comparing bytes is stricter than EXPECT_EQ on floats: it also tells -0 from +0.
    EXPECT_EQ(std::memcmp(expected.m_Data, actual.m_Data, sizeof(expected.m_Data)), 0) << n;
  }
}

TEST(Matrix4x4f, PackedPointTransformsMatchOneElementAtATime) {
  // Packed arrays are transformed several elements a turn; every count, in place or not, must
  // give the bits of the element-wise transform (strided records) and stop at the last element.
  struct Record {
    Vector3f v;
    float tag;
  };
  const Matrix4x4f m = TRS(Vector3f(1, -2, 3), Vector3f(1, 2, -1), 0.7f, Vector3f(1.5f, 0.5f, 2));
  for (int count = 0; count <= 9; ++count) {
    // Ten slots for at most nine transformed elements leave index count valid in every round, so
    // it can act as the sentinel checked at the end.
    Vector3f in[10], apart[10], inPlace[10];
    Record records[10];
    for (int i = 0; i < 10; ++i) {
      in[i] = Vector3f(0.3f * i - 1, 1.7f - i, 0.1f * i * i);
      records[i] = {in[i], 0};
      apart[i] = Vector3f(9, 9, 9);
      inPlace[i] = in[i];
    }
    // The tag makes the stride larger than a vector, so this call takes the element-wise path and
    // gives the expected bits for the two packed calls.
    TransformPointsStrided(m, &records[0].v, sizeof(Record), &records[0].v, sizeof(Record), count);
    TransformPointsStrided(m, in, sizeof(Vector3f), apart, sizeof(Vector3f), count);
    TransformPointsStrided(m, inPlace, sizeof(Vector3f), inPlace, sizeof(Vector3f), count);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(std::memcmp(&apart[i], &records[i].v, sizeof(Vector3f)), 0) << count << " " << i;
      EXPECT_EQ(std::memcmp(&inPlace[i], &records[i].v, sizeof(Vector3f)), 0) << count << " " << i;
    }
    EXPECT_EQ(apart[count], Vector3f(9, 9, 9)) << count;
    EXPECT_EQ(inPlace[count], in[count]) << count;
  }
  // Directions take the same packed path.
  Vector3f directions[5] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {-1, 2, 0.5f}}, out[5];
  TransformDirections(m, directions, out, 5);
  for (int i = 0; i < 5; ++i) {
    Record one{directions[i], 0};
    // A count of 1 with the record stride handles each direction alone, as the reference for the
    // packed call.
    TransformDirectionsStrided(m, &one.v, sizeof(Record), &one.v, sizeof(Record), 1);
    EXPECT_EQ(std::memcmp(&out[i], &one.v, sizeof(Vector3f)), 0) << i;
  }
}

TEST(Matrix4x4f, GeneralInverseMatchesTheEliminationOnManyMatrices) {
  // Entries drawn from a few values, so that ties between pivot candidates, exact zeros in the
  // pivot rows (skipped updates), row exchanges at every column and singular matrices all occur.
  const float values[] = {0.0f, 0.0f, 1.0f, -1.0f, 2.0f, -0.5f, 3.25f, 1e-3f, -7e4f};
  // The fixed seed repeats the same sequence on each run, so the index printed on failure
  // identifies a reproducible matrix.
  std::mt19937 rng(191);
  std::uniform_int_distribution<int> pick(0, int(std::size(values)) - 1);
  int inverted = 0, singular = 0;
  for (int n = 0; n < 4000; ++n) {
    float elements[16];
    // Zero is listed twice and is therefore drawn with probability 2/9.
    for (float& e : elements) e = values[pick(rng)];
    const Matrix4x4f m(elements);
    Matrix4x4f expected, actual;
    const bool ok = ReferenceInverse(m, expected);
    ASSERT_EQ(InvertMatrix4x4Full(m, actual), ok) << n;
    if (!ok) {
      // ReferenceInverse leaves its output unset on failure, whereas the function under test
      // writes zeros, so the expected zeros are filled in here.
      expected.SetZero();
      ++singular;
    } else {
      ++inverted;
    }
    ASSERT_EQ(std::memcmp(expected.m_Data, actual.m_Data, sizeof(expected.m_Data)), 0) << n;
  }
  // These bounds keep the test from passing without covering both outcomes, for example if the
  // value table were changed so that singular matrices no longer occurred.
  EXPECT_GT(inverted, 1000);
  EXPECT_GT(singular, 10);
}
