#pragma once
// Four-float vector math of the animation runtime. The numerics are fixed so that poses match
// data authored against the same formulas: normalisation multiplies by a reciprocal square root
// estimate refined by two Newton steps, and sine, cosine, tangent and arcsine are fixed
// polynomials; only the arctangent and the fractional split come from the C library.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kinevra::math {

struct alignas(16) float4 {
  float x, y, z, w;
};

inline float4 F4(float x, float y, float z, float w) { return float4{x, y, z, w}; }
inline float4 operator+(float4 a, float4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline float4 operator-(float4 a, float4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline float4 operator-(float4 a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline float4 operator*(float4 a, float4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
inline float4 operator/(float4 a, float4 b) { return {a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w}; }
inline float4 operator*(float4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline float4 operator*(float s, float4 a) { return a * s; }
inline float4& operator+=(float4& a, float4 b) { return a = a + b; }

inline float Dot(float4 a, float4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float Dot3(float4 a, float4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
/// The vector part with w = 0.
inline float4 Xyz(float4 v) { return {v.x, v.y, v.z, 0.0f}; }
inline float Length3(float4 v) { return std::sqrt(Dot3(v, v)); }
inline float4 Cross3(float4 a, float4 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

/// 1 / sqrt(x): an estimate refined by two Newton steps. The estimate is the correctly
/// rounded reciprocal of the square root (the same on every machine); zero, negative and
/// infinite inputs take a bit-level estimate instead, so a zero vector normalises to zero.
inline float Rsqrt(float x) {
  float y;
  if (x > 0.0f && x < INFINITY) {
    y = 1.0f / std::sqrt(x);
  } else {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    bits = 0x5f3759dfu - (bits >> 1);
    std::memcpy(&y, &bits, 4);
  }
  const float half = 0.5f * x;
  y = y * (1.5f - half * y * y);
  y = y * (1.5f - half * y * y);
  return y;
}

inline float4 Normalize(float4 v) { return v * Rsqrt(Dot(v, v)); }
inline float4 Normalize3(float4 v) { return v * Rsqrt(Dot3(v, v)); }

// Quaternions (x, y, z, w).
inline float4 QuatIdentity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
inline float4 QuatConj(float4 q) { return {-q.x, -q.y, -q.z, q.w}; }
/// Hamilton product a ⊗ b.
inline float4 QuatMul(float4 a, float4 b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
/// rotate(q, v) = v + 2w(u × v) + 2u × (u × v), u = q.xyz (q taken as it is).
inline float4 QuatRotate(float4 q, float4 v) {
  const float4 u{q.x, q.y, q.z, 0.0f};
  const float4 uv = Cross3(u, v);
  const float4 uuv = Cross3(u, uv);
  const float4 r = v + uv * (2.0f * q.w) + uuv * 2.0f;
  return {r.x, r.y, r.z, v.w};
}
/// The shortest rotation taking direction a onto direction c, normalise(a × c, a·c + |a||c|).
/// A zero-length direction gives the identity, and opposite directions a half turn about an axis
/// perpendicular to a (the formula alone would give a zero quaternion in both cases).
inline float4 ShortestArc(float4 a, float4 c) {
  float4 r = Cross3(a, c);
  r.w = Dot3(a, c) + std::sqrt(Dot3(a, a) * Dot3(c, c));
  if (Dot(r, r) > 1e-30f) return Normalize(r);
  if (!(Dot3(a, a) > 0.0f) || !(Dot3(c, c) > 0.0f)) return QuatIdentity();
  const float4 other = std::fabs(a.x) < 0.9f * std::sqrt(Dot3(a, a)) ? float4{1, 0, 0, 0} : float4{0, 1, 0, 0};
  const float4 axis = Normalize3(Cross3(a, other));
  return {axis.x, axis.y, axis.z, 0.0f};
}

/// b negated when its dot product with a is negative.
inline float4 QuatAlign(float4 a, float4 b) { return Dot(a, b) < 0.0f ? -b : b; }
/// Normalised length division (exact division, for the value-blend lerps).
inline float4 NormalizeByLength(float4 v) {
  const float len = std::sqrt(Dot(v, v));
  return len > 0.0f ? v * (1.0f / len) : v;
}
inline float4 QuatLerp(float4 a, float4 b, float w) { return NormalizeByLength(a + (QuatAlign(a, b) - a) * w); }

/// v rounded to the nearest integer by adding and subtracting 2^23 with the sign of v.
inline float Nearest(float v) {
  const float big = std::signbit(v) ? -8388608.0f : 8388608.0f;
  return (v + big) - big;
}
/// p(s) = s·(6.2831855 − 41.283184·s² + 76.03546·s⁴).
inline float CosPolynomial(float s) {
  const float s2 = s * s;
  return s * (6.2831855f - 41.283184f * s2 + 76.03546f * s2 * s2);
}
/// Cosine and sine of an angle given in turns.
inline float CosTurns(float r) { return CosPolynomial(0.25f - std::fabs(r - Nearest(r))); }
inline float SinTurns(float r) { return CosTurns(r - 0.25f); }
constexpr float kTurnsPerRadian = 0.15915494f;
inline float Cos(float x) { return CosTurns(x * kTurnsPerRadian); }
inline float Sin(float x) { return CosTurns(x * kTurnsPerRadian - 0.25f); }
inline float Tan(float x) { return Sin(x) / Cos(x); }

/// asin(v) ≈ sgn(v)·(1.57046 − √(1−|v|)·(1.57046 − 0.202755|v| + 0.0472596v²)).
inline float Asin(float v) {
  const float a = std::fabs(v);
  const float r = 1.57046f - std::sqrt(1.0f - a) * (1.57046f - 0.202755f * a + 0.0472596f * a * a);
  return v < 0.0f ? -r : r;
}
inline float Acos(float v) { return 1.5707964f - Asin(v); }
/// atan2(y, x) ≈ p·(0.97056276 − 0.18951416·p²), p = min/max of the magnitudes, by octant.
inline float Atan2(float y, float x) {
  const float ax = std::fabs(x), ay = std::fabs(y);
  const float mx = ax > ay ? ax : ay;
  const float p = (ax < ay ? ax : ay) / (mx > 1.17549435e-38f ? mx : 1.17549435e-38f);
  float a = p * (0.97056276f - 0.18951416f * p * p);
  if (ay > ax) a = 1.5707964f - a;
  if (x < 0.0f) a = 3.1415927f - a;
  return y < 0.0f ? -a : a;
}

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace kinevra::math
