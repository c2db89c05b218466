#pragma once
// Three-component float vector: positions, directions, scales and Euler triples.
// Layout is three consecutive floats x, y, z; arrays of it are passed to the point kernels.

#include <cmath>

struct Vector3f {
  float x, y, z;
  static constexpr float Vector3f::*kComponents[3] = {&Vector3f::x, &Vector3f::y, &Vector3f::z};

  Vector3f() = default;  // left uninitialised so arrays of vertices stay cheap; use Vector3f{} for zero
  constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
  explicit Vector3f(const float* p) : x(p[0]), y(p[1]), z(p[2]) {}

  void Set(float inX, float inY, float inZ) {
    x = inX;
    y = inY;
    z = inZ;
  }
  float* GetPtr() { return &x; }
  const float* GetPtr() const { return &x; }
  // Indexed through member pointers, which stays defined behaviour for every index in range.
  float& operator[](int i) { return this->*kComponents[i]; }
  const float& operator[](int i) const { return this->*kComponents[i]; }

  Vector3f& operator+=(const Vector3f& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  Vector3f& operator-=(const Vector3f& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  Vector3f& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  Vector3f& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }
  Vector3f operator-() const { return Vector3f(-x, -y, -z); }
  bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const Vector3f& v) const { return !(*this == v); }

  static const Vector3f zero;
  static const Vector3f one;
  static const Vector3f xAxis;
  static const Vector3f yAxis;
  static const Vector3f zAxis;
};

inline constexpr Vector3f Vector3f::zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::one{1.0f, 1.0f, 1.0f};
inline constexpr Vector3f Vector3f::xAxis{1.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::yAxis{0.0f, 1.0f, 0.0f};
inline constexpr Vector3f Vector3f::zAxis{0.0f, 0.0f, 1.0f};

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator*(const Vector3f& a, float s) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator*(float s, const Vector3f& a) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator/(const Vector3f& a, float s) { return Vector3f(a.x / s, a.y / s, a.z / s); }

inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3f Cross(const Vector3f& a, const Vector3f& b) {
  return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
inline float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return std::sqrt(SqrMagnitude(v)); }
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }
/// Unit vector of v; a vector of length 1e-5 or less gives the zero vector.
inline Vector3f NormalizeSafe(const Vector3f& v) {
  const float length = Magnitude(v);
  return length > 1e-5f ? v / length : Vector3f::zero;
}
inline Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t) { return a + (b - a) * t; }
inline Vector3f Abs(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
inline Vector3f Min(const Vector3f& a, const Vector3f& b) {
  return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline Vector3f Max(const Vector3f& a, const Vector3f& b) {
  return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}

// Unit vector of v without overflow or underflow: components of magnitude up to 1e-5 count as
// zero, the largest remaining component M divides the others. outScale and outLargest satisfy
// 1/|v| = outScale/outLargest. A vector treated as zero gives (0, 1, 0), scale 0 and largest 1.
Vector3f NormalizeRobust(const Vector3f& v, float& outScale, float& outLargest);
// NormalizeRobust, also giving 1/|v| (0 for a vector treated as zero).
Vector3f NormalizeRobustInvLength(const Vector3f& v, float& outInvLength);
