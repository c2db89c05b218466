#pragma once
// A read-only view of a mesh's vertex data as the batcher sees it, the vertex layout of
// merged geometry, and the CPU transform that writes merged vertices.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Matrix4x4f;

/// Vertices in up to four interleaved streams inside one block of bytes.
struct VertexDataView {
  VertexChannelLayout layout;
  const uint8_t* data = nullptr;
  uint32_t streamOffsets[kMaxVertexStreams] = {0, 0, 0, 0};
  uint32_t streamStrides[kMaxVertexStreams] = {0, 0, 0, 0};
  uint32_t vertexCount = 0;

  uint32_t GetChannelMask() const { return layout.GetChannelMask(); }
  const uint8_t* GetChannelData(int channel, uint32_t vertex) const {
    const ChannelInfo& c = layout.channels[channel];
    return data + streamOffsets[c.stream] + size_t(vertex) * streamStrides[c.stream] + c.offset;
  }
};

/// Lays the given channels out in one stream, in channel order: position and normal as
/// three floats, tangent as four floats, colour and texture coordinates in the source's
/// format and dimension (a colour the source lacks as four bytes). Answers the stride.
uint32_t BuildMergedVertexLayout(const VertexChannelLayout& source, uint32_t channels, VertexChannelLayout& out);

/// Writes `count` vertices from `firstVertex` of `source` into `destination` laid out as
/// `layout`: positions, normals and tangents transformed by `matrix`, other channels copied,
/// channels named in `fillFlags` that the source lacks written with defaults (the normal
/// (0,0,1) and tangent (1,0,0) turned by the matrix: its third and first columns, the
/// tangent with w 1; white colour), other missing channels with zeros.
void TransformMergedVertices(const Matrix4x4f& matrix, const VertexDataView& source, uint32_t firstVertex,
                             uint32_t count, const VertexChannelLayout& layout, uint32_t stride, uint8_t* destination,
                             uint32_t fillFlags);

/// Fill flags of TransformVerticesForMergedDraw: defaults for what the source lacks, and the
/// normal matrix.
enum MergedTransformFlags : uint32_t {
  kMergedTransformDefaultNormal = 1,
  kMergedTransformDefaultColor = 2,
  kMergedTransformDefaultTexCoord0 = 4,
  kMergedTransformDefaultTangent = 8,
  kMergedTransformInverseTransposeNormals = 16,
};

/// Writes `vertexCount` vertices of one interleaved source (position as three floats at each
/// vertex's start) packed into `destination`: position (matrix x (p, 1)); the normal at
/// `normalOffset` (-1: none) times the normal matrix, or with the default-normal flag the
/// matrix's third column; four bytes of 255 (default colour); two zero words (default
/// texture coordinate 0); `extraSize / 4` words copied from `extraSource` (stepping by
/// `extraStride`); the tangent at `tangentOffset` with its xyz turned by the matrix and w
/// kept, or with the default-tangent flag (first column, 1). The normal matrix is the upper
/// 3x3, inverse-transposed with kMergedTransformInverseTransposeNormals. Common layouts take
/// the vector kernels (the normal right after the position, at most 5 extra words in the
/// same stream, no fills); all others a scalar kernel.
void TransformVerticesForMergedDraw(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount,
                                    const void* source, int32_t normalOffset, int32_t tangentOffset, uint32_t stride,
                                    const void* extraSource, uint32_t extraSize, uint32_t extraStride,
                                    uint32_t fillFlags);
/// Output bytes per vertex of TransformVerticesForMergedDraw for the same arguments.
uint32_t GetMergedTransformOutputSize(bool hasNormal, bool hasTangent, uint32_t extraSize, uint32_t fillFlags);

/// Sprite vertices (position, texture coordinate: 20 bytes each, `sourceBytes` of them)
/// written by the vector kernel for the wanted channels: position, [normal], colour, uv,
/// [tangent], the tangent only together with the normal.
void TransformSpriteVertices(void* destination, const Matrix4x4f& matrix, const void* source, uint32_t sourceBytes,
                             uint32_t color, bool withNormals, bool withTangents);

/// IEEE half to float.
float HalfToFloat(uint16_t half);
