#include "Runtime/Core/Math/Matrix4x4f.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Quaternionf.h"

#if defined(__SSE__)
#include <immintrin.h>
#endif

Matrix4x4f::Matrix4x4f(const float data[16]) { std::memcpy(m_Data, data, sizeof(m_Data)); }

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m) { FromMatrix3x3(m); }

Matrix4x4f& Matrix4x4f::operator=(const Matrix3x3f& m) { return FromMatrix3x3(m); }

Matrix4x4f& Matrix4x4f::SetIdentity() { return *this = identity; }

Matrix4x4f& Matrix4x4f::SetZero() {
  for (float& e : m_Data) e = 0.0f;
  return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s) {
  SetIdentity();
  m_Data[0] = s.x;
  m_Data[5] = s.y;
  m_Data[10] = s.z;
  return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t) {
  SetIdentity();
  SetPosition(t);
  return *this;
}

Matrix4x4f& Matrix4x4f::SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z) {
  return SetColumns(Vector3f::zero, x, y, z);
}

Matrix4x4f& Matrix4x4f::SetRowsFromAxes(const Vector3f& a, const Vector3f& b, const Vector3f& c) {
  SetAxes(a, b, c);
  std::swap(m_Data[1], m_Data[4]);
  std::swap(m_Data[2], m_Data[8]);
  std::swap(m_Data[6], m_Data[9]);
  return *this;
}

Matrix4x4f& Matrix4x4f::SetColumns(const Vector3f& origin, const Vector3f& x, const Vector3f& y,
                                   const Vector3f& z) {
  const Vector3f* columns[4] = {&x, &y, &z, &origin};
  for (int c = 0; c < 4; ++c) {
    m_Data[4 * c + 0] = columns[c]->x;
    m_Data[4 * c + 1] = columns[c]->y;
    m_Data[4 * c + 2] = columns[c]->z;
    m_Data[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
  }
  return *this;
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3(const Matrix3x3f& m) {
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) Get(r, c) = m.Get(r, c);
    Get(3, c) = 0.0f;
  }
  m_Data[12] = m_Data[13] = m_Data[14] = 0.0f;
  m_Data[15] = 1.0f;
  return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslationRotation(const Vector3f& t, const Quaternionf& q) {
  QuaternionToMatrix(q, *this);
  SetPosition(t);
  return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslationRotationScale(const Vector3f& t, const Quaternionf& q,
                                                    const Vector3f& s) {
  QuaternionToMatrix(q, *this);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) Get(r, c) *= s[c];
  SetPosition(t);
  return *this;
}

Matrix4x4f& Matrix4x4f::SetInverseTranslationRotation(const Vector3f& t, const Quaternionf& q) {
  QuaternionToMatrix(Conjugate(q), *this);
  return Translate(-t);
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovyDegrees, float aspect, float zNear, float zFar) {
  // Half the field of view in radians, evaluated in this order so results match to the bit.
  const float halfFov = fovyDegrees * 0.5f / 360.0f * 2.0f * 3.1415927f;
  const float cotangent = std::cos(halfFov) / std::sin(halfFov);
  SetPerspectiveCotan(cotangent, zNear, zFar);
  m_Data[0] = cotangent / aspect;
  return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotanHalfFov, float zNear, float zFar) {
  SetZero();
  const float deltaZ = zNear - zFar;
  m_Data[0] = cotanHalfFov;
  m_Data[5] = cotanHalfFov;
  m_Data[10] = (zNear + zFar) / deltaZ;
  m_Data[11] = -1.0f;
  m_Data[14] = 2.0f * zNear * zFar / deltaZ;
  return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float top, float bottom, float zNear,
                                   float zFar) {
  SetZero();
  const float width = right - left, height = top - bottom, depth = zFar - zNear;
  m_Data[0] = 2.0f * zNear / width;
  m_Data[8] = (left + right) / width;
  m_Data[5] = 2.0f * zNear / height;
  m_Data[9] = (top + bottom) / height;
  m_Data[10] = -(zNear + zFar) / depth;
  m_Data[11] = -1.0f;
  m_Data[14] = -2.0f * zFar * zNear / depth;
  return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar) {
  SetIdentity();
  const float width = right - left, height = top - bottom, depth = zFar - zNear;
  m_Data[0] = 2.0f / width;
  m_Data[12] = -(left + right) / width;
  m_Data[5] = 2.0f / height;
  m_Data[13] = -(bottom + top) / height;
  m_Data[10] = -2.0f / depth;
  m_Data[14] = -(zNear + zFar) / depth;
  return *this;
}

Matrix4x4f& Matrix4x4f::MultiplyInPlace(const Matrix4x4f& other) {
  Matrix4x4f result;
  MultiplyMatrices4x4(*this, other, result);
  return *this = result;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& v) {
  for (int r = 0; r < 4; ++r) m_Data[12 + r] += m_Data[r] * v.x + m_Data[4 + r] * v.y + m_Data[8 + r] * v.z;
  return *this;
}

Matrix4x4f& Matrix4x4f::ScaleColumns(const Vector3f& s) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 4; ++r) m_Data[4 * c + r] *= s[c];
  return *this;
}

Matrix4x4f& Matrix4x4f::TransposeInPlace() {
  Transpose(*this, *this);
  return *this;
}

void Matrix4x4f::Transpose(const Matrix4x4f& in, Matrix4x4f& out) {
  if (&in == &out) {
    for (int r = 0; r < 4; ++r)
      for (int c = r + 1; c < 4; ++c) std::swap(out.Get(r, c), out.Get(c, r));
    return;
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.Get(r, c) = in.Get(c, r);
}

namespace {
struct Permutation {
  int column[4];
  int sign;
};

// The 24 permutations of four columns with their signs, for the Leibniz expansion.
constexpr std::array<Permutation, 24> MakePermutations() {
  std::array<Permutation, 24> result{};
  int n = 0;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c)
        for (int d = 0; d < 4; ++d) {
          if (a == b || a == c || a == d || b == c || b == d || c == d) continue;
          const int p[4] = {a, b, c, d};
          int inversions = 0;
          for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) inversions += p[i] > p[j] ? 1 : 0;
          result[n++] = Permutation{{a, b, c, d}, inversions % 2 == 0 ? 1 : -1};
        }
  return result;
}
constexpr std::array<Permutation, 24> kPermutations = MakePermutations();
}  // namespace

float Matrix4x4f::GetDeterminant() const {
  double det = 0.0;
  for (const Permutation& p : kPermutations) {
    double product = p.sign;
    for (int r = 0; r < 4; ++r) product *= static_cast<double>(Get(r, p.column[r]));
    det += product;
  }
  return static_cast<float>(det);
}

MatrixScaleKind ClassifyMatrixScale(const Matrix4x4f& m, float tolerance) {
  const float lx = Magnitude(m.GetAxisX()), ly = Magnitude(m.GetAxisY()), lz = Magnitude(m.GetAxisZ());
  const double minimum = std::fmin(lx, std::fmin(ly, lz));
  const double maximum = std::fmax(lx, std::fmax(ly, lz));
  const double tol = tolerance;
  if (minimum >= 1.0 - tol && maximum <= 1.0 + tol) return kMatrixNoScale;
  if (minimum == 0.0) return kMatrixNonUniformScale;
  if (maximum / minimum < 1.0 + tol) return kMatrixUniformScale;
  return kMatrixNonUniformScale;
}

bool CompareMatrices(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance) {
  for (int i = 0; i < 16; ++i)
    if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= tolerance)) return false;
  return true;
}

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out) {
  // Each output column is a linear combination of a's columns weighted by b's column.
#if defined(__SSE__)
  const __m128 a0 = _mm_loadu_ps(a.m_Data + 0);
  const __m128 a1 = _mm_loadu_ps(a.m_Data + 4);
  const __m128 a2 = _mm_loadu_ps(a.m_Data + 8);
  const __m128 a3 = _mm_loadu_ps(a.m_Data + 12);
  for (int j = 0; j < 4; ++j) {
    const float* bj = b.m_Data + 4 * j;
    __m128 r = _mm_mul_ps(a0, _mm_set1_ps(bj[0]));
#if defined(__FMA__)
    r = _mm_fmadd_ps(a1, _mm_set1_ps(bj[1]), r);
    r = _mm_fmadd_ps(a2, _mm_set1_ps(bj[2]), r);
    r = _mm_fmadd_ps(a3, _mm_set1_ps(bj[3]), r);
#else
    r = _mm_add_ps(r, _mm_mul_ps(a1, _mm_set1_ps(bj[1])));
    r = _mm_add_ps(r, _mm_mul_ps(a2, _mm_set1_ps(bj[2])));
    r = _mm_add_ps(r, _mm_mul_ps(a3, _mm_set1_ps(bj[3])));
#endif
    _mm_storeu_ps(out.m_Data + 4 * j, r);
  }
#else
  for (int j = 0; j < 4; ++j)
    for (int r = 0; r < 4; ++r)
      out.Get(r, j) = a.Get(r, 0) * b.Get(0, j) + a.Get(r, 1) * b.Get(1, j) + a.Get(r, 2) * b.Get(2, j) +
                      a.Get(r, 3) * b.Get(3, j);
#endif
}

void MultiplyAffineMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out) {
  for (int j = 0; j < 4; ++j) {
    for (int r = 0; r < 3; ++r)
      out.Get(r, j) = a.Get(r, 0) * b.Get(0, j) + a.Get(r, 1) * b.Get(1, j) + a.Get(r, 2) * b.Get(2, j);
    out.Get(3, j) = 0.0f;
  }
  for (int r = 0; r < 3; ++r) out.Get(r, 3) += a.Get(r, 3);
  out.m_Data[15] = 1.0f;
}

bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out) {
  // Rows of [M | I]; the row pointers are swapped while choosing pivots.
  float rows[4][8];
  float* r[4] = {rows[0], rows[1], rows[2], rows[3]};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 4; ++c) {
      rows[i][c] = in.Get(i, c);
      rows[i][4 + c] = i == c ? 1.0f : 0.0f;
    }

  for (int c = 0; c < 4; ++c) {
    // Bubble the largest remaining entry of column c up to the pivot position; a lower row
    // moves up only when strictly larger, so ties keep the upper row.
    for (int i = 3; i > c; --i)
      if (std::fabs(r[i][c]) > std::fabs(r[i - 1][c])) std::swap(r[i], r[i - 1]);
    const float pivot = r[c][c];
    if (pivot == 0.0f) {
      out.SetZero();
      return false;
    }
    for (int i = c + 1; i < 4; ++i) {
      float* row = r[i];
      const float* pivotRow = r[c];
      const float factor = row[c] / pivot;
      // Columns up to c are never read again, so the whole left half is updated; that keeps
      // the loops fixed-length for the vectoriser without changing any value that is used.
      for (int k = 0; k < 4; ++k) row[k] -= factor * pivotRow[k];
      // Right half: an update whose pivot-row entry is exactly 0 is skipped, so an overflowing
      // factor cannot turn an untouched entry into NaN.
      for (int k = 4; k < 8; ++k) row[k] = pivotRow[k] != 0.0f ? row[k] - factor * pivotRow[k] : row[k];
    }
  }

  for (int c = 3; c >= 0; --c) {
    for (int k = 3; k > c; --k) {
      const float factor = r[c][k];
      for (int e = 4; e < 8; ++e) r[c][e] -= factor * r[k][e];
    }
    const float inverse = 1.0f / r[c][c];
    for (int e = 4; e < 8; ++e) r[c][e] *= inverse;
  }

  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 4; ++c) out.Get(i, c) = r[i][4 + c];
  return true;
}

bool InvertAffineMatrix(const Matrix4x4f& in, Matrix4x4f& out) {
  const Matrix4x4f m = in;  // out may be in
  auto M = [&m](int row, int column) { return m.Get(row, column); };

  float positive = 0.0f, negative = 0.0f;
  const float terms[6] = {M(0, 0) * M(1, 1) * M(2, 2),  M(1, 0) * M(2, 1) * M(0, 2),
                          M(2, 0) * M(0, 1) * M(1, 2),  -M(2, 0) * M(1, 1) * M(0, 2),
                          -M(1, 0) * M(0, 1) * M(2, 2), -M(0, 0) * M(2, 1) * M(1, 2)};
  for (float t : terms) {
    if (t >= 0.0f)
      positive += t;
    else
      negative += t;
  }
  float det = positive + negative;
  if (static_cast<double>(det * det) < 1e-25) {
    out.SetZero();
    return false;
  }
  det = 1.0f / det;

  out.Get(0, 0) = (M(1, 1) * M(2, 2) - M(2, 1) * M(1, 2)) * det;
  out.Get(0, 1) = -(M(0, 1) * M(2, 2) - M(2, 1) * M(0, 2)) * det;
  out.Get(0, 2) = (M(0, 1) * M(1, 2) - M(1, 1) * M(0, 2)) * det;
  out.Get(1, 0) = -(M(1, 0) * M(2, 2) - M(2, 0) * M(1, 2)) * det;
  out.Get(1, 1) = (M(0, 0) * M(2, 2) - M(2, 0) * M(0, 2)) * det;
  out.Get(1, 2) = -(M(0, 0) * M(1, 2) - M(1, 0) * M(0, 2)) * det;
  out.Get(2, 0) = (M(1, 0) * M(2, 1) - M(2, 0) * M(1, 1)) * det;
  out.Get(2, 1) = -(M(0, 0) * M(2, 1) - M(2, 0) * M(0, 1)) * det;
  out.Get(2, 2) = (M(0, 0) * M(1, 1) - M(1, 0) * M(0, 1)) * det;
  for (int r = 0; r < 3; ++r)
    out.Get(r, 3) = -(out.Get(r, 0) * M(0, 3) + out.Get(r, 1) * M(1, 3) + out.Get(r, 2) * M(2, 3));
  out.Get(3, 0) = out.Get(3, 1) = out.Get(3, 2) = 0.0f;
  out.Get(3, 3) = 1.0f;
  return true;
}

namespace {
// The matrix columns are held in locals: the output may alias the matrix as far as the compiler
// knows, which would force it to reload every element per vector. Strided elements need not be
// aligned for a float, so they are read and written through memcpy.
template <bool kPoints>
void TransformStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                      int count) {
  const char* src = static_cast<const char*>(in);
  char* dst = static_cast<char*>(out);
#if defined(__SSE__)
  // One column per register: r = c0 x + c1 y + c2 z (+ c3). Only three floats are read and
  // written per element, so packed arrays and the last element never touch a neighbour.
  const __m128 c0 = _mm_loadu_ps(m.m_Data + 0), c1 = _mm_loadu_ps(m.m_Data + 4),
               c2 = _mm_loadu_ps(m.m_Data + 8);
  const __m128 c3 = kPoints ? _mm_loadu_ps(m.m_Data + 12) : _mm_setzero_ps();
  for (int i = 0; i < count; ++i, src += inStride, dst += outStride) {
    float v[3];
    std::memcpy(v, src, sizeof(v));
    __m128 r = _mm_mul_ps(c0, _mm_set1_ps(v[0]));
    r = _mm_add_ps(r, _mm_mul_ps(c1, _mm_set1_ps(v[1])));
    r = _mm_add_ps(r, _mm_mul_ps(c2, _mm_set1_ps(v[2])));
    if (kPoints) r = _mm_add_ps(r, c3);
    alignas(16) float result[4];
    _mm_store_ps(result, r);
    std::memcpy(dst, result, 3 * sizeof(float));
  }
#else
  const float m0 = m.m_Data[0], m1 = m.m_Data[1], m2 = m.m_Data[2];
  const float m4 = m.m_Data[4], m5 = m.m_Data[5], m6 = m.m_Data[6];
  const float m8 = m.m_Data[8], m9 = m.m_Data[9], m10 = m.m_Data[10];
  const float m12 = m.m_Data[12], m13 = m.m_Data[13], m14 = m.m_Data[14];
  for (int i = 0; i < count; ++i, src += inStride, dst += outStride) {
    float v[3];
    std::memcpy(v, src, sizeof(v));
    float r[3] = {m0 * v[0] + m4 * v[1] + m8 * v[2], m1 * v[0] + m5 * v[1] + m9 * v[2],
                  m2 * v[0] + m6 * v[1] + m10 * v[2]};
    if (kPoints) {
      r[0] += m12;
      r[1] += m13;
      r[2] += m14;
    }
    std::memcpy(dst, r, sizeof(r));
  }
#endif
}
}  // namespace

void TransformDirections(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count) {
  TransformStrided<false>(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

void TransformDirectionsStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out,
                                size_t outStride, int count) {
  TransformStrided<false>(m, in, inStride, out, outStride, count);
}

void TransformPointsStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                            int count) {
  TransformStrided<true>(m, in, inStride, out, outStride, count);
}
