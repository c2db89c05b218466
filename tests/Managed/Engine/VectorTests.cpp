/*
 * Checks the managed Vector2, Vector3 and Vector4 value types against fixed numbers, from
 * normalisation, equality and hashing to indexers, arithmetic, conversions and text. The cases
 * share no state: each builds its vectors on the stack and boxes one only where the exact Equals
 * needs a managed object to compare with. Floats are mostly compared exactly, so a change in
 * rounding or in the order of operations can fail a case even when the formula stays
 * mathematically the same.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Managed/Engine/Math/Vector.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "tests/TestSupport/ManagedExpect.h"

using VeltoEngine::Vector2;
using VeltoEngine::Vector3;
using VeltoEngine::Vector4;

namespace {
constexpr float kVectorNaN = std::numeric_limits<float>::quiet_NaN();

// The class comes from the template argument, so the box has exactly the type V; the check that a
// Vector2 differs from a boxed Vector3 depends on that.
template <class V>
ManagedObject* BoxedVector(V v) {
  return RuntimeApi::Box(ClassOf<V>(), &v);
}
std::string VectorText(ManagedString* s) { return RuntimeApi::StringToUTF8(s); }
}  // namespace

TEST(ManagedVectors, NormalisationDividesAboveTheThresholdAndGivesZeroOtherwise) {
  Vector2 half{0.5f, 0.5f};
  // The length is sqrt(0.25 + 0.25) = 0.70710677, and 0.5 divided by it gives the same number
  // again.
  const Vector2 unit = half.Normalized();
  EXPECT_EQ(unit.x, 0.70710677f);
  EXPECT_EQ(unit.y, 0.70710677f);
  EXPECT_EQ(half.x, 0.5f) << "Normalized leaves the vector alone";
  half.Normalize();
  EXPECT_EQ(half.x, 0.70710677f) << "Normalize changes it";
  // A length of 1e-5 itself still gives zero, so the limit is exclusive. NaN fails every ordered
  // comparison and therefore ends in the zero branch too.
  for (float small : {1e-6f, 1e-5f, kVectorNaN}) {
    Vector2 v{small, 0.0f};
    v.Normalize();
    EXPECT_EQ(v.x, 0.0f) << small;
    const Vector3 n = Vector3::NormalizeVector(Vector3{small, 0.0f, 0.0f});
    EXPECT_EQ(n.x, 0.0f) << small;
  }
  Vector3 three{3.0f, 0.0f, 4.0f};
  // The length is 5. Dividing each component rounds once, where multiplying by a stored 1/5 would
  // round twice.
  EXPECT_EQ(Vector3::NormalizeVector(three).x, 3.0f / 5.0f) << "per-component division";
  EXPECT_EQ(three.Normalized().z, 4.0f / 5.0f);
}

TEST(ManagedVectors, ApproximateEqualityUsesTheSquaredDistanceThreshold) {
  // 0.000009 squared is 8.1e-11, below the limit of about 1e-10. 0.00001 squared is the limit
  // itself and already counts as different.
  EXPECT_TRUE(Vector2::OperatorEqual({0.0f, 0.0f}, {0.000009f, 0.0f}));
  EXPECT_FALSE(Vector2::OperatorEqual({0.0f, 0.0f}, {0.00001f, 0.0f}));
  EXPECT_TRUE(Vector2::OperatorNotEqual({0.0f, 0.0f}, {0.00001f, 0.0f}));
  EXPECT_TRUE(Vector3::OperatorEqual({1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.000009f}));
  EXPECT_TRUE(Vector4::OperatorNotEqual({0, 0, 0, 0}, {0, 0, 0, 0.00001f}));
  // NaN answers false to both.
  EXPECT_FALSE(Vector2::OperatorEqual({kVectorNaN, 0.0f}, {0.0f, 0.0f}));
  // So the inequality operator is not the negation of the equality operator: a NaN distance is
  // neither below the limit nor at or above it.
  EXPECT_FALSE(Vector2::OperatorNotEqual({kVectorNaN, 0.0f}, {0.0f, 0.0f}));
  EXPECT_FALSE(Vector3::OperatorNotEqual({0, kVectorNaN, 0}, {0, 0, 0}));
  EXPECT_FALSE(Vector4::OperatorEqual({0, 0, 0, kVectorNaN}, {0, 0, 0, 0}));
  EXPECT_EQ(1e-5f * 1e-5f, 9.99999944e-11f) << "the threshold is the square of the float 1e-5";
}

TEST(ManagedVectors, ExactEqualityAndHashesAgree) {
  Vector2 nan{kVectorNaN, 1.0f};
  // Equals differs from the operators here: a NaN component matches another NaN, so a vector
  // always equals a boxed copy of itself.
  EXPECT_TRUE(nan.Equals(BoxedVector(Vector2{kVectorNaN, 1.0f}))) << "NaN equals NaN";
  Vector2 oneTwo{1, 2};
  EXPECT_FALSE(oneTwo.Equals(BoxedVector(Vector3{1, 2, 0}))) << "another vector type";
  EXPECT_FALSE(oneTwo.Equals(nullptr));
  Vector2 zero{0.0f, 0.0f}, negativeZero{-0.0f, 0.0f};
  EXPECT_TRUE(zero.Equals(BoxedVector(negativeZero)));
  EXPECT_TRUE(Vector2::OperatorEqual(zero, negativeZero));
  // Mended: equal values hash alike, -0 and +0 included (and every NaN).
  EXPECT_EQ(zero.GetHashCode(), negativeZero.GetHashCode());
  Vector4 a{1, 2, 3, 4}, b{1, 2, 3, 4}, c{1, 2, 3, 5};
  EXPECT_TRUE(a.Equals(BoxedVector(b)));
  EXPECT_FALSE(a.Equals(BoxedVector(c)));
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  Vector3 v{1.5f, -2.0f, 8.0f};
  // The bits are copied into signed integers so that the shift right keeps the sign. Here 1.5 is
  // 0x3FC00000, -2 is 0xC0000000, which shifted left by 2 leaves 0, and 8 is 0x41000000, which
  // shifted right by 2 is 0x10400000; the hash is 0x2F800000.
  int32_t hx = 0, hy = 0, hz = 0;
  std::memcpy(&hx, &v.x, 4);
  std::memcpy(&hy, &v.y, 4);
  std::memcpy(&hz, &v.z, 4);
  EXPECT_EQ(v.GetHashCode(), hx ^ (hy << 2) ^ (hz >> 2)) << "shifts of 0, left 2 and arithmetic right 2";
}

TEST(ManagedVectors, IndexersTestTheIndexUnsignedAndWriteNothingOnABadOne) {
  Vector2 v{1, 2};
  EXPECT_EQ(v.GetByIndex(1), 2.0f);
  v.SetByIndex(0, 5);
  EXPECT_EQ(v.x, 5.0f);
  // Read as unsigned, -1 is 4294967295, so one upper bound rejects it together with 2 and 1 << 30.
  for (int bad : {-1, 2, 1 << 30}) {
    EXPECT_TRUE(RaisesManaged<System::IndexOutOfRangeException>([&] { v.GetByIndex(bad); })) << bad;
    EXPECT_TRUE(RaisesManaged<System::IndexOutOfRangeException>([&] { v.SetByIndex(bad, 9.0f); })) << bad;
  }
  // The refused writes of 9 must have reached neither component.
  EXPECT_EQ(v.x, 5.0f);
  EXPECT_EQ(v.y, 2.0f);
  Vector3 w{1, 2, 3};
  EXPECT_EQ(w.GetByIndex(2), 3.0f);
  EXPECT_TRUE(RaisesManaged<System::IndexOutOfRangeException>([&] { w.GetByIndex(3); }));
  Vector4 q{1, 2, 3, 4};
  q.SetByIndex(3, 7);
  EXPECT_EQ(q.w, 7.0f);
  EXPECT_TRUE(RaisesManaged<System::IndexOutOfRangeException>([&] { q.SetByIndex(4, 0); }));
}

TEST(ManagedVectors, ArithmeticFollowsTheFormulas) {
  const Vector3 a{1, 2, 3}, b{4, -5, 6};
  EXPECT_EQ(Vector3::Dot(a, b), 12.0f);
  const Vector3 cross = Vector3::Cross(a, b);
  EXPECT_EQ(cross.x, 2 * 6 - 3 * -5);
  EXPECT_EQ(cross.y, 3 * 4 - 1 * 6);
  EXPECT_EQ(cross.z, 1 * -5 - 2 * 4);
  // The differences are -3, 7 and -3, hence 9 + 49 + 9.
  EXPECT_EQ(Vector3::Distance(a, b), std::sqrt(9.0f + 49.0f + 9.0f));
  EXPECT_EQ(Vector2::Distance({0, 0}, {3, 4}), 5.0f);
  EXPECT_EQ(Vector3::LengthOf({2, 3, 6}), 7.0f);
  EXPECT_EQ(Vector4::SquaredLengthOf({1, 2, 3, 4}), 30.0f);
  const Vector3 lo = Vector3::Min(a, b), hi = Vector3::Max(a, b);
  // Min and Max choose per component, so one result can mix both inputs: lo is (1, -5, 3) and hi
  // is (4, 2, 6).
  EXPECT_EQ(lo.y, -5.0f);
  EXPECT_EQ(hi.x, 4.0f);
  // Division by zero follows float rules and gives infinity; it raises nothing.
  const Vector3 d = Vector3::DivideScalar(a, 0.0f);
  EXPECT_TRUE(std::isinf(d.x));
  Vector3 s = a;
  s.ScaleBy(b);
  EXPECT_EQ(s.z, 18.0f);
  EXPECT_EQ(Vector2::ScalarMultiply(2, {1, 3}).y, 6.0f);
  EXPECT_EQ(Vector3::Negate(a).z, -3.0f);
}

TEST(ManagedVectors, LerpClampsTAndConversionsDropOrZeroComponents) {
  const Vector2 a{1, 2}, b{3, 6};
  // Unclamped, t = -1 would give (-1, -2) and t = 2 would give (5, 10). Equals is exact, so the
  // ends must come back without rounding error.
  EXPECT_TRUE(Vector2::Lerp(a, b, -1).Equals(BoxedVector(a)));
  EXPECT_TRUE(Vector2::Lerp(a, b, 2).Equals(BoxedVector(b)));
  EXPECT_TRUE(Vector2::Lerp(a, b, 0.5f).Equals(BoxedVector(Vector2{2, 4})));
  EXPECT_EQ(Vector3::Lerp({0, 0, 0}, {10, 10, 10}, 0.25f).z, 2.5f);
  Vector4 fromTwo = Vector4::FromVector2({3, 4});
  EXPECT_TRUE(fromTwo.Equals(BoxedVector(Vector4{3, 4, 0, 0})));
  EXPECT_TRUE(Vector2::FromVector3({1, 2, 3}).Equals(BoxedVector(Vector2{1, 2})));
  EXPECT_EQ(Vector2::ToVector3({1, 2}).z, 0.0f);
  Vector3 xy{};
  xy.Ctor(7, 8);
  EXPECT_EQ(xy.z, 0.0f);
  EXPECT_EQ(Vector3::Back().z, -1.0f);
  EXPECT_EQ(Vector3::Left().x, -1.0f);
  EXPECT_EQ(Vector2::Up().y, 1.0f);
}

TEST(ManagedVectors, TextShowsEveryComponentInOrder) {
  // Whole numbers keep one decimal, so 1 is written as 1.0.
  EXPECT_EQ(VectorText(Vector2{1, 2.5f}.ToString()), "(1.0, 2.5)");
  EXPECT_EQ(VectorText(Vector3{1, -2, 3}.ToString()), "(1.0, -2.0, 3.0)");
  EXPECT_EQ(VectorText(Vector4{1, 2, 3, 4}.ToString()), "(1.0, 2.0, 3.0, 4.0)");
}
