// The stand-in's kernels: the C++ functions a library's functions run in place of compiled
// shaders, their registry, and the pixel reading and writing and texture sampling they share
// with the rasteriser.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "Platform/Metal/Metal.h"
#include "Platform/Metal/StandInPrograms.h"

// -- Pixels ------------------------------------------------------------------------------------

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
  return format == MTLPixelFormatR16Float ? 1 : format == MTLPixelFormatRG16Float ? 2 : format == MTLPixelFormatRGBA16Float ? 4 : 0;
}
int FloatComponents(MTLPixelFormat format) {
  return format == MTLPixelFormatR32Float ? 1 : format == MTLPixelFormatRG32Float ? 2 : format == MTLPixelFormatRGBA32Float ? 4 : 0;
}

uint8_t UnitToByte(float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }
float ByteToUnit(uint8_t value) { return float(value) / 255.0f; }

}  // namespace

bool MTLDecodePixel(MTLPixelFormat format, const uint8_t* p, float (&out)[4]) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  switch (format) {
    case MTLPixelFormatRGBA8Unorm:
    case MTLPixelFormatRGBA8Unorm_sRGB:
      for (int i = 0; i < 4; ++i) out[i] = ByteToUnit(p[i]);
      return true;
    case MTLPixelFormatBGRA8Unorm:
    case MTLPixelFormatBGRA8Unorm_sRGB:
      out[0] = ByteToUnit(p[2]), out[1] = ByteToUnit(p[1]), out[2] = ByteToUnit(p[0]), out[3] = ByteToUnit(p[3]);
      return true;
    case MTLPixelFormatR8Unorm:
    case MTLPixelFormatR8Unorm_sRGB:
      out[0] = ByteToUnit(p[0]);
      return true;
    case MTLPixelFormatA8Unorm:
      out[3] = ByteToUnit(p[0]);
      return true;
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
      out[3] = float(v & 15u) / 15.0f, out[2] = float((v >> 4) & 15u) / 15.0f,
      out[1] = float((v >> 8) & 15u) / 15.0f, out[0] = float(v >> 12) / 15.0f;
      return true;
    }
    default:
      break;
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
  switch (format) {
    case MTLPixelFormatRGBA8Unorm:
    case MTLPixelFormatRGBA8Unorm_sRGB:
      for (int i = 0; i < 4; ++i) p[i] = UnitToByte(c[i]);
      return true;
    case MTLPixelFormatBGRA8Unorm:
    case MTLPixelFormatBGRA8Unorm_sRGB:
      p[0] = UnitToByte(c[2]), p[1] = UnitToByte(c[1]), p[2] = UnitToByte(c[0]), p[3] = UnitToByte(c[3]);
      return true;
    case MTLPixelFormatR8Unorm:
    case MTLPixelFormatR8Unorm_sRGB:
      p[0] = UnitToByte(c[0]);
      return true;
    case MTLPixelFormatA8Unorm:
      p[0] = UnitToByte(c[3]);
      return true;
    default:
      break;
  }
  for (int i = 0; i < HalfComponents(format); ++i) {
    const uint16_t h = FloatToHalf(c[i]);
    std::memcpy(p + 2 * i, &h, 2);
  }
  if (const int n = FloatComponents(format)) std::memcpy(p, c, size_t(4 * n));
  return HalfComponents(format) != 0 || FloatComponents(format) != 0;
}

// -- Sampling ----------------------------------------------------------------------------------

MTLSampling MTLSamplingOf(const MTLSamplerState* sampler) {
  MTLSampling sampling;
  if (!sampler) return sampling;
  sampling.linear = sampler->magFilter == MTLSamplerMinMagFilterLinear;
  sampling.repeatS = sampler->sAddressMode == MTLSamplerAddressModeRepeat;
  sampling.repeatT = sampler->tAddressMode == MTLSamplerAddressModeRepeat;
  return sampling;
}

namespace {
int64_t Wrap(int64_t i, int64_t size, bool repeat) {
  if (repeat) return ((i % size) + size) % size;
  return std::clamp<int64_t>(i, 0, size - 1);
}
void Texel(const MTLTexture& texture, const uint8_t* base, uint32_t bpp, int64_t x, int64_t y, float (&out)[4]) {
  MTLDecodePixel(texture.pixelFormat(), base + (uint64_t(y) * texture.width() + uint64_t(x)) * bpp, out);
}
}  // namespace

void MTLSampleTexture(const MTLTexture* texture, const MTLSampling& s, float u, float v, float (&out)[4]) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  const uint32_t bpp = texture ? MTLPixelFormatBytesPerPixel(texture->pixelFormat()) : 0;
  const uint8_t* base = texture ? texture->levelBytes(0, 0) : nullptr;
  if (!base || bpp == 0 || !std::isfinite(u) || !std::isfinite(v)) return;
  const int64_t w = int64_t(texture->width()), h = int64_t(texture->height());
  if (!s.linear) {
    const int64_t x = Wrap(int64_t(std::floor(u * float(w))), w, s.repeatS);
    const int64_t y = Wrap(int64_t(std::floor(v * float(h))), h, s.repeatT);
    Texel(*texture, base, bpp, x, y, out);
    return;
  }
  const float fx = u * float(w) - 0.5f, fy = v * float(h) - 0.5f;
  const float x0f = std::floor(fx), y0f = std::floor(fy);
  const float ax = fx - x0f, ay = fy - y0f;
  const int64_t x0 = int64_t(x0f), y0 = int64_t(y0f);
  float t00[4], t10[4], t01[4], t11[4];
  Texel(*texture, base, bpp, Wrap(x0, w, s.repeatS), Wrap(y0, h, s.repeatT), t00);
  Texel(*texture, base, bpp, Wrap(x0 + 1, w, s.repeatS), Wrap(y0, h, s.repeatT), t10);
  Texel(*texture, base, bpp, Wrap(x0, w, s.repeatS), Wrap(y0 + 1, h, s.repeatT), t01);
  Texel(*texture, base, bpp, Wrap(x0 + 1, w, s.repeatS), Wrap(y0 + 1, h, s.repeatT), t11);
  for (int i = 0; i < 4; ++i) {
    const float top = t00[i] + (t10[i] - t00[i]) * ax;
    const float bottom = t01[i] + (t11[i] - t01[i]) * ax;
    out[i] = top + (bottom - top) * ay;
  }
}

// -- The built-in kernels ----------------------------------------------------------------------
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
  MTLSampleTexture(r.textures ? r.textures[0] : nullptr, MTLSamplingOf(r.samplers ? r.samplers[0] : nullptr),
                   v[0][0], v[0][1], texel);
  ReadColor(r, 0, tint);
  for (int i = 0; i < 4; ++i) color[i] = texel[i] * tint[i];
  return true;
}

// -- The built-in shaders' kernels (StandInPrograms.h gives their constants and inputs) ---------

namespace programs = metal_stand_in;

void SampleSlot(const MTLKernelResources& r, int slot, float u, float v, float (&out)[4]) {
  MTLSampleTexture(r.textures ? r.textures[slot] : nullptr, MTLSamplingOf(r.samplers ? r.samplers[slot] : nullptr), u,
                   v, out);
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
  SampleSlot(r, 0, v[1][0], v[1][1], color);
  Multiply(color, v[0]);
  for (int i = 0; i < 3; ++i) color[i] *= color[3];
  return true;
}
bool SpriteExternalAlphaFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float alpha[4];
  SampleSlot(r, 0, v[1][0], v[1][1], color);
  SampleSlot(r, 1, v[1][0], v[1][1], alpha);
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
  if (ReadScalar(r, programs::kUIUseClipRectOffset, 0.0f) > 0.5f && ReadFloats(r, programs::kUIClipRectOffset, 4, clip)) {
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
    ReadFloats(r, Clip == kWidgetTextureClip ? programs::kWidgetClipRangeOffset : programs::kTextureScaleOffsetOffset, 4,
               range);
    // The mask's range keeps its offset first and its scale last; the texture's the other way round.
    const float scale[2] = {Clip == kWidgetTextureClip ? range[2] : range[0], Clip == kWidgetTextureClip ? range[3] : range[1]};
    const float offset[2] = {Clip == kWidgetTextureClip ? range[0] : range[2], Clip == kWidgetTextureClip ? range[1] : range[3]};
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
    Add({"sprite", TintedColorUvVertex, SpriteFragment});
    Add({"sprite_external_alpha", TintedColorUvVertex, SpriteExternalAlphaFragment});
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
    Add({"widget_premultiplied_texture_clip", WidgetVertex<kWidgetTextureClip>, WidgetFragment<kWidgetTextureClip, true>});
    Add({"error_magenta", FlatVertex, MagentaFragment});
    Add({"particle", ParticleVertex, ParticleFragment});
    Add({"particle_multiply", ParticleVertex, ParticleMultiplyFragment});
    Add({"particle_mesh", MeshParticleVertex, ParticleFragment});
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

const MTLKernel* MTLFindKernel(const std::string& name) {
  Registry& registry = Kernels();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.kernels.find(name);
  return found == registry.kernels.end() ? nullptr : found->second.get();
}
