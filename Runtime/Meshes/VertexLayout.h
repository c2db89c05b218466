#pragma once
// Vertex layouts of meshes and generated geometry: the default format of each channel, the
// single-stream packing of a channel selection, and the 32-byte key by which vertex formats
// are interned and ordered.

#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

/// A channel's storage: component format and component count.
struct ChannelFormat {
  uint8_t format;
  uint8_t dimension;
};

/// Position float x3, normal float x3, colour bytes x4, texture coordinates 0-3 float x2,
/// tangent float x4.
extern const ChannelFormat kDefaultVertexChannelFormats[kShaderChannelCount];

/// Packs the channels of `channelMask` one after another into stream 0, in channel order,
/// with the formats of the table; channels outside the mask are left as they are in `out`.
/// Answers the stride (0 for an empty mask, which writes nothing).
uint32_t BuildVertexChannelLayout(uint32_t channelMask, const ChannelFormat formats[kShaderChannelCount],
                                  VertexChannelLayout& out);

/// The same packing over maskA | maskB: a channel of maskA takes its format from formatsA,
/// any other from formatsB.
uint32_t BuildVertexChannelLayoutForStreams(uint32_t maskA, const ChannelFormat formatsA[kShaderChannelCount],
                                            uint32_t maskB, const ChannelFormat formatsB[kShaderChannelCount],
                                            VertexChannelLayout& out);
/// Packed offsets of the selected channels in channel order (written only for selected
/// channels, and only when `offsets` is given); answers the stride.
uint32_t ComputeChannelOffsets(uint32_t channelMask, const ChannelFormat formats[kShaderChannelCount],
                               uint32_t* offsets);

/// The eight channel records of a layout, compared as 32 unsigned bytes, first byte first.
using VertexFormatKey = VertexChannelLayout;

struct VertexFormatKeyLess {
  bool operator()(const VertexFormatKey& a, const VertexFormatKey& b) const {
    return std::memcmp(&a, &b, sizeof(VertexFormatKey)) < 0;
  }
};
