// Sections: construction and setters; projections; products and transposes; determinants and
// comparisons; inversion; transforming points and directions.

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

// --- construction and setters --------------------------------------------------------------------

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

Matrix4x4f& Matrix4x4f::SetColumns(const Vector3f& origin, const Vector3f& x, const Vector3f& y, const Vector3f& z) {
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

Matrix4x4f& Matrix4x4f::SetTranslationRotationScale(const Vector3f& t, const Quaternionf& q, const Vector3f& s) {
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

// --- projections ---------------------------------------------------------------------------------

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

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar) {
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

// --- products and transposes ---------------------------------------------------------------------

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

// --- determinants and comparisons ----------------------------------------------------------------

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
      out.Get(r, j) =
          a.Get(r, 0) * b.Get(0, j) + a.Get(r, 1) * b.Get(1, j) + a.Get(r, 2) * b.Get(2, j) + a.Get(r, 3) * b.Get(3, j);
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

#if defined(__SSE2__)

// --- inversion -----------------------------------------------------------------------------------

namespace {
// One row of [M | I] in two registers: the left half (M) and the right half (I).
struct InverseRow {
  __m128 left, right;
};

template <int kLane>
inline __m128 Broadcast(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}
template <int kLane>
inline float Lane(__m128 v) {
  return _mm_cvtss_f32(Broadcast<kLane>(v));
}

// A lower row moves up only when its entry in the column is strictly larger, so ties keep
// the upper row. The rows are locals passed by reference: swapping them is a register move.
template <int kColumn>
inline void KeepLargerAbove(InverseRow& upper, InverseRow& lower) {
  if (std::fabs(Lane<kColumn>(lower.left)) > std::fabs(Lane<kColumn>(upper.left))) std::swap(upper, lower);
}

// Subtracts `factor` (broadcast) times the pivot row from a row below it. Right half: an
// update whose pivot-row entry is exactly 0 is skipped, so an overflowing factor cannot turn
// an untouched entry into NaN. Columns up to the pivot's are never read again, so the whole
// left half is updated.
inline void Reduce(InverseRow& row, const InverseRow& pivotRow, __m128 update, __m128 factor) {
  row.left = _mm_sub_ps(row.left, _mm_mul_ps(factor, pivotRow.left));
  const __m128 reduced = _mm_sub_ps(row.right, _mm_mul_ps(factor, pivotRow.right));
  row.right = _mm_or_ps(_mm_and_ps(update, reduced), _mm_andnot_ps(update, row.right));
}

// Scales a row's right half by the reciprocal of its pivot after subtracting the rows below.
inline __m128 Scaled(__m128 right, __m128 reciprocal) { return _mm_mul_ps(right, reciprocal); }

bool InvertMatrix4x4FullSse(const Matrix4x4f& in, Matrix4x4f& out) {
  // Columns of M in memory; transposed, they are the rows of the left half.
  __m128 a = _mm_loadu_ps(in.m_Data + 0), b = _mm_loadu_ps(in.m_Data + 4), c = _mm_loadu_ps(in.m_Data + 8),
         d = _mm_loadu_ps(in.m_Data + 12);
  _MM_TRANSPOSE4_PS(a, b, c, d);
  // The scalar elimination below, four columns at a time: every element sees the same
  // operations in the same order, so the results are identical to the element-wise form.
  // The four rows are separate locals (not an array), so that they stay in registers.
  InverseRow r0{a, _mm_setr_ps(1, 0, 0, 0)}, r1{b, _mm_setr_ps(0, 1, 0, 0)}, r2{c, _mm_setr_ps(0, 0, 1, 0)},
      r3{d, _mm_setr_ps(0, 0, 0, 1)};
  const __m128 zero = _mm_setzero_ps();

  // Column 0: the largest entry bubbles up from the bottom; the three factors in one division
  // (each lane divided on its own, as three scalar divisions would).
  KeepLargerAbove<0>(r2, r3);
  KeepLargerAbove<0>(r1, r2);
  KeepLargerAbove<0>(r0, r1);
  if (_mm_cvtss_f32(r0.left) == 0.0f) {
    out.SetZero();
    return false;
  }
  {
    const __m128 column = _mm_movelh_ps(_mm_unpacklo_ps(r1.left, r2.left), r3.left);  // r1, r2, r3, -
    const __m128 factors = _mm_div_ps(column, Broadcast<0>(r0.left));
    const __m128 update = _mm_cmpneq_ps(r0.right, zero);
    Reduce(r1, r0, update, Broadcast<0>(factors));
    Reduce(r2, r0, update, Broadcast<1>(factors));
    Reduce(r3, r0, update, Broadcast<2>(factors));
  }
  // Column 1.
  KeepLargerAbove<1>(r2, r3);
  KeepLargerAbove<1>(r1, r2);
  if (Lane<1>(r1.left) == 0.0f) {
    out.SetZero();
    return false;
  }
  {
    const __m128 pair = _mm_unpacklo_ps(r2.left, r3.left);
    const __m128 column = _mm_movehl_ps(pair, pair);  // r2, r3, r2, r3
    const __m128 factors = _mm_div_ps(column, Broadcast<1>(r1.left));
    const __m128 update = _mm_cmpneq_ps(r1.right, zero);
    Reduce(r2, r1, update, Broadcast<0>(factors));
    Reduce(r3, r1, update, Broadcast<1>(factors));
  }
  // Column 2.
  KeepLargerAbove<2>(r2, r3);
  if (Lane<2>(r2.left) == 0.0f) {
    out.SetZero();
    return false;
  }
  {
    const __m128 factor = _mm_div_ps(Broadcast<2>(r3.left), Broadcast<2>(r2.left));
    Reduce(r3, r2, _mm_cmpneq_ps(r2.right, zero), factor);
  }
  if (Lane<3>(r3.left) == 0.0f) {
    out.SetZero();
    return false;
  }

  // Back substitution from the last pivot row up; the four reciprocals in one division.
  const __m128 diagonal =
      _mm_movelh_ps(_mm_unpacklo_ps(r0.left, Broadcast<1>(r1.left)), _mm_unpackhi_ps(r2.left, Broadcast<3>(r3.left)));
  const __m128 reciprocals = _mm_div_ps(_mm_set1_ps(1.0f), diagonal);
  r3.right = Scaled(r3.right, Broadcast<3>(reciprocals));
  r2.right = Scaled(_mm_sub_ps(r2.right, _mm_mul_ps(Broadcast<3>(r2.left), r3.right)), Broadcast<2>(reciprocals));
  r1.right = _mm_sub_ps(r1.right, _mm_mul_ps(Broadcast<3>(r1.left), r3.right));
  r1.right = Scaled(_mm_sub_ps(r1.right, _mm_mul_ps(Broadcast<2>(r1.left), r2.right)), Broadcast<1>(reciprocals));
  r0.right = _mm_sub_ps(r0.right, _mm_mul_ps(Broadcast<3>(r0.left), r3.right));
  r0.right = _mm_sub_ps(r0.right, _mm_mul_ps(Broadcast<2>(r0.left), r2.right));
  r0.right = Scaled(_mm_sub_ps(r0.right, _mm_mul_ps(Broadcast<1>(r0.left), r1.right)), Broadcast<0>(reciprocals));

  // The right halves are the rows of the inverse; transposed, its columns.
  a = r0.right;
  b = r1.right;
  c = r2.right;
  d = r3.right;
  _MM_TRANSPOSE4_PS(a, b, c, d);
  _mm_storeu_ps(out.m_Data + 0, a);
  _mm_storeu_ps(out.m_Data + 4, b);
  _mm_storeu_ps(out.m_Data + 8, c);
  _mm_storeu_ps(out.m_Data + 12, d);
  return true;
}
}  // namespace
#endif

bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out) {
#if defined(__SSE2__)
  return InvertMatrix4x4FullSse(in, out);
#else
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
#endif
}

bool InvertAffineMatrix(const Matrix4x4f& in, Matrix4x4f& out) {
  const Matrix4x4f m = in;  // out may be in
  auto M = [&m](int row, int column) { return m.Get(row, column); };

  float positive = 0.0f, negative = 0.0f;
  const float terms[6] = {M(0, 0) * M(1, 1) * M(2, 2),  M(1, 0) * M(2, 1) * M(0, 2),  M(2, 0) * M(0, 1) * M(1, 2),
                          -M(2, 0) * M(1, 1) * M(0, 2), -M(1, 0) * M(0, 1) * M(2, 2), -M(0, 0) * M(2, 1) * M(1, 2)};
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

// --- transforming points and directions ----------------------------------------------------------

namespace {
// The matrix columns are held in locals: the output may alias the matrix as far as the compiler
// knows, which would force it to reload every element per vector. Strided elements need not be
// aligned for a float, so they are read and written through memcpy.
template <bool kPoints>
void TransformStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count) {
  const char* src = static_cast<const char*>(in);
  char* dst = static_cast<char*>(out);
#if defined(__SSE__)
  // One column per register: r = c0 x + c1 y + c2 z (+ c3). Only three floats are read and
  // written per element, so packed arrays and the last element never touch a neighbour.
  const __m128 c0 = _mm_loadu_ps(m.m_Data + 0), c1 = _mm_loadu_ps(m.m_Data + 4), c2 = _mm_loadu_ps(m.m_Data + 8);
  const __m128 c3 = kPoints ? _mm_loadu_ps(m.m_Data + 12) : _mm_setzero_ps();
  int i = 0;
  constexpr size_t kPacked = 3 * sizeof(float);
  const size_t bytes = count > 0 ? size_t(count) * kPacked : 0;
  // Packed arrays (in place or apart), four elements a turn: 12 floats in three registers,
  // each lane computed with the same products and sums, in the same order, as one element
  // alone below.
  if (inStride == kPacked && outStride == kPacked && (src == dst || src + bytes <= dst || dst + bytes <= src)) {
#define VELTO_LANES(v, a, b, c, d) _mm_shuffle_ps(v, v, _MM_SHUFFLE(d, c, b, a))
    // Output registers hold (x0 y0 z0 x1), (y1 z1 x2 y2), (z2 x3 y3 z3): matrix rows 0 1 2 0,
    // 1 2 0 1 and 2 0 1 2.
    const __m128 a0 = VELTO_LANES(c0, 0, 1, 2, 0), b0 = VELTO_LANES(c1, 0, 1, 2, 0), e0 = VELTO_LANES(c2, 0, 1, 2, 0),
                 t0 = VELTO_LANES(c3, 0, 1, 2, 0);
    const __m128 a1 = VELTO_LANES(c0, 1, 2, 0, 1), b1 = VELTO_LANES(c1, 1, 2, 0, 1), e1 = VELTO_LANES(c2, 1, 2, 0, 1),
                 t1 = VELTO_LANES(c3, 1, 2, 0, 1);
    const __m128 a2 = VELTO_LANES(c0, 2, 0, 1, 2), b2 = VELTO_LANES(c1, 2, 0, 1, 2), e2 = VELTO_LANES(c2, 2, 0, 1, 2),
                 t2 = VELTO_LANES(c3, 2, 0, 1, 2);
    auto combine = [](__m128 a, __m128 x, __m128 b, __m128 y, __m128 e, __m128 z, __m128 t) {
      __m128 r = _mm_mul_ps(a, x);
      r = _mm_add_ps(r, _mm_mul_ps(b, y));
      r = _mm_add_ps(r, _mm_mul_ps(e, z));
      return kPoints ? _mm_add_ps(r, t) : r;
    };
    for (; i + 4 <= count; i += 4, src += 4 * kPacked, dst += 4 * kPacked) {
      const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(src));      // x0 y0 z0 x1
      const __m128 q = _mm_loadu_ps(reinterpret_cast<const float*>(src) + 4);  // y1 z1 x2 y2
      const __m128 u = _mm_loadu_ps(reinterpret_cast<const float*>(src) + 8);  // z2 x3 y3 z3
      const __m128 y01 = _mm_shuffle_ps(p, q, _MM_SHUFFLE(0, 0, 1, 1));        // y0 y0 y1 y1
      const __m128 z01 = _mm_shuffle_ps(p, q, _MM_SHUFFLE(1, 1, 2, 2));        // z0 z0 z1 z1
      const __m128 x23 = _mm_shuffle_ps(q, u, _MM_SHUFFLE(1, 1, 2, 2));        // x2 x2 x3 x3
      const __m128 y23 = _mm_shuffle_ps(q, u, _MM_SHUFFLE(2, 2, 3, 3));        // y2 y2 y3 y3
      const __m128 r0 = combine(a0, VELTO_LANES(p, 0, 0, 0, 3), b0, VELTO_LANES(y01, 0, 0, 0, 2), e0,
                                VELTO_LANES(z01, 0, 0, 0, 2), t0);
      const __m128 r1 = combine(a1, _mm_shuffle_ps(p, q, _MM_SHUFFLE(2, 2, 3, 3)), b1, VELTO_LANES(q, 0, 0, 3, 3), e1,
                                _mm_shuffle_ps(q, u, _MM_SHUFFLE(0, 0, 1, 1)), t1);
      const __m128 r2 = combine(a2, VELTO_LANES(x23, 0, 2, 2, 2), b2, VELTO_LANES(y23, 0, 2, 2, 2), e2,
                                VELTO_LANES(u, 0, 3, 3, 3), t2);
      _mm_storeu_ps(reinterpret_cast<float*>(dst), r0);
      _mm_storeu_ps(reinterpret_cast<float*>(dst) + 4, r1);
      _mm_storeu_ps(reinterpret_cast<float*>(dst) + 8, r2);
    }
#undef VELTO_LANES
  }
  for (; i < count; ++i, src += inStride, dst += outStride) {
    // Each coordinate straight into a register (one array copy would go through the stack).
    float x, y, z;
    std::memcpy(&x, src, sizeof(float));
    std::memcpy(&y, src + sizeof(float), sizeof(float));
    std::memcpy(&z, src + 2 * sizeof(float), sizeof(float));
    __m128 r = _mm_mul_ps(c0, _mm_set1_ps(x));
    r = _mm_add_ps(r, _mm_mul_ps(c1, _mm_set1_ps(y)));
    r = _mm_add_ps(r, _mm_mul_ps(c2, _mm_set1_ps(z)));
    if (kPoints) r = _mm_add_ps(r, c3);
    // x and y as one 8-byte store, z as one 4-byte store: no trip through the stack.
    const double xy = _mm_cvtsd_f64(_mm_castps_pd(r));
    const float rz = _mm_cvtss_f32(_mm_movehl_ps(r, r));
    std::memcpy(dst, &xy, sizeof(xy));
    std::memcpy(dst + sizeof(xy), &rz, sizeof(rz));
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

void TransformDirectionsStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                                int count) {
  TransformStrided<false>(m, in, inStride, out, outStride, count);
}

void TransformPointsStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                            int count) {
  TransformStrided<true>(m, in, inStride, out, outStride, count);
}
