#pragma once
// 4x4 float matrix, column-major: the element in row r and column c is at index 4c + r.
// Columns 0, 1, 2 are the images of the x, y, z axes and column 3 is the translation; points
// are column vectors (p' = M (p, 1)) and A * B applies B first. Projections produce OpenGL clip
// coordinates (z from -w at the near plane to +w at the far plane, looking down -z).

#include <cstddef>

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"

class Matrix3x3f;
struct Quaternionf;

class Matrix4x4f {
 public:
  float m_Data[16];

  Matrix4x4f() = default;  // left uninitialised, like the other math value types
  explicit Matrix4x4f(const float data[16]);
  // The 3x3 part of m, translation 0 and element 15 = 1.
  explicit Matrix4x4f(const Matrix3x3f& m);
  Matrix4x4f& operator=(const Matrix3x3f& m);
  enum InitIdentityTag { kInitIdentity };
  constexpr explicit Matrix4x4f(InitIdentityTag) : m_Data{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

  float& Get(int row, int column) { return m_Data[row + column * 4]; }
  float Get(int row, int column) const { return m_Data[row + column * 4]; }
  float& operator[](int index) { return m_Data[index]; }
  float operator[](int index) const { return m_Data[index]; }
  float* GetPtr() { return m_Data; }
  const float* GetPtr() const { return m_Data; }

  Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
  Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
  Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
  Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
  void SetPosition(const Vector3f& p) {
    m_Data[12] = p.x;
    m_Data[13] = p.y;
    m_Data[14] = p.z;
  }
  Vector4f GetColumn(int c) const {
    return Vector4f(m_Data[4 * c], m_Data[4 * c + 1], m_Data[4 * c + 2], m_Data[4 * c + 3]);
  }
  Vector4f GetRow(int r) const { return Vector4f(m_Data[r], m_Data[r + 4], m_Data[r + 8], m_Data[r + 12]); }

  // M (p, 1) keeping x, y, z; no perspective divide.
  Vector3f MultiplyPoint3(const Vector3f& p) const {
    return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                    m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                    m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
  }
  // The upper-left 3x3 part times d.
  Vector3f MultiplyVector3(const Vector3f& d) const {
    return Vector3f(m_Data[0] * d.x + m_Data[4] * d.y + m_Data[8] * d.z,
                    m_Data[1] * d.x + m_Data[5] * d.y + m_Data[9] * d.z,
                    m_Data[2] * d.x + m_Data[6] * d.y + m_Data[10] * d.z);
  }

  // Setters; each writes all sixteen elements.
  Matrix4x4f& SetIdentity();
  Matrix4x4f& SetZero();
  Matrix4x4f& SetScale(const Vector3f& s);
  Matrix4x4f& SetTranslate(const Vector3f& t);
  // Columns 0, 1, 2 = x, y, z.
  Matrix4x4f& SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
  // Rows 0, 1, 2 of the 3x3 part = a, b, c (the transpose of SetAxes).
  Matrix4x4f& SetRowsFromAxes(const Vector3f& a, const Vector3f& b, const Vector3f& c);
  // Columns 0, 1, 2 = x, y, z and column 3 = (origin, 1).
  Matrix4x4f& SetColumns(const Vector3f& origin, const Vector3f& x, const Vector3f& y, const Vector3f& z);
  Matrix4x4f& FromMatrix3x3(const Matrix3x3f& m);
  // T(t) R(q).
  Matrix4x4f& SetTranslationRotation(const Vector3f& t, const Quaternionf& q);
  // T(t) R(q) S(s).
  Matrix4x4f& SetTranslationRotationScale(const Vector3f& t, const Quaternionf& q, const Vector3f& s);
  // The inverse of T(t) R(q) for a unit q: R(q*) T(-t).
  Matrix4x4f& SetInverseTranslationRotation(const Vector3f& t, const Quaternionf& q);

  // Perspective with a vertical field of view in degrees.
  Matrix4x4f& SetPerspective(float fovyDegrees, float aspect, float zNear, float zFar);
  // Perspective from the cotangent of half the field of view, with aspect 1.
  Matrix4x4f& SetPerspectiveCotan(float cotanHalfFov, float zNear, float zFar);
  // Off-centre perspective. Note the order: the top edge comes before the bottom edge.
  Matrix4x4f& SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar);
  Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

  Matrix4x4f& MultiplyInPlace(const Matrix4x4f& other);  // this = this * other
  Matrix4x4f& operator*=(const Matrix4x4f& other) { return MultiplyInPlace(other); }
  Matrix4x4f& Translate(const Vector3f& v);     // this = this * T(v)
  Matrix4x4f& ScaleColumns(const Vector3f& s);  // this = this * S(s)
  Matrix4x4f& TransposeInPlace();
  // The 4x4 determinant, summed over all 24 permutation products in double precision.
  float GetDeterminant() const;

  // out = transpose of in; in and out may be the same matrix.
  static void Transpose(const Matrix4x4f& in, Matrix4x4f& out);

  static const Matrix4x4f identity;
};

inline constexpr Matrix4x4f Matrix4x4f::identity{Matrix4x4f::kInitIdentity};

enum MatrixScaleKind { kMatrixNoScale = 0, kMatrixUniformScale = 1, kMatrixNonUniformScale = 2 };

// Scale of the 3x3 part judged from its column lengths (renderers pass tolerance 1e-5).
MatrixScaleKind ClassifyMatrixScale(const Matrix4x4f& m, float tolerance);
// True when every element differs by at most tolerance.
bool CompareMatrices(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);

// out = a * b; out must not alias a or b.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// out = a * b for affine a and b, last row forced to (0, 0, 0, 1); out must not alias a or b.
void MultiplyAffineMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
inline Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b) {
  Matrix4x4f out;
  MultiplyMatrices4x4(a, b, out);
  return out;
}

// General inverse by Gauss-Jordan elimination with partial pivoting; in and out may be the same.
// A singular matrix gives false and an all-zero out.
bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out);
// Inverse of an affine matrix; in and out may be the same. A 3x3 part whose squared determinant
// is below 1e-25 gives false and an all-zero out.
bool InvertAffineMatrix(const Matrix4x4f& in, Matrix4x4f& out);

inline void CopyMatrix4x4f(const Matrix4x4f& source, Matrix4x4f& destination) { destination = source; }

// out[i] = m3x3 in[i]; nothing when count <= 0.
void TransformDirections(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
// The same over byte strides.
void TransformDirectionsStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                                int count);
// out = m (p, 1) keeping x, y, z, over byte strides; nothing when count <= 0.
void TransformPointsStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                            int count);
