#pragma once
// Four-lane float helpers shared by the vectorised geometry and mesh kernels. On x86-64 the
// lanes are SSE registers and multiply-add is fused when the build enables FMA; elsewhere the
// kernels fall back to their plain loops (VELTO_SIMD_FLOAT4 is then 0).

#if defined(__SSE2__)
#define VELTO_SIMD_FLOAT4 1
#include <immintrin.h>

namespace simd {
using float4 = __m128;

// a * b + c, fused when the build targets FMA.
inline float4 MulAdd(float4 a, float4 b, float4 c) {
#if defined(__FMA__)
  return _mm_fmadd_ps(a, b, c);
#else
  return _mm_add_ps(_mm_mul_ps(a, b), c);
#endif
}
inline float4 Splat(float v) { return _mm_set1_ps(v); }
inline float4 Abs(float4 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
inline float4 Load(const float* p) { return _mm_loadu_ps(p); }
inline void Store(float* p, float4 v) { _mm_storeu_ps(p, v); }
// Stores lanes x, y, z only (12 bytes).
inline void Store3(float* p, float4 v) {
  _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
  _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
}
// (v.x, v.y, v.z, w.x)
inline float4 WithW(float4 v, float4 w) {
  const float4 zw = _mm_shuffle_ps(v, w, _MM_SHUFFLE(0, 0, 2, 2));
  return _mm_shuffle_ps(v, zw, _MM_SHUFFLE(2, 0, 1, 0));
}
// A bit mask of the lanes whose value is below zero (ordered compare; NaN lanes do not count).
inline int NegativeLanes(float4 v) { return _mm_movemask_ps(_mm_cmplt_ps(v, _mm_setzero_ps())); }
}  // namespace simd

#else
#define VELTO_SIMD_FLOAT4 0
#endif
