#pragma once
// Rotation quaternion (x, y, z, w; w last, identity (0, 0, 0, 1)). Products are Hamilton
// products and p * q applies q first; a unit quaternion rotates v as q v q*.

#include <cmath>

#include "Runtime/Core/Math/RotationOrder.h"
#include "Runtime/Core/Math/Vector3f.h"

class Matrix3x3f;
class Matrix4x4f;

struct Quaternionf {
  float x, y, z, w;
  static constexpr float Quaternionf::*kComponents[4] = {&Quaternionf::x, &Quaternionf::y, &Quaternionf::z,
                                                         &Quaternionf::w};

  Quaternionf() = default;  // left uninitialised, like the other math value types
  constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

  static constexpr Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }

  float* GetPtr() { return &x; }
  const float* GetPtr() const { return &x; }
  // Indexed through member pointers, which stays defined behaviour for every index in range.
  float& operator[](int i) { return this->*kComponents[i]; }
  const float& operator[](int i) const { return this->*kComponents[i]; }

  bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
  bool operator!=(const Quaternionf& q) const { return !(*this == q); }
  Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }
  Quaternionf& operator*=(const Quaternionf& q);
};

inline Quaternionf operator*(const Quaternionf& p, const Quaternionf& q) {
  return Quaternionf(p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y + p.y * q.w + p.z * q.x - p.x * q.z,
                     p.w * q.z + p.z * q.w + p.x * q.y - p.y * q.x, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}
inline Quaternionf& Quaternionf::operator*=(const Quaternionf& q) { return *this = *this * q; }

// Component-wise arithmetic, as interpolation and curves use it.
inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) {
  return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) {
  return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Quaternionf operator*(const Quaternionf& q, float s) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
inline Quaternionf operator*(float s, const Quaternionf& q) { return q * s; }
inline Quaternionf operator/(const Quaternionf& q, float s) { return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s); }

inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(SqrMagnitude(q)); }
inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }
// Unit quaternion of q; a quaternion shorter than 1e-5 gives the identity.
inline Quaternionf NormalizeSafe(const Quaternionf& q) {
  const float mag = Magnitude(q);
  return mag < 1e-5f ? Quaternionf::identity() : q / mag;
}
// (-x, -y, -z, w): the inverse of a unit quaternion.
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
inline Quaternionf Inverse(const Quaternionf& q) { return Conjugate(q) / SqrMagnitude(q); }

// q v q* for a unit quaternion q.
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v) {
  // v + 2w (u x v) + 2 u x (u x v), with u the vector part.
  const Vector3f u(q.x, q.y, q.z);
  const Vector3f t = Cross(u, v) * 2.0f;
  return v + t * q.w + Cross(u, t);
}

// out = a * b * c.
inline void QuaternionProduct3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c, Quaternionf& out) {
  out = a * b * c;
}

// Rotation of Euler angles (radians) applied in the given order.
Quaternionf EulerToQuaternion(const Vector3f& angles, RotationOrder order);
// Euler angles (radians) of q for the given order, each wrapped once into [-0.0001, 2pi - 0.0001).
// At gimbal lock one angle is 0 and the others still reproduce the rotation.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order);
// Spherical interpolation along the shorter arc; close rotations (cosine >= 0.95) are blended
// linearly and renormalised.
Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t);

// Rotation matrix of a unit quaternion; the 4x4 form has translation 0 and element 15 = 1.
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out);
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
// Unit quaternion of a rotation matrix (the 4x4 form uses its upper-left 3x3 part).
void Matrix3x3ToQuaternion(const Matrix3x3f& m, Quaternionf& out);
void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& out);
// Rotation that looks along view with up as the up hint; false leaves out untouched.
bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf& out);
