#pragma once
// Vectorised kernels for the hot loops of mesh processing: products of matrix arrays (bone
// matrices), transformation of interleaved vertex streams, expansion of sprite vertices and
// CPU skinning with one, two or four bones per vertex.
//
// The kernels neither allocate, report errors nor check bounds: every precondition stated
// here is the caller's. Each kernel needs at least one element (an empty range returns at
// once). Normals and tangents are transformed by the 3x3 part and never renormalised.

#include <cstddef>
#include <cstdint>

class Matrix4x4f;

// out[i] = a[i] * b[i]; out may be the same array as a or as b.
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
// out[i] = (base * a[i]) * b[i]; out may be the same array as a (or as b).
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                    size_t count);

// --- Vertex streams ------------------------------------------------------------------------------
// Input vertices are interleaved with a byte stride: position (three floats) at offset 0, the
// normal (three floats) at offset 12 when present. The tangent (xyz and sign w) is read through
// its own pointer and the extra attributes (a whole number of 32-bit words, copied verbatim)
// through a third; both advance by the same stride. Output vertices are packed: position,
// normal, extra words, tangent. Nothing is written past the last output vertex.
//
// tangent is ignored by the kernels without tangents; extra by those without extra words.
using TransformVertexStreamFunc = void (*)(const void* inVertex, const void* inEnd, const void* extra,
                                           const Matrix4x4f& m, void* out, int stride, const void* tangent);

constexpr int kTransformVertexStreamMaxExtraBytes = 20;
constexpr int kTransformVertexStreamKernelCount = 18;
// Indexed by 6 * group + extraBytes / 4, group 0 position, 1 position and normal, 2 position,
// normal and tangent.
extern const TransformVertexStreamFunc kTransformVertexStreamKernels[kTransformVertexStreamKernelCount];

// The table index for a vertex layout, or -1 when the kernels do not cover it (a tangent
// without a normal, extra bytes that are not whole words or exceed 20 bytes).
int GetTransformVertexStreamKernelIndex(bool hasNormal, bool hasTangent, int extraBytes);
// Output bytes per vertex of a layout.
inline int GetTransformVertexStreamOutputStride(bool hasNormal, bool hasTangent, int extraBytes) {
  return 12 + (hasNormal ? 12 : 0) + extraBytes + (hasTangent ? 16 : 0);
}

// --- Sprite vertices -----------------------------------------------------------------------------
// Input: 20 bytes per vertex (position, one texture coordinate pair). Output per vertex:
// position m (p, 1); [normal -(m column 2)]; the colour word; the texture coordinates;
// [tangent (m column 0, -1)]: 24, 36 or 52 bytes.
using TransformSpriteVerticesFunc = void (*)(const void* in, const void* inEnd, const Matrix4x4f& m, void* out,
                                             uint32_t color);
void TransformSpriteVerticesPosition(const void* in, const void* inEnd, const Matrix4x4f& m, void* out, uint32_t color);
void TransformSpriteVerticesNormal(const void* in, const void* inEnd, const Matrix4x4f& m, void* out, uint32_t color);
void TransformSpriteVerticesNormalTangent(const void* in, const void* inEnd, const Matrix4x4f& m, void* out,
                                          uint32_t color);
constexpr int kSpriteInputStride = 20;
inline int GetSpriteOutputStride(bool hasNormal, bool hasTangent) { return hasNormal ? (hasTangent ? 52 : 36) : 24; }
// The kernel for the batch's channels; a tangent is only produced together with a normal.
TransformSpriteVerticesFunc GetTransformSpriteVerticesKernel(bool hasNormal, bool hasTangent);

// --- Skinning ------------------------------------------------------------------------------------
// Input and output vertices are packed: position (12 bytes), position and normal (24) or
// position, normal and tangent (40). One bone per vertex reads an int32 bone index per vertex;
// two and four bones read these records. Weights are used as stored.
/// Bone weights of one vertex: the weights, then the bone indices (the stored layout).
struct BoneInfluence2 {
  float weight[2] = {0, 0};
  int32_t boneIndex[2] = {0, 0};
};
struct BoneInfluence {
  float weight[4] = {0, 0, 0, 0};
  int32_t boneIndex[4] = {0, 0, 0, 0};
};

using SkinVerticesFunc = void (*)(const Matrix4x4f* bones, const void* in, const void* inEnd, const void* influences,
                                  void* out);
// Null for a bones-per-vertex value other than 1, 2 or 4, or for tangents without normals.
SkinVerticesFunc GetSkinVerticesKernel(int bonesPerVertex, bool hasNormal, bool hasTangent);
inline int GetSkinVertexStride(bool hasNormal, bool hasTangent) { return hasNormal ? (hasTangent ? 40 : 24) : 12; }

// Skins vertexCount vertices. Tangents without normals skin nothing and return false; a
// bones-per-vertex value other than 1, 2 or 4 skins nothing and returns true.
bool SkinVertices(int bonesPerVertex, bool hasNormal, bool hasTangent, const Matrix4x4f* bones, const void* in,
                  size_t vertexCount, const void* influences, void* out);
