/*
 * Builds, multiplies and inverts column-major 3x3 matrices. Inversion goes through the 4x4
 * elimination by widening and narrowing again, and the in-place product shares the free multiply
 * function. Euler angles or a view direction fill a caller's matrix.
 */
#include "Runtime/Core/Math/Matrix3x3f.h"

#include <cmath>
#include <utility>

#include "Runtime/Core/Math/Matrix4x4f.h"

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) Get(r, c) = m.Get(r, c);
}

Matrix3x3f& Matrix3x3f::SetIdentity() { return *this = identity; }

Matrix3x3f& Matrix3x3f::SetZero() {
  for (float& e : m_Data) e = 0.0f;
  return *this;
}

Matrix3x3f& Matrix3x3f::SetColumns(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2) {
  const Vector3f* columns[3] = {&c0, &c1, &c2};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) Get(r, c) = (*columns[c])[r];
  return *this;
}

Matrix3x3f& Matrix3x3f::FromVector(const Vector3f& s) {
  SetZero();
  m_Data[0] = s.x;
  m_Data[4] = s.y;
  m_Data[8] = s.z;
  return *this;
}

Matrix3x3f& Matrix3x3f::TransposeInPlace() {
  // Index 3c + r swaps with 3r + c, so 1 pairs with 3; the diagonal 0, 4, 8 stays.
  std::swap(m_Data[1], m_Data[3]);
  std::swap(m_Data[2], m_Data[6]);
  std::swap(m_Data[5], m_Data[7]);
  return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& other) {
  MultiplyMatrices3x3(*this, other, *this);
  return *this;
}

bool Matrix3x3f::Invert() {
  // Widening adds an identity last row and column, so the inverse's upper-left block is the 3x3
  // inverse.
  Matrix4x4f wide(*this);
  const bool ok = InvertMatrix4x4Full(wide, wide);
  *this = Matrix3x3f(wide);
  return ok;
}

bool Matrix3x3f::InvertTranspose() {
  const bool ok = Invert();
  // Harmless after a failure: the matrix is then all zero.
  TransposeInPlace();
  return ok;
}

void MultiplyMatrices3x3(const Matrix3x3f& a, const Matrix3x3f& b, Matrix3x3f& out) {
  // A local result keeps a and b intact until the last element, which operator*= relies on.
  Matrix3x3f result;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      result.Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
  out = result;
}

void EulerToMatrix3x3(const Vector3f& angles, Matrix3x3f& out) {
  const float sx = std::sin(angles.x), cx = std::cos(angles.x);
  const float sy = std::sin(angles.y), cy = std::cos(angles.y);
  const float sz = std::sin(angles.z), cz = std::cos(angles.z);
  out.Get(0, 0) = cy * cz + sx * sy * sz;
  out.Get(1, 0) = cx * sz;
  out.Get(2, 0) = sx * cy * sz - sy * cz;
  out.Get(0, 1) = sx * sy * cz - cy * sz;
  out.Get(1, 1) = cx * cz;
  out.Get(2, 1) = sx * cy * cz + sy * sz;
  // Angles (0, pi/2, 0) give column 2 = (1, 0, 0): z turns onto x.
  out.Get(0, 2) = cx * sy;
  out.Get(1, 2) = -sx;
  out.Get(2, 2) = cx * cy;
}

bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out) {
  const float length = Magnitude(view);
  if (length < 1e-5f) {
    out.SetIdentity();
    return false;
  }
  const Vector3f z = view / length;
  Vector3f x = Cross(up, z);
  // This is |up| times the sine of its angle to z, so a zero up and one parallel to view both fail
  // below.
  const float lengthX = Magnitude(x);
  if (lengthX < 1e-5f) {
    out.SetIdentity();
    return false;
  }
  x /= lengthX;
  const Vector3f y = Cross(z, x);
  if (std::fabs(SqrMagnitude(y) - 1.0f) > 1e-6f) return false;
  out.SetColumns(x, y, z);
  return true;
}
