/*
 * Checks quaternion products, conversions to and from matrices and Euler angles, slerp, look
 * rotation and normalization. Quaternions are built from an axis and an angle, or from Euler
 * angles, and the results are compared with glm or converted back and compared with the start. A
 * rotation has two quaternions, q and -q, so many checks go through RotationOf or SameRotation
 * instead of comparing components. Angles are in radians and components are ordered x, y, z, w.
 */
#include <gtest/gtest.h>

#include <glm/gtx/euler_angles.hpp>

#include "tests/Runtime/Core/Math/GlmReference.h"

namespace {
constexpr float kQuaternionTolerance = 1e-5f;
constexpr float kHalfPi = 1.5707964f;

const RotationOrder kAllOrders[] = {kOrderXYZ, kOrderXZY, kOrderYZX, kOrderYXZ, kOrderZXY, kOrderZYX};

// glm's eulerAngleABC(a, b, c) is Ra * Rb * Rc, so the order applying x, then y, then z is
// eulerAngleZYX(z, y, x), and so on.
glm::mat4 GlmEuler(const Vector3f& e, RotationOrder order) {
  // An order outside the six listed gives the zero matrix, which no rotation can match, so the
  // comparison fails instead of passing by accident.
  switch (order) {
    case kOrderXYZ: return glm::eulerAngleZYX(e.z, e.y, e.x);
    case kOrderXZY: return glm::eulerAngleYZX(e.y, e.z, e.x);
    case kOrderYZX: return glm::eulerAngleXZY(e.x, e.z, e.y);
    case kOrderYXZ: return glm::eulerAngleZXY(e.z, e.x, e.y);
    case kOrderZXY: return glm::eulerAngleYXZ(e.y, e.x, e.z);
    case kOrderZYX: return glm::eulerAngleXYZ(e.x, e.y, e.z);
    default: return glm::mat4(0.0f);
  }
}

// Gives the same matrix for q and -q, since its entries are products of two components;
// comparisons made through it do not depend on the sign.
Matrix4x4f RotationOf(const Quaternionf& q) {
  Matrix4x4f m;
  QuaternionToMatrix(q, m);
  return m;
}

Quaternionf AxisAngle(const Vector3f& axis, float angle) {
  const Vector3f n = Normalize(axis);
  const float s = std::sin(angle * 0.5f);
  return Quaternionf(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
}

// Angles beyond half a turn, such as 5.5 and -4, are included, as are zeros, so the conversions
// cannot rely on a reduced input range.
const Vector3f kEulerCases[] = {
    {0.3f, -0.7f, 1.2f}, {2.9f, 0.4f, -2.2f}, {-1.0f, 1.4f, 0.1f}, {0.0f, 0.0f, 3.0f}, {5.5f, -4.0f, 0.8f},
};
}  // namespace

TEST(Quaternionf, ProductIsHamiltonAndAppliesTheRightFactorFirst) {
  const Quaternionf p = AxisAngle(Vector3f(1, 0, 0), 0.9f), q = AxisAngle(Vector3f(0, 1, 1), -1.3f);
  // Multiplying by identity on the left must change nothing at all, hence tolerance 0.
  EXPECT_TRUE(SameRotation(p * q, Quaternionf(0, 0, 0, 1) * p * q, 0.0f));
  const glm::quat reference = ToGlm(p) * ToGlm(q);
  const Quaternionf product = p * q;
  // This compares component by component, so the sign has to agree with glm too. The glm members
  // are read by name because the glm constructor takes w first.
  EXPECT_TRUE(ElementsNear(product.GetPtr(), Quaternionf(reference.x, reference.y, reference.z, reference.w).GetPtr(),
                           4, kQuaternionTolerance));

  const Vector3f v(0.5f, -2, 3);
  // Rotating by p * q has to equal rotating by q and then by p; the two axes differ, so a reversed
  // product would give another vector.
  const Vector3f applied = RotateVectorByQuat(p * q, v);
  const Vector3f stepwise = RotateVectorByQuat(p, RotateVectorByQuat(q, v));
  EXPECT_TRUE(ElementsNear(applied.GetPtr(), stepwise.GetPtr(), 3, kQuaternionTolerance));
  const glm::vec3 rotated = glm::mat3_cast(reference) * glm::vec3(v.x, v.y, v.z);
  EXPECT_TRUE(ElementsNear(applied.GetPtr(), &rotated.x, 3, kQuaternionTolerance));

  Quaternionf three;
  QuaternionProduct3(p, q, p, three);
  EXPECT_TRUE(SameRotation(three, p * q * p, 0.0f));
  // For a unit quaternion the conjugate is the inverse, so the product is the identity rotation.
  EXPECT_TRUE(SameRotation(p * Conjugate(p), Quaternionf::identity(), kQuaternionTolerance));
}

TEST(Quaternionf, ToMatrixMatchesGlm) {
  const Quaternionf cases[] = {Quaternionf::identity(), AxisAngle(Vector3f(1, 0, 0), 0.5f),
                               AxisAngle(Vector3f(1, 2, 3), 2.1f), AxisAngle(Vector3f(-1, 0.2f, 0.4f), -3.0f),
                               AxisAngle(Vector3f(0, 1, 0), 3.1415927f)};
  for (const Quaternionf& q : cases) {
    Matrix4x4f m;
    QuaternionToMatrix(q, m);
    EXPECT_TRUE(MatricesNear(m, glm::mat4_cast(ToGlm(q)), kQuaternionTolerance));
    Matrix3x3f m3;
    QuaternionToMatrix3x3(q, m3);
    EXPECT_TRUE(MatricesNear(m3, glm::mat3_cast(ToGlm(q)), kQuaternionTolerance));
  }
}

TEST(Quaternionf, MatrixToQuaternionRoundTripsThroughEveryBranch) {
  // Positive trace, and each diagonal element largest with a trace at or below zero.
  const Quaternionf cases[] = {AxisAngle(Vector3f(1, 2, 3), 0.8f), AxisAngle(Vector3f(1, 0.1f, 0.2f), 3.0f),
                               AxisAngle(Vector3f(0.1f, 1, -0.2f), 2.9f), AxisAngle(Vector3f(0.2f, 0.1f, -1), 3.1f),
                               AxisAngle(Vector3f(1, 1, 1), 2.0943952f)};
  for (const Quaternionf& q : cases) {
    Quaternionf back;
    MatrixToQuaternion(RotationOf(q), back);
    EXPECT_TRUE(SameRotation(back, q, kQuaternionTolerance)) << q.x << " " << q.y << " " << q.z << " " << q.w;
    EXPECT_NEAR(Magnitude(back), 1.0f, kQuaternionTolerance);
  }

  // 180 degrees about y: trace -1, the y branch.
  Matrix3x3f halfTurn;
  // FromVector fills the diagonal, so this is diag(-1, 1, -1).
  halfTurn.FromVector(Vector3f(-1, 1, -1));
  Quaternionf q;
  Matrix3x3ToQuaternion(halfTurn, q);
  EXPECT_EQ(q, Quaternionf(0, 1, 0, 0));
}

TEST(Quaternionf, EulerToQuaternionMatchesGlmInEveryOrder) {
  for (RotationOrder order : kAllOrders) {
    for (const Vector3f& e : kEulerCases) {
      const Quaternionf q = EulerToQuaternion(e, order);
      EXPECT_TRUE(MatricesNear(RotationOf(q), GlmEuler(e, order), kQuaternionTolerance))
          << "order " << order << " angles " << e.x << ", " << e.y << ", " << e.z;
    }
  }
  // The default order agrees with the direct matrix form.
  for (const Vector3f& e : kEulerCases) {
    Matrix3x3f m;
    // This function takes no order argument, so it has to stay in step with kDefaultRotationOrder;
    // changing only one of them breaks the check.
    EulerToMatrix3x3(e, m);
    EXPECT_TRUE(MatricesNear(m, glm::mat3(GlmEuler(e, kDefaultRotationOrder)), kQuaternionTolerance));
  }
}

TEST(Quaternionf, QuaternionToEulerReproducesTheRotationInEveryOrder) {
  const Quaternionf cases[] = {AxisAngle(Vector3f(1, 2, 3), 0.8f), AxisAngle(Vector3f(-1, 0.5f, 0.2f), 2.6f),
                               AxisAngle(Vector3f(0.3f, -1, 0.7f), -1.7f), AxisAngle(Vector3f(0, 0, 1), -0.2f),
                               Normalize(Quaternionf(0.5f, -0.1f, 0.7f, -0.3f))};
  for (RotationOrder order : kAllOrders) {
    for (const Quaternionf& q : cases) {
      const Vector3f e = QuaternionToEuler(q, order);
      for (int i = 0; i < 3; ++i) {
        // Results lie in [-0.0001, 2 * pi - 0.0001), and 6.2831853 - 0.0001 gives the upper bound
        // used here.
        EXPECT_GE(e[i], -0.0001f);
        EXPECT_LT(e[i], 6.2830853f);
      }
      // The round trip alone could hide matching mistakes in the two conversions, so the angles
      // are also turned into a matrix by glm.
      EXPECT_TRUE(SameRotation(EulerToQuaternion(e, order), q, kQuaternionTolerance)) << "order " << order;
      EXPECT_TRUE(MatricesNear(RotationOf(q), GlmEuler(e, order), kQuaternionTolerance)) << "order " << order;
    }
    EXPECT_EQ(QuaternionToEuler(Quaternionf::identity(), order), Vector3f::zero) << "order " << order;
  }

  // Negative angles come back wrapped into the positive range.
  const Vector3f e = QuaternionToEuler(AxisAngle(Vector3f(1, 0, 0), -0.17453292f), kOrderZXY);
  // -10 degrees comes back as 350 degrees: -0.17453 + 6.28319 = 6.10865.
  EXPECT_NEAR(e.x, 6.10865f, kQuaternionTolerance);
  EXPECT_EQ(e.y, 0.0f);
  EXPECT_EQ(e.z, 0.0f);
  // Within 0.0001 below zero an angle is left as it is.
  EXPECT_NEAR(QuaternionToEuler(AxisAngle(Vector3f(1, 0, 0), -0.00005f), kOrderZXY).x, -0.00005f, 1e-7f);
}

TEST(Quaternionf, GimbalLockZeroesOneAngleAndStillReproducesTheRotation) {
  // Per order: the middle axis, applied second, and the angle that is zeroed at the lock.
  struct Case {
    RotationOrder order;
    int middle;
    int zeroed;
  };
  // In each order the zeroed angle belongs to the axis applied first. With the middle angle at 90
  // degrees the first and third axes line up, so only a combination of their angles matters and
  // the third can carry it alone.
  const Case cases[] = {{kOrderXYZ, 1, 0}, {kOrderXZY, 2, 0}, {kOrderYZX, 2, 1},
                        {kOrderYXZ, 0, 1}, {kOrderZXY, 0, 2}, {kOrderZYX, 1, 2}};
  for (const Case& c : cases) {
    for (float middle : {kHalfPi, -kHalfPi}) {
      Vector3f angles(0.4f, -0.9f, 1.3f);
      // Replaces just the middle angle. For kOrderZXY the input becomes (+-pi/2, -0.9, 1.3), and
      // the z angle has to come back as 0 with y making up for it.
      angles[c.middle] = middle;
      const Quaternionf q = EulerToQuaternion(angles, c.order);
      const Vector3f e = QuaternionToEuler(q, c.order);
      // Compared exactly, because the angle must be set to zero at the lock and not merely come
      // out small.
      EXPECT_EQ(e[c.zeroed], 0.0f) << "order " << c.order;
      // asin of a float product within 1e-7 of 1 pins the middle angle only to about 5e-4 rad,
      // which moves the quaternion by up to about 2.5e-4.
      EXPECT_TRUE(SameRotation(EulerToQuaternion(e, c.order), q, 5e-4f)) << "order " << c.order << " " << middle;
    }
  }
}

TEST(Quaternionf, SlerpTakesTheShortArcAndStaysUnit) {
  const Quaternionf a = AxisAngle(Vector3f(0, 1, 0), 0.2f), b = AxisAngle(Vector3f(1, 0, 1), 2.4f);
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    const glm::quat r = glm::slerp(ToGlm(a), ToGlm(b), t);
    EXPECT_TRUE(SameRotation(QuaternionSlerp(a, b, t), Quaternionf(r.x, r.y, r.z, r.w), kQuaternionTolerance)) << t;
    // The opposite sign of b is the same rotation, and the result must not take the long way.
    EXPECT_TRUE(SameRotation(QuaternionSlerp(a, -b, t), Quaternionf(r.x, r.y, r.z, r.w), kQuaternionTolerance)) << t;
    EXPECT_TRUE(SameRotation(QuaternionSlerp(a, -a, t), a, kQuaternionTolerance)) << t;
  }
  const Quaternionf near = AxisAngle(Vector3f(0, 1, 0), 0.5f);  // cosine of the half-angle above 0.95
  // The half-angles differ by 0.15, and a plain linear blend at t = 0.5 would have length
  // cos(0.075) = 0.9972, far outside this tolerance.
  for (float t : {0.1f, 0.5f, 0.9f}) EXPECT_NEAR(Magnitude(QuaternionSlerp(a, near, t)), 1.0f, 1e-6f) << t;
  // Both rotations turn about y, so the midpoint of 0.2 and 0.5 is simply 0.35.
  EXPECT_TRUE(SameRotation(QuaternionSlerp(a, near, 0.5f), AxisAngle(Vector3f(0, 1, 0), 0.35f), kQuaternionTolerance));
}

TEST(Quaternionf, LookRotationPointsZAlongTheViewAndRejectsDegenerateInput) {
  Quaternionf q;
  // The view direction has length sqrt(2), so the function has to normalize it. It is
  // perpendicular to the up vector, which is why up comes through unchanged.
  ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 1), Vector3f(0, 1, 0), q));
  const Vector3f forward = RotateVectorByQuat(q, Vector3f::zAxis);
  const Vector3f up = RotateVectorByQuat(q, Vector3f::yAxis);
  EXPECT_TRUE(ElementsNear(forward.GetPtr(), Vector3f(0.70710677f, 0, 0.70710677f).GetPtr(), 3, kQuaternionTolerance));
  EXPECT_TRUE(ElementsNear(up.GetPtr(), Vector3f::yAxis.GetPtr(), 3, kQuaternionTolerance));

  Matrix3x3f m;
  // Fives on the diagonal make it visible that a failed call resets the matrix to identity.
  m.FromVector(Vector3f(5, 5, 5));
  // A view parallel to up leaves no sideways direction to build the axes from. The second failing
  // case has a usable up vector but a view only 1e-6 long.
  EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 2, 0), Vector3f(0, 1, 0), m));
  EXPECT_TRUE(MatricesNear(m, glm::mat3(1.0f), 0.0f));
  m.FromVector(Vector3f(5, 5, 5));
  EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 0, 1e-6f), Vector3f(0, 1, 0), m));
  EXPECT_TRUE(MatricesNear(m, glm::mat3(1.0f), 0.0f));

  const Quaternionf before(0.1f, 0.2f, 0.3f, 0.4f);
  q = before;
  // Unlike the matrix version, the quaternion version leaves its output untouched on failure, so a
  // caller keeps its previous rotation. The view is opposite to up here, which is as degenerate as
  // parallel.
  EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, -3, 0), Vector3f(0, 1, 0), q));
  EXPECT_EQ(q, before);
}

TEST(Quaternionf, NormalizeSafeFallsBackToIdentityForNearZero) {
  // The length 5e-6 is not zero, so the fallback is governed by a threshold and not by an exact
  // zero test.
  EXPECT_EQ(NormalizeSafe(Quaternionf(0, 0, 5e-6f, 0)), Quaternionf::identity());
  // The length is 5, so the result is (0, 3/5, 0, 4/5).
  const Quaternionf n = NormalizeSafe(Quaternionf(0, 3, 0, 4));
  EXPECT_TRUE(ElementsNear(n.GetPtr(), Quaternionf(0, 0.6f, 0, 0.8f).GetPtr(), 4, kQuaternionTolerance));
}
