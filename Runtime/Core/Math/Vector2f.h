/*
 * Provides a plain two-float value type with component-wise operators and free helper functions,
 * all inline. Lengths are built up from Dot through SqrMagnitude, and nothing checks for division
 * by zero or for an index out of range.
 */
#pragma once
// Two-component float vector (screen positions, texture coordinates, 2D physics).

#include <cmath>

struct Vector2f {
  float x, y;
  // The table order defines indexing: 0 is x and 1 is y.
  static constexpr float Vector2f::*kComponents[2] = {&Vector2f::x, &Vector2f::y};

  Vector2f() = default;  // left uninitialised, like the other math value types
  constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

  float* GetPtr() { return &x; }
  const float* GetPtr() const { return &x; }
  // Indexed through member pointers, which stays defined behaviour for every index in range.
  float& operator[](int i) { return this->*kComponents[i]; }
  const float& operator[](int i) const { return this->*kComponents[i]; }

  Vector2f& operator+=(const Vector2f& v) {
    x += v.x;
    y += v.y;
    return *this;
  }
  Vector2f& operator-=(const Vector2f& v) {
    x -= v.x;
    y -= v.y;
    return *this;
  }
  Vector2f& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  Vector2f& operator/=(float s) {
    x /= s;
    y /= s;
    return *this;
  }
  // Exact comparison without tolerance, so a vector holding NaN is unequal even to itself.
  bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
  bool operator!=(const Vector2f& v) const { return !(*this == v); }
  Vector2f operator-() const { return Vector2f(-x, -y); }

  static const Vector2f zero;
  static const Vector2f one;
};

// Defined after the struct because a constexpr member of its own type needs the complete type;
// inline allows the header in several source files.
inline constexpr Vector2f Vector2f::zero{0.0f, 0.0f};
inline constexpr Vector2f Vector2f::one{1.0f, 1.0f};

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator*(const Vector2f& a, float s) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator*(float s, const Vector2f& a) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator/(const Vector2f& a, float s) { return Vector2f(a.x / s, a.y / s); }

inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
// Avoids the square root when only comparing lengths: (3, 4) gives 25, and Magnitude gives 5.
inline float SqrMagnitude(const Vector2f& v) { return Dot(v, v); }
inline float Magnitude(const Vector2f& v) { return std::sqrt(SqrMagnitude(v)); }
inline Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }
// t is not clamped: from (0, 0) to (4, 2), 0.25 gives (1, 0.5) and 1.5 extrapolates to (6, 3).
inline Vector2f Lerp(const Vector2f& a, const Vector2f& b, float t) { return a + (b - a) * t; }
