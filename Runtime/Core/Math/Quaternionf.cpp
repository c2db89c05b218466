/*
 * Converts unit quaternions to and from rotation matrices and Euler angles, and interpolates
 * between them. Both matrix writers share one helper that fills nine column-major entries, and the
 * 4x4 and look-rotation readers end in Matrix3x3ToQuaternion. The two Euler functions mirror each
 * other: the product order chosen in EulerToQuaternion decides which terms QuaternionToEuler must
 * read back, so a change to one order has to be made in both. Nothing here keeps state between
 * calls, and inputs are expected to have unit length without being checked.
 */
#include "Runtime/Core/Math/Quaternionf.h"

#include <algorithm>
#include <cassert>

#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

namespace {
// The nine rotation-matrix entries of a unit quaternion, row r and column c at index 3c + r.
void QuaternionToRotation(const Quaternionf& q, float m[9]) {
  // Doubling first lets each later product stand for 2ab. For a quarter turn about z, q = (0, 0,
  // 0.7071, 0.7071), zz and wz are both 1, so column 0 becomes (0, 1, 0): x turns into y. The 1 -
  // (...) diagonal holds for unit length only.
  const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
  const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
  const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
  const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
  m[0] = 1.0f - (yy + zz);
  m[1] = xy + wz;
  m[2] = xz - wy;
  m[3] = xy - wz;
  m[4] = 1.0f - (xx + zz);
  m[5] = yz + wx;
  m[6] = xz + wy;
  m[7] = yz - wx;
  m[8] = 1.0f - (xx + yy);
}

float Atan2(float y, float x) { return std::atan2(y, x); }
// sign * asin(v) with v clamped to [-1, 1], in double precision.
float SignedAsin(float sign, float v) {
  // Rounding can push the argument slightly past 1, where asin would return NaN; the clamp turns
  // that into exactly a quarter turn.
  return static_cast<float>(sign * std::asin(std::clamp(static_cast<double>(v), -1.0, 1.0)));
}

// Compared with half the sine of the middle angle, so the singular branch starts at a sine of
// 0.999998, about 0.11 degrees short of 90.
constexpr float kGimbalTest = 0.499999f;
constexpr float kTwoPi = 6.2831855f;

// Adds or subtracts a single turn: -1.5708 becomes 4.7124. The small tolerance keeps noise such as
// -0.00005 near zero instead of sending it to almost 2pi.
float WrapAngle(float a) {
  if (a < -0.0001f) return a + kTwoPi;
  if (a > 6.2830853f) return a - kTwoPi;
  return a;
}
}  // namespace

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out) {
  float m[9];
  QuaternionToRotation(q, m);
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) out.Get(r, c) = m[3 * c + r];
    out.Get(3, c) = 0.0f;
  }
  // The loop wrote the first three columns; the last one is filled here so that no old element of
  // out survives.
  out.m_Data[12] = out.m_Data[13] = out.m_Data[14] = 0.0f;
  out.m_Data[15] = 1.0f;
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out) { QuaternionToRotation(q, out.m_Data); }

void Matrix3x3ToQuaternion(const Matrix3x3f& m, Quaternionf& out) {
  const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
  Quaternionf q;
  // For a rotation matrix trace + 1 equals 4w^2, so s is 2w and, in this branch, above 1, which
  // keeps the division by s well conditioned.
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f);
    q.w = 0.5f * s;
    const float f = 0.5f / s;
    q.x = f * (m.Get(2, 1) - m.Get(1, 2));
    q.y = f * (m.Get(0, 2) - m.Get(2, 0));
    q.z = f * (m.Get(1, 0) - m.Get(0, 1));
  } else {
    static const int kNext[3] = {1, 2, 0};
    // With w small, the largest diagonal entry picks the largest of x, y and z to divide by. A
    // half turn about y has diagonal (-1, 1, -1): i = 1, s = 2, and the result is (0, 1, 0, 0).
    int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
    if (m.Get(2, 2) > m.Get(i, i)) i = 2;
    // Taking j and k in cyclic order after i keeps the sign of the difference used for w right for
    // all three choices of i.
    const int j = kNext[i], k = kNext[j];
    const float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
    float v[3];
    v[i] = 0.5f * s;
    const float f = 0.5f / s;
    q.w = f * (m.Get(k, j) - m.Get(j, k));
    v[j] = f * (m.Get(j, i) + m.Get(i, j));
    v[k] = f * (m.Get(k, i) + m.Get(i, k));
    q.x = v[0];
    q.y = v[1];
    q.z = v[2];
  }
  out = Normalize(q);
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& out) { Matrix3x3ToQuaternion(Matrix3x3f(m), out); }

bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf& out) {
  Matrix3x3f m;
  if (!LookRotationToMatrix(view, up, m)) return false;
  Matrix3x3ToQuaternion(m, out);
  return true;
}

Quaternionf EulerToQuaternion(const Vector3f& angles, RotationOrder order) {
  // Half angles are used because q v q* applies the quaternion twice.
  const Quaternionf qx(std::sin(angles.x * 0.5f), 0.0f, 0.0f, std::cos(angles.x * 0.5f));
  const Quaternionf qy(0.0f, std::sin(angles.y * 0.5f), 0.0f, std::cos(angles.y * 0.5f));
  const Quaternionf qz(0.0f, 0.0f, std::sin(angles.z * 0.5f), std::cos(angles.z * 0.5f));
  // The rightmost factor is applied first.
  Quaternionf result;
  // The factors read in reverse of the order's name: kOrderZXY builds qy * qx * qz, turning about
  // z, then x, then y. An unknown order asserts, or yields the identity where asserts are
  // disabled.
  switch (order) {
    case kOrderXYZ: QuaternionProduct3(qz, qy, qx, result); break;
    case kOrderXZY: QuaternionProduct3(qy, qz, qx, result); break;
    case kOrderYZX: QuaternionProduct3(qx, qz, qy, result); break;
    case kOrderYXZ: QuaternionProduct3(qz, qx, qy, result); break;
    case kOrderZXY: QuaternionProduct3(qy, qx, qz, result); break;
    case kOrderZYX: QuaternionProduct3(qx, qy, qz, result); break;
    default:
      assert(false && "rotation order out of range");
      result = Quaternionf::identity();
      break;
  }
  return result;
}

Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order) {
  // These products are rotation-matrix entries in pieces; for example 2(xy + zw) is row 1, column
  // 0, and ww + xx - yy - zz is row 0, column 0.
  const float xx = q.x * q.x, xy = q.x * q.y, xz = q.x * q.z, xw = q.x * q.w;
  const float yy = q.y * q.y, yz = q.y * q.z, yw = q.y * q.w;
  const float zz = q.z * q.z, zw = q.z * q.w;
  const float ww = q.w * q.w;

  // Each order takes one angle from an asin of the test value; at gimbal lock (|test| at 0.5)
  // the two atan2 angles collapse into one, so one is zeroed and the other carries the rest.
  Vector3f e;
  float test;
  bool singular;
  // In each case the asin gives the middle axis of the order, and the singular branch zeroes the
  // axis applied first. For kOrderXYZ and a quarter turn about y, test is -0.5, so y = pi/2, x = 0
  // and z = atan2(0, 0.25) = 0.
  switch (order) {
    case kOrderXYZ:
      test = xz - yw;
      singular = std::fabs(test) >= kGimbalTest;
      e.y = SignedAsin(-1.0f, 2.0f * test);
      if (!singular) {
        e.x = Atan2(2.0f * (yz + xw), ww - xx - yy + zz);
        e.z = Atan2(2.0f * (xy + zw), ww + xx - yy - zz);
      } else {
        e.x = 0.0f;
        e.z = Atan2((xz - yw) * (xw - yz) + (yz + xw) * (xz + yw), (yz + xw) * (xw - yz) - (xz - yw) * (xz + yw));
      }
      break;
    case kOrderXZY:
      test = xy + zw;
      singular = std::fabs(test) >= kGimbalTest;
      e.z = SignedAsin(1.0f, 2.0f * test);
      if (!singular) {
        e.x = Atan2(2.0f * (xw - yz), ww - xx + yy - zz);
        e.y = Atan2(2.0f * (yw - xz), ww + xx - yy - zz);
      } else {
        e.x = 0.0f;
        e.y = Atan2((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw), (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw));
      }
      break;
    case kOrderYZX:
      test = xy - zw;
      singular = std::fabs(test) >= kGimbalTest;
      e.z = SignedAsin(-1.0f, 2.0f * test);
      if (!singular) {
        e.x = Atan2(2.0f * (yz + xw), ww - xx + yy - zz);
        e.y = Atan2(2.0f * (xz + yw), ww + xx - yy - zz);
      } else {
        e.y = 0.0f;
        e.x = Atan2((xy - zw) * (yw - xz) + (xz + yw) * (xy + zw), (xz + yw) * (yw - xz) - (xy - zw) * (xy + zw));
      }
      break;
    case kOrderYXZ:
      test = yz + xw;
      singular = std::fabs(test) >= kGimbalTest;
      e.x = SignedAsin(1.0f, 2.0f * test);
      if (!singular) {
        e.y = Atan2(2.0f * (yw - xz), ww - xx - yy + zz);
        e.z = Atan2(2.0f * (zw - xy), ww - xx + yy - zz);
      } else {
        e.y = 0.0f;
        e.z = Atan2((yz + xw) * (xz + yw) + (yw - xz) * (yz - xw), (yw - xz) * (xz + yw) - (yz + xw) * (yz - xw));
      }
      break;
    case kOrderZXY:
      test = yz - xw;
      singular = std::fabs(test) >= kGimbalTest;
      e.x = SignedAsin(-1.0f, 2.0f * test);
      if (!singular) {
        e.y = Atan2(2.0f * (xz + yw), ww - xx - yy + zz);
        e.z = Atan2(2.0f * (xy + zw), ww - xx + yy - zz);
      } else {
        e.z = 0.0f;
        e.y = Atan2((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw), (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw));
      }
      break;
    case kOrderZYX:
      test = xz + yw;
      singular = std::fabs(test) >= kGimbalTest;
      e.y = SignedAsin(1.0f, 2.0f * test);
      if (!singular) {
        e.x = Atan2(2.0f * (xw - yz), ww - xx - yy + zz);
        e.z = Atan2(2.0f * (zw - xy), ww + xx - yy - zz);
      } else {
        e.z = 0.0f;
        e.x = Atan2((xz + yw) * (xy + zw) + (zw - xy) * (xz - yw), (zw - xy) * (xy + zw) - (xz + yw) * (xz - yw));
      }
      break;
    default: assert(false && "rotation order out of range"); return Vector3f::zero;
  }
  return Vector3f(WrapAngle(e.x), WrapAngle(e.y), WrapAngle(e.z));
}

Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t) {
  float d = Dot(a, b);
  Quaternionf to = b;
  // q and -q are the same rotation, so flipping one end when the cosine is negative selects the
  // shorter arc.
  if (d < 0.0f) {
    to = -b;
    d = -d;
  }
  // Below 0.95 the sine is at least about 0.31, so dividing by it is harmless; closer ends would
  // divide by nearly zero. At d = 0 and t = 0.5 both weights are 0.7071. t is not clamped.
  if (d < 0.95f) {
    const float angle = std::acos(d);
    const float sinAngle = std::sin(angle);
    return (a * std::sin((1.0f - t) * angle) + to * std::sin(t * angle)) / sinAngle;
  }
  return Normalize(a + (to - a) * t);
}
