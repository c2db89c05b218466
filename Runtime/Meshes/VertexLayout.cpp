#include "Runtime/Meshes/VertexLayout.h"

const ChannelFormat kDefaultVertexChannelFormats[kShaderChannelCount] = {
    {kChannelFormatFloat, 3}, {kChannelFormatFloat, 3}, {kChannelFormatColor, 4}, {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 4},
};

uint32_t BuildVertexChannelLayoutForStreams(uint32_t maskA, const ChannelFormat formatsA[kShaderChannelCount],
                                            uint32_t maskB, const ChannelFormat formatsB[kShaderChannelCount],
                                            VertexChannelLayout& out) {
  uint32_t stride = 0;
  for (int c = 0; c < kShaderChannelCount; ++c) {
    const uint32_t bit = 1u << c;
    if (!((maskA | maskB) & bit)) continue;
    const ChannelFormat& format = (maskA & bit) ? formatsA[c] : formatsB[c];
    ChannelInfo& info = out.channels[c];
    info.stream = 0;
    info.offset = static_cast<uint8_t>(stride);
    info.format = format.format;
    info.dimension = format.dimension;
    stride += GetChannelFormatSize(info.format) * info.dimension;
  }
  return stride;
}

uint32_t BuildVertexChannelLayout(uint32_t channelMask, const ChannelFormat formats[kShaderChannelCount],
                                  VertexChannelLayout& out) {
  return BuildVertexChannelLayoutForStreams(channelMask, formats, 0, formats, out);
}

uint32_t ComputeChannelOffsets(uint32_t channelMask, const ChannelFormat formats[kShaderChannelCount],
                               uint32_t* offsets) {
  uint32_t stride = 0;
  for (int c = 0; c < kShaderChannelCount; ++c) {
    if (!(channelMask & (1u << c))) continue;
    if (offsets) offsets[c] = stride;
    stride += GetChannelFormatSize(formats[c].format) * formats[c].dimension;
  }
  return stride;
}
