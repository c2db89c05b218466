#pragma once
// Four-component float vector (homogeneous points, matrix rows and columns, shader values).

struct Vector4f {
  float x, y, z, w;
  static constexpr float Vector4f::*kComponents[4] = {&Vector4f::x, &Vector4f::y, &Vector4f::z, &Vector4f::w};

  Vector4f() = default;  // left uninitialised, like the other math value types
  constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

  float* GetPtr() { return &x; }
  const float* GetPtr() const { return &x; }
  // Indexed through member pointers, which stays defined behaviour for every index in range.
  float& operator[](int i) { return this->*kComponents[i]; }
  const float& operator[](int i) const { return this->*kComponents[i]; }

  bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
  bool operator!=(const Vector4f& v) const { return !(*this == v); }
};

inline Vector4f operator+(const Vector4f& a, const Vector4f& b) {
  return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Vector4f operator-(const Vector4f& a, const Vector4f& b) {
  return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Vector4f operator*(const Vector4f& a, float s) { return Vector4f(a.x * s, a.y * s, a.z * s, a.w * s); }
inline float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
