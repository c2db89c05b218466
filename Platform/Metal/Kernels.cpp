// The stand-in's kernels: the C++ functions a library's functions run in place of compiled
// shaders, their registry, and the pixel reading and writing and texture sampling they share
// with the rasteriser.
//
// A library's source names its kernel by a marker line ("// kernel: name"): the test kernels
// "vprog", "fshader", "flat_color", "vertex_color", "textured" and "clear", and the kernels of
// the built-in shaders' Metal programs, whose constant layouts, textures and vertex inputs
// StandInPrograms.h gives both to them and to the shader build (tools/DefaultResources writes a
// Metal vertex and fragment entry beside each GLSL entry that has a kernel, and a "metal"
// sub-program beside each GLSL one in the shader text; a shader without one reports "Shader
// Unsupported" at load on the Metal device). Kernels here: sprites, unlit colour and texture,
// blit, clear, the GUI texture and its clipped forms, font text, the UI default and its alpha
// clip, the widget toolkit's shaders, the error shader, the lens flare, the particles and the
// lit ones; every variant of the lit shader's passes, one kernel a pass with its variant's flags
// spelt by its name (the base pass unshadowed, through the screen-space mask or its shadow map
// compared in hardware or after reading, softly or not, with four vertex lights or the lightmap;
// the point, spot, directional and cookie lights added, shadowed likewise or by a cube of packed
// distances; the vertex pass; each in its three fogs; the shadow caster, packing a point light's
// distance; the meta pass); the screen-space shadow collector (cascades by split distances or
// split spheres); the cube-map and six-faced skies; the standard shader's base, added-light,
// shadow-caster and meta passes through the lit one's kernel. DeferredKernels.cpp adds the
// deferred and light pre-pass kernels through the helpers of KernelSupport.h.
//
// A fragment kernel gives one colour, written to the first colour attachment, so deferred
// shading's G-buffer pass into four targets cannot be drawn on the stand-in (the player's
// capabilities never take that path; its lights, reflections and final pass have kernels).
//
// Sections: Pixels; Sampling; The built-in kernels; The built-in shaders' kernels
// (StandInPrograms.h gives their constants and inputs); Lit shading; Skies; The helpers other
// kernel sources share (KernelSupport.h).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "Platform/Metal/KernelSupport.h"
#include "Platform/Metal/Metal.h"
#include "Platform/Metal/Rasterizer.h"
#include "Platform/Metal/StandInPrograms.h"

// --- Pixels --------------------------------------------------------------------------------------

namespace {

float HalfToFloat(uint16_t h) {
  const uint32_t sign = uint32_t(h & 0x8000u) << 16;
  const uint32_t exponent = (h >> 10) & 0x1Fu;
  uint32_t mantissa = h & 0x3FFu;
  uint32_t bits;
  if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign;
    } else {  // subnormal: normalise it
      int32_t e = -1;
      do {
        ++e;
        mantissa <<= 1;
      } while (!(mantissa & 0x400u));
      bits = sign | (uint32_t(127 - 15 - e) << 23) | ((mantissa & 0x3FFu) << 13);
    }
  } else if (exponent == 31) {
    bits = sign | 0x7F800000u | (mantissa << 13);
  } else {
    bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
  }
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

uint16_t FloatToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
  const uint32_t mantissa = bits & 0x7FFFFFu;
  if (exponent <= 0) return uint16_t(sign);
  if (exponent >= 31) return uint16_t(sign | 0x7C00u);
  return uint16_t(sign | (uint32_t(exponent) << 10) | (mantissa >> 13));
}

// Components of the half and float formats (0 for the others).
int HalfComponents(MTLPixelFormat format) {
  return format == MTLPixelFormatR16Float      ? 1
         : format == MTLPixelFormatRG16Float   ? 2
         : format == MTLPixelFormatRGBA16Float ? 4
                                               : 0;
}
int FloatComponents(MTLPixelFormat format) {
  return format == MTLPixelFormatR32Float      ? 1
         : format == MTLPixelFormatRG32Float   ? 2
         : format == MTLPixelFormatRGBA32Float ? 4
                                               : 0;
}

}  // namespace

bool MTLDecodePixel(MTLPixelFormat format, const uint8_t* p, float (&out)[4]) {
  if (MTLWithBytePixel(format, [&](auto pixel) { pixel.Decode(p, out); })) return true;
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  switch (format) {
    case MTLPixelFormatDepth32Float: std::memcpy(&out[0], p, 4); return true;
    case MTLPixelFormatR16Unorm: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      out[0] = float(v) / 65535.0f;
      return true;
    }
    case MTLPixelFormatB5G6R5Unorm: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      out[0] = float(v & 31u) / 31.0f, out[1] = float((v >> 5) & 63u) / 63.0f, out[2] = float(v >> 11) / 31.0f;
      return true;
    }
    case MTLPixelFormatA1BGR5Unorm: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      out[3] = float(v & 1u), out[2] = float((v >> 1) & 31u) / 31.0f, out[1] = float((v >> 6) & 31u) / 31.0f,
      out[0] = float(v >> 11) / 31.0f;
      return true;
    }
    case MTLPixelFormatABGR4Unorm: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      out[3] = float(v & 15u) / 15.0f, out[2] = float((v >> 4) & 15u) / 15.0f, out[1] = float((v >> 8) & 15u) / 15.0f,
      out[0] = float(v >> 12) / 15.0f;
      return true;
    }
    default: break;
  }
  for (int i = 0; i < HalfComponents(format); ++i) {
    uint16_t h;
    std::memcpy(&h, p + 2 * i, 2);
    out[i] = HalfToFloat(h);
  }
  if (const int n = FloatComponents(format)) std::memcpy(out, p, size_t(4 * n));
  return HalfComponents(format) != 0 || FloatComponents(format) != 0;
}

bool MTLEncodePixel(MTLPixelFormat format, const float (&c)[4], uint8_t* p) {
  if (MTLWithBytePixel(format, [&](auto pixel) { pixel.Encode(c, p); })) return true;
  for (int i = 0; i < HalfComponents(format); ++i) {
    const uint16_t h = FloatToHalf(c[i]);
    std::memcpy(p + 2 * i, &h, 2);
  }
  if (const int n = FloatComponents(format)) std::memcpy(p, c, size_t(4 * n));
  return HalfComponents(format) != 0 || FloatComponents(format) != 0;
}

namespace {
// RGBA8 channel C of an 8-bit format's pixel: its byte, or 0 for a channel it lacks (alpha 255).
template <class Pixel, int C>
[[gnu::always_inline]] inline uint32_t ByteChannel(const uint8_t* p) {
  if constexpr (Pixel::kChannels[C] >= 0)
    return uint32_t(p[Pixel::kChannels[C]]) << (8 * C);
  else
    return C == 3 ? 0xFF000000u : 0u;
}
// An 8-bit format's pixels as RGBA8 bytes, each pixel read whole before it is written, so the two
// may share memory.
template <class Pixel>
void BytePixelsToRGBA8(const uint8_t* in, size_t count, uint8_t* out) {
  static_assert(std::endian::native == std::endian::little);
  for (size_t i = 0; i < count; ++i, in += Pixel::kBytes, out += 4) {
    uint8_t p[Pixel::kBytes];
    std::memcpy(p, in, Pixel::kBytes);
    const uint32_t rgba =
        ByteChannel<Pixel, 0>(p) | ByteChannel<Pixel, 1>(p) | ByteChannel<Pixel, 2>(p) | ByteChannel<Pixel, 3>(p);
    std::memcpy(out, &rgba, 4);
  }
}
}  // namespace

bool MTLPixelsToRGBA8(MTLPixelFormat format, const uint8_t* in, size_t count, uint8_t* out) {
  if (MTLWithBytePixel(format, [&](auto pixel) { BytePixelsToRGBA8<decltype(pixel)>(in, count, out); })) return true;
  float value[4];
  const uint8_t zero[16] = {};  // the widest pixel: whether the format is read at all
  if (!MTLDecodePixel(format, zero, value)) return false;
  const uint32_t bytes = MTLPixelFormatBytesPerPixel(format);
  for (size_t i = 0; i < count; ++i, in += bytes, out += 4) {
    MTLDecodePixel(format, in, value);
    MTLEncodePixel(MTLPixelFormatRGBA8Unorm, value, out);
  }
  return true;
}

// --- Sampling ------------------------------------------------------------------------------------

MTLSampling MTLSamplingOf(const MTLSamplerState* sampler) {
  MTLSampling sampling;
  if (!sampler) return sampling;
  sampling.linear = sampler->magFilter == MTLSamplerMinMagFilterLinear;
  sampling.minLinear = sampler->minFilter == MTLSamplerMinMagFilterLinear;
  sampling.mipFilter = sampler->mipFilter;
  sampling.repeatS = sampler->sAddressMode == MTLSamplerAddressModeRepeat;
  sampling.repeatT = sampler->tAddressMode == MTLSamplerAddressModeRepeat;
  return sampling;
}

namespace {
// Inlined: a bilinear sample wraps four places, and most are inside the texture already.
[[gnu::always_inline]] inline int64_t Wrap(int64_t i, int64_t size, bool repeat) {
  if (i >= 0 && i < size) return i;
  if (repeat) return ((i % size) + size) % size;
  return std::clamp<int64_t>(i, 0, size - 1);
}

// One level of a slice, of w x h texels read through `texel(x, y, out)` (x and y wrapped or
// clamped), at the nearest texel or mixed bilinearly from the four nearest.
template <int N, class TexelOf>
void Filter(int64_t w, int64_t h, bool linear, const MTLSampling& s, float u, float v, TexelOf texel, float (&out)[N]) {
  if (!linear) {
    texel(Wrap(int64_t(std::floor(u * float(w))), w, s.repeatS), Wrap(int64_t(std::floor(v * float(h))), h, s.repeatT),
          out);
    return;
  }
  const float fx = u * float(w) - 0.5f, fy = v * float(h) - 0.5f;
  const float x0f = std::floor(fx), y0f = std::floor(fy);
  const float ax = fx - x0f, ay = fy - y0f;
  const int64_t x0 = int64_t(x0f), y0 = int64_t(y0f);
  const int64_t left = Wrap(x0, w, s.repeatS), right = Wrap(x0 + 1, w, s.repeatS);
  const int64_t upper = Wrap(y0, h, s.repeatT), lower = Wrap(y0 + 1, h, s.repeatT);
  float t00[N], t10[N], t01[N], t11[N];
  texel(left, upper, t00);
  texel(right, upper, t10);
  texel(left, lower, t01);
  texel(right, lower, t11);
  auto mix = [&](auto a, auto b, auto c, auto d) {
    const auto top = a + (b - a) * ax;
    const auto bottom = c + (d - c) * ax;
    return top + (bottom - top) * ay;
  };
  if constexpr (N == 4) {
    MTLStore4(mix(MTLLoad4(t00), MTLLoad4(t10), MTLLoad4(t01), MTLLoad4(t11)), out);
  } else {
    for (int i = 0; i < N; ++i) out[i] = mix(t00[i], t10[i], t01[i], t11[i]);
  }
}

// The bytes of level 0 of the slice and their texel size, or null when the stand-in cannot read them.
const uint8_t* SliceBytes(const MTLTexture* texture, uint64_t slice, uint32_t& bpp) {
  bpp = texture ? MTLPixelFormatBytesPerPixel(texture->pixelFormat()) : 0;
  return texture && bpp != 0 && slice < texture->arrayLength() ? texture->levelBytes(0, slice) : nullptr;
}

void SampleLevel(const MTLTexture* texture, uint64_t slice, uint64_t level, bool linear, const MTLSampling& s, float u,
                 float v, float (&out)[4]) {
  if (slice >= texture->arrayLength() || level >= texture->mipmapLevelCount()) return;
  const uint64_t w = texture->levelWidth(level);
  const int64_t h = int64_t(texture->levelHeight(level));
  const uint8_t* base = texture->levelBytes(level, slice);
  auto filterWith = [&](uint32_t bpp, auto decode) {
    Filter(
        int64_t(w), h, linear, s, u, v,
        [&](int64_t x, int64_t y, float(&texel)[4]) { decode(base + (uint64_t(y) * w + uint64_t(x)) * bpp, texel); },
        out);
  };
  // The 8-bit formats read their bytes directly; the others through the generic decode.
  const MTLPixelFormat format = texture->pixelFormat();
  if (MTLWithBytePixel(format, [&](auto pixel) {
        using Pixel = decltype(pixel);
        filterWith(Pixel::kBytes, [](const uint8_t* p, float(&texel)[4]) { Pixel::Decode(p, texel); });
      }))
    return;
  if (const uint32_t bpp = MTLPixelFormatBytesPerPixel(format))
    filterWith(bpp, [format](const uint8_t* p, float(&texel)[4]) { MTLDecodePixel(format, p, texel); });
}

// Magnified from level 0, or minified from the level (or the two levels mixed) that the level of
// detail picks as the mip filter says: the nearest level past a half, or the two around it.
void SampleSlice(const MTLTexture* texture, uint64_t slice, const MTLSampling& s, float u, float v, float (&out)[4]) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  if (!texture || !std::isfinite(u) || !std::isfinite(v)) return;
  // A linear magnification beside a nearest minification between levels switches at a half.
  const float switchOver = s.linear && !s.minLinear && s.mipFilter != MTLSamplerMipFilterNotMipmapped ? 0.5f : 0.0f;
  const uint64_t last = texture->mipmapLevelCount() - 1;
  if (!(s.lod > switchOver)) return SampleLevel(texture, slice, 0, s.linear, s, u, v, out);
  if (s.mipFilter == MTLSamplerMipFilterNotMipmapped || last == 0)
    return SampleLevel(texture, slice, 0, s.minLinear, s, u, v, out);
  if (s.mipFilter == MTLSamplerMipFilterNearest) {
    const float nearest = s.lod <= 0.5f ? 0.0f : std::ceil(s.lod + 0.5f) - 1.0f;
    return SampleLevel(texture, slice, uint64_t(std::min(nearest, float(last))), s.minLinear, s, u, v, out);
  }
  const uint64_t first = uint64_t(std::min(std::floor(s.lod), float(last))), second = std::min(first + 1, last);
  const float along = first == last ? 0.0f : s.lod - std::floor(s.lod);
  float a[4] = {0, 0, 0, 1}, b[4] = {0, 0, 0, 1};
  SampleLevel(texture, slice, first, s.minLinear, s, u, v, a);
  SampleLevel(texture, slice, second, s.minLinear, s, u, v, b);
  for (int i = 0; i < 4; ++i) out[i] = a[i] + (b[i] - a[i]) * along;
}

template <class T>
bool Passes(MTLCompareFunction function, T incoming, T stored) {
  switch (function) {
    case MTLCompareFunctionNever: return false;
    case MTLCompareFunctionLess: return incoming < stored;
    case MTLCompareFunctionEqual: return incoming == stored;
    case MTLCompareFunctionLessEqual: return incoming <= stored;
    case MTLCompareFunctionGreater: return incoming > stored;
    case MTLCompareFunctionNotEqual: return incoming != stored;
    case MTLCompareFunctionGreaterEqual: return incoming >= stored;
    case MTLCompareFunctionAlways: return true;
  }
  return true;
}
}  // namespace

bool MTLCompare(MTLCompareFunction function, float incoming, float stored) {
  return Passes(function, incoming, stored);
}
bool MTLCompare(MTLCompareFunction function, uint8_t incoming, uint8_t stored) {
  return Passes(function, incoming, stored);
}

void MTLSampleTexture(const MTLTexture* texture, const MTLSampling& s, float u, float v, float (&out)[4]) {
  SampleSlice(texture, 0, s, u, v, out);
}

float MTLLevelOfDetail(const MTLTexture* texture, float dudx, float dvdx, float dudy, float dvdy) {
  if (!texture) return 0.0f;
  const float w = float(texture->width()), h = float(texture->height());
  const float x = std::hypot(dudx * w, dvdx * h), y = std::hypot(dudy * w, dvdy * h);
  return std::log2(std::max(x, y));
}

float MTLSampleCompare(const MTLTexture* texture, const MTLSampling& s, float u, float v, float reference,
                       MTLCompareFunction function) {
  uint32_t bpp = 0;
  const uint8_t* base = SliceBytes(texture, 0, bpp);
  if (!base || !std::isfinite(u) || !std::isfinite(v)) return 1.0f;
  float lit[1];
  Filter(
      int64_t(texture->width()), int64_t(texture->height()), s.linear, s, u, v,
      [&](int64_t x, int64_t y, float(&result)[1]) {
        float texel[4];
        MTLDecodePixel(texture->pixelFormat(), base + (uint64_t(y) * texture->width() + uint64_t(x)) * bpp, texel);
        result[0] = Passes(function, reference, texel[0]) ? 1.0f : 0.0f;
      },
      lit);
  return lit[0];
}

void MTLSampleCube(const MTLTexture* texture, const MTLSampling& s, const float (&d)[3], float (&out)[4]) {
  // The major axis picks the face; the other two, over it, place the point on the face.
  const float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
  uint64_t face;
  float sc, tc, ma;
  if (ax >= ay && ax >= az) {
    face = d[0] >= 0 ? 0 : 1, ma = ax, sc = d[0] >= 0 ? -d[2] : d[2], tc = -d[1];
  } else if (ay >= az) {
    face = d[1] >= 0 ? 2 : 3, ma = ay, sc = d[0], tc = d[1] >= 0 ? d[2] : -d[2];
  } else {
    face = d[2] >= 0 ? 4 : 5, ma = az, sc = d[2] >= 0 ? d[0] : -d[0], tc = -d[1];
  }
  if (!(ma > 0.0f)) {
    out[0] = out[1] = out[2] = 0.0f, out[3] = 1.0f;
    return;
  }
  MTLSampling clamped = s;
  clamped.repeatS = clamped.repeatT = false;
  SampleSlice(texture, face, clamped, 0.5f * (sc / ma + 1.0f), 0.5f * (tc / ma + 1.0f), out);
}

// --- The built-in kernels ------------------------------------------------------------------------
//
// Constant layouts (the engine's per-draw constants at buffer index 0 of each stage):
// flat_color, vertex_color and textured read a column-major float4x4 model-view-projection at
// byte 0 of the vertex constants; vertex_color multiplies its colour by a float4 tint at byte
// 64; flat_color's colour and textured's tint are the float4 at byte 0 of the fragment
// constants; clear reads its colour there too. Constants that are not bound read as identity
// and white.

namespace {

using Attributes = float[kMTLKernelAttributes][4];
using Varyings = float[kMTLKernelVaryings][4];

bool ReadFloats(const MTLKernelResources& r, size_t offset, size_t count, float* out) {
  if (!r.constants || r.constantBytes < offset + 4 * count) return false;
  std::memcpy(out, r.constants + offset, 4 * count);
  return true;
}

void ReadColor(const MTLKernelResources& r, size_t offset, float (&out)[4]) {
  if (!ReadFloats(r, offset, 4, out)) out[0] = out[1] = out[2] = out[3] = 1.0f;
}

// The column-major matrix at `offset` times the vector (identity when it is not bound).
void TransformBy(const MTLKernelResources& r, size_t offset, const float (&in)[4], float (&out)[4]) {
  float m[16];
  if (!ReadFloats(r, offset, 16, m)) {
    std::memcpy(out, in, sizeof out);
    return;
  }
  for (int row = 0; row < 4; ++row)
    out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
}
void Transform(const MTLKernelResources& r, const float (&in)[4], float (&out)[4]) { TransformBy(r, 0, in, out); }

void ClearVertex(MTLKernelVertex& out) { std::memset(&out, 0, sizeof out); }

// The final blit: attribute 0 holds the position in xy and the texture coordinate in zw.
void BlitVertex(const Attributes& a, const MTLKernelResources&, MTLKernelVertex& out) {
  ClearVertex(out);
  out.position[0] = a[0][0], out.position[1] = a[0][1], out.position[2] = 0.0f, out.position[3] = 1.0f;
  out.varyings[0][0] = a[0][2], out.varyings[0][1] = a[0][3];
}
// Samples texture 0 bilinearly and clamped, as the blit's own sampler says.
bool BlitFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  MTLSampling sampling;
  sampling.linear = true;
  MTLSampleTexture(r.textures ? r.textures[0] : nullptr, sampling, v[0][0], v[0][1], color);
  return true;
}

void PassVertex(const Attributes& a, const MTLKernelResources&, MTLKernelVertex& out) {
  ClearVertex(out);
  std::memcpy(out.position, a[0], sizeof out.position);
}
void FlatVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  Transform(r, a[0], out.position);
}
bool ConstantColorFragment(const Varyings&, const MTLKernelResources& r, float (&color)[4]) {
  ReadColor(r, 0, color);
  return true;
}
void VertexColorVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  Transform(r, a[0], out.position);
  float tint[4];
  ReadColor(r, 64, tint);
  for (int i = 0; i < 4; ++i) out.varyings[0][i] = a[1][i] * tint[i];
}
bool VaryingColorFragment(const Varyings& v, const MTLKernelResources&, float (&color)[4]) {
  std::memcpy(color, v[0], sizeof color);
  return true;
}
void TexturedVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  Transform(r, a[0], out.position);
  std::memcpy(out.varyings[0], a[1], sizeof out.varyings[0]);
}
bool TexturedFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float texel[4], tint[4];
  MTLSampleTexture(r.textures ? r.textures[0] : nullptr, MTLSamplingOf(r.samplers ? r.samplers[0] : nullptr), v[0][0],
                   v[0][1], texel);
  ReadColor(r, 0, tint);
  for (int i = 0; i < 4; ++i) color[i] = texel[i] * tint[i];
  return true;
}

// --- The built-in shaders' kernels (StandInPrograms.h gives their constants and inputs) ----------

namespace programs = metal_stand_in;

void SampleSlot(const MTLKernelResources& r, int slot, float u, float v, float (&out)[4]) {
  MTLSampleTexture(r.textures ? r.textures[slot] : nullptr, MTLSamplingOf(r.samplers ? r.samplers[slot] : nullptr), u,
                   v, out);
}
// The same at the uv in varying k's x and y, at the level of detail its change over the fragment's
// quad gives (for kernels that take derivatives; level 0's for the others).
void SampleSlotAt(const Varyings& v, const MTLKernelResources& r, int slot, int k, float (&out)[4]) {
  const MTLTexture* texture = r.textures ? r.textures[slot] : nullptr;
  MTLSampling sampling = MTLSamplingOf(r.samplers ? r.samplers[slot] : nullptr);
  if (r.quadRow && r.quadColumn) {
    const float* row = (*r.quadRow)[k];
    const float* column = (*r.quadColumn)[k];
    sampling.lod = MTLLevelOfDetail(texture, (row[0] - v[k][0]) * r.rowStep, (row[1] - v[k][1]) * r.rowStep,
                                    (column[0] - v[k][0]) * r.columnStep, (column[1] - v[k][1]) * r.columnStep);
  }
  MTLSampleTexture(texture, sampling, v[k][0], v[k][1], out);
}
float ReadScalar(const MTLKernelResources& r, size_t offset, float fallback) {
  float value;
  return ReadFloats(r, offset, 1, &value) ? value : fallback;
}
void Multiply(float (&a)[4], const float (&b)[4]) {
  for (int i = 0; i < 4; ++i) a[i] *= b[i];
}

// Position through the matrix; varying 0 the vertex colour times the tint; varying 1 the uv.
void TintedColorUvVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  Transform(r, a[0], out.position);
  float tint[4];
  ReadColor(r, programs::kVertexColorOffset, tint);
  for (int i = 0; i < 4; ++i) out.varyings[0][i] = a[1][i] * tint[i];
  std::memcpy(out.varyings[1], a[2], sizeof out.varyings[1]);
}
// The same without a tint.
void ColorUvVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  Transform(r, a[0], out.position);
  std::memcpy(out.varyings[0], a[1], sizeof out.varyings[0]);
  std::memcpy(out.varyings[1], a[2], sizeof out.varyings[1]);
}
// Position and the colour of input 1 (Internal-Clear).
void ColorOnlyVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  Transform(r, a[0], out.position);
  std::memcpy(out.varyings[0], a[1], sizeof out.varyings[0]);
}
// Position and the uv of input 1 in varying 1.
void UvVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  Transform(r, a[0], out.position);
  std::memcpy(out.varyings[1], a[1], sizeof out.varyings[1]);
}
// The uv under the texture's scale and offset.
void ScaledUvVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  UvVertex(a, r, out);
  float st[4] = {1, 1, 0, 0};
  ReadFloats(r, programs::kTextureScaleOffsetOffset, 4, st);
  out.varyings[1][0] = a[1][0] * st[0] + st[2];
  out.varyings[1][1] = a[1][1] * st[1] + st[3];
}
// UI/Default also hands the object-space position on for the clip rectangle.
void UIVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  TintedColorUvVertex(a, r, out);
  std::memcpy(out.varyings[2], a[0], sizeof out.varyings[2]);
}

bool SpriteFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  SampleSlotAt(v, r, 0, 1, color);
  Multiply(color, v[0]);
  for (int i = 0; i < 3; ++i) color[i] *= color[3];
  return true;
}
bool SpriteExternalAlphaFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float alpha[4];
  SampleSlotAt(v, r, 0, 1, color);
  SampleSlotAt(v, r, 1, 1, alpha);
  const float enable = ReadScalar(r, 0, 0.0f);
  color[3] += (alpha[0] - color[3]) * enable;
  Multiply(color, v[0]);
  for (int i = 0; i < 3; ++i) color[i] *= color[3];
  return true;
}
bool TextureFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  SampleSlot(r, 0, v[1][0], v[1][1], color);
  return true;
}
bool GUITextureFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  SampleSlot(r, 0, v[1][0], v[1][1], color);
  for (int i = 0; i < 4; ++i) color[i] = 2.0f * color[i] * v[0][i];
  return true;
}
bool FontFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float texel[4];
  SampleSlot(r, 0, v[1][0], v[1][1], texel);
  std::memcpy(color, v[0], sizeof color);
  color[3] *= texel[3];
  return true;
}
bool UIFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float add[4] = {0, 0, 0, 0}, clip[4];
  SampleSlot(r, 0, v[1][0], v[1][1], color);
  ReadFloats(r, programs::kUITextureSampleAddOffset, 4, add);
  for (int i = 0; i < 4; ++i) color[i] = (color[i] + add[i]) * v[0][i];
  if (ReadScalar(r, programs::kUIUseClipRectOffset, 0.0f) > 0.5f &&
      ReadFloats(r, programs::kUIClipRectOffset, 4, clip)) {
    const bool inside = v[2][0] >= clip[0] && v[2][1] >= clip[1] && v[2][0] <= clip[2] && v[2][1] <= clip[3];
    if (!inside) color[3] = 0.0f;
  }
  return true;
}

bool UIAlphaClipFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  return UIFragment(v, r, color) && color[3] >= 0.001f;
}

// The GUI's clipped drawing: varying 2 the place in the clip texture, through the model-view
// matrix and the clip texture's matrix.
void GUIClipVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ColorUvVertex(a, r, out);
  float view[4];
  TransformBy(r, programs::kModelViewOffset, a[0], view);
  TransformBy(r, programs::kGUIClipTextureMatrixOffset, view, out.varyings[2]);
}
void MaskByGUIClip(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float mask[4];
  SampleSlot(r, 1, v[2][0], v[2][1], mask);
  color[3] *= mask[3];
}
bool GUITextureClipFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  GUITextureFragment(v, r, color);
  MaskByGUIClip(v, r, color);
  return true;
}
bool GUITextClipFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float texel[4];
  SampleSlot(r, 0, v[1][0], v[1][1], texel);
  ReadColor(r, 0, color);
  color[3] *= texel[3];
  MaskByGUIClip(v, r, color);
  return true;
}

// Widgets. The clip of a variant: up to four rotated rectangles, a mask texture, or one soft
// rectangle through the texture's scale and offset. Varyings 2 and 3 hold the places in the
// clip rectangles (two to a varying), or varying 2 the place in the mask or soft rectangle.
enum WidgetClip { kWidgetTextureClip = 5, kWidgetSoftClip = 6 };

template <int Clip>
void WidgetVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ColorUvVertex(a, r, out);
  const float px = a[0][0], py = a[0][1];
  float range[4] = {}, args[4] = {};
  if constexpr (Clip == kWidgetTextureClip || Clip == kWidgetSoftClip) {
    ReadFloats(r, Clip == kWidgetTextureClip ? programs::kWidgetClipRangeOffset : programs::kTextureScaleOffsetOffset,
               4, range);
    // The mask's range keeps its offset first and its scale last; the texture's the other way round.
    const float scale[2] = {Clip == kWidgetTextureClip ? range[2] : range[0],
                            Clip == kWidgetTextureClip ? range[3] : range[1]};
    const float offset[2] = {Clip == kWidgetTextureClip ? range[0] : range[2],
                             Clip == kWidgetTextureClip ? range[1] : range[3]};
    out.varyings[2][0] = px * scale[0] + offset[0];
    out.varyings[2][1] = py * scale[1] + offset[1];
  } else {
    for (int i = 0; i < Clip; ++i) {
      ReadFloats(r, programs::kWidgetClipRangeOffset + 16 * size_t(i), 4, range);
      ReadFloats(r, programs::kWidgetVertexClipArgsOffset + 16 * size_t(i), 4, args);
      // Turned by the rectangle's rotation (z its sine, w its cosine), then into -1..1 inside it.
      const float rx = px * args[3] - py * args[2], ry = px * args[2] + py * args[3];
      float* place = &out.varyings[2 + i / 2][2 * (i % 2)];
      place[0] = rx * range[2] + range[0];
      place[1] = ry * range[3] + range[1];
    }
  }
}

// 1 inside the rectangle's edge, falling to 0 at it as the sharpness says.
float EdgeFade(const float* clip, const float* sharpness) {
  const float fx = (1.0f - std::fabs(clip[0])) * sharpness[0], fy = (1.0f - std::fabs(clip[1])) * sharpness[1];
  return std::clamp(std::min(fx, fy), 0.0f, 1.0f);
}

template <int Clip, bool Premultiplied>
bool WidgetFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  SampleSlot(r, 0, v[1][0], v[1][1], color);
  Multiply(color, v[0]);
  float fade = 1.0f;
  if constexpr (Clip == kWidgetTextureClip) {
    float mask[4];
    SampleSlot(r, 1, v[2][0] * 0.5f + 0.5f, v[2][1] * 0.5f + 0.5f, mask);
    fade = mask[3];
  } else if constexpr (Clip == kWidgetSoftClip) {
    float sharpness[4] = {};
    ReadFloats(r, programs::kWidgetClipSharpnessOffset, 4, sharpness);
    fade = EdgeFade(v[2], sharpness);
  } else {
    for (int i = 0; i < Clip; ++i) {
      float args[4] = {};
      ReadFloats(r, programs::kWidgetClipArgsOffset + 16 * size_t(i), 4, args);
      fade *= EdgeFade(&v[2 + i / 2][2 * (i % 2)], args);
    }
  }
  if constexpr (Premultiplied) {
    for (float& c : color) c *= fade;
  } else {
    color[3] *= fade;
  }
  return true;
}

bool MagentaFragment(const Varyings&, const MTLKernelResources&, float (&color)[4]) {
  color[0] = 1.0f, color[1] = 0.0f, color[2] = 1.0f, color[3] = 1.0f;
  return true;
}

// Particles: varying 0 the colour, varying 1 the two frames' uvs, varying 2 the blend in x.
void ParticleVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  Transform(r, a[0], out.position);
  float st[4] = {1, 1, 0, 0};
  ReadFloats(r, programs::kTextureScaleOffsetOffset, 4, st);
  std::memcpy(out.varyings[0], a[1], sizeof out.varyings[0]);
  out.varyings[1][0] = a[2][0] * st[0] + st[2];
  out.varyings[1][1] = a[2][1] * st[1] + st[3];
  out.varyings[1][2] = a[3][0] * st[0] + st[2];
  out.varyings[1][3] = a[3][1] * st[1] + st[3];
  out.varyings[2][0] = a[3][2];
}
void MeshParticleVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ParticleVertex(a, r, out);
  out.varyings[1][2] = out.varyings[1][0];
  out.varyings[1][3] = out.varyings[1][1];
  out.varyings[2][0] = 0.0f;
}
void ParticleTexel(const Varyings& v, const MTLKernelResources& r, float (&texel)[4]) {
  float second[4];
  SampleSlot(r, 0, v[1][0], v[1][1], texel);
  SampleSlot(r, 0, v[1][2], v[1][3], second);
  for (int i = 0; i < 4; ++i) texel[i] += (second[i] - texel[i]) * v[2][0];
}
bool ParticleFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float texel[4], tint[4];
  ParticleTexel(v, r, texel);
  ReadColor(r, 0, tint);
  for (int i = 0; i < 4; ++i) color[i] = 2.0f * v[0][i] * tint[i] * texel[i];
  return true;
}
bool ParticleMultiplyFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float texel[4];
  ParticleTexel(v, r, texel);
  const float amount = v[0][3] * texel[3];
  for (int i = 0; i < 4; ++i) color[i] = 1.0f + (v[0][i] * texel[i] - 1.0f) * amount;
  return true;
}

// --- Lit shading ---------------------------------------------------------------------------------

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Normalize3(float* v) {
  const float length = std::sqrt(Dot3(v, v));
  if (length > 0.0f)
    for (int i = 0; i < 3; ++i) v[i] /= length;
}
// The upper 3 x 3 of the column-major matrix at `offset` times the vector (identity when unbound).
void Transform3By(const MTLKernelResources& r, size_t offset, const float* in, float* out) {
  float m[16];
  if (!ReadFloats(r, offset, 16, m)) {
    std::memcpy(out, in, 3 * sizeof(float));
    return;
  }
  for (int row = 0; row < 3; ++row) out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2];
}
void ReadVector(const MTLKernelResources& r, size_t offset, float (&out)[4]) {
  if (!ReadFloats(r, offset, 4, out)) out[0] = out[1] = out[2] = out[3] = 0.0f;
}

// The lit vertex: varying 0 the world position with the view depth in w, 1 the world normal,
// 2 the uv under the texture's scale and offset (inputs: position, normal, uv).
void LitVaryings(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  float world[4], view[4];
  TransformBy(r, programs::kObjectToWorldOffset, a[0], world);
  TransformBy(r, programs::kModelViewOffset, a[0], view);
  std::memcpy(out.varyings[0], world, 3 * sizeof(float));
  out.varyings[0][3] = -view[2];
  Transform3By(r, programs::kObjectToWorldOffset, a[1], out.varyings[1]);
  Normalize3(out.varyings[1]);
  float st[4] = {1, 1, 0, 0};
  ReadFloats(r, programs::kLitTextureScaleOffsetOffset, 4, st);
  out.varyings[2][0] = a[2][0] * st[0] + st[2];
  out.varyings[2][1] = a[2][1] * st[1] + st[3];
}
void LitVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  Transform(r, a[0], out.position);
  LitVaryings(a, r, out);
}
// Moved inwards along the world normal by the normal bias, then away from the light by the depth bias.
void LitShadowCasterVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  float bias[4];
  ReadVector(r, programs::kLightShadowBiasOffset, bias);
  float inward[3], objectInward[3];
  Transform3By(r, programs::kObjectToWorldOffset, a[1], inward);
  Normalize3(inward);
  for (float& c : inward) c *= bias[2];
  Transform3By(r, programs::kWorldToObjectOffset, inward, objectInward);
  const float moved[4] = {a[0][0] - objectInward[0], a[0][1] - objectInward[1], a[0][2] - objectInward[2], 1.0f};
  Transform(r, moved, out.position);
  out.position[2] += std::clamp(bias[0] / out.position[3], 0.0f, 1.0f) * out.position[3];
  LitVaryings(a, r, out);
}
bool DepthOnlyFragment(const Varyings&, const MTLKernelResources&, float (&color)[4]) {
  color[0] = color[1] = color[2] = color[3] = 0.0f;
  return true;
}

// Texture x colour, and the unit normal.
void Albedo(const Varyings& v, const MTLKernelResources& r, float (&albedo)[4], float (&n)[3]) {
  float tint[4];
  SampleSlot(r, 0, v[2][0], v[2][1], albedo);
  ReadColor(r, programs::kLitColorOffset, tint);
  Multiply(albedo, tint);
  std::memcpy(n, v[1], sizeof n);
  Normalize3(n);
}
void Lit(const float (&albedo)[4], const float (&light)[3], float (&color)[4]) {
  for (int i = 0; i < 3; ++i) color[i] = albedo[i] * light[i];
  color[3] = albedo[3];
}

// The ambient light of the second-order harmonics towards the normal.
void AmbientHarmonics(const MTLKernelResources& r, const float (&n)[3], float (&out)[3]) {
  float sh[7][4];
  for (int i = 0; i < 7; ++i) ReadVector(r, programs::kAmbientHarmonicsOffset + 16 * size_t(i), sh[i]);
  const float n1[4] = {n[0], n[1], n[2], 1.0f};
  const float b[4] = {n[0] * n[1], n[1] * n[2], n[2] * n[2], n[2] * n[0]};
  const float c = n[0] * n[0] - n[1] * n[1];
  for (int i = 0; i < 3; ++i) {
    float l = 0.0f;
    for (int k = 0; k < 4; ++k) l += sh[i][k] * n1[k] + sh[3 + i][k] * b[k];
    out[i] = std::max(l + sh[6][i] * c, 0.0f);
  }
}

// The share of the main light past the shadow's strength, faded out towards the shadow distance.
float ShadowFade(float lit, const float (&data)[4], float distance) {
  const float shade = data[0] + (1.0f - data[0]) * lit;
  return std::clamp(shade + std::clamp(distance * data[2] + data[3], 0.0f, 1.0f), 0.0f, 1.0f);
}
// One tap of a shadow map: lit (1) where the point is no deeper than what the map holds, by a
// hardware comparison (native maps) or by comparing the depth read from it.
template <bool Native>
float ShadowTap(const MTLKernelResources& r, int slot, float u, float v, float depth) {
  if constexpr (Native) {
    return MTLSampleCompare(r.textures ? r.textures[slot] : nullptr,
                            MTLSamplingOf(r.samplers ? r.samplers[slot] : nullptr), u, v, depth,
                            MTLCompareFunctionLessEqual);
  } else {
    float stored[4];
    SampleSlot(r, slot, u, v, stored);
    return stored[0] < depth ? 0.0f : 1.0f;
  }
}

// What a lit pass reads of the surface and its light: the albedo, the unit normal, the light's
// position (or direction) and its colour.
struct LitSurface {
  float albedo[4], n[3], toLight[4], lightColor[4];
};
LitSurface LitSurfaceOf(const Varyings& v, const MTLKernelResources& r) {
  LitSurface s;
  Albedo(v, r, s.albedo, s.n);
  ReadVector(r, programs::kLightPositionOffset, s.toLight);
  ReadVector(r, programs::kLightColorOffset, s.lightColor);
  return s;
}

// The lit variants' texture after the albedo and the shadow map: the cookie or the lightmap.
int LitExtraSlot(uint32_t variant) { return variant & programs::kLitShadows ? 2 : 1; }

// The forward passes' vertex: the lit varyings, then the base pass's four vertex lights in
// varying 3 (n.l over 1 + d^2 times each one's attenuation, without cones) or the lightmap's uv
// (input 3 under its scale and offset) in varying 2's z and w.
void LitForwardVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  LitVertex(a, r, out);
  if (r.variant & programs::kLitLightmap) {
    float st[4];
    ReadVector(r, programs::kLitLightmapScaleOffsetOffset, st);
    out.varyings[2][2] = a[3][0] * st[0] + st[2];
    out.varyings[2][3] = a[3][1] * st[1] + st[3];
  }
  if (r.variant & programs::kLitFourVertexLights) {
    float x[4], y[4], z[4], atten[4];
    ReadVector(r, programs::kFourLightPositionsOffset, x);
    ReadVector(r, programs::kFourLightPositionsOffset + 16, y);
    ReadVector(r, programs::kFourLightPositionsOffset + 32, z);
    ReadVector(r, programs::kFourLightPositionsOffset + 48, atten);
    const float* p = out.varyings[0];
    const float* n = out.varyings[1];
    for (int i = 0; i < 4; ++i) {
      const float d[3] = {x[i] - p[0], y[i] - p[1], z[i] - p[2]};
      const float d2 = std::max(Dot3(d, d), 1e-6f);
      const float k = std::max(Dot3(d, n) / std::sqrt(d2), 0.0f) / (1.0f + d2 * atten[i]);
      float color[4];
      ReadVector(r, programs::kFourLightColorsOffset + 16 * size_t(i), color);
      for (int c = 0; c < 3; ++c) out.varyings[3][c] += color[c] * k;
    }
  }
}

// A cube map of packed distances, lit (1) unless it holds a nearer caster towards the point.
float CubeShadowTap(const MTLKernelResources& r, const float (&toPoint)[3], float distance) {
  float packed[4];
  MTLSampleCube(r.textures ? r.textures[1] : nullptr, MTLSamplingOf(r.samplers ? r.samplers[1] : nullptr), toPoint,
                packed);
  const float stored = packed[0] + packed[1] / 255.0f + packed[2] / 65025.0f + packed[3] / 16581375.0f;
  return distance - 0.01f > stored ? 0.0f : 1.0f;
}

// The share of the light that reaches the point: the screen-space mask's (strength and fade held
// already), or the map's or cube's taps (four with soft shadows) past the strength, faded out
// towards the shadow distance.
float LitShadow(const Varyings& v, const MTLKernelResources& r) {
  const uint32_t variant = r.variant;
  if (variant & programs::kLitScreenShadows) {
    float screen[4], mask[4];
    ReadVector(r, programs::kLitScreenParamsOffset, screen);
    SampleSlot(r, 1, r.position[0] / screen[0], r.position[1] / screen[1], mask);
    return mask[0];
  }
  const bool soft = variant & programs::kLitSoftShadows;
  const float world[4] = {v[0][0], v[0][1], v[0][2], 1.0f};
  float lit = 0.0f;
  if (variant & programs::kLitCubeShadows) {
    float range[4];
    ReadVector(r, programs::kLitLightPositionRangeOffset, range);
    const float toPoint[3] = {world[0] - range[0], world[1] - range[1], world[2] - range[2]};
    const float distance = std::sqrt(Dot3(toPoint, toPoint)) * range[3];
    constexpr float o = 0.0078125f;
    constexpr float kSoft[4][3] = {{o, o, o}, {-o, -o, o}, {-o, o, -o}, {o, -o, -o}};
    for (int tap = 0; tap < (soft ? 4 : 1); ++tap) {
      float d[3];
      for (int k = 0; k < 3; ++k) d[k] = toPoint[k] + (soft ? kSoft[tap][k] : 0.0f);
      lit += CubeShadowTap(r, d, distance);
    }
  } else {
    float c[4];
    TransformBy(r, programs::kLitWorldToShadowOffset, world, c);
    for (int k = 0; k < 3; ++k) c[k] /= c[3];
    const bool native = variant & programs::kLitNativeShadows;
    for (int tap = 0; tap < (soft ? 4 : 1); ++tap) {
      float offset[4] = {0, 0, 0, 0};
      if (soft) ReadVector(r, programs::kLitShadowOffsetsOffset + 16 * size_t(tap), offset);
      const float u = c[0] + offset[0], w = c[1] + offset[1], depth = c[2] + offset[2];
      lit += native ? ShadowTap<true>(r, 1, u, w, depth) : ShadowTap<false>(r, 1, u, w, depth);
    }
  }
  float data[4];
  ReadVector(r, programs::kLitShadowDataOffset, data);
  return ShadowFade(soft ? lit * 0.25f : lit, data, v[0][3]);
}

// The fog's share of nothing at the view depth (1: no fog shows, 0: only fog), linear or
// exponential (squared), and the colour faded towards the fog's (an added light's towards none).
float FogFactor(const MTLKernelResources& r, float depth) {
  float fog[4];
  ReadVector(r, programs::kLitFogParamsOffset, fog);
  float f;
  if (r.variant & programs::kLitFogLinear) {
    f = depth * fog[2] + fog[3];
  } else if (r.variant & programs::kLitFogExp) {
    f = std::exp2(-fog[1] * depth);
  } else {
    const float e = fog[0] * depth;
    f = std::exp2(-e * e);
  }
  return std::clamp(f, 0.0f, 1.0f);
}
void Fog(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  if (!(r.variant & programs::kLitFog)) return;
  const float f = FogFactor(r, v[0][3]);
  float fog[4];
  ReadVector(r, programs::kLitFogColorOffset, fog);
  for (int i = 0; i < 3; ++i)
    color[i] = r.variant & programs::kLitAddPass ? color[i] * f : fog[i] + (color[i] - fog[i]) * f;
}

// The built-in attenuation ramp over the squared distance divided by the squared range.
float LightFalloff(float x) {
  const float a = 1.0f / (1.0f + 25.0f * x);
  if (x > 1.0f) return 0.0f;
  if (x < 0.64000005f) return a;
  return a * (1.0f - (x - 0.64000005f) / 0.35999995f);
}

// The added light's share at the point: a point light's falloff through the light matrix (times
// its cube cookie), a spot's square cookie in front of it times the falloff, a directional
// cookie's texel; the direction towards it in `toLight`.
float AddedLight(const Varyings& v, const MTLKernelResources& r, float (&toLight)[4]) {
  const uint32_t variant = r.variant;
  const float world[4] = {v[0][0], v[0][1], v[0][2], 1.0f};
  float ls[4];
  TransformBy(r, programs::kLightMatrixOffset, world, ls);
  if (!(variant & (programs::kLitDirectional | programs::kLitDirectionalCookie))) {
    for (int i = 0; i < 3; ++i) toLight[i] -= world[i];
    Normalize3(toLight);
  }
  const int slot = LitExtraSlot(variant);
  float cookie[4] = {0, 0, 0, 1};
  if (variant & programs::kLitPointCookie) {
    const float d[3] = {ls[0], ls[1], ls[2]};
    MTLSampleCube(r.textures ? r.textures[slot] : nullptr, MTLSamplingOf(r.samplers ? r.samplers[slot] : nullptr), d,
                  cookie);
  } else if (variant & programs::kLitSpot) {
    if (!(ls[2] > 0.0f)) return 0.0f;
    const float w = std::max(ls[3], 1e-6f);
    SampleSlot(r, slot, ls[0] / w + 0.5f, ls[1] / w + 0.5f, cookie);
  } else if (variant & programs::kLitDirectionalCookie) {
    SampleSlot(r, slot, ls[0], ls[1], cookie);
    return cookie[3];
  } else if (variant & programs::kLitDirectional) {
    return 1.0f;
  }
  return LightFalloff(Dot3(ls, ls)) * cookie[3];
}

// The lit shader's base and added passes in every variant (StandInPrograms.h's LitVariant).
bool LitForwardFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  LitSurface s = LitSurfaceOf(v, r);
  const uint32_t variant = r.variant;
  float light[3] = {0, 0, 0};
  if ((variant & programs::kLitBasePass) && (variant & programs::kLitLightmap)) {
    float baked[4], decode[4];
    SampleSlot(r, LitExtraSlot(variant), v[2][2], v[2][3], baked);
    ReadVector(r, programs::kLitLightmapDecodeOffset, decode);
    for (int i = 0; i < 3; ++i) light[i] = baked[i] * decode[0];
  } else {
    float share = variant & programs::kLitAddPass ? AddedLight(v, r, s.toLight) : 1.0f;
    if (variant & programs::kLitShadows) share *= LitShadow(v, r);
    const float diffuse = std::max(Dot3(s.n, s.toLight), 0.0f) * share;
    if (variant & programs::kLitBasePass) AmbientHarmonics(r, s.n, light);
    for (int i = 0; i < 3; ++i) light[i] += diffuse * s.lightColor[i];
    if (variant & programs::kLitFourVertexLights)
      for (int i = 0; i < 3; ++i) light[i] += v[3][i];
  }
  Lit(s.albedo, light, color);
  Fog(v, r, color);
  return true;
}

// The point light's shadow caster: the distance to the light over its range, packed into the
// four channels at 8 bits each.
bool CubeDistanceFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float range[4];
  ReadVector(r, 0, range);
  const float d[3] = {v[0][0] - range[0], v[0][1] - range[1], v[0][2] - range[2]};
  const float distance = std::min(std::sqrt(Dot3(d, d)) * range[3], 0.999999f);
  const float scale[4] = {1.0f, 255.0f, 65025.0f, 16581375.0f};
  float e[4];
  for (int i = 0; i < 4; ++i) e[i] = scale[i] * distance - std::floor(scale[i] * distance);
  for (int i = 0; i < 3; ++i) color[i] = e[i] - e[i + 1] / 255.0f;
  color[3] = e[3];
  return true;
}

// The standard shader's lit passes: the albedo's non-metallic part lit by the light's diffuse
// share, plus a highlight of the smoothness's power towards the half vector, tinted from 0.04
// towards the albedo by the metallic share; the base pass adds twice the flat ambient.
template <bool Base>
bool StandardFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  LitSurface s = LitSurfaceOf(v, r);
  float camera[4], toEye[3], half[3];
  ReadVector(r, programs::kStandardCameraOffset, camera);
  for (int i = 0; i < 3; ++i) {
    s.toLight[i] -= v[0][i] * s.toLight[3];
    toEye[i] = camera[i] - v[0][i];
  }
  Normalize3(s.toLight);
  Normalize3(toEye);
  for (int i = 0; i < 3; ++i) half[i] = s.toLight[i] + toEye[i];
  Normalize3(half);
  const float gloss = ReadScalar(r, programs::kStandardGlossinessOffset, 0.0f),
              metallic = ReadScalar(r, programs::kStandardMetallicOffset, 0.0f);
  const float diffuse = std::max(Dot3(s.n, s.toLight), 0.0f);
  const float specular = std::pow(std::max(Dot3(s.n, half), 0.0f), std::exp2(10.0f * gloss + 1.0f)) * gloss;
  float ambient[4];
  ReadVector(r, programs::kStandardAmbientOffset, ambient);
  for (int i = 0; i < 3; ++i) {
    const float a = s.albedo[i], specularColor = 0.04f + (a - 0.04f) * metallic;
    color[i] = (a * (1.0f - metallic) * diffuse + specularColor * specular) * s.lightColor[i];
    if constexpr (Base) color[i] += a * ambient[i] * 2.0f;
  }
  color[3] = s.albedo[3];
  return true;
}

// The vertex pass: varying 3 the sum of eight view-space lights (a direction for w 0, a position
// for w 1, with its cone, quadratic attenuation and squared range).
void LitVertexLightsVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  LitVertex(a, r, out);
  float view[4], n[3];
  TransformBy(r, programs::kModelViewOffset, a[0], view);
  Transform3By(r, programs::kModelViewOffset, a[1], n);
  Normalize3(n);
  for (int i = 0; i < 8; ++i) {
    float color[4], position[4], spot[4], atten[4];
    ReadVector(r, programs::kVertexLightsOffset + 16 * size_t(i), color);
    ReadVector(r, programs::kVertexLightsOffset + 128 + 16 * size_t(i), position);
    ReadVector(r, programs::kVertexLightsOffset + 256 + 16 * size_t(i), spot);
    ReadVector(r, programs::kVertexLightsOffset + 384 + 16 * size_t(i), atten);
    float toLight[3];
    for (int k = 0; k < 3; ++k) toLight[k] = position[k] - view[k] * position[3];
    const float d2 = std::max(Dot3(toLight, toLight), 1e-6f);
    for (float& c : toLight) c /= std::sqrt(d2);
    float k = 1.0f / (1.0f + atten[2] * d2);
    if (position[3] != 0.0f && d2 > atten[3]) k = 0.0f;
    const float rho = std::max(Dot3(toLight, spot), 0.0f);
    k *= std::clamp((rho - atten[0]) * atten[1], 0.0f, 1.0f);
    const float diffuse = k * std::max(Dot3(n, toLight), 0.0f);
    for (int c = 0; c < 3; ++c) out.varyings[3][c] += color[c] * diffuse;
  }
}
bool LitVertexLightsFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float albedo[4], n[3], ambient[4], light[3];
  Albedo(v, r, albedo, n);
  ReadVector(r, programs::kVertexLightAmbientOffset, ambient);
  for (int i = 0; i < 3; ++i) light[i] = ambient[i] * 2.0f + v[3][i];
  Lit(albedo, light, color);
  Fog(v, r, color);
  return true;
}

// The meta pass: placed at the baked (control x) or realtime lightmap coordinates.
void LitMetaVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  float control[4], baked[4], realtime[4];
  ReadVector(r, programs::kMetaVertexControlOffset, control);
  ReadVector(r, programs::kLitLightmapScaleOffsetOffset, baked);
  ReadVector(r, programs::kLitTextureScaleOffsetOffset + 32, realtime);
  const float* uv = control[0] > 0.0f ? a[3] : a[4];
  const float* st = control[0] > 0.0f ? baked : realtime;
  const float place[4] = {uv[0] * st[0] + st[2], uv[1] * st[1] + st[3], 0.0f, 1.0f};
  Transform(r, place, out.position);
  LitVaryings(a, r, out);
}
bool LitMetaFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float albedo[4], n[3], control[4];
  Albedo(v, r, albedo, n);
  ReadVector(r, programs::kMetaFragmentControlOffset, control);
  const float boost = ReadScalar(r, programs::kMetaBoostOffset, 1.0f),
              limit = ReadScalar(r, programs::kMetaMaxOffset, 1.0f);
  color[0] = color[1] = color[2] = color[3] = 0.0f;
  if (control[0] > 0.0f) {
    for (int i = 0; i < 3; ++i) color[i] = std::clamp(std::pow(albedo[i], boost), 0.0f, limit);
    color[3] = 1.0f;
  }
  if (control[1] > 0.0f) color[0] = color[1] = color[2] = 0.0f, color[3] = 1.0f;
  return true;
}

// The screen-space shadow collector: varying 0 the uv, 1 the corner's camera-space ray.
void CollectShadowsVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  Transform(r, a[0], out.position);
  std::memcpy(out.varyings[0], a[2], 2 * sizeof(float));
  std::memcpy(out.varyings[1], a[1], 3 * sizeof(float));
}
// The receiver under a pixel: its eye depth, world point, cascade weights and shadow-map place.
struct ShadowReceiver {
  float depth;
  float world[4];
  float cascade[4];
  float c[4];
};
// Its cascade from the split distances, or from the split spheres (the first that holds it).
template <bool Spheres>
ShadowReceiver ReceiverAt(const Varyings& v, const MTLKernelResources& r) {
  ShadowReceiver s;
  float projection[4], stored[4], nearSplits[4], farSplits[4];
  ReadVector(r, programs::kProjectionParamsOffset, projection);
  SampleSlot(r, 0, v[0][0], v[0][1], stored);
  const float nearPlane = projection[1], farPlane = projection[2];
  const float z = stored[0] * 2.0f - 1.0f;
  s.depth = 2.0f * nearPlane * farPlane / (farPlane + nearPlane - z * (farPlane - nearPlane));
  const float along = s.depth / std::max(v[1][2], 1e-5f);
  const float eye[4] = {v[1][0] * along, v[1][1] * along, v[1][2] * along, 1.0f};
  TransformBy(r, programs::kCameraToWorldOffset, eye, s.world);
  ReadVector(r, programs::kSplitsNearOffset, nearSplits);
  ReadVector(r, programs::kSplitsFarOffset, farSplits);
  for (int i = 0; i < 4; ++i) {
    s.cascade[i] = s.depth >= nearSplits[i] && s.depth < farSplits[i] ? 1.0f : 0.0f;
    s.c[i] = 0.0f;
  }
  if constexpr (Spheres) {
    float radii[4], inside[4];
    ReadVector(r, programs::kSplitSqRadiiOffset, radii);
    for (int i = 0; i < 4; ++i) {
      float sphere[4];
      ReadVector(r, programs::kSplitSpheresOffset + 16 * size_t(i), sphere);
      const float d[3] = {s.world[0] - sphere[0], s.world[1] - sphere[1], s.world[2] - sphere[2]};
      inside[i] = Dot3(d, d) < radii[i] ? 1.0f : 0.0f;
    }
    s.cascade[0] = inside[0];
    for (int i = 1; i < 4; ++i) s.cascade[i] = std::clamp(inside[i] - inside[i - 1], 0.0f, 1.0f);
  }
  for (int i = 0; i < 4; ++i) {
    float c[4];
    TransformBy(r, programs::kCascadeShadowOffset + 64 * size_t(i), s.world, c);
    for (int k = 0; k < 4; ++k) s.c[k] += c[k] * s.cascade[i];
  }
  return s;
}

// The receivers' bias in the map's depth units, against acne the casters' own bias leaves.
constexpr float kReceiverBias = 0.002f;

template <bool Filtered, bool Native, bool Spheres>
bool CollectShadowsFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  const ShadowReceiver s = ReceiverAt<Spheres>(v, r);
  float slope[2] = {0.0f, 0.0f}, texel[2] = {0.0f, 0.0f};
  if constexpr (Filtered) {
    // The receiver plane's depth slope over the map, from the quad's derivatives; none across a
    // silhouette or a cascade border.
    const MTLTexture* map = r.textures ? r.textures[1] : nullptr;
    if (map) texel[0] = 1.0f / float(map->width()), texel[1] = 1.0f / float(map->height());
    if (r.quadRow && r.quadColumn) {
      const ShadowReceiver sx = ReceiverAt<Spheres>(*r.quadRow, r), sy = ReceiverAt<Spheres>(*r.quadColumn, r);
      float dx[3], dy[3];
      for (int k = 0; k < 3; ++k) dx[k] = (sx.c[k] - s.c[k]) * r.rowStep, dy[k] = (sy.c[k] - s.c[k]) * r.columnStep;
      const float det = dx[0] * dy[1] - dx[1] * dy[0];
      if (std::fabs(det) > 1e-12f)
        slope[0] = (dy[1] * dx[2] - dx[1] * dy[2]) / det, slope[1] = (dx[0] * dy[2] - dy[0] * dx[2]) / det;
      float cascadeChange = 0.0f;
      for (int i = 0; i < 4; ++i)
        cascadeChange += std::fabs(sx.cascade[i] - s.cascade[i]) + std::fabs(sy.cascade[i] - s.cascade[i]);
      const bool edge =
          std::fabs(sx.depth - s.depth) + std::fabs(sy.depth - s.depth) > 0.05f * s.depth || cascadeChange > 0.0f;
      for (float& k : slope) k = edge ? 0.0f : std::clamp(k, -0.01f / texel[0], 0.01f / texel[0]);
    }
  }
  float lit = 1.0f;
  if (s.cascade[0] + s.cascade[1] + s.cascade[2] + s.cascade[3] > 0.5f) {
    if constexpr (Filtered) {
      float sum = 0.0f;
      for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x) {
          const float ox = float(x) * texel[0], oy = float(y) * texel[1];
          sum +=
              ShadowTap<Native>(r, 1, s.c[0] + ox, s.c[1] + oy, s.c[2] + slope[0] * ox + slope[1] * oy - kReceiverBias);
        }
      lit = sum / 25.0f;
    } else {
      lit = ShadowTap<Native>(r, 1, s.c[0], s.c[1], s.c[2] - kReceiverBias);
    }
  }
  float data[4], fade[4];
  ReadVector(r, programs::kCollectShadowDataOffset, data);
  ReadVector(r, programs::kShadowFadeOffset, fade);
  float distance = s.depth;
  if (fade[3] > 0.5f) {
    const float d[3] = {s.world[0] - fade[0], s.world[1] - fade[1], s.world[2] - fade[2]};
    distance = std::sqrt(Dot3(d, d));
  }
  color[0] = color[1] = color[2] = color[3] = ShadowFade(lit, data, distance);
  return true;
}

// Lit particles: varying 3 the ambient and the main light through the particle's normal (input 4).
void LitParticleVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ParticleVertex(a, r, out);
  float n[3], world[4], light[4], lightColor[4], ambient[4];
  Transform3By(r, programs::kParticleObjectToWorldOffset, a[4], n);
  Normalize3(n);
  TransformBy(r, programs::kParticleObjectToWorldOffset, a[0], world);
  ReadVector(r, programs::kParticleLightOffset, light);
  ReadVector(r, programs::kParticleLightOffset + 16, lightColor);
  ReadVector(r, programs::kParticleLightOffset + 32, ambient);
  float toLight[3];
  for (int i = 0; i < 3; ++i) toLight[i] = light[i] - world[i] * light[3];
  Normalize3(toLight);
  const float diffuse = std::max(Dot3(n, toLight), 0.0f);
  for (int i = 0; i < 3; ++i) out.varyings[3][i] = ambient[i] * 2.0f + lightColor[i] * diffuse;
}
bool LitParticleFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  ParticleFragment(v, r, color);
  for (int i = 0; i < 3; ++i) color[i] *= v[3][i];
  return true;
}

// --- Skies ---------------------------------------------------------------------------------------

// Varying 0 the vertex's direction (or its face's uv), from its first uv set (input 1).
void SkyVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  Transform(r, a[0], out.position);
  std::memcpy(out.varyings[0], a[1], 3 * sizeof(float));
}
// Twice the tint times the sample, opaque.
void Tinted(const MTLKernelResources& r, const float (&sample)[4], float (&color)[4]) {
  float tint[4];
  ReadColor(r, 0, tint);
  for (int i = 0; i < 3; ++i) color[i] = sample[i] * tint[i] * 2.0f;
  color[3] = 1.0f;
}
bool SkyCubeFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float sample[4];
  const float direction[3] = {v[0][0], v[0][1], v[0][2]};
  MTLSampleCube(r.textures ? r.textures[0] : nullptr, MTLSamplingOf(r.samplers ? r.samplers[0] : nullptr), direction,
                sample);
  Tinted(r, sample, color);
  return true;
}
bool SkyFaceFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float sample[4];
  SampleSlot(r, 0, v[0][0], v[0][1], sample);
  Tinted(r, sample, color);
  return true;
}

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<MTLKernel>> kernels;
  Registry() {
    Add({"vprog", BlitVertex, nullptr});
    Add({"fshader", nullptr, BlitFragment});
    Add({"flat_color", FlatVertex, ConstantColorFragment});
    Add({"vertex_color", VertexColorVertex, VaryingColorFragment});
    Add({"textured", TexturedVertex, TexturedFragment});
    Add({"clear", PassVertex, ConstantColorFragment});
    // Sprites take derivatives for their atlases' mipmap levels.
    Add({"sprite", TintedColorUvVertex, SpriteFragment, true});
    Add({"sprite_external_alpha", TintedColorUvVertex, SpriteExternalAlphaFragment, true});
    Add({"unlit_color", FlatVertex, ConstantColorFragment});
    Add({"unlit_texture", ScaledUvVertex, TextureFragment});
    Add({"blit_copy", UvVertex, TextureFragment});
    Add({"vertex_color_only", ColorOnlyVertex, VaryingColorFragment});
    Add({"gui_texture", ColorUvVertex, GUITextureFragment});
    Add({"font_text", TintedColorUvVertex, FontFragment});
    Add({"ui_default", UIVertex, UIFragment});
    Add({"ui_default_alpha_clip", UIVertex, UIAlphaClipFragment});
    Add({"gui_texture_clip", GUIClipVertex, GUITextureClipFragment});
    Add({"gui_text_clip", GUIClipVertex, GUITextClipFragment});
    Add({"widget", WidgetVertex<0>, WidgetFragment<0, false>});
    Add({"widget_clip1", WidgetVertex<1>, WidgetFragment<1, false>});
    Add({"widget_clip2", WidgetVertex<2>, WidgetFragment<2, false>});
    Add({"widget_clip3", WidgetVertex<3>, WidgetFragment<3, false>});
    Add({"widget_clip4", WidgetVertex<4>, WidgetFragment<4, false>});
    Add({"widget_texture_clip", WidgetVertex<kWidgetTextureClip>, WidgetFragment<kWidgetTextureClip, false>});
    Add({"widget_soft_clip", WidgetVertex<kWidgetSoftClip>, WidgetFragment<kWidgetSoftClip, false>});
    Add({"widget_premultiplied", WidgetVertex<0>, WidgetFragment<0, true>});
    Add({"widget_premultiplied_clip1", WidgetVertex<1>, WidgetFragment<1, true>});
    Add({"widget_premultiplied_clip2", WidgetVertex<2>, WidgetFragment<2, true>});
    Add({"widget_premultiplied_clip3", WidgetVertex<3>, WidgetFragment<3, true>});
    Add({"widget_premultiplied_clip4", WidgetVertex<4>, WidgetFragment<4, true>});
    Add({"widget_premultiplied_texture_clip", WidgetVertex<kWidgetTextureClip>,
         WidgetFragment<kWidgetTextureClip, true>});
    Add({"error_magenta", FlatVertex, MagentaFragment});
    Add({"flare", ColorUvVertex, WidgetFragment<0, false>});  // texture x vertex colour, as the plain widget
    Add({"particle", ParticleVertex, ParticleFragment});
    Add({"particle_multiply", ParticleVertex, ParticleMultiplyFragment});
    Add({"particle_mesh", MeshParticleVertex, ParticleFragment});
    Add({"particle_lit", LitParticleVertex, LitParticleFragment});
    // The lit variants, each its pass's functions with the variant's flags.
    for (const programs::Program& p : programs::kPrograms) {
      if (p.variant & programs::kLitCasterPass)
        Add({p.kernel, LitShadowCasterVertex,
             p.variant & programs::kLitCubeShadows ? CubeDistanceFragment : DepthOnlyFragment, false, p.variant});
      else if (p.variant & programs::kLitVertexPass)
        Add({p.kernel, LitVertexLightsVertex, LitVertexLightsFragment, false, p.variant});
      else if (p.variant)
        Add({p.kernel, LitForwardVertex, LitForwardFragment, false, p.variant});
    }
    Add({"lit_meta", LitMetaVertex, LitMetaFragment});
    Add({"standard_base", LitVertex, StandardFragment<true>});
    Add({"standard_add", LitVertex, StandardFragment<false>});
    Add({"standard_shadow_caster", FlatVertex, DepthOnlyFragment});
    Add({"sky_cube", SkyVertex, SkyCubeFragment});
    for (const char* face :
         {"sky_face_front", "sky_face_back", "sky_face_right", "sky_face_left", "sky_face_up", "sky_face_down"})
      Add({face, SkyVertex, SkyFaceFragment});
    Add({"collect_shadows_native", CollectShadowsVertex, CollectShadowsFragment<false, true, false>});
    Add({"collect_shadows_native_pcf", CollectShadowsVertex, CollectShadowsFragment<true, true, false>, true});
    Add({"collect_shadows", CollectShadowsVertex, CollectShadowsFragment<false, false, false>});
    Add({"collect_shadows_pcf", CollectShadowsVertex, CollectShadowsFragment<true, false, false>, true});
    Add({"collect_shadows_native_spheres", CollectShadowsVertex, CollectShadowsFragment<false, true, true>});
    Add({"collect_shadows_native_spheres_pcf", CollectShadowsVertex, CollectShadowsFragment<true, true, true>, true});
    Add({"collect_shadows_spheres", CollectShadowsVertex, CollectShadowsFragment<false, false, true>});
    for (const MTLKernel& kernel : metal_kernels::DeferredKernels()) Add(kernel);
  }
  void Add(const MTLKernel& kernel) {
    auto& slot = kernels[kernel.name];
    if (slot)
      *slot = kernel;  // functions made earlier keep their pointer
    else
      slot = std::make_unique<MTLKernel>(kernel);
  }
};
Registry& Kernels() {
  static Registry registry;
  return registry;
}

}  // namespace

void MTLRegisterKernel(const MTLKernel& kernel) {
  Registry& registry = Kernels();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.Add(kernel);
}

// --- The helpers other kernel sources share (KernelSupport.h) ------------------------------------

namespace metal_kernels {
void ClearVertex(MTLKernelVertex& out) { ::ClearVertex(out); }
bool ReadFloats(const MTLKernelResources& r, size_t offset, size_t count, float* out) {
  return ::ReadFloats(r, offset, count, out);
}
void ReadVector(const MTLKernelResources& r, size_t offset, float (&out)[4]) { ::ReadVector(r, offset, out); }
float ReadScalar(const MTLKernelResources& r, size_t offset, float fallback) {
  return ::ReadScalar(r, offset, fallback);
}
void TransformBy(const MTLKernelResources& r, size_t offset, const float (&in)[4], float (&out)[4]) {
  ::TransformBy(r, offset, in, out);
}
void Transform3By(const MTLKernelResources& r, size_t offset, const float* in, float* out) {
  ::Transform3By(r, offset, in, out);
}
void SampleSlot(const MTLKernelResources& r, int slot, float u, float v, float (&out)[4]) {
  ::SampleSlot(r, slot, u, v, out);
}
float Dot3(const float* a, const float* b) { return ::Dot3(a, b); }
void Normalize3(float* v) { ::Normalize3(v); }
void UvVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) { ::UvVertex(a, r, out); }
}  // namespace metal_kernels

const MTLKernel* MTLFindKernel(const std::string& name) {
  Registry& registry = Kernels();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.kernels.find(name);
  return found == registry.kernels.end() ? nullptr : found->second.get();
}
