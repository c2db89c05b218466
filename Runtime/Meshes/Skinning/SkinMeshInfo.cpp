/*
 * Deforms a mesh's vertices on the CPU from a record that shares one aligned block with its
 * matrices and weights. SkinMeshJob runs DeformSkinnedMesh, which waits for the input fence, adds
 * blend shapes into a scratch copy, then blends bones from that copy or straight from the source.
 * Bone blending tries the packed-layout kernels first and falls back to templated routines picked
 * by bone count and fields. The caller sets counts, source, destination and strides before the job
 * runs, because allocation leaves them zero.
 */
#include "Runtime/Meshes/Skinning/SkinMeshInfo.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Meshes/Mesh.h"

namespace {
// Rounded up to a multiple of 64 so that the matrices behind the record start on a 64-byte
// boundary: a 130-byte record would take (130 + 63) / 64 * 64 = 192 bytes.
constexpr size_t kHeaderSize = (sizeof(SkinMeshInfo) + 63) / 64 * 64;

float LoadF(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
void StoreF(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// The blended bone matrix of one vertex, column by column.
template <int Bones>
void BlendMatrix(const Matrix4x4f* bones, const uint8_t* influence, float m[16]) {
  // A single bone has no weight, just a 4-byte index. With more bones the weights come first and
  // the indices after, so two bones take 8 + 8 = 16 bytes. Weights are not normalised, so a sum
  // other than 1 scales the result, and indices must lie inside the matrix array.
  if constexpr (Bones == 1) {
    int32_t index;
    std::memcpy(&index, influence, 4);
    std::memcpy(m, bones[index].m_Data, 64);
  } else {
    float weights[Bones];
    int32_t indices[Bones];
    std::memcpy(weights, influence, Bones * 4);
    std::memcpy(indices, influence + Bones * 4, Bones * 4);
    const float* b0 = bones[indices[0]].m_Data;
    for (int32_t k = 0; k < 16; ++k) m[k] = weights[0] * b0[k];
    for (int32_t b = 1; b < Bones; ++b) {
      const float* bb = bones[indices[b]].m_Data;
      for (int32_t k = 0; k < 16; ++k) m[k] += weights[b] * bb[k];
    }
  }
}

// Point adds the translation in elements 12 to 14; normals and tangents leave it out, since a
// direction has no place to move. Each call reads and writes 16 bytes, 4 more than the three
// floats it transforms.
template <bool Point>
void TransformXYZ(const float m[16], const uint8_t* in, uint8_t* out) {
  float v[4];
  std::memcpy(v, in, 12);
  float r[3];
  for (int32_t k = 0; k < 3; ++k) r[k] = m[k] * v[0] + m[4 + k] * v[1] + m[8 + k] * v[2] + (Point ? m[12 + k] : 0.0f);
  std::memcpy(out, r, 12);
  // Stored with the four bytes that follow the field in the source vertex.
  std::memcpy(out + 12, in + 12, 4);
}

template <int Bones, bool Normals, bool Tangents>
void SkinRange(const SkinMeshInfo& info, const uint8_t* in, const uint8_t* influences, uint8_t* out, size_t count) {
  constexpr size_t kInfluence = Bones == 1 ? 4 : size_t(Bones) * 8;
  const size_t inStride = size_t(info.inStride), outStride = size_t(info.outStride);
  const size_t normal = size_t(info.normalOffset), tangent = size_t(info.tangentOffset);
  // Read once: the byte-wise stores below may alias the record as far as the compiler knows.
  const Matrix4x4f* const bones = info.cachedPose;
  for (size_t i = 0; i < count; ++i, in += inStride, out += outStride, influences += kInfluence) {
    float m[16];
    BlendMatrix<Bones>(bones, influences, m);
    // Ascending field order matters: the position store also fills bytes 12 to 15 with unskinned
    // source bytes, which a normal at offset 12 then overwrites. In a 12-byte layout those bytes
    // belong to the next vertex, whose own turn rewrites them.
    TransformXYZ<true>(m, in, out);
    if constexpr (Normals) TransformXYZ<false>(m, in + normal, out + normal);
    if constexpr (Tangents) TransformXYZ<false>(m, in + tangent, out + tangent);
  }
}

using SkinRangeFunc = void (*)(const SkinMeshInfo&, const uint8_t*, const uint8_t*, uint8_t*, size_t);
SkinRangeFunc GetSkinRange(int32_t bones, bool normals, bool tangents) {
  static constexpr SkinRangeFunc kRoutines[3][3] = {
      {&SkinRange<1, false, false>, &SkinRange<1, true, false>, &SkinRange<1, true, true>},
      {&SkinRange<2, false, false>, &SkinRange<2, true, false>, &SkinRange<2, true, true>},
      {&SkinRange<4, false, false>, &SkinRange<4, true, false>, &SkinRange<4, true, true>},
  };
  // Bone counts other than 1, 2 and 4 have no routine and give null. The tangent column also skins
  // normals, so tangents may be asked for only together with normals.
  const int32_t row = bones == 1 ? 0 : bones == 2 ? 1 : bones == 4 ? 2 : -1;
  if (row < 0) return nullptr;
  return kRoutines[row][tangents ? 2 : (normals ? 1 : 0)];
}

size_t InfluenceSize(int32_t bonesPerVertex) { return bonesPerVertex == 1 ? 4 : size_t(bonesPerVertex) * 8; }

void ApplyBlendShapeFrame(const SkinMeshInfo& info, uint32_t shapeIndex, float weight, uint8_t* out) {
  if (weight <= 0.0001f) return;
  // A frame does not apply beyond its full delta: a single frame of full weight 100 under channel
  // weight 150 arrives as 1.5 and is cut to 1.
  weight = std::min(weight, 1.0f);
  const BlendShapeData& data = *info.blendshapes;
  if (shapeIndex >= data.shapes.size()) return;
  const MeshBlendShape& shape = data.shapes[shapeIndex];
  const bool normals = info.skinNormals && shape.hasNormals;
  const bool tangents = normals && info.skinTangents && shape.hasTangents;
  const size_t stride = size_t(info.inStride);
  // The range is clipped to the stored deltas, and a delta naming a vertex outside the mesh is
  // skipped in the loop.
  const size_t last = std::min<size_t>(size_t(shape.firstVertex) + shape.vertexCount, data.vertices.size());
  for (size_t i = shape.firstVertex; i < last; ++i) {
    const BlendShapeVertex& d = data.vertices[i];
    if (d.index >= uint32_t(info.vertexCount)) continue;
    uint8_t* v = out + size_t(d.index) * stride;
    auto add = [&](uint8_t* p, const Vector3f& delta) {
      StoreF(p, LoadF(p) + weight * delta.x);
      StoreF(p + 4, LoadF(p + 4) + weight * delta.y);
      StoreF(p + 8, LoadF(p + 8) + weight * delta.z);
    };
    add(v, d.vertex);
    if (normals) add(v + info.normalOffset, d.normal);
    if (tangents) add(v + info.tangentOffset, d.tangent);
  }
}
}  // namespace

SkinMeshInfo* AllocateSkinMeshInfo(int32_t boneCount, int32_t blendShapeCount) {
  boneCount = std::max(boneCount, 0);
  blendShapeCount = std::max(blendShapeCount, 0);
  // The counts only size the block; the record's own boneCount and blendshapeCount stay 0 until
  // the caller sets them. With blend shapes but no bones, cachedPose stays null and the weights
  // follow the header directly.
  const size_t matrices = boneCount == 0 && blendShapeCount == 0 ? 1 : size_t(boneCount);
  const size_t size = kHeaderSize + matrices * sizeof(Matrix4x4f) + size_t(blendShapeCount) * sizeof(float);
  uint8_t* block = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, size, 64));
  std::memset(block, 0, kHeaderSize);
  SkinMeshInfo* info = new (block) SkinMeshInfo();
  std::memset(static_cast<void*>(info), 0, sizeof(SkinMeshInfo));
  info->freeAfterJob = true;
  if (matrices > 0) info->cachedPose = reinterpret_cast<Matrix4x4f*>(block + kHeaderSize);
  // The one matrix reserved for a mesh without bones and blend shapes starts as the identity,
  // so that a record nobody fills leaves the vertices where they are.
  if (boneCount == 0 && blendShapeCount == 0) *info->cachedPose = Matrix4x4f(Matrix4x4f::kInitIdentity);
  if (blendShapeCount > 0)
    info->blendshapeWeights = reinterpret_cast<float*>(block + kHeaderSize + matrices * sizeof(Matrix4x4f));
  return info;
}

void FreeSkinMeshInfo(SkinMeshInfo* info) {
  if (!info) return;
  // The wait comes first, so that the work behind the fence has ended before the held buffer is
  // released. Matrices and weights lie in the record's block, so the one free below returns them
  // too.
  if (info->inputFence.group) WaitForJobCompletion(info->inputFence);
  if (info->heldBuffer) info->heldBuffer->Release(kMemVertexData);
  info->~SkinMeshInfo();
  VELTO_FREE(kMemTempJobAlloc, info);
}

void SkinMeshJob(void* data) {
  SkinMeshInfo* info = static_cast<SkinMeshInfo*>(data);
  if (info->outputOverride) info->destination = info->outputOverride;
  DeformSkinnedMesh(*info);
  if (info->freeAfterJob) FreeSkinMeshInfo(info);
}

void DeformSkinnedMesh(SkinMeshInfo& info) {
  if (info.inputFence.group) WaitForJobCompletion(info.inputFence);
  if (!info.destination || info.vertexCount <= 0 || !info.source) return;
  const size_t bytes = size_t(info.vertexCount) * size_t(info.inStride);
  if (info.blendshapeCount == 0 && info.boneCount == 0) {
    std::memmove(info.destination, info.source, bytes);
    if (info.cachedPose) {
      const float* m = info.cachedPose->m_Data;
      const uint8_t* in = static_cast<const uint8_t*>(info.source);
      uint8_t* out = static_cast<uint8_t*>(info.destination);
      for (int32_t i = 0; i < info.vertexCount; ++i) {
        const uint8_t* s = in + size_t(i) * size_t(info.inStride);
        const float x = LoadF(s), y = LoadF(s + 4), z = LoadF(s + 8);
        uint8_t* d = out + size_t(i) * size_t(info.outStride);
        for (int32_t r = 0; r < 3; ++r) StoreF(d + r * 4, m[r] * x + m[4 + r] * y + m[8 + r] * z);
      }
    }
    return;
  }
  void* scratch = nullptr;
  // The bone stage uses a copy of the record, so pointing its source at the scratch vertices
  // leaves the caller's record unchanged. The copy takes no reference on heldBuffer, which only
  // FreeSkinMeshInfo releases.
  SkinMeshInfo work = info;
  if (info.blendshapeCount > 0 && info.blendshapes) {
    scratch = VELTO_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16);
    ApplyBlendShapes(info, scratch);
    if (info.boneCount == 0) {
      std::memcpy(info.destination, scratch, bytes);
      VELTO_FREE(kMemTempAlloc, scratch);
      return;
    }
    work.source = scratch;
  }
  if (work.boneCount > 0 && !SkinVectorized(work)) SkinGeneric(work);
  if (scratch) VELTO_FREE(kMemTempAlloc, scratch);
}

void ApplyBlendShapes(const SkinMeshInfo& info, void* outVertices) {
  uint8_t* out = static_cast<uint8_t*>(outVertices);
  std::memcpy(out, info.source, size_t(info.vertexCount) * size_t(info.inStride));
  const BlendShapeData& data = *info.blendshapes;
  const int32_t channels = std::min<int32_t>(info.blendshapeCount, int32_t(data.channels.size()));
  for (int32_t c = 0; c < channels; ++c) {
    const float w = info.blendshapeWeights[c];
    // Written as a negated comparison so that a NaN weight is skipped too.
    if (!(w > 0.0001f)) continue;
    const MeshBlendShapeChannel& channel = data.channels[size_t(c)];
    const int32_t first = channel.frameIndex, n = channel.frameCount;
    if (first < 0 || n <= 0 || size_t(first) + size_t(n) > data.fullWeights.size()) continue;
    auto full = [&](int32_t k) { return data.fullWeights[size_t(first + k)]; };
    // Below the first full weight, or with a single frame, the shape fades in from the rest pose:
    // weight 25 against a full weight of 50 applies 0.5 of the frame. A full weight of 0 is left
    // out to avoid dividing by it.
    if (w < full(0) || n == 1) {
      if (full(0) != 0.0f) ApplyBlendShapeFrame(info, uint32_t(first), w / full(0), out);
      continue;
    }
    int32_t k = 1;
    while (k < n && full(k) < w) ++k;
    if (k == n) {
      // Beyond the last frame's full weight: the last frame applies fully.
      ApplyBlendShapeFrame(info, uint32_t(first + n - 1), 1.0f, out);
      continue;
    }
    // The weight lies between frames j and j + 1, whose shares sum to 1. With full weights 50 and
    // 100, weight 75 stops at k = 1, so j = 0, t = 25 / 50 = 0.5 and each frame applies by half.
    const int32_t j = k - 1;
    const float span = full(j + 1) - full(j);
    // A frame pair with equal full weights has no interpolation between them: skipped.
    if (span == 0.0f) continue;
    const float t = (w - full(j)) / span;
    ApplyBlendShapeFrame(info, uint32_t(first + j), 1.0f - t, out);
    ApplyBlendShapeFrame(info, uint32_t(first + j + 1), t, out);
  }
}

bool SkinVectorized(const SkinMeshInfo& info) {
  if (info.skinTangents && !info.skinNormals) return false;
  const int32_t packed = GetSkinVertexStride(info.skinNormals, info.skinTangents);
  const bool layoutPacked = info.inStride == packed && info.outStride == packed &&
                            (!info.skinNormals || info.normalOffset == 12) &&
                            (!info.skinTangents || info.tangentOffset == 24);
  if (!layoutPacked) return false;
  const SkinVerticesFunc kernel = GetSkinVerticesKernel(info.bonesPerVertex, info.skinNormals, info.skinTangents);
  if (!kernel || info.vertexCount <= 0) return true;
  const uint8_t* src = static_cast<const uint8_t*>(info.source);
  kernel(info.cachedPose, src, src + size_t(info.vertexCount) * size_t(info.inStride), info.boneInfluences,
         info.destination);
  return true;
}

void SkinGeneric(const SkinMeshInfo& info) {
  // A stride below 12 cannot hold a position, and one above the limit would overrun the scratch
  // arrays below.
  if (info.vertexCount <= 0 || info.inStride < 12 || info.outStride < 12 || info.inStride > kMaxSkinVertexStride ||
      info.outStride > kMaxSkinVertexStride)
    return;
  const bool normals = info.skinNormals;
  const bool tangents = normals && info.skinTangents;
  const SkinRangeFunc routine = GetSkinRange(info.bonesPerVertex, normals, tangents);
  if (!routine) return;
  // Every deformed field must lie inside both vertices.
  const int32_t stride = std::min(info.inStride, info.outStride);
  if (normals && (info.normalOffset < 12 || info.normalOffset + 12 > stride)) return;
  if (tangents && (info.tangentOffset < 12 || info.tangentOffset + 16 > stride)) return;
  const uint8_t* in = static_cast<const uint8_t*>(info.source);
  const uint8_t* influences = static_cast<const uint8_t*>(info.boneInfluences);
  uint8_t* out = static_cast<uint8_t*>(info.destination);
  const size_t infSize = InfluenceSize(info.bonesPerVertex);
  const size_t last = size_t(info.vertexCount) - 1;
  // These vertices may spill up to 4 bytes over their end, because the next vertex's turn rewrites
  // them. The last one has no successor: with 100 vertices of 12 bytes it begins at 1188, and its
  // 16-byte store would reach 1204 in a 1200-byte buffer.
  routine(info, in, influences, out, last);
  // The last vertex goes through scratch copies: each field store writes 16 bytes.
  alignas(16) uint8_t inScratch[kMaxSkinVertexStride + 16] = {};
  alignas(16) uint8_t outScratch[kMaxSkinVertexStride + 16] = {};
  std::memcpy(inScratch, in + last * size_t(info.inStride), size_t(info.inStride));
  // Bytes that no field covers keep what the destination held, as for the other vertices.
  std::memcpy(outScratch, out + last * size_t(info.outStride), size_t(info.outStride));
  routine(info, inScratch, influences + last * infSize, outScratch, 1);
  std::memcpy(out + last * size_t(info.outStride), outScratch, size_t(info.outStride));
}

int32_t FindBlendShapeChannel(const BlendShapeData& data, const char* name) {
  if (!name) return -1;
  // Duplicate names give the lowest index. The index also selects the channel's entry in
  // blendshapeWeights, since ApplyBlendShapes pairs the two by position.
  for (size_t i = 0; i < data.channels.size(); ++i)
    if (std::strcmp(data.channels[i].name.c_str(), name) == 0) return int32_t(i);
  return -1;
}

void ClearBlendShapeData(BlendShapeData& data) {
  data.vertices.clear_dealloc();
  data.shapes.clear_dealloc();
  data.channels.clear_dealloc();
  data.fullWeights.clear_dealloc();
}
