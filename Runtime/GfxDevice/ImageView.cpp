/*
 * Wraps caller-supplied pixel memory in bounds-checked rectangular views and copies pixels between
 * them, converting when the formats differ. A conversion passes one pixel at a time through four
 * RGBA floats: Load decodes the source layout and Store encodes the destination layout. Both
 * switches and GetBytesPerPixel must agree on the formats they cover and their sizes, because the
 * byte size decides whether the constructor accepts a view and how far the copy loop steps.
 * Nothing here allocates or frees pixels, so the memory must outlive the views onto it.
 */
#include "Runtime/GfxDevice/ImageView.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/GfxDevice/VertexData.h"

namespace {

float Unit(uint8_t v) { return float(v) / 255.0f; }
// Adding 0.5 before the truncating cast rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128. The
// clamp keeps out-of-range floats from reaching the cast, where the result would be undefined.
uint8_t Byte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Four nibbles of a little-endian 16-bit word, the top one first, as 0..1 and back.
void LoadNibbles(const uint8_t* p, float out[4]) {
  // Bytes 0x34, 0x12 form 0x1234, so out becomes 1/15, 2/15, 3/15, 4/15.
  const uint16_t v = uint16_t(p[0] | p[1] << 8);
  for (int i = 0; i < 4; ++i) out[i] = float((v >> (12 - 4 * i)) & 15) / 15.0f;
}
void StoreNibbles(const float in[4], uint8_t* p) {
  uint16_t v = 0;
  for (int i = 0; i < 4; ++i) v = uint16_t(v | uint16_t(std::clamp(in[i], 0.0f, 1.0f) * 15.0f + 0.5f) << (12 - 4 * i));
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}

// One pixel as RGBA floats.
void Load(int32_t format, const uint8_t* p, float rgba[4]) {
  switch (format) {
    // Alpha-only pixels read as white, so converting them to a colour format gives white rather
    // than black.
    case kImageFormatAlpha8: rgba[0] = rgba[1] = rgba[2] = 1.0f, rgba[3] = Unit(p[0]); return;
    case kImageFormatRGB24: rgba[0] = Unit(p[0]), rgba[1] = Unit(p[1]), rgba[2] = Unit(p[2]), rgba[3] = 1.0f; return;
    case kImageFormatBGR24: rgba[0] = Unit(p[2]), rgba[1] = Unit(p[1]), rgba[2] = Unit(p[0]), rgba[3] = 1.0f; return;
    case kImageFormatRGBA32: for (int i = 0; i < 4; ++i) rgba[i] = Unit(p[i]); return;
    // Alpha comes first in memory; (i + 1) & 3 takes R, G, B from bytes 1, 2, 3 and wraps to byte
    // 0 for alpha.
    case kImageFormatARGB32: for (int i = 0; i < 4; ++i) rgba[i] = Unit(p[(i + 1) & 3]); return;
    case kImageFormatBGRA32:
      rgba[0] = Unit(p[2]), rgba[1] = Unit(p[1]), rgba[2] = Unit(p[0]), rgba[3] = Unit(p[3]);
      return;
    case kImageFormatARGB4444: {
      float argb[4];
      LoadNibbles(p, argb);
      rgba[0] = argb[1], rgba[1] = argb[2], rgba[2] = argb[3], rgba[3] = argb[0];
      return;
    }
    case kImageFormatRGBA4444: LoadNibbles(p, rgba); return;
    case kImageFormatRGB565: {
      const uint16_t v = uint16_t(p[0] | p[1] << 8);
      // Each channel is divided by its own maximum, so a full 5-bit or 6-bit field gives exactly
      // 1.0.
      rgba[0] = float(v >> 11) / 31.0f, rgba[1] = float((v >> 5) & 63) / 63.0f, rgba[2] = float(v & 31) / 31.0f;
      rgba[3] = 1.0f;
      return;
    }
    case kImageFormatRGBAHalf:
      for (int i = 0; i < 4; ++i) {
        uint16_t h;
        // Copied bytewise because p need not be aligned for a 16-bit read.
        std::memcpy(&h, p + 2 * i, 2);
        rgba[i] = HalfToFloat(h);
      }
      return;
    case kImageFormatARGBFloat:
      for (int i = 0; i < 4; ++i) std::memcpy(&rgba[i], p + 4 * ((i + 1) & 3), 4);
      return;
    case kImageFormatRGBAFloat: std::memcpy(rgba, p, 16); return;
    default: rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
  }
}

// Mirrors Load's channel orders. Integer formats clamp to 0..1 and formats without alpha drop it,
// while the half and float formats skip the clamp.
void Store(int32_t format, const float rgba[4], uint8_t* p) {
  switch (format) {
    case kImageFormatAlpha8: p[0] = Byte(rgba[3]); return;
    case kImageFormatRGB24: for (int i = 0; i < 3; ++i) p[i] = Byte(rgba[i]); return;
    case kImageFormatBGR24: for (int i = 0; i < 3; ++i) p[2 - i] = Byte(rgba[i]); return;
    case kImageFormatRGBA32: for (int i = 0; i < 4; ++i) p[i] = Byte(rgba[i]); return;
    case kImageFormatARGB32: for (int i = 0; i < 4; ++i) p[(i + 1) & 3] = Byte(rgba[i]); return;
    case kImageFormatBGRA32:
      p[0] = Byte(rgba[2]), p[1] = Byte(rgba[1]), p[2] = Byte(rgba[0]), p[3] = Byte(rgba[3]);
      return;
    case kImageFormatARGB4444: {
      const float argb[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
      StoreNibbles(argb, p);
      return;
    }
    case kImageFormatRGBA4444: StoreNibbles(rgba, p); return;
    case kImageFormatRGB565: {
      // Rounds to nearest at the channel's width: 0.5 in all three channels gives 16, 32, 16,
      // packed as 0x8410.
      auto q = [](float v, int max) { return uint16_t(std::clamp(v, 0.0f, 1.0f) * float(max) + 0.5f); };
      const uint16_t v = uint16_t(q(rgba[0], 31) << 11 | q(rgba[1], 63) << 5 | q(rgba[2], 31));
      p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
      return;
    }
    case kImageFormatRGBAHalf:
      for (int i = 0; i < 4; ++i) {
        uint16_t h;
        FloatToHalf(GetFloatToHalfTable(), rgba[i], h);
        std::memcpy(p + 2 * i, &h, 2);
      }
      return;
    case kImageFormatARGBFloat:
      for (int i = 0; i < 4; ++i) std::memcpy(p + 4 * ((i + 1) & 3), &rgba[i], 4);
      return;
    case kImageFormatRGBAFloat: std::memcpy(p, rgba, 16); return;
    default: return;
  }
}

}  // namespace

ImageView::ImageView(int32_t width, int32_t height, int32_t rowBytes, int32_t format, void* pixels) {
  const int32_t bpp = GetBytesPerPixel(format);
  // A rejected argument leaves the members at their defaults. Rows may be longer than width * bpp,
  // which padding and sub-views rely on.
  if (!pixels || width <= 0 || height <= 0 || bpp == 0 || rowBytes < width * bpp) return;
  m_Width = width, m_Height = height, m_RowBytes = rowBytes, m_Format = format;
  m_Pixels = static_cast<uint8_t*>(pixels);
}

ImageView ImageView::SubView(int32_t x, int32_t y, int32_t width, int32_t height) const {
  // Subtracting instead of computing x + width avoids integer overflow. With m_Width 64 and width
  // 16, x = 48 passes and 49 fails.
  if (!IsValid() || x < 0 || y < 0 || width <= 0 || height <= 0 || x > m_Width - width || y > m_Height - height)
    return ImageView();
  // The parent's row stride is kept, so stepping a row in the sub-view lands on the parent's next
  // row; both share the same pixels.
  return ImageView(width, height, m_RowBytes, m_Format,
                   m_Pixels + size_t(y) * size_t(m_RowBytes) + size_t(x) * size_t(GetBytesPerPixel(m_Format)));
}

int32_t ImageView::GetBytesPerPixel(int32_t format) {
  switch (format) {
    case kImageFormatAlpha8: return 1;
    case kImageFormatARGB4444:
    case kImageFormatRGBA4444:
    case kImageFormatRGB565: return 2;
    case kImageFormatRGB24:
    case kImageFormatBGR24: return 3;
    case kImageFormatRGBA32:
    case kImageFormatARGB32:
    case kImageFormatBGRA32: return 4;
    case kImageFormatRGBAHalf: return 8;
    case kImageFormatARGBFloat:
    case kImageFormatRGBAFloat: return 16;
    default: return 0;
  }
}

// Differing sizes are not an error: only the common area from pixel (0, 0) is copied and the rest
// of the destination stays untouched.
bool ImageView::CopyConverted(const ImageView& destination, const ImageView& source) {
  if (!destination.IsValid() || !source.IsValid()) return false;
  const int32_t width = std::min(destination.m_Width, source.m_Width);
  const int32_t height = std::min(destination.m_Height, source.m_Height);
  const size_t srcBpp = size_t(GetBytesPerPixel(source.m_Format)), dstBpp = size_t(GetBytesPerPixel(destination.m_Format));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = source.m_Pixels + size_t(y) * size_t(source.m_RowBytes);
    uint8_t* d = destination.m_Pixels + size_t(y) * size_t(destination.m_RowBytes);
    if (source.m_Format == destination.m_Format) {
      // Equal formats skip the float round trip. Only the visible width is moved, leaving row
      // padding or neighbouring pixels of a larger image alone.
      std::memmove(d, s, size_t(width) * srcBpp);
      continue;
    }
    for (int32_t x = 0; x < width; ++x) {
      float rgba[4];
      Load(source.m_Format, s + size_t(x) * srcBpp, rgba);
      Store(destination.m_Format, rgba, d + size_t(x) * dstBpp);
    }
  }
  return true;
}
