/*
 * Checks the managed quaternion and matrix arithmetic against GLM, on repeatable pseudo-random
 * rotations and on fixed matrices. Managed values are converted to GLM types, the same operation
 * runs on both sides, and the results are compared within a tolerance. Where the arithmetic is
 * expected to agree exactly, the tests compare floats with EXPECT_EQ or raw bytes with memcmp. The
 * remaining tests fix behaviour such as indexing errors, equality, hashes and text.
 */
#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <random>
#include <string>

#include "Managed/Engine/Math/Matrix4x4.h"
#include "tests/TestSupport/ManagedExpect.h"

using VeltoEngine::Matrix4x4;
using VeltoEngine::Quaternion;
using VeltoEngine::Vector3;
using VeltoEngine::Vector4;

namespace {
// GLM's constructor takes w first, while the managed type is written x, y, z, w. Passing the
// fields in their own order would give a different rotation without any error.
glm::quat ToGlmQuat(const Quaternion& q) { return glm::quat(q.w, q.x, q.y, q.z); }
// make_mat4 reads sixteen floats starting at m00, column by column. This depends on the managed
// fields being contiguous and in that order: m00, m10, m20, m30, then m01.
glm::mat4 ToGlmMat(const Matrix4x4& m) { return glm::make_mat4(&m.m00); }

::testing::AssertionResult QuatNear(const Quaternion& actual, const glm::quat& expected, float tolerance) {
  // The same rotation: q and -q are alike.
  const float sign =
      actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w < 0 ? -1.0f : 1.0f;
  // A negative dot means the two lie in opposite halves, so expected is negated first. For actual
  // (0, 0, 0, 1) and expected w = -1, the difference becomes 1 - 1 = 0 and not 2.
  const float d[4] = {actual.x - sign * expected.x, actual.y - sign * expected.y, actual.z - sign * expected.z,
                      actual.w - sign * expected.w};
  // Written as "not within" so that a NaN fails: a comparison with NaN is false, and e > tolerance
  // would let it pass.
  for (float e : d)
    if (!(std::fabs(e) <= tolerance))
      return ::testing::AssertionFailure()
             << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w << ") vs glm ("
             << expected.x << ", " << expected.y << ", " << expected.z << ", " << expected.w << ")";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult VectorNear(const Vector3& actual, const glm::vec3& expected, float tolerance) {
  // Success needs all three comparisons to hold, so a NaN in any component ends in the failure
  // below.
  if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
      std::fabs(actual.z - expected.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Source of test values with a fixed seed. Each test makes its own instance, so its values do not
// depend on which tests ran before it.
class RotationSamples {
 public:
  Quaternion Unit() {
    // Braces evaluate their elements from left to right, so the four draws go to x, y, z, w in a
    // fixed order.
    Quaternion q{m_Unit(m_Random), m_Unit(m_Random), m_Unit(m_Random), m_Unit(m_Random)};
    const float length = std::sqrt(Quaternion::Dot(q, q));
    return Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
  }
  // Each coordinate lies between -5 and 5, which is why rotated points are given a wider tolerance
  // than unit quaternions.
  Vector3 Point() { return Vector3{5 * m_Unit(m_Random), 5 * m_Unit(m_Random), 5 * m_Unit(m_Random)}; }
  float Angle() { return 180.0f * m_Unit(m_Random); }

 private:
  std::mt19937 m_Random{42};
  std::uniform_real_distribution<float> m_Unit{-1.0f, 1.0f};
};

// Fills all sixteen elements with differing values between -3 and 3, including the bottom row, so
// the matrix is not affine. The factor is i + 1 because i alone would make element 0 sin(0) = 0
// for any seed.
Matrix4x4 SampleMatrix(float seed) {
  Matrix4x4 m{};
  for (int i = 0; i < 16; ++i) m.SetElementAt(i, std::sin(seed * (i + 1)) * 3.0f);
  return m;
}
}  // namespace

TEST(ManagedQuaternion, ProductAndRotationMatchGlm) {
  RotationSamples samples;
  for (int i = 0; i < 64; ++i) {
    const Quaternion a = samples.Unit(), b = samples.Unit();
    EXPECT_TRUE(QuatNear(Quaternion::Multiply(a, b), ToGlmQuat(a) * ToGlmQuat(b), 1e-6f));
    const Vector3 p = samples.Point();
    EXPECT_TRUE(VectorNear(Quaternion::RotateVector(a, p), ToGlmQuat(a) * glm::vec3(p.x, p.y, p.z), 2e-5f));
  }
  const Vector3 p{1.0f, -2.0f, 3.0f};
  const Vector3 same = Quaternion::RotateVector(Quaternion::Identity(), p);
  EXPECT_EQ(same.x, p.x);
  EXPECT_EQ(same.y, p.y);
  EXPECT_EQ(same.z, p.z);
  // A quarter turn about z: sin 45° and cos 45° are both about 0.7071, and the x axis goes to the
  // y axis.
  EXPECT_TRUE(VectorNear(Quaternion::RotateVector({0, 0, 0.70710677f, 0.70710677f}, {1, 0, 0}), {0, 1, 0}, 1e-6f));
  // Not normalised first: (0, 0, 2, 0) gives 1 - 2 * 2 * 2 on the diagonal.
  EXPECT_TRUE(VectorNear(Quaternion::RotateVector({0, 0, 2, 0}, {1, 0, 0}), {-7, 0, 0}, 0.0f));
}

TEST(ManagedQuaternion, SlerpMatchesGlmAlongTheShortArcAndClampsT) {
  RotationSamples samples;
  for (int i = 0; i < 64; ++i) {
    const Quaternion a = samples.Unit(), b = samples.Unit();
    // The absolute value is taken because b and -b are the same rotation: a dot of -0.99 is as
    // close as 0.99 and gets the wider tolerance.
    const float dot = std::fabs(Quaternion::Dot(a, b));
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
      glm::quat to = ToGlmQuat(b);
      // Moves b to a's side so that the reference follows the shorter arc: a dot of -0.3 becomes
      // 0.3.
      if (Quaternion::Dot(a, b) < 0) to = -to;
      // Close rotations are blended linearly: within 2e-3 of the true arc.
      EXPECT_TRUE(QuatNear(Quaternion::Slerp(a, b, t), glm::slerp(ToGlmQuat(a), to, t), dot < 0.95f ? 2e-5f : 2e-3f))
          << "t " << t << " dot " << dot;
    }
    // Outside 0 to 1, t is clamped: -1 gives a and 2 gives b. Without the clamp the result would
    // run on past the ends of the arc.
    EXPECT_TRUE(QuatNear(Quaternion::Slerp(a, b, -1.0f), ToGlmQuat(a), 2e-5f));
    EXPECT_TRUE(QuatNear(Quaternion::Slerp(a, b, 2.0f), ToGlmQuat(b), 2e-5f));
  }
}

TEST(ManagedQuaternion, EulerDegreesApplyZThenXThenYAndRoundTrip) {
  RotationSamples samples;
  for (int i = 0; i < 64; ++i) {
    const Vector3 degrees{samples.Angle(), samples.Angle(), samples.Angle()};
    const Quaternion q = Quaternion::FromEulerVector(degrees);
    // The rightmost factor acts first, so this product turns about z, then x, then y. Another
    // order gives a different rotation for the same three angles.
    const glm::quat expected = glm::angleAxis(glm::radians(degrees.y), glm::vec3(0, 1, 0)) *
                               glm::angleAxis(glm::radians(degrees.x), glm::vec3(1, 0, 0)) *
                               glm::angleAxis(glm::radians(degrees.z), glm::vec3(0, 0, 1));
    EXPECT_TRUE(QuatNear(q, expected, 2e-6f));
    Quaternion copy = q;
    const Vector3 back = copy.ToEulerDegrees();
    for (float angle : {back.x, back.y, back.z}) {
      // The samples go from -180 to 180, but the angles come back between 0 and 360, so -30
      // returns as 330. The 0.01 leaves room for rounding at both ends.
      EXPECT_GE(angle, -0.01f);
      EXPECT_LT(angle, 360.01f);
    }
    // Compares rotations and not angles, since one rotation has several triples: (120, 0, 0) and
    // (60, 180, 180) are the same.
    EXPECT_TRUE(QuatNear(Quaternion::FromEulerVector(back), ToGlmQuat(q), 5e-5f));
    // Zero tolerance: the vector and the three-float forms must give identical floats.
    EXPECT_TRUE(QuatNear(Quaternion::FromEulerDegrees(degrees.x, degrees.y, degrees.z), ToGlmQuat(q), 0.0f));
  }
  // A non-unit quaternion is normalised first; a near-zero one counts as the identity.
  Quaternion tiny{0, 0, 0, 1e-6f};
  const Vector3 none = tiny.ToEulerDegrees();
  EXPECT_EQ(none.x + none.y + none.z, 0.0f);
}

TEST(ManagedQuaternion, InverseIsTrueForAnyLengthAndComparisonsFollowTheDot) {
  RotationSamples samples;
  for (int i = 0; i < 16; ++i) {
    Quaternion q = samples.Unit();
    const Quaternion scaled{q.x * 3, q.y * 3, q.z * 3, q.w * 3};
    // The squared length is 9, so the inverse has to divide by it. The conjugate alone would give
    // a product with w = 9 instead of 1.
    EXPECT_TRUE(QuatNear(Quaternion::Multiply(scaled, Quaternion::Inverse(scaled)), glm::quat(1, 0, 0, 0), 1e-6f));
    const Quaternion conjugate = Quaternion::Inverse(q);
    EXPECT_TRUE(QuatNear(conjugate, glm::conjugate(ToGlmQuat(q)), 1e-6f));
    EXPECT_FALSE(Quaternion::OperatorNotEqual(q, q));
    // The negated quaternion is the same rotation, but its dot with q is -1, so the operator calls
    // them different. QuatNear treats them as alike.
    EXPECT_TRUE(Quaternion::OperatorNotEqual(q, Quaternion{-q.x, -q.y, -q.z, -q.w}));
  }
  const Quaternion zero = Quaternion::Inverse(Quaternion{});
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.w, 0.0f) << "no NaN for the zero quaternion";
}

TEST(ManagedQuaternion, EqualityHashAndText) {
  Quaternion q{0.5f, -0.5f, 0.5f, 0.5f};
  Quaternion same = q;
  EXPECT_TRUE(q.Equals(RuntimeApi::Box(ClassOf<Quaternion>(), &same)));
  Vector4 asVector{0.5f, -0.5f, 0.5f, 0.5f};
  // Equals tests the boxed type before the values: the same four floats in a Vector4 are not
  // equal, although hash and text match.
  EXPECT_FALSE(q.Equals(RuntimeApi::Box(ClassOf<Vector4>(), &asVector)));
  EXPECT_EQ(q.GetHashCode(), asVector.GetHashCode()) << "the same combination of the four floats";
  EXPECT_EQ(RuntimeApi::StringToUTF8(q.ToString()), RuntimeApi::StringToUTF8(asVector.ToString()));
  EXPECT_EQ(Quaternion{}.w, 0.0f) << "the default value is not the identity";
}

TEST(ManagedMatrix, TranslationRotationScaleMatchesGlm) {
  RotationSamples samples;
  for (int i = 0; i < 32; ++i) {
    const Vector3 position = samples.Point(), scale{1.5f, -0.5f, 2.0f};
    const Quaternion rotation = samples.Unit();
    const Matrix4x4 m = Matrix4x4::TRS(position, rotation, scale);
    // The scale acts first, then the rotation, then the translation. The negative y scale also
    // covers a mirroring matrix.
    const glm::mat4 expected = glm::translate(glm::mat4(1.0f), glm::vec3(position.x, position.y, position.z)) *
                               glm::mat4_cast(ToGlmQuat(rotation)) *
                               glm::scale(glm::mat4(1.0f), glm::vec3(scale.x, scale.y, scale.z));
    const float* actual = &m.m00;
    const float* reference = glm::value_ptr(expected);
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(actual[e], reference[e], 2e-6f) << "element " << e;
    Matrix4x4 set{};
    set.SetTRS(position, rotation, scale);
    EXPECT_EQ(std::memcmp(&set, &m, sizeof m), 0);
  }
}

TEST(ManagedMatrix, ProductsAndPointTransformsAreGlmsToTheBit) {
  Matrix4x4 a = SampleMatrix(0.3f), b = SampleMatrix(1.7f);
  const Matrix4x4 product = Matrix4x4::Multiply(a, b);
  const glm::mat4 expected = ToGlmMat(a) * ToGlmMat(b);
  // 64 bytes are the sixteen floats. Bit equality depends on adding the products in GLM's order;
  // regrouping the sums in Multiply can change the last bit.
  EXPECT_EQ(std::memcmp(&product, glm::value_ptr(expected), 64), 0);
  const Matrix4x4 same = Matrix4x4::Multiply(Matrix4x4::Identity(), a);
  EXPECT_EQ(std::memcmp(&same, &a, 64), 0) << "identity times M is M exactly";
  const Vector3 p{0.25f, -3.0f, 7.5f};
  const glm::vec4 h = ToGlmMat(a) * glm::vec4(p.x, p.y, p.z, 1.0f);
  const Vector3 affine = a.TransformPointAffine(p);
  // The affine form ignores the bottom row. h.w is not 1 for this matrix, yet x, y and z are
  // compared without dividing by it.
  EXPECT_EQ(affine.x, h.x);
  EXPECT_EQ(affine.y, h.y);
  EXPECT_EQ(affine.z, h.z);
  const Vector3 projective = a.TransformPointProjective(p);
  // Allows a few units in the last place, because dividing by w and multiplying by its reciprocal
  // can round differently.
  EXPECT_FLOAT_EQ(projective.x, h.x / h.w);
  EXPECT_FLOAT_EQ(projective.z, h.z / h.w);
  // With w = 0 the translation column drops out, which is what separates a direction from a point.
  const glm::vec4 d = ToGlmMat(a) * glm::vec4(p.x, p.y, p.z, 0.0f);
  const Vector3 direction = a.TransformDirection3x3(p);
  EXPECT_EQ(direction.x, d.x);
  EXPECT_EQ(direction.y, d.y);
  Matrix4x4 halving = Matrix4x4::Identity();
  // Makes w equal to 2 for any point, so (2, 4, 6) becomes (1, 2, 3) after the division.
  halving.SetElement(3, 3, 2.0f);
  const Vector3 half = halving.TransformPointProjective(Vector3{2, 4, 6});
  EXPECT_EQ(half.x, 1.0f);
  EXPECT_EQ(half.z, 3.0f);
  const Matrix4x4 scaling = Matrix4x4::ScalingMatrix({2, 3, 4});
  EXPECT_EQ(scaling.m11, 3.0f);
  EXPECT_EQ(scaling.m33, 1.0f);
  EXPECT_EQ(scaling.m01, 0.0f);
}

TEST(ManagedMatrix, ElementsAreColumnMajorAndBadIndicesRaise) {
  Matrix4x4 m = SampleMatrix(0.9f);
  // The index is row + 4 * column, so (4, 0) and (0, 1) both mean element 4. Only the combined
  // index is checked, and a row of 4 alone does not raise.
  EXPECT_EQ(m.GetElement(4, 0), m.GetElement(0, 1)) << "combined index 4";
  EXPECT_EQ(m.GetElement(2, 3), m.m23);
  m.SetElement(1, 2, 42.0f);
  EXPECT_EQ(m.m12, 42.0f);
  const Matrix4x4 before = m;
  // The first index past the end and the last one before the start.
  for (int bad : {16, -1}) {
    EXPECT_TRUE(RaisesManaged<System::IndexOutOfRangeException>([&] { m.GetElementAt(bad); }));
    EXPECT_TRUE(RaisesManaged<System::IndexOutOfRangeException>([&] { m.SetElementAt(bad, 1.0f); }));
  }
  EXPECT_TRUE(RaisesManaged<System::IndexOutOfRangeException>([&] { m.ColumnAt(4); }));
  EXPECT_EQ(std::memcmp(&before, &m, sizeof m), 0) << "a bad set writes nothing";
  const Vector4 column = m.ColumnAt(3);
  EXPECT_EQ(column.y, m.m13);
}

TEST(ManagedMatrix, EqualityHashAndTextRowByRow) {
  Matrix4x4 a = SampleMatrix(0.5f), b = a;
  EXPECT_TRUE(a.Equals(RuntimeApi::Box(ClassOf<Matrix4x4>(), &b)));
  EXPECT_TRUE(Matrix4x4::OperatorEqual(a, b));
  // m32 is element 11, 3 * sin(6), about -0.84. Adding 1e-6 is enough to change the stored float,
  // so the exact Equals sees it while the operator does not.
  b.m32 += 1e-6f;
  EXPECT_FALSE(a.Equals(RuntimeApi::Box(ClassOf<Matrix4x4>(), &b)));
  EXPECT_TRUE(Matrix4x4::OperatorEqual(a, b)) << "approximate, column by column";
  b.m32 += 1.0f;
  EXPECT_TRUE(Matrix4x4::OperatorNotEqual(a, b));
  Vector4 c0 = a.ColumnAt(0), c1 = a.ColumnAt(1), c2 = a.ColumnAt(2), c3 = a.ColumnAt(3);
  // Each column's hash is shifted by a different amount, so the same columns in another order
  // generally give another hash.
  EXPECT_EQ(a.GetHashCode(),
            c0.GetHashCode() ^ (c1.GetHashCode() << 2) ^ (c2.GetHashCode() >> 2) ^ (c3.GetHashCode() >> 1));
  Matrix4x4 m = Matrix4x4::Identity();
  // Row 0, column 3 is element 12 in memory but ends the first line of the text, which shows that
  // the text goes by rows.
  m.SetElement(0, 3, 5.0f);
  EXPECT_EQ(RuntimeApi::StringToUTF8(m.ToString()),
            "1.00000\t0.00000\t0.00000\t5.00000\n0.00000\t1.00000\t0.00000\t0.00000\n"
            "0.00000\t0.00000\t1.00000\t0.00000\n0.00000\t0.00000\t0.00000\t1.00000\n");
}
