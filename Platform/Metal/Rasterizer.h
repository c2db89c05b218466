#pragma once
// Inside the stand-in: what a render encoder holds for its draws, and the software rasteriser
// that draws them into the attachments' bytes.

#include <cstdint>

#include "Platform/Metal/Metal.h"

constexpr int kMTLMaxBoundBuffers = 31;

struct MTLRenderCommandEncoder::DrawState {
  struct Attachment {
    MTLTexture* texture = nullptr;  // retained
    MTLTexture* resolve = nullptr;  // retained
    uint64_t level = 0, slice = 0;
  };
  struct BoundBuffer {
    MTLBuffer* buffer = nullptr;  // retained
    uint64_t offset = 0;
  };
  Attachment color[kMTLMaxColorAttachments];
  Attachment depth, stencil;
  MTLDepthStencilState* depthStencil = nullptr;  // retained; null: no test, no write
  uint32_t stencilReference = 0;
  MTLCullMode cull = MTLCullModeNone;
  MTLWinding winding = MTLWindingClockwise;
  MTLViewport viewport;
  MTLScissorRect scissor;
  BoundBuffer vertexBuffers[kMTLMaxBoundBuffers];
  BoundBuffer fragmentBuffers[kMTLMaxBoundBuffers];
  MTLTexture* vertexTextures[kMTLKernelTextures] = {};       // retained
  MTLTexture* fragmentTextures[kMTLKernelTextures] = {};     // retained
  MTLSamplerState* vertexSamplers[kMTLKernelTextures] = {};  // retained
  MTLSamplerState* fragmentSamplers[kMTLKernelTextures] = {};
  uint64_t rasterizedTriangles = 0;

  ~DrawState();
};

/// The kit's comparison functions, shared by the depth and stencil tests and comparison sampling.
bool MTLCompare(MTLCompareFunction function, float incoming, float stored);
bool MTLCompare(MTLCompareFunction function, uint8_t incoming, uint8_t stored);

/// Draws `count` vertices (through 16- or 32-bit indices when given) with the pipeline into the
/// state's attachments.
void MTLRasterize(MTLRenderCommandEncoder::DrawState& state, const MTLRenderPipelineState& pipeline,
                  MTLPrimitiveType type, uint64_t count, const void* indices, MTLIndexType indexType, uint64_t first);
