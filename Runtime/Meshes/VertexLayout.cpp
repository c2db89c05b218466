#include "Runtime/Meshes/VertexLayout.h"

const ChannelFormat kDefaultVertexChannelFormats[kShaderChannelCount] = {
    {kChannelFormatFloat, 3}, {kChannelFormatFloat, 3}, {kChannelFormatColor, 4}, {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 4},
};

uint32_t BuildVertexChannelLayout(uint32_t channelMask, const ChannelFormat formats[kShaderChannelCount],
                                  VertexChannelLayout& out) {
  uint32_t stride = 0;
  for (int c = 0; c < kShaderChannelCount; ++c) {
    if (!(channelMask & (1u << c))) continue;
    ChannelInfo& info = out.channels[c];
    info.stream = 0;
    info.offset = static_cast<uint8_t>(stride);
    info.format = formats[c].format;
    info.dimension = formats[c].dimension;
    stride += GetChannelFormatSize(info.format) * info.dimension;
  }
  return stride;
}
