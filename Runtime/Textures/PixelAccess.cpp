/*
 * Translates between stored texels and RGBA colours, for single pixels, rectangles and bilinear
 * samples. The encode and decode functions switch on the format for one pixel; the others check or
 * wrap the coordinates, find the texel's bytes and call them. Compressed textures can only be
 * read: DecompressBlocksForRead decodes the blocks under a rectangle into a temporary RGBA32
 * region, and its user gives that back with FreeDecompressedRegion. Rectangle calls report failure
 * with 0, while float reads of one pixel fall back to opaque white.
 */
#include "Runtime/Textures/PixelAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Logging/LogGuards.h"
#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Textures/HalfFloat.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace {

// Logged when reading fails; kM2 is its counterpart for writing.
const char* const kM1 =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of "
    "supported compressed formats.";
const char* const kM2 =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

constexpr float kByteScale = 0.003921569f;  // single-precision 1/255, multiplied

// A float channel as a byte or an n-step value: 0 below 0 (and NaN), the top above 1, else
// rounded to nearest. Clamped without branches: a run of pixels has none that hang on the data.
inline int32_t Quantize(float x, int32_t top) {
  const float clamped = x >= 0.0f ? std::min(x, 1.0f) : 0.0f;
  // The cast cuts off the fraction, so adding 0.5 first makes it round: 0.5 with top 255 gives
  // 128, with top 31 gives 16.
  return int32_t(clamped * float(top) + 0.5f);
}
inline uint8_t ToByte(float x) { return uint8_t(Quantize(x, 255)); }

// Works on single bytes, low byte first, so the pointer needs no alignment and the stored order
// does not depend on the machine.
inline uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void Store16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
inline void StoreHalves(uint8_t* p, const float* values, int n) {
  for (int i = 0; i < n; ++i) Store16(p + 2 * i, FloatToHalfTruncating(values[i]));
}
inline float LoadFloat(const uint8_t* p) {
  float f;
  // Copied rather than read through a float pointer, because a texel need not be aligned.
  std::memcpy(&f, p, 4);
  return f;
}

// These formats can be decoded a few blocks at a time. The range tests rely on the enum values
// between the named ends staying contiguous.
bool IsDecodableCompressed(TextureFormat f) {
  return f == kTexFormatETC_RGB4 || (f >= kTexFormatETC2_RGB && f <= kTexFormatETC2_RGBA8) ||
         (f >= kTexFormatASTC_RGB_4x4 && f <= kTexFormatASTC_RGBA_12x12);
}
bool IsPVRTC(TextureFormat f) { return f >= kTexFormatPVRTC_RGB2 && f <= kTexFormatPVRTC_RGBA4; }

// Brings a coordinate into the image by clamping or wrapping. For size 8, -1 becomes 0 clamped and
// 7 wrapped, and 9 becomes 7 or 1.
int32_t Address(int32_t v, int32_t size, bool clamp) {
  if (clamp) {
    if (size < 1) return 0;
    return v < 0 ? 0 : v > size - 1 ? size - 1 : v;
  }
  // Without this the remainder below would divide by zero.
  if (size == 0) return 0;
  const int32_t m = v % size;
  // The remainder takes the sign of v, so -1 % 8 is -1 and needs one size added.
  return m < 0 ? m + size : m;
}

// Assumes tightly packed rows and checks nothing, so x and y must already be inside an
// uncompressed image.
const uint8_t* PixelAt(const uint8_t* pixels, int32_t width, TextureFormat format, int32_t x, int32_t y) {
  return pixels + int64_t(y) * RowByteCount(width, format) + int64_t(x) * GetBytesPerPixel(format);
}

// Rectangle checks in 64 bits, so large values cannot pass by overflow.
bool InsideImage(int64_t x, int64_t y, int64_t w, int64_t h, int32_t width, int32_t height) {
  return x >= 0 && y >= 0 && x + w <= width && y + h <= height;
}

int32_t ReadBlockEdge(TextureFormat format) {
  const int32_t astc = GetASTCBlockEdge(format);
  return astc ? astc : GetTextureFormatBlockSize(format);
}

ColorRGBAf ReadCompressedPixel(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x,
                               int32_t y) {
  DecompressedRegion region = DecompressBlocksForRead(pixels, width, height, format, x, y, 1, 1);
  if (!region.pixels) return {1, 1, 1, 1};
  // The region starts on a block boundary and not at (x, y), so its origin is subtracted before
  // indexing its 4-byte texels.
  const uint8_t* p =
      region.pixels + (size_t(y - region.originY) * size_t(region.rowWidth) + size_t(x - region.originX)) * 4;
  // The colour has to be copied out before the region that p points into is freed.
  const ColorRGBAf c = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  FreeDecompressedRegion(region);
  return c;
}

// Each failing test overwrites the text, so one call logs one message, from the last test that
// failed. With x = 200, w = 100 and width 256 it shows (200 + 100 > 256).
int32_t CheckReadRect(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (ErrorStringIf(w <= 0 || h <= 0, "Width and height must be positive")) return 0;
  char text[256] = {};
  bool outside = false;
  if (x < 0) std::snprintf(text, 255, "Texture rectangle is out of bounds (%d < 0)", x), outside = true;
  if (y < 0) std::snprintf(text, 255, "Texture rectangle is out of bounds (%d < 0)", y), outside = true;
  // Added in 64 bits, so a large x and w cannot wrap round and pass.
  if (int64_t(x) + w > width)
    std::snprintf(text, 255, "Texture rectangle is out of bounds (%d + %d > %d)", x, w, width), outside = true;
  if (int64_t(y) + h > height)
    std::snprintf(text, 255, "Texture rectangle is out of bounds (%d + %d > %d)", y, h, height), outside = true;
  if (ErrorStringIf(outside, text)) return 0;
  return 1;
}

// PVRTC is accepted only for the whole image. Any smaller PVRTC rectangle goes on to the caller's
// format switch, which refuses it with kM1.
bool ReadsCompressedRect(TextureFormat format, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                         int32_t h) {
  return IsDecodableCompressed(format) || (IsPVRTC(format) && x == 0 && y == 0 && w == width && h == height);
}

// Decodes the blocks under a rectangle and hands each of its RGBA32 texels, row by row, to
// store (output index, texel bytes).
template <typename Store>
int32_t ReadDecompressedRect(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x,
                             int32_t y, int32_t w, int32_t h, Store store) {
  DecompressedRegion region = DecompressBlocksForRead(pixels, width, height, format, x, y, w, h);
  if (!region.pixels) return 0;
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col)
      store(int64_t(row) * w + col,
            region.pixels +
                (size_t(y + row - region.originY) * size_t(region.rowWidth) + size_t(x + col - region.originX)) * 4);
  // The texel pointers given to store end here, so store must copy the bytes and not keep the
  // pointer.
  FreeDecompressedRegion(region);
  return 1;
}

}  // namespace

uint16_t FloatToHalfTruncating(float value) {
  uint16_t half;
  FloatToHalf(GetFloatToHalfTable(), value, half);
  return half;
}

// The first switch finishes the integer formats; only the rest pay for the scaling to floats
// before the second.
void EncodePixelFromBytes(uint8_t* d, const ColorRGBA32& c, TextureFormat format) {
  switch (format) {
    case kTexFormatAlpha8: d[0] = c.a; return;
    case kTexFormatARGB4444:
      // Shifting keeps the top 4 bits and does not round: byte 15 becomes 0, where Quantize would
      // give 1 for 15/255.
      Store16(d, uint32_t(c.a >> 4) << 12 | uint32_t(c.r >> 4) << 8 | uint32_t(c.g >> 4) << 4 | uint32_t(c.b >> 4));
      return;
    case kTexFormatRGBA4444:
      Store16(d, uint32_t(c.r >> 4) << 12 | uint32_t(c.g >> 4) << 8 | uint32_t(c.b >> 4) << 4 | uint32_t(c.a >> 4));
      return;
    // (200, 100, 50) becomes 25, 25 and 6, packed as 0xCB26.
    case kTexFormatRGB565: Store16(d, uint32_t(c.r >> 3) << 11 | uint32_t(c.g >> 2) << 5 | uint32_t(c.b >> 3)); return;
    case kTexFormatRGB24: d[0] = c.r, d[1] = c.g, d[2] = c.b; return;
    case kTexFormatBGR24: d[0] = c.b, d[1] = c.g, d[2] = c.r; return;
    case kTexFormatRGBA32: d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a; return;
    case kTexFormatARGB32: d[0] = c.a, d[1] = c.r, d[2] = c.g, d[3] = c.b; return;
    case kTexFormatBGRA32: d[0] = c.b, d[1] = c.g, d[2] = c.r, d[3] = c.a; return;
    case kTexFormatABGR32: d[0] = c.a, d[1] = c.b, d[2] = c.g, d[3] = c.r; return;
    default: break;
  }
  const float f[4] = {c.r * kByteScale, c.g * kByteScale, c.b * kByteScale, c.a * kByteScale};
  switch (format) {
    case kTexFormatRHalf: StoreHalves(d, f, 1); return;
    case kTexFormatRGHalf: StoreHalves(d, f, 2); return;
    case kTexFormatRGBAHalf: StoreHalves(d, f, 4); return;
    case kTexFormatRFloat: std::memcpy(d, f, 4); return;
    case kTexFormatRGFloat: std::memcpy(d, f, 8); return;
    case kTexFormatRGBFloat: std::memcpy(d, f, 12); return;
    case kTexFormatRGBAFloat: std::memcpy(d, f, 16); return;
    default: ErrorString(kM2); return;
  }
}

void EncodePixelFromColor(uint8_t* d, const ColorRGBAf& c, TextureFormat format) {
  const float f[4] = {c.r, c.g, c.b, c.a};
  switch (format) {
    case kTexFormatAlpha8: d[0] = ToByte(c.a); return;
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
    case kTexFormatBGRA32:
    case kTexFormatABGR32:
      // Quantises first and leaves the channel order to the byte encoder, so that order is written
      // down once for both entry points.
      EncodePixelFromBytes(d, {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}, format);
      return;
    case kTexFormatARGB4444:
      // Quantised straight from the float instead of through a byte: 0.06 rounds to 1 of 15, while
      // byte 15 shifted down would give 0.
      Store16(d, uint32_t(Quantize(c.a, 15)) << 12 | uint32_t(Quantize(c.r, 15)) << 8 |
                     uint32_t(Quantize(c.g, 15)) << 4 | uint32_t(Quantize(c.b, 15)));
      return;
    case kTexFormatRGBA4444:
      Store16(d, uint32_t(Quantize(c.r, 15)) << 12 | uint32_t(Quantize(c.g, 15)) << 8 |
                     uint32_t(Quantize(c.b, 15)) << 4 | uint32_t(Quantize(c.a, 15)));
      return;
    case kTexFormatRGB565:
      Store16(d, uint32_t(Quantize(c.r, 31)) << 11 | uint32_t(Quantize(c.g, 63)) << 5 | uint32_t(Quantize(c.b, 31)));
      return;
    case kTexFormatRHalf: StoreHalves(d, f, 1); return;
    case kTexFormatRGHalf: StoreHalves(d, f, 2); return;
    case kTexFormatRGBAHalf: StoreHalves(d, f, 4); return;
    case kTexFormatARGBFloat: {
      // Alpha is stored first in this format, so f cannot be copied as it stands; the formats
      // below take a leading part of f.
      const float argb[4] = {c.a, c.r, c.g, c.b};
      std::memcpy(d, argb, 16);
      return;
    }
    case kTexFormatRGBAFloat: std::memcpy(d, f, 16); return;
    case kTexFormatRGBFloat: std::memcpy(d, f, 12); return;
    case kTexFormatRGFloat: std::memcpy(d, f, 8); return;
    case kTexFormatRFloat: std::memcpy(d, f, 4); return;
    default: ErrorString(kM2); return;
  }
}

// Channels a format does not store read as 255, and an unsupported format gives transparent black
// after logging.
ColorRGBA32 DecodePixelToBytes(const uint8_t* s, TextureFormat format) {
  switch (format) {
    case kTexFormatAlpha8: return {255, 255, 255, s[0]};
    case kTexFormatARGB4444: {
      const uint16_t v = Load16(s);
      // Multiplying by 17 spreads 0..15 over the full byte range: 8 gives 136 and 15 gives 255.
      return {uint8_t(((v >> 8) & 15) * 17), uint8_t(((v >> 4) & 15) * 17), uint8_t((v & 15) * 17),
              uint8_t((v >> 12) * 17)};
    }
    case kTexFormatRGBA4444: {
      const uint16_t v = Load16(s);
      return {uint8_t((v >> 12) * 17), uint8_t(((v >> 8) & 15) * 17), uint8_t(((v >> 4) & 15) * 17),
              uint8_t((v & 15) * 17)};
    }
    case kTexFormatRGB565: {
      const uint16_t v = Load16(s);
      const uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
      // The top bits are repeated in the low ones so that full scale reaches 255: 31 gives 248 | 7
      // = 255, and 16 gives 128 | 4 = 132.
      return {uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255};
    }
    case kTexFormatRGB24: return {s[0], s[1], s[2], 255};
    case kTexFormatBGR24: return {s[2], s[1], s[0], 255};
    case kTexFormatRGBA32: return {s[0], s[1], s[2], s[3]};
    case kTexFormatARGB32: return {s[1], s[2], s[3], s[0]};
    case kTexFormatBGRA32: return {s[2], s[1], s[0], s[3]};
    default: break;
  }
  if (IsFloatTextureFormat(format) || IsHalfFloatTextureFormat(format)) {
    // This cannot recurse without end: DecodePixelToColor calls back here only for the byte
    // formats handled above.
    const ColorRGBAf c = DecodePixelToColor(s, format);
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
  }
  ErrorString(kM1);
  return {0, 0, 0, 0};
}

// For an unsupported format c is left as it was, so the caller must set it beforehand.
void DecodePixelToColor(const uint8_t* s, TextureFormat format, ColorRGBAf& c) {
  switch (format) {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
    case kTexFormatBGRA32: {
      const ColorRGBA32 b = DecodePixelToBytes(s, format);
      c = {b.r / 255.0f, b.g / 255.0f, b.b / 255.0f, b.a / 255.0f};
      return;
    }
    case kTexFormatARGB4444:
    case kTexFormatRGBA4444: {
      const uint16_t v = Load16(s);
      // Both orders take the same four nibbles, highest first; only their assignment to channels
      // differs. The factor is 1/15.
      const float n[4] = {float(v >> 12) * 0.06666667f, float((v >> 8) & 15) * 0.06666667f,
                          float((v >> 4) & 15) * 0.06666667f, float(v & 15) * 0.06666667f};
      c = format == kTexFormatARGB4444 ? ColorRGBAf{n[1], n[2], n[3], n[0]} : ColorRGBAf{n[0], n[1], n[2], n[3]};
      return;
    }
    case kTexFormatRGB565: {
      const uint16_t v = Load16(s);
      // Scaled by 1/31 and 1/63 directly, without passing through bytes: red 16 gives 0.5161, not
      // 132/255 = 0.5176.
      c = {float(v >> 11) * 0.032258064f, float((v >> 5) & 63) * 0.015873017f, float(v & 31) * 0.032258064f, 1.0f};
      return;
    }
    case kTexFormatARGBFloat: c = {LoadFloat(s + 4), LoadFloat(s + 8), LoadFloat(s + 12), LoadFloat(s)}; return;
    // Channels this and the following formats do not store read as 1.
    case kTexFormatRFloat: c = {LoadFloat(s), 1, 1, 1}; return;
    case kTexFormatRGFloat: c = {LoadFloat(s), LoadFloat(s + 4), 1, 1}; return;
    case kTexFormatRGBFloat: c = {LoadFloat(s), LoadFloat(s + 4), LoadFloat(s + 8), 1}; return;
    case kTexFormatRGBAFloat: c = {LoadFloat(s), LoadFloat(s + 4), LoadFloat(s + 8), LoadFloat(s + 12)}; return;
    case kTexFormatRHalf: c = {HalfToFloatLookup(Load16(s)), 1, 1, 1}; return;
    case kTexFormatRGHalf: c = {HalfToFloatLookup(Load16(s)), HalfToFloatLookup(Load16(s + 2)), 1, 1}; return;
    case kTexFormatRGBAHalf:
      c = {HalfToFloatLookup(Load16(s)), HalfToFloatLookup(Load16(s + 2)), HalfToFloatLookup(Load16(s + 4)),
           HalfToFloatLookup(Load16(s + 6))};
      return;
    default: ErrorString(kM1); return;
  }
}

ColorRGBAf DecodePixelToColor(const uint8_t* source, TextureFormat format) {
  // White is set first because the call below leaves c untouched when the format is unsupported.
  ColorRGBAf c = {1, 1, 1, 1};
  DecodePixelToColor(source, format, c);
  return c;
}

void SetImagePixel(const ImageView& image, int32_t x, int32_t y, bool clamp, const ColorRGBAf& color) {
  if (!image.IsValid()) return;
  // Out-of-range coordinates are clamped or wrapped and never refused, so a write lands somewhere
  // in the image.
  x = Address(x, image.GetWidth(), clamp), y = Address(y, image.GetHeight(), clamp);
  EncodePixelFromColor(image.GetRow(y) + int64_t(x) * GetBytesPerPixel(image.GetFormat()), color, image.GetFormat());
}

// Unlike GetImagePixel it does not adjust the coordinates: x and y must lie inside the image.
ColorRGBAf ReadImagePixel(const ImageView& image, int32_t x, int32_t y) {
  if (!image.IsValid()) return {1, 1, 1, 1};
  return DecodePixelToColor(image.GetRow(y) + int64_t(x) * GetBytesPerPixel(image.GetFormat()), image.GetFormat());
}

ColorRGBAf GetImagePixel(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, bool clamp,
                         int32_t x, int32_t y) {
  if (!pixels || width <= 0 || height <= 0) return {1, 1, 1, 1};
  // Must come before the block path, which needs coordinates that are not negative and lie inside
  // the image.
  x = Address(x, width, clamp), y = Address(y, height, clamp);
  if (IsDecodableCompressed(format)) return ReadCompressedPixel(pixels, width, height, format, x, y);
  if (ErrorStringIf(IsCompressedTextureFormat(format), kM1)) return {1, 1, 1, 1};
  return DecodePixelToColor(PixelAt(pixels, width, format, x, y), format);
}

ColorRGBAf SampleImageBilinear(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, bool clamp,
                               float u, float v) {
  // Non-finite coordinates are taken as 0; huge ones are held where the integer part fits.
  if (!std::isfinite(u)) u = 0.0f;
  if (!std::isfinite(v)) v = 0.0f;
  const float limit = 1073741824.0f;
  // Casting a float too large for int32_t is undefined. The limit of 2^30 avoids that and leaves
  // room for the x0 + 1 used below.
  const float x = std::fmax(std::fmin(float(width) * u, limit), -limit);
  const float y = std::fmax(std::fmin(float(height) * v, limit), -limit);
  // Rounds down for negative values too, where a bare cast would go towards zero: -0.25 gives -1,
  // and fx is then 0.75.
  const int32_t x0 = x >= 0.0f ? int32_t(x) : int32_t(x - 0.99999994f);
  const int32_t y0 = y >= 0.0f ? int32_t(y) : int32_t(y - 0.99999994f);
  // There is no half-texel shift: at width 4, u = 0.625 gives x = 2.5, an equal blend of texels 2
  // and 3.
  const float fx = x - float(x0), fy = y - float(y0);
  if (ErrorStringIf(IsCompressedTextureFormat(format) && !IsDecodableCompressed(format), kM1)) return {1, 1, 1, 1};
  if (!pixels || width <= 0 || height <= 0) return {1, 1, 1, 1};
  ColorRGBAf c[4];
  // When all four texels lie inside the image they are decoded from one region; otherwise each is
  // addressed on its own, so that clamping or wrapping can apply.
  if (IsDecodableCompressed(format) && InsideImage(x0, y0, 2, 2, width, height)) {
    GetImagePixelsRect(pixels, width, height, format, x0, y0, 2, 2, c);
  } else {
    for (int k = 0; k < 4; ++k) {
      // Bit 0 of k steps in x and bit 1 in y, the same row-by-row order in which the rectangle
      // read above fills c.
      const int32_t tx = x0 + (k & 1), ty = y0 + (k >> 1);
      if (IsDecodableCompressed(format)) {
        c[k] = GetImagePixel(pixels, width, height, format, clamp, tx, ty);
      } else {
        c[k] = DecodePixelToColor(PixelAt(pixels, width, format, Address(tx, width, clamp), Address(ty, height, clamp)),
                                  format);
      }
    }
  }
  auto mix = [&](float c00, float c10, float c01, float c11) {
    return (c00 * (1 - fx) + c10 * fx) * (1 - fy) + (c01 * (1 - fx) + c11 * fx) * fy;
  };
  return {mix(c[0].r, c[1].r, c[2].r, c[3].r), mix(c[0].g, c[1].g, c[2].g, c[3].g), mix(c[0].b, c[1].b, c[2].b, c[3].b),
          mix(c[0].a, c[1].a, c[2].a, c[3].a)};
}

// Writes nothing unless every check passes. Out-of-range rectangles are refused here, not clamped
// as in SetImagePixel.
int32_t SetImagePixelsRect(uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                           int32_t w, int32_t h, int64_t colorCount, const ColorRGBAf* colors) {
  if (ErrorStringIf(IsCompressedTextureFormat(format), kM2)) return 0;
  if (ErrorStringIf(w <= 0 || h <= 0, "Width and height must be positive")) return 0;
  // The product is taken in 64 bits, so a huge rectangle cannot overflow into a small count.
  if (ErrorStringIf(colorCount < int64_t(w) * h, "Array size must be at least width*height")) return 0;
  if (ErrorStringIf(!InsideImage(x, y, w, h, width, height), "Texture rectangle is out of bounds")) return 0;
  // Counts the leading floats of each colour to copy unchanged, so values outside 0..1 survive; 0
  // means the pixels are encoded.
  int32_t floats = 0;
  switch (format) {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf: break;
    case kTexFormatRFloat: floats = 1; break;
    case kTexFormatRGFloat: floats = 2; break;
    case kTexFormatRGBAFloat: floats = 4; break;
    default: ErrorString(kM2); return 0;
  }
  if (!pixels || !colors) return 0;
  const int32_t bpp = GetBytesPerPixel(format);
  // The format is chosen once for the rectangle: RGBA32's and ARGB32's bytes are written inline,
  // the other formats go through EncodePixelFromColor per pixel (the same bytes either way).
  auto encodeRows = [&](auto encode) {
    for (int32_t row = 0; row < h; ++row) {
      // Found anew for each row, since the image's rows are wider than the rectangle; the colours
      // are packed at w per row.
      uint8_t* out = pixels + int64_t(y + row) * RowByteCount(width, format) + int64_t(x) * bpp;
      const ColorRGBAf* in = colors + int64_t(row) * w;
      for (int32_t col = 0; col < w; ++col, out += bpp) encode(out, in[col]);
    }
  };
  // Copying a prefix of the colour relies on ColorRGBAf holding r, g, b, a as consecutive floats.
  if (floats)
    encodeRows([floats](uint8_t* out, const ColorRGBAf& c) { std::memcpy(out, &c, size_t(floats) * 4); });
  else if (format == kTexFormatRGBA32)
    encodeRows([](uint8_t* out, const ColorRGBAf& c) {
      out[0] = ToByte(c.r), out[1] = ToByte(c.g), out[2] = ToByte(c.b), out[3] = ToByte(c.a);
    });
  else if (format == kTexFormatARGB32)
    encodeRows([](uint8_t* out, const ColorRGBAf& c) {
      out[0] = ToByte(c.a), out[1] = ToByte(c.r), out[2] = ToByte(c.g), out[3] = ToByte(c.b);
    });
  else
    encodeRows([format](uint8_t* out, const ColorRGBAf& c) { EncodePixelFromColor(out, c, format); });
  return 1;
}

int32_t GetImagePixelsRect(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x,
                           int32_t y, int32_t w, int32_t h, ColorRGBAf* colors) {
  if (!CheckReadRect(width, height, x, y, w, h)) return 0;
  if (!pixels || !colors) return 0;
  // Has to precede the format switch, which accepts uncompressed formats only.
  if (ReadsCompressedRect(format, width, height, x, y, w, h))
    return ReadDecompressedRect(pixels, width, height, format, x, y, w, h, [&](int64_t i, const uint8_t* p) {
      colors[i] = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    });
  // This list is narrower than what DecodePixelToColor can read: BGR24, for one, is refused for a
  // rectangle.
  switch (format) {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGRA32:
    case kTexFormatRGBAHalf:
    case kTexFormatRGB565:
    case kTexFormatRGBAFloat: break;
    default: ErrorString(kM1); return 0;
  }
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col)
      colors[int64_t(row) * w + col] = DecodePixelToColor(PixelAt(pixels, width, format, x + col, y + row), format);
  return 1;
}

int32_t GetImagePixels32Rect(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x,
                             int32_t y, int32_t w, int32_t h, ColorRGBA32* colors) {
  if (!CheckReadRect(width, height, x, y, w, h)) return 0;
  if (!pixels || !colors) return 0;
  if (ReadsCompressedRect(format, width, height, x, y, w, h))
    return ReadDecompressedRect(pixels, width, height, format, x, y, w, h,
                                [&](int64_t i, const uint8_t* p) { std::memcpy(&colors[i], p, 4); });
  // These two are decoded as floats and then clamped to bytes, so a value above 1 reads as 255.
  const bool viaColor = format == kTexFormatRGBAHalf || format == kTexFormatRGBAFloat;
  switch (format) {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatBGRA32:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat: break;
    default: ErrorString(kM1); return 0;
  }
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col) {
      const uint8_t* p = PixelAt(pixels, width, format, x + col, y + row);
      ColorRGBA32& out = colors[int64_t(row) * w + col];
      if (viaColor) {
        const ColorRGBAf c = DecodePixelToColor(p, format);
        out = {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
      } else {
        out = DecodePixelToBytes(p, format);
      }
    }
  return 1;
}

// Returns the region without an allocation when the input is refused. Otherwise the caller owns
// its pixels and must index them relative to originX and originY. The rectangle must not start at
// a negative position.
DecompressedRegion DecompressBlocksForRead(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format,
                                           int32_t x, int32_t y, int32_t w, int32_t h) {
  DecompressedRegion region;
  if (!pixels || width <= 0 || height <= 0 || w <= 0 || h <= 0) return region;
  if (IsPVRTC(format)) {
    // PVRTC is decoded as a whole image, whatever rectangle was asked for, so the origin is left
    // at its default.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    region.pixels = static_cast<uint8_t*>(AllocateMemory(bytes, kMemTempAlloc, 16, "", __LINE__));
    std::memset(region.pixels, 0, bytes);
    DecompressTextureLevelForRead(format, width, height, pixels, ImageLevelByteSize(width, height, format), width,
                                  height, region.pixels);
    region.rowWidth = width, region.blockSize = width;
    return region;
  }
  // ASTC regions align to the format's own block edge, so reads off block boundaries find
  // their blocks.
  const int32_t b = ReadBlockEdge(format);
  // Widens the rectangle to whole blocks. With b = 5, x = 7 and w = 4, ax is 5 and aw is (11 - 5 +
  // 4) / 5 * 5 = 10, covering texels 5 to 14.
  const int32_t ax = x - x % b, ay = y - y % b;
  const int32_t aw = (x + w - ax + b - 1) / b * b, ah = (y + h - ay + b - 1) / b * b;
  const size_t bytes = size_t(aw) * size_t(ah) * 4;
  region.pixels = static_cast<uint8_t*>(AllocateMemory(bytes, kMemTempAlloc, 16, "", __LINE__));
  // Texels the decoder does not write then read as zeros and not as leftover memory.
  std::memset(region.pixels, 0, bytes);
  region.rowWidth = aw, region.blockSize = b, region.originX = ax, region.originY = ay;
  // Width rounded up to whole blocks, at least one: 10 with b = 4 gives 12. The offset below needs
  // it to count complete rows of blocks.
  const int32_t paddedWidth = (std::max(width, b) + b - 1) / b * b;
  // The level holds its byte-size rule's bytes; strips past them decode from zeros.
  const size_t levelBytes = ImageLevelByteSize(width, height, format);
  // Decodes one row of blocks at a time, because only the blocks within such a row lie next to
  // each other in the source.
  for (int32_t row = 0; row < ah; row += b) {
    // The bytes of the block rows above, plus those of the blocks to the left. For ETC_RGB4, 8
    // bytes per 4 x 4 block, width 16 and a start at (4, 4) give 32 + 8 = 40.
    const size_t offset =
        size_t(ImageLevelByteSize(paddedWidth, ay + row, format)) + size_t(ImageLevelByteSize(ax, b, format));
    // The subtraction is unsigned, so an offset past the end must be caught first; the strip then
    // gets 0 bytes and the base pointer in place of one outside the level.
    const size_t held = offset < levelBytes ? levelBytes - offset : 0;
    DecompressTextureLevelForRead(format, aw, b, held ? pixels + offset : pixels, held, aw, b,
                                  region.pixels + size_t(row) * size_t(aw) * 4);
  }
  return region;
}

// The label must match the allocations above. Clearing the pointer makes a second call on the same
// region harmless.
void FreeDecompressedRegion(DecompressedRegion& region) {
  if (region.pixels) FreeMemory(region.pixels, kMemTempAlloc);
  region.pixels = nullptr;
}
