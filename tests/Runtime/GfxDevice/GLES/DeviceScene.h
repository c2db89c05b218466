#pragma once
// The pieces of the OpenGL ES device's golden scenes ("device_scene", "vertex_input_quads")
// that any device front draws the same way: the GLSL program text, the scenes' frame start, and
// the flat-coloured quads drawn through the device's buffers and declaration.

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

/// The vertex-input scene ("vertex_input_quads"): on black, an orange quad at the lower left
/// and a cyan one at the upper right, on pixel edges; each quad is four vertices of the list
/// drawn with the indices 0 1 2 0 2 3.
struct SceneVertex {
  float x, y;
  uint8_t r, g, b, a;
};
inline constexpr SceneVertex kVertexInputQuads[8] = {{-1.0f, -1.0f, 255, 128, 0, 255}, {0.0f, -1.0f, 255, 128, 0, 255},
                                                     {0.0f, 0.0f, 255, 128, 0, 255},   {-1.0f, 0.0f, 255, 128, 0, 255},
                                                     {0.25f, 0.25f, 0, 255, 255, 255}, {1.0f, 0.25f, 0, 255, 255, 255},
                                                     {1.0f, 1.0f, 0, 255, 255, 255},   {0.25f, 1.0f, 0, 255, 255, 255}};

/// The scene's program; with inBlock its matrix and tint live in a uniform block.
inline std::string DeviceSceneProgramSource(bool desktop, bool inBlock = false) {
  const std::string version = desktop ? "#version 330\n" : "#version 300 es\n";
  const std::string uniforms = inBlock ? "layout(std140) uniform Globals { mat4 glstate_matrix_mvp; vec4 _Tint; };\n"
                                       : "uniform mat4 glstate_matrix_mvp;\nuniform vec4 _Tint;\n";
  return version + uniforms +
         "#ifdef VERTEX\nin vec2 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 vColor;\n"
         "void main() { gl_Position = glstate_matrix_mvp * vec4(in_POSITION0, 0.0, 1.0);"
         " vColor = in_COLOR0 * _Tint; }\n#endif\n"
         "#ifdef FRAGMENT\nin highp vec4 vColor;\nout highp vec4 fragColor;\n"
         "void main() { fragColor = vColor; }\n#endif\n";
}

/// The vertex program alone bound with the sheet's values (its uniforms laid into `block`), on a
/// device front that takes its shaders by stage.
template <class Device>
void BindDeviceSceneProgram(Device& device, GpuProgram* program, GpuProgramParameters& parameters,
                            dynamic_array<uint8_t>& block, const ShaderPropertySheet& sheet) {
  parameters.PrepareValues(&sheet, nullptr, device.GetBuiltinParamValues(), block, nullptr, nullptr);
  GpuProgram* stages[kShaderStageCount] = {};
  const uint8_t* blocks[kShaderStageCount] = {};
  stages[kShaderStageVertex] = program;
  blocks[kShaderStageVertex] = block.data();
  device.SetShaders(stages, nullptr, blocks);
}

/// One quad of four `SceneVertex` from `vertexBuffer`, drawn with the indices 0 1 2 0 2 3 of
/// `indexBuffer`.
inline void DrawDeviceSceneBuffers(GfxDevice& device, const VertexInputAssignment& inputs, GfxBuffer* vertexBuffer,
                                   GfxBuffer* indexBuffer) {
  VertexChannelLayout layout{};
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 2};
  layout.channels[kShaderChannelColor] = {0, 8, kChannelFormatColor, 4};
  VertexStreamSource stream;
  stream.buffer = vertexBuffer;
  stream.stride = sizeof(SceneVertex);
  DrawBuffersRange range;
  range.indexCount = 6;
  range.vertexCount = 4;
  device.DrawFromBuffers(indexBuffer, &stream, 1, &range, 1, device.GetVertexDeclaration(layout), inputs);
}

/// One full-viewport quad of a flat colour; its buffers are deleted after the draw.
inline void DrawDeviceSceneQuad(GfxDevice& device, const VertexInputAssignment& inputs, uint8_t r, uint8_t g,
                                uint8_t b) {
  const SceneVertex vertices[4] = {
      {-1, -1, r, g, b, 255}, {1, -1, r, g, b, 255}, {1, 1, r, g, b, 255}, {-1, 1, r, g, b, 255}};
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  GfxBuffer* vertexBuffer = device.CreateVertexBuffer();
  GfxBuffer* indexBuffer = device.CreateIndexBuffer();
  device.UpdateBuffer(vertexBuffer, kGfxBufferUsageStatic, 0, sizeof(vertices), vertices, 0);
  device.UpdateBuffer(indexBuffer, kGfxBufferUsageStatic, 0, sizeof(indices), indices, 0);
  DrawDeviceSceneBuffers(device, inputs, vertexBuffer, indexBuffer);
  device.DeleteBuffer(vertexBuffer);
  device.DeleteBuffer(indexBuffer);
}

/// A frame over the whole 64 x 64 screen cleared to a colour (the caller began it): no depth,
/// no culling, identity matrices.
inline void BeginDeviceSceneFrame(GfxDevice& device, const ColorRGBAf& clear) {
  device.SetViewport(RectInt{0, 0, 64, 64});
  device.Clear(kRTSetupClearColor | kRTSetupClearDepth, clear, 1.0f, 0);
  GfxDepthState noDepth;
  noDepth.depthWrite = 0;
  noDepth.depthFunc = kFuncDisabled;
  device.SetDepthState(device.CreateDepthState(noDepth));
  GfxRasterState noCull;
  noCull.cullMode = kCullOff;
  device.SetRasterState(device.CreateRasterState(noCull));
  device.SetViewMatrix(Matrix4x4f::identity);
  device.SetProjectionMatrix(Matrix4x4f::identity);
  device.SetWorldMatrix(Matrix4x4f::identity);
}

/// The device scene's quads (program bound, frame begun on dark blue): a red quad scaled to the
/// centre half, then a green one added over its right half with additive blending.
inline void DrawDeviceSceneQuads(GfxDevice& device, const VertexInputAssignment& inputs) {
  Matrix4x4f world;
  world.SetScale(Vector3f(0.5f, 0.5f, 1.0f));
  device.SetWorldMatrix(world);
  DrawDeviceSceneQuad(device, inputs, 255, 0, 0);
  GfxBlendState additive;
  additive.srcBlend = additive.dstBlend = additive.srcBlendAlpha = additive.dstBlendAlpha = kBlendOne;
  device.SetBlendState(device.CreateBlendState(additive));
  Matrix4x4f right;
  right.SetTranslate(Vector3f(0.75f, 0.0f, 0.0f));
  device.SetWorldMatrix(right * world);
  DrawDeviceSceneQuad(device, inputs, 0, 255, 0);
}
