#pragma once
// CPU skinning of one mesh on a job worker: weighted blend-shape deltas are added to the
// rest-pose vertices, then positions, normals and tangents are transformed by the blended bone
// matrices into a destination vertex buffer. Vertex layout: position (3 floats) at offset 0,
// normal (3 floats) at the normal offset, tangent (4 floats, the 4th carried over) at the
// tangent offset.
//
// A job takes one allocation (record, matrices, weights; label TempJobAlloc), adds the
// blend-shape deltas into a scratch copy, then blends bones: the vectorized kernels of
// Core/Math/VectorKernels for packed 12, 24 and 40-byte vertices, the portable routines for other
// strides and for tangents without normals (equal within 1e-5 relative).

#include <cstdint>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

struct BlendShapeData;
class SharedGfxData;

/// One skinning job; one allocation holds the record, its bone matrices and its weights.
struct SkinMeshInfo {
  void* outputOverride;
  int32_t bonesPerVertex;  // 1, 2 or 4
  const void* boneInfluences;
  int32_t boneCount;  // 0: no skinning
  const void* source;
  void* destination;
  int32_t inStride;
  int32_t outStride;
  int32_t normalOffset;
  int32_t tangentOffset;
  bool skinNormals;
  bool skinTangents;
  int32_t vertexCount;
  Matrix4x4f* cachedPose;
  float* blendshapeWeights;
  int32_t blendshapeCount;  // 0: no blend shapes
  const BlendShapeData* blendshapes;
  JobCompletionToken inputFence;
  bool freeAfterJob;
  SharedGfxData* heldBuffer;  // e.g. the mesh's shared data; released (VertexData) when the record is freed
};

/// Portable routines accept strides up to this many bytes.
constexpr int32_t kMaxSkinVertexStride = 48;

/// A zeroed record with room for `boneCount` matrices (one identity matrix when both counts are
/// 0) and `blendShapeCount` weights; free after job is set.
SkinMeshInfo* AllocateSkinMeshInfo(int32_t boneCount, int32_t blendShapeCount);
/// Waits for the input fence, releases the held buffer and frees the record; nothing for null.
void FreeSkinMeshInfo(SkinMeshInfo* info);
/// The job body: deforms, then frees the record when it is to be freed after the job.
void SkinMeshJob(void* info);
void DeformSkinnedMesh(SkinMeshInfo& info);
/// Copies the source into `out` and adds the weighted deltas of every channel.
void ApplyBlendShapes(const SkinMeshInfo& info, void* out);
/// The vectorized kernels for packed layouts; false when they decline (tangents without
/// normals, or strides that are not the packed 12, 24 or 40 bytes).
bool SkinVectorized(const SkinMeshInfo& info);
/// The portable routines, any layout with strides up to kMaxSkinVertexStride.
void SkinGeneric(const SkinMeshInfo& info);

/// Index of the first channel named exactly `name`, -1 when none.
int32_t FindBlendShapeChannel(const BlendShapeData& data, const char* name);
/// Frees the vertices, shapes, channels and full weights.
void ClearBlendShapeData(BlendShapeData& data);
