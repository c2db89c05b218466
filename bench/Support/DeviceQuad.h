/*
 * The constructor uploads the corners and indices once and records the stream, range and channel
 * layout, so Draw only passes stored values to the device, and Release, which no destructor calls,
 * must follow the last Draw.
 */
#pragma once
// One position-only quad in static device buffers, drawn straight through the device: the raw
// draw the rendering benchmarks set their engine paths against.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"

struct DeviceQuad {
  explicit DeviceQuad(GfxDevice& device) {
    const float vertices[4][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    // Both triangles run the same way round and share the diagonal from corner 0 to corner 2.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    vertexBuffer = device.CreateVertexBuffer();
    indexBuffer = device.CreateIndexBuffer();
    device.UpdateBuffer(vertexBuffer, kGfxBufferUsageStatic, 0, sizeof(vertices), vertices, 0);
    device.UpdateBuffer(indexBuffer, kGfxBufferUsageStatic, 0, sizeof(indices), indices, 0);
    VertexChannelLayout layout{};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    declaration = device.GetVertexDeclaration(layout);
    stream.buffer = vertexBuffer;
    // Three 4-byte floats, the packed size of one row of vertices; it has to change with the
    // layout's component count.
    stream.stride = 12;
    range.indexCount = 6;
    range.vertexCount = 4;
    inputs.Assign(kVertexInputPosition, kShaderChannelVertex);
  }
  void Draw(GfxDevice& device) const {
    device.DrawFromBuffers(indexBuffer, &stream, 1, &range, 1, declaration, inputs);
  }
  void Release(GfxDevice& device) {
    device.DeleteBuffer(vertexBuffer);
    device.DeleteBuffer(indexBuffer);
  }
  GfxBuffer* vertexBuffer;
  GfxBuffer* indexBuffer;
  VertexDeclaration* declaration;
  VertexStreamSource stream;
  DrawBuffersRange range;
  VertexInputAssignment inputs;
};
