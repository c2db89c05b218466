/*
 * Multiplies matrix arrays and pushes packed vertices through matrices, with the per-vertex work
 * written once as templates over the vertex layout and instantiated for each supported one. A
 * matrix is loaded as four columns, points and directions become weighted sums of those columns,
 * and results go out through byte pointers. Wide stores may spill four bytes past a three-float
 * value, so fields are written in ascending order and the spill is overwritten by what follows;
 * the stream and skinning loops treat their final vertex separately for that reason. The lookup
 * functions near the end map run-time layout flags to an instantiation.
 */
#include "Runtime/Core/Math/VectorKernels.h"

#include <cstring>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/SimdFloat4.h"

namespace {
// One four-lane value: an SSE register where the build has one, four floats otherwise. The
// kernels below are written once against these helpers.
#if VELTO_SIMD_FLOAT4
using F4 = simd::float4;
inline F4 Load4(const float* p) { return _mm_loadu_ps(p); }
inline F4 Splat(float v) { return _mm_set1_ps(v); }
inline F4 Mul(F4 a, F4 b) { return _mm_mul_ps(a, b); }
inline F4 MulAdd(F4 a, F4 b, F4 c) { return simd::MulAdd(a, b, c); }
inline F4 Negate(F4 a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
inline F4 WithW(F4 v, float w) { return simd::WithW(v, _mm_set_ss(w)); }
inline void Store4(uint8_t* p, F4 v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }
// Lanes 0 and 1 go out as eight bytes, then lane 2 is moved down and written as four, so byte 12
// onwards stays untouched.
inline void Store3(uint8_t* p, F4 v) {
  _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
  _mm_store_ss(reinterpret_cast<float*>(p + 8), _mm_movehl_ps(v, v));
}
#else
struct F4 {
  float v[4];
};
inline F4 Load4(const float* p) { return F4{{p[0], p[1], p[2], p[3]}}; }
inline F4 Splat(float s) { return F4{{s, s, s, s}}; }
inline F4 Mul(F4 a, F4 b) { return F4{{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}}; }
inline F4 MulAdd(F4 a, F4 b, F4 c) {
  return F4{{a.v[0] * b.v[0] + c.v[0], a.v[1] * b.v[1] + c.v[1], a.v[2] * b.v[2] + c.v[2], a.v[3] * b.v[3] + c.v[3]}};
}
inline F4 Negate(F4 a) { return F4{{-a.v[0], -a.v[1], -a.v[2], -a.v[3]}}; }
inline F4 WithW(F4 a, float w) { return F4{{a.v[0], a.v[1], a.v[2], w}}; }
inline void Store4(uint8_t* p, F4 v) { std::memcpy(p, v.v, 16); }
inline void Store3(uint8_t* p, F4 v) { std::memcpy(p, v.v, 12); }
#endif

// Copies the bytes because a stream's stride can be any positive number, which leaves no promise
// that p is aligned for a float.
inline float LoadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

// A full four-lane store, or exactly three lanes where nothing may be written past the value.
template <bool Exact>
inline void StoreXYZ(uint8_t* p, F4 v) {
  if constexpr (Exact)
    Store3(p, v);
  else
    Store4(p, v);
}

// A 4x4 matrix held by value as its four columns, so later writes to the source matrix do not
// affect a product in progress.
struct Columns {
  F4 c[4];
};
inline Columns LoadColumns(const Matrix4x4f& m) {
  return Columns{{Load4(m.m_Data), Load4(m.m_Data + 4), Load4(m.m_Data + 8), Load4(m.m_Data + 12)}};
}
// column 3 + column 0 x + column 1 y + column 2 z
inline F4 TransformPoint(const Columns& m, const uint8_t* p) {
  // Starting from column 3 gives the point an implicit w of 1. With a scale of 2 and a translation
  // of (10, 0, 0), the point (1, 2, 3) becomes (12, 4, 6). Lane 3 is computed as well, but nothing
  // is divided by it.
  F4 r = MulAdd(m.c[0], Splat(LoadFloat(p)), m.c[3]);
  r = MulAdd(m.c[1], Splat(LoadFloat(p + 4)), r);
  return MulAdd(m.c[2], Splat(LoadFloat(p + 8)), r);
}
inline F4 TransformVector(const Columns& m, const uint8_t* d) {
  F4 r = Mul(m.c[0], Splat(LoadFloat(d)));
  r = MulAdd(m.c[1], Splat(LoadFloat(d + 4)), r);
  return MulAdd(m.c[2], Splat(LoadFloat(d + 8)), r);
}

// One output column of a * b: a's columns weighted by b's column j (given as scalars).
inline F4 CombineColumns(const Columns& a, const float* bj) {
  F4 v = Mul(a.c[0], Splat(bj[0]));
  v = MulAdd(a.c[1], Splat(bj[1]), v);
  v = MulAdd(a.c[2], Splat(bj[2]), v);
  return MulAdd(a.c[3], Splat(bj[3]), v);
}

// out = a * b, every input read before the output is written. Written out by hand: the
// compiler keeps the columns in registers only when the loops are unrolled.
inline void MultiplyOne(const Columns& a, const float* b, float* out) {
  const F4 r0 = CombineColumns(a, b);
  const F4 r1 = CombineColumns(a, b + 4);
  const F4 r2 = CombineColumns(a, b + 8);
  const F4 r3 = CombineColumns(a, b + 12);
  Store4(reinterpret_cast<uint8_t*>(out), r0);
  Store4(reinterpret_cast<uint8_t*>(out + 4), r1);
  Store4(reinterpret_cast<uint8_t*>(out + 8), r2);
  Store4(reinterpret_cast<uint8_t*>(out + 12), r3);
}

template <int Lane>
inline F4 SplatLane(F4 v) {
#if VELTO_SIMD_FLOAT4
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
#else
  return Splat(v.v[Lane]);
#endif
}

inline F4 CombineColumns(const Columns& a, F4 bj) {
  F4 v = Mul(a.c[0], SplatLane<0>(bj));
  v = MulAdd(a.c[1], SplatLane<1>(bj), v);
  v = MulAdd(a.c[2], SplatLane<2>(bj), v);
  return MulAdd(a.c[3], SplatLane<3>(bj), v);
}

inline Columns MultiplyColumns(const Columns& a, const Columns& b) {
  return Columns{
      {CombineColumns(a, b.c[0]), CombineColumns(a, b.c[1]), CombineColumns(a, b.c[2]), CombineColumns(a, b.c[3])}};
}

// --- vertex streams ------------------------------------------------------------------------------
template <int Group, int ExtraWords, bool Last>
inline void StreamVertex(const Columns& m, const uint8_t* v, const uint8_t* extra, const uint8_t* tangent,
                         uint8_t* out) {
  // Tells which field closes the output vertex. Extra words and tangents are written at exactly
  // their own size, so only a closing position or normal can spill past the end and need the exact
  // store.
  constexpr bool kPositionIsLast = Group == 0 && ExtraWords == 0;
  constexpr bool kNormalIsLast = Group == 1 && ExtraWords == 0;
  // Outside that case lane 3 lands on bytes 12 to 15, which the next field, or the next vertex's
  // position, then overwrites. As this happens before the normal is read, out must not overlap the
  // input.
  StoreXYZ<Last && kPositionIsLast>(out, TransformPoint(m, v));
  int offset = 12;
  if constexpr (Group >= 1) {
    StoreXYZ<Last && kNormalIsLast>(out + 12, TransformVector(m, v + 12));
    offset = 24;
  }
  if constexpr (ExtraWords > 0) {
    std::memcpy(out + offset, extra, 4 * ExtraWords);
    offset += 4 * ExtraWords;
  }
  // The matrix's contribution to lane 3 is replaced by the input's fourth float, so the sign
  // passes through unchanged.
  if constexpr (Group == 2) Store4(out + offset, WithW(TransformVector(m, tangent), LoadFloat(tangent + 12)));
}

template <int Group, int ExtraWords>
void TransformStreamKernel(const void* inVertex, const void* inEnd, const void* extra, const Matrix4x4f& matrix,
                           void* out, int stride, const void* tangent) {
  // Must match the offsets StreamVertex writes: position, normal, two extra words and tangent give
  // 12 + 12 + 8 + 16 = 48 bytes.
  constexpr size_t kOutStride = 12 + (Group >= 1 ? 12 : 0) + 4 * ExtraWords + (Group == 2 ? 16 : 0);
  const uint8_t* v = static_cast<const uint8_t*>(inVertex);
  const uint8_t* end = static_cast<const uint8_t*>(inEnd);
  // The stride is tested before the division, which would otherwise divide by zero or by a huge
  // converted negative value.
  if (stride <= 0 || end <= v) return;
  // Rounds down, so a trailing partial vertex is ignored: 50 bytes at stride 24 give two vertices.
  const size_t count = size_t(end - v) / size_t(stride);
  if (count == 0) return;
  const Columns m = LoadColumns(matrix);
  uint8_t* o = static_cast<uint8_t*>(out);
  const uint8_t* e = static_cast<const uint8_t*>(extra);
  const uint8_t* t = static_cast<const uint8_t*>(tangent);
  // Pointers that a kernel does not read stay untouched (they may be null).
  for (size_t i = 0; i + 1 < count; ++i) {
    const size_t in = i * size_t(stride);
    StreamVertex<Group, ExtraWords, false>(m, v + in, ExtraWords > 0 ? e + in : nullptr, Group == 2 ? t + in : nullptr,
                                           o + i * kOutStride);
  }
  // The final vertex has nothing after it to overwrite a spill, so it takes the exact-width
  // variant.
  const size_t in = (count - 1) * size_t(stride);
  StreamVertex<Group, ExtraWords, true>(m, v + in, ExtraWords > 0 ? e + in : nullptr, Group == 2 ? t + in : nullptr,
                                        o + (count - 1) * kOutStride);
}

// --- sprites -------------------------------------------------------------------------------------
template <bool Normal, bool Tangent>
void SpriteKernel(const void* in, const void* inEnd, const Matrix4x4f& matrix, void* out, uint32_t color) {
  const uint8_t* v = static_cast<const uint8_t*>(in);
  const uint8_t* end = static_cast<const uint8_t*>(inEnd);
  uint8_t* o = static_cast<uint8_t*>(out);
  const Columns m = LoadColumns(matrix);
  // Normal and tangent depend on the matrix alone and are computed once for the batch. Neither is
  // normalised: a matrix that scales uniformly by 2 yields vectors of length 2.
  const F4 normal = Negate(m.c[2]);
  const F4 tangent = WithW(m.c[0], -1.0f);
  // Position and normal are always followed by the colour, so their full stores stay inside
  // the vertex; the texture coordinates and the tangent are stored at their exact width.
  for (; v + kSpriteInputStride <= end; v += kSpriteInputStride) {
    Store4(o, TransformPoint(m, v));
    int offset = 12;
    if constexpr (Normal) {
      Store4(o + 12, normal);
      offset = 24;
    }
    // With normal and tangent, the colour sits at 24, the texture coordinates at 28 and the
    // tangent at 36, which ends the vertex at 52.
    std::memcpy(o + offset, &color, 4);
    std::memcpy(o + offset + 4, v + 12, 8);
    offset += 12;
    if constexpr (Tangent) {
      Store4(o + offset, tangent);
      offset += 16;
    }
    o += offset;
  }
}

// --- skinning ------------------------------------------------------------------------------------
// w m, and w m + acc, column by column.
inline Columns Weighted(const Matrix4x4f& m, F4 w) {
  return Columns{{Mul(Load4(m.m_Data), w), Mul(Load4(m.m_Data + 4), w), Mul(Load4(m.m_Data + 8), w),
                  Mul(Load4(m.m_Data + 12), w)}};
}
inline Columns WeightedAdd(const Matrix4x4f& m, F4 w, const Columns& acc) {
  return Columns{{MulAdd(Load4(m.m_Data), w, acc.c[0]), MulAdd(Load4(m.m_Data + 4), w, acc.c[1]),
                  MulAdd(Load4(m.m_Data + 8), w, acc.c[2]), MulAdd(Load4(m.m_Data + 12), w, acc.c[3])}};
}

#if VELTO_SIMD_FLOAT4 && defined(__AVX__)
// With eight-lane registers two columns are blended per step: (column 0, column 1) and
// (column 2, column 3).
struct ColumnPairs {
  __m256 lo, hi;
};
inline ColumnPairs WeightedPairs(const Matrix4x4f& m, float w) {
  const __m256 wv = _mm256_set1_ps(w);
  return ColumnPairs{_mm256_mul_ps(_mm256_loadu_ps(m.m_Data), wv), _mm256_mul_ps(_mm256_loadu_ps(m.m_Data + 8), wv)};
}
inline ColumnPairs WeightedAddPairs(const Matrix4x4f& m, float w, const ColumnPairs& acc) {
  const __m256 wv = _mm256_set1_ps(w);
#if defined(__FMA__)
  // The fused form rounds once instead of twice, so builds with and without it can differ in the
  // last bits.
  return ColumnPairs{_mm256_fmadd_ps(_mm256_loadu_ps(m.m_Data), wv, acc.lo),
                     _mm256_fmadd_ps(_mm256_loadu_ps(m.m_Data + 8), wv, acc.hi)};
#else
  return ColumnPairs{_mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(m.m_Data), wv), acc.lo),
                     _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(m.m_Data + 8), wv), acc.hi)};
#endif
}
inline Columns FromPairs(const ColumnPairs& p) {
  return Columns{{_mm256_castps256_ps128(p.lo), _mm256_extractf128_ps(p.lo, 1), _mm256_castps256_ps128(p.hi),
                  _mm256_extractf128_ps(p.hi, 1)}};
}
#define VELTO_BLEND_PAIRS 1
#else
#define VELTO_BLEND_PAIRS 0
#endif

// Gives the matrix for one vertex as the weighted sum of its bones' matrices. Weights of 0.75 and
// 0.25 on bones translated by 0 and 8 along x give a translation of 2. The weights are not brought
// to a sum of one, and every index in the record is dereferenced even at weight zero, so unused
// slots still need a valid index.
template <int Bones>
inline Columns BlendBones(const Matrix4x4f* bones, const uint8_t* influences, size_t vertex) {
  if constexpr (Bones == 1) {
    int32_t index;
    std::memcpy(&index, influences + vertex * 4, 4);
    return LoadColumns(bones[index]);
  } else if constexpr (Bones == 2) {
    BoneInfluence2 inf;
    std::memcpy(&inf, influences + vertex * sizeof inf, sizeof inf);
#if VELTO_BLEND_PAIRS
    return FromPairs(WeightedAddPairs(bones[inf.boneIndex[1]], inf.weight[1],
                                      WeightedPairs(bones[inf.boneIndex[0]], inf.weight[0])));
#else
    const Columns b = Weighted(bones[inf.boneIndex[0]], Splat(inf.weight[0]));
    return WeightedAdd(bones[inf.boneIndex[1]], Splat(inf.weight[1]), b);
#endif
  } else {
    BoneInfluence inf;
    std::memcpy(&inf, influences + vertex * sizeof inf, sizeof inf);
#if VELTO_BLEND_PAIRS
    ColumnPairs b = WeightedPairs(bones[inf.boneIndex[0]], inf.weight[0]);
    b = WeightedAddPairs(bones[inf.boneIndex[1]], inf.weight[1], b);
    b = WeightedAddPairs(bones[inf.boneIndex[2]], inf.weight[2], b);
    return FromPairs(WeightedAddPairs(bones[inf.boneIndex[3]], inf.weight[3], b));
#else
    Columns b = Weighted(bones[inf.boneIndex[0]], Splat(inf.weight[0]));
    b = WeightedAdd(bones[inf.boneIndex[1]], Splat(inf.weight[1]), b);
    b = WeightedAdd(bones[inf.boneIndex[2]], Splat(inf.weight[2]), b);
    return WeightedAdd(bones[inf.boneIndex[3]], Splat(inf.weight[3]), b);
#endif
  }
}

template <int Bones, int Group, bool Last>
inline void SkinVertex(const Matrix4x4f* bones, const uint8_t* v, const uint8_t* influences, size_t vertex,
                       uint8_t* out) {
  const Columns b = BlendBones<Bones>(bones, influences, vertex);
  // Order matters as in StreamVertex: the position's spill reaches the normal's x, which is
  // written next, so in and out must be separate buffers. A vertex with a tangent ends in a full
  // four-float value and needs no exact store, even when last.
  StoreXYZ<Last && Group == 0>(out, TransformPoint(b, v));
  if constexpr (Group >= 1) StoreXYZ<Last && Group == 1>(out + 12, TransformVector(b, v + 12));
  if constexpr (Group == 2) Store4(out + 24, WithW(TransformVector(b, v + 24), LoadFloat(v + 36)));
}

template <int Bones, int Group>
void SkinKernel(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences, void* out) {
  constexpr size_t kStride = Group == 0 ? 12 : (Group == 1 ? 24 : 40);
  const uint8_t* v = static_cast<const uint8_t*>(in);
  const uint8_t* end = static_cast<const uint8_t*>(inEnd);
  if (end <= v) return;
  const size_t count = size_t(end - v) / kStride;
  if (count == 0) return;
  const uint8_t* inf = static_cast<const uint8_t*>(influences);
  uint8_t* o = static_cast<uint8_t*>(out);
  for (size_t i = 0; i + 1 < count; ++i)
    SkinVertex<Bones, Group, false>(bones, v + i * kStride, inf, i, o + i * kStride);
  const size_t last = count - 1;
  SkinVertex<Bones, Group, true>(bones, v + last * kStride, inf, last, o + last * kStride);
}
}  // namespace

// Works in order, two products per step plus one for an odd count. Each a[i] and b[i] is fully
// read before out[i] is written, which permits out to equal a or b, but an output shifted forward
// by one element would overwrite inputs still to come.
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count) {
  size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    MultiplyOne(LoadColumns(a[i]), b[i].m_Data, out[i].m_Data);
    MultiplyOne(LoadColumns(a[i + 1]), b[i + 1].m_Data, out[i + 1].m_Data);
  }
  if (i < count) MultiplyOne(LoadColumns(a[i]), b[i].m_Data, out[i].m_Data);
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                    size_t count) {
  const Columns baseColumns = LoadColumns(base);
  for (size_t i = 0; i < count; ++i) {
    const Columns left = MultiplyColumns(baseColumns, LoadColumns(a[i]));
    MultiplyOne(left, b[i].m_Data, out[i].m_Data);
  }
}

#define VELTO_STREAM_KERNELS(group)                                                                     \
  &TransformStreamKernel<group, 0>, &TransformStreamKernel<group, 1>, &TransformStreamKernel<group, 2>, \
      &TransformStreamKernel<group, 3>, &TransformStreamKernel<group, 4>, &TransformStreamKernel<group, 5>

const TransformVertexStreamFunc kTransformVertexStreamKernels[kTransformVertexStreamKernelCount] = {
    VELTO_STREAM_KERNELS(0), VELTO_STREAM_KERNELS(1), VELTO_STREAM_KERNELS(2)};

#undef VELTO_STREAM_KERNELS

int GetTransformVertexStreamKernelIndex(bool hasNormal, bool hasTangent, int extraBytes) {
  if (hasTangent && !hasNormal) return -1;
  // The range test is needed beside the remainder test, since -4 % 4 is also 0.
  if (extraBytes < 0 || extraBytes > kTransformVertexStreamMaxExtraBytes || extraBytes % 4 != 0) return -1;
  const int group = hasTangent ? 2 : (hasNormal ? 1 : 0);
  // A normal with 8 extra bytes gives 6 + 2 = 8; the largest case, a tangent with 20 bytes, gives
  // 12 + 5 = 17, the table's final entry.
  return 6 * group + extraBytes / 4;
}

void TransformSpriteVerticesPosition(const void* in, const void* inEnd, const Matrix4x4f& m, void* out,
                                     uint32_t color) {
  SpriteKernel<false, false>(in, inEnd, m, out, color);
}
void TransformSpriteVerticesNormal(const void* in, const void* inEnd, const Matrix4x4f& m, void* out, uint32_t color) {
  SpriteKernel<true, false>(in, inEnd, m, out, color);
}
void TransformSpriteVerticesNormalTangent(const void* in, const void* inEnd, const Matrix4x4f& m, void* out,
                                          uint32_t color) {
  SpriteKernel<true, true>(in, inEnd, m, out, color);
}

TransformSpriteVerticesFunc GetTransformSpriteVerticesKernel(bool hasNormal, bool hasTangent) {
  // Without a normal the tangent flag is ignored, unlike the stream and skinning lookups, which
  // refuse that pair.
  if (!hasNormal) return &TransformSpriteVerticesPosition;
  return hasTangent ? &TransformSpriteVerticesNormalTangent : &TransformSpriteVerticesNormal;
}

SkinVerticesFunc GetSkinVerticesKernel(int bonesPerVertex, bool hasNormal, bool hasTangent) {
  // Rows follow the bone counts 1, 2, 4 and columns the groups position, normal, tangent, so the
  // row mapping below must change together with this table.
  static constexpr SkinVerticesFunc kKernels[3][3] = {
      {&SkinKernel<1, 0>, &SkinKernel<1, 1>, &SkinKernel<1, 2>},
      {&SkinKernel<2, 0>, &SkinKernel<2, 1>, &SkinKernel<2, 2>},
      {&SkinKernel<4, 0>, &SkinKernel<4, 1>, &SkinKernel<4, 2>},
  };
  if (hasTangent && !hasNormal) return nullptr;
  const int row = bonesPerVertex == 1 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 4 ? 2 : -1;
  if (row < 0) return nullptr;
  return kKernels[row][hasTangent ? 2 : (hasNormal ? 1 : 0)];
}

bool SkinVertices(int bonesPerVertex, bool hasNormal, bool hasTangent, const Matrix4x4f* bones, const void* in,
                  size_t vertexCount, const void* influences, void* out) {
  // Tested here although the lookup rejects it too: a null kernel alone could not tell this
  // failure from an unsupported bone count, which is reported as success.
  if (hasTangent && !hasNormal) return false;
  const SkinVerticesFunc kernel = GetSkinVerticesKernel(bonesPerVertex, hasNormal, hasTangent);
  if (kernel == nullptr || vertexCount == 0) return true;
  const uint8_t* begin = static_cast<const uint8_t*>(in);
  // The stride has to agree with kStride of the chosen kernel, since the kernel recovers the
  // vertex count by dividing the byte range by it.
  kernel(bones, begin, begin + vertexCount * size_t(GetSkinVertexStride(hasNormal, hasTangent)), influences, out);
  return true;
}
