#pragma once
// Inside the stand-in: what a render encoder holds for its draws, and the software rasteriser
// that draws them into the attachments' bytes: pixel centres at half pixels, the top-left rule
// on 1/256-pixel vertices (each row's covered span found from the edge functions, stepped
// exactly), depth-range clipping, the stencil and depth tests, the pipeline's blend and write
// mask (the 8-bit formats and the common blend pairs read and written directly, to the same
// bytes as the generic path), nearest and bilinear sampling, minified from the mipmap levels the
// GL rules pick from the level of detail a kernel derives from its quad, comparison sampling of
// depth textures, cube sampling, each fragment's window position and, for a kernel that takes
// derivatives, its 2 x 2 quad's neighbours. Resolve textures take their attachment at the end
// of a pass.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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

/// Four floats operated on at once through the compiler's vector extension: each lane gets what
/// the same scalar operations in the same order give.
using MTLFloat4 = float __attribute__((vector_size(16)));
using MTLInt4 = int32_t __attribute__((vector_size(16)));
inline MTLFloat4 MTLLoad4(const float* p) {
  MTLFloat4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void MTLStore4(const MTLFloat4& v, float* p) { std::memcpy(p, &v, sizeof v); }
/// std::clamp(v, 0, 1) in each lane.
inline MTLFloat4 MTLClampUnit4(const MTLFloat4& v) {
  const MTLFloat4 zero = {}, one = zero + 1.0f;
  return v < zero ? zero : (one < v ? one : v);
}

/// The unorm byte's value (i / 255, as the division gives it): 8-bit channels read through it.
inline constexpr std::array<float, 256> kMTLUnitOfByte = [] {
  std::array<float, 256> unit{};
  for (int i = 0; i < 256; ++i) unit[size_t(i)] = float(i) / 255.0f;
  return unit;
}();
/// A value as a unorm byte: clamped, scaled and rounded to the nearest.
inline uint8_t MTLUnitToByte(float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

/// An 8-bit unorm format read and written directly: the byte of red, green, blue and alpha
/// (-1 for a channel the format lacks, which reads 0, or 1 for alpha).
template <int Red, int Green, int Blue, int Alpha>
struct MTLBytePixel {
  static constexpr int kChannels[4] = {Red, Green, Blue, Alpha};
  static constexpr uint32_t kBytes = uint32_t(std::max({Red, Green, Blue, Alpha}) + 1);
  // The four channels are gathered in registers and stored at once: a reader taking them back as
  // one load then need not wait for four separate stores.
  [[gnu::always_inline]] static void Decode(const uint8_t* p, float (&out)[4]) {
    MTLStore4(MTLFloat4{Channel<0>(p), Channel<1>(p), Channel<2>(p), Channel<3>(p)}, out);
  }
  // MTLUnitToByte in each lane.
  [[gnu::always_inline]] static void Encode(const float (&c)[4], uint8_t* p) {
    const MTLInt4 bytes = __builtin_convertvector(MTLClampUnit4(MTLLoad4(c)) * 255.0f + 0.5f, MTLInt4);
    Put<0>(bytes, p), Put<1>(bytes, p), Put<2>(bytes, p), Put<3>(bytes, p);
  }

 private:
  template <int I>
  [[gnu::always_inline]] static float Channel(const uint8_t* p) {
    if constexpr (kChannels[I] < 0)
      return I == 3 ? 1.0f : 0.0f;
    else
      return kMTLUnitOfByte[p[kChannels[I]]];
  }
  template <int I>
  [[gnu::always_inline]] static void Put(const MTLInt4& bytes, uint8_t* p) {
    if constexpr (kChannels[I] >= 0) p[kChannels[I]] = uint8_t(bytes[I]);
  }
};
/// Calls `use` with the format's MTLBytePixel; false (without calling it) for the other formats.
template <class Use>
bool MTLWithBytePixel(MTLPixelFormat format, Use&& use) {
  switch (format) {
    case MTLPixelFormatRGBA8Unorm:
    case MTLPixelFormatRGBA8Unorm_sRGB: use(MTLBytePixel<0, 1, 2, 3>{}); return true;
    case MTLPixelFormatBGRA8Unorm:
    case MTLPixelFormatBGRA8Unorm_sRGB: use(MTLBytePixel<2, 1, 0, 3>{}); return true;
    case MTLPixelFormatR8Unorm:
    case MTLPixelFormatR8Unorm_sRGB: use(MTLBytePixel<0, -1, -1, -1>{}); return true;
    case MTLPixelFormatA8Unorm: use(MTLBytePixel<-1, -1, -1, 0>{}); return true;
    default: return false;
  }
}

/// Draws `count` vertices (through 16- or 32-bit indices when given) with the pipeline into the
/// state's attachments.
void MTLRasterize(MTLRenderCommandEncoder::DrawState& state, const MTLRenderPipelineState& pipeline,
                  MTLPrimitiveType type, uint64_t count, const void* indices, MTLIndexType indexType, uint64_t first);
