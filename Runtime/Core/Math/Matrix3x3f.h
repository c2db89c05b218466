#pragma once
// 3x3 float matrix, column-major: the element in row r and column c is at index 3c + r.
// Rotation and normal matrices; points are column vectors and A * B applies B first.

#include "Runtime/Core/Math/Vector3f.h"

class Matrix4x4f;

class Matrix3x3f {
 public:
  float m_Data[9];

  Matrix3x3f() = default;  // left uninitialised, like the other math value types
  // The upper-left 3x3 part of m.
  explicit Matrix3x3f(const Matrix4x4f& m);
  enum InitIdentityTag { kInitIdentity };
  constexpr explicit Matrix3x3f(InitIdentityTag) : m_Data{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

  float& Get(int row, int column) { return m_Data[row + column * 3]; }
  float Get(int row, int column) const { return m_Data[row + column * 3]; }
  float& operator[](int index) { return m_Data[index]; }
  float operator[](int index) const { return m_Data[index]; }
  float* GetPtr() { return m_Data; }
  const float* GetPtr() const { return m_Data; }
  Vector3f GetColumn(int column) const {
    return Vector3f(m_Data[3 * column], m_Data[3 * column + 1], m_Data[3 * column + 2]);
  }

  Vector3f MultiplyVector3(const Vector3f& v) const {
    return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                    m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                    m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
  }
  Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }

  Matrix3x3f& SetIdentity();
  Matrix3x3f& SetZero();
  Matrix3x3f& SetColumns(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2);
  // Diagonal (s.x, s.y, s.z).
  Matrix3x3f& FromVector(const Vector3f& s);
  Matrix3x3f& TransposeInPlace();
  Matrix3x3f& operator*=(const Matrix3x3f& other);  // this = this * other

  // In place; false for a singular matrix, which then becomes all zero.
  bool Invert();
  // Inverse transpose in place (the normal matrix); same failure rule as Invert.
  bool InvertTranspose();

  static const Matrix3x3f identity;
};

inline constexpr Matrix3x3f Matrix3x3f::identity{Matrix3x3f::kInitIdentity};

// out = a * b; out may alias a or b.
void MultiplyMatrices3x3(const Matrix3x3f& a, const Matrix3x3f& b, Matrix3x3f& out);

// R = Ry(y) * Rx(x) * Rz(z) for angles in radians: the default rotation order.
void EulerToMatrix3x3(const Vector3f& angles, Matrix3x3f& out);

// Orthonormal basis with z along view and y towards up. Degenerate view or up: false with the
// identity; rebuilt basis not orthonormal within 1e-6: false with out unchanged.
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out);
