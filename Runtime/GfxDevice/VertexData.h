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
uint32_t BuildMergedVertexLayout(const VertexChannelLayout& source, uint32_t channels,
                                 VertexChannelLayout& out);

/// Writes `count` vertices from `firstVertex` of `source` into `destination` laid out as
/// `layout`: positions, normals and tangents transformed by `matrix`, other channels copied,
/// channels named in `fillFlags` that the source lacks written with defaults (the normal
/// (0,0,1) and tangent (1,0,0) turned by the matrix: its third and first columns, the
/// tangent with w 1; white colour), other missing channels with zeros.
void TransformMergedVertices(const Matrix4x4f& matrix, const VertexDataView& source, uint32_t firstVertex,
                             uint32_t count, const VertexChannelLayout& layout, uint32_t stride,
                             uint8_t* destination, uint32_t fillFlags);

/// IEEE half to float.
float HalfToFloat(uint16_t half);
