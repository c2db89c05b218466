/*
 * Carries out the whole-image work on CPU pixels: blits, pastes, clears, flips, filtered
 * resampling and mip chains, along with the HDR decode constants. Paste, the OwnedImage
 * conversions and the mip builder all come down to ImageView::Blit, which passes its work to the
 * blitter or to ResampleFiltered. The latter calls Blit again in copy mode to reach a format the
 * resampler accepts. The public operations turn away views without pixels, so the helpers above
 * them assume valid ones. OwnedImage storage comes from AllocatePixels and goes back through
 * FreePixels.
 */
#include "Runtime/Textures/ImageView.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Textures/ImageBlitter.h"

namespace {

// Shared by AllocatePixels and Reformat, so storage is never kept for a description that would not
// have been given any.
bool Allocatable(int32_t width, int32_t height, TextureFormat format) {
  return width > 0 && height > 0 && IsImageFormat(format);
}

// Returns null for a refused size or format. The product is formed in size_t: 10 x 4 RGBA32 needs
// 4 rows of 40 bytes, 160, plus the padding.
uint8_t* AllocatePixels(int32_t width, int32_t height, TextureFormat format) {
  if (!Allocatable(width, height, format)) return nullptr;
  const size_t bytes = size_t(height) * size_t(RowByteCount(width, format)) + size_t(GetImagePaddingBytes());
  return static_cast<uint8_t*>(AllocateMemory(bytes, kMemNewDelete, 16, "", __LINE__));
}

// Must name the same label as AllocatePixels.
void FreePixels(uint8_t* pixels) { FreeMemory(pixels, kMemNewDelete); }

// The overlap of two rectangles (x, y, width, height); negative sizes become 0.
struct IntRect {
  // 64 bits wide, so that x + width of two int32_t values cannot overflow.
  int64_t x, y, width, height;
};
// A 32-wide source at x = -8 on a 64-wide image overlaps from 0 with min(64, 24) - 0 = 24 columns.
// At x = 70 the difference is 64 - 70 = -6, which becomes 0.
IntRect IntersectRects(const IntRect& a, const IntRect& b) {
  const int64_t x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  return {x, y, std::max<int64_t>(std::min(a.x + a.width, b.x + b.width) - x, 0),
          std::max<int64_t>(std::min(a.y + a.height, b.y + b.height) - y, 0)};
}

// Zero is handled apart because __builtin_clz is undefined for it. For 0xF800 there are 16 leading
// zeros, giving bit 15.
int HighestBit(uint32_t v) { return v == 0 ? -1 : 31 - __builtin_clz(v); }

template <typename T>
void SwapRows(uint8_t* top, uint8_t* bottom, int32_t units) {
  // memcpy is used because a row need not be aligned for T.
  for (int32_t i = 0; i < units; ++i) {
    T a, b;
    std::memcpy(&a, top + i * sizeof(T), sizeof(T));
    std::memcpy(&b, bottom + i * sizeof(T), sizeof(T));
    std::memcpy(top + i * sizeof(T), &b, sizeof(T));
    std::memcpy(bottom + i * sizeof(T), &a, sizeof(T));
  }
}

void SwapRowsBytes(uint8_t* top, uint8_t* bottom, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) std::swap(top[i], bottom[i]);
}

// Swaps rows in place from the outside in. Only width times bytes per pixel is exchanged, so
// padding at the end of a row stays where it is.
void FlipImageRows(const ImageView& image) {
  const PixelLayoutDescriptor& layout = GetPixelLayoutDescriptor(image.GetFormat());
  const int32_t bpp = GetBytesPerPixel(image.GetFormat());
  int32_t unit;
  // Half and float pixels are swapped by component, others as whole pixels: ten four-channel half
  // pixels are 80 bytes, or 40 units of 2. A format that fits none of these is left unflipped.
  if (layout.kind == kPixelLayoutHalf)
    unit = 2;
  else if (layout.kind == kPixelLayoutFloat)
    unit = 4;
  else if (bpp >= 1 && bpp <= 4)
    unit = bpp;
  else
    return;
  const int32_t units = image.GetWidth() * bpp / unit;
  const int64_t bottomOffset = int64_t(image.GetRowBytes()) * (image.GetHeight() - 1);
  // A single row has nothing to swap with.
  if (bottomOffset == 0) return;
  uint8_t* top = image.GetPixels();
  uint8_t* bottom = top + bottomOffset;
  // The pointers meet in the middle: with 5 rows, 0 swaps with 4 and 1 with 3, while row 2 stays.
  while (top < bottom) {
    switch (unit) {
      case 1: SwapRows<uint8_t>(top, bottom, units); break;
      case 2: SwapRows<uint16_t>(top, bottom, units); break;
      case 3: SwapRowsBytes(top, bottom, size_t(units) * 3); break;
      default: SwapRows<uint32_t>(top, bottom, units); break;
    }
    top += image.GetRowBytes();
    bottom -= image.GetRowBytes();
  }
}

void ClearImagePixels(const ImageView& image, const ColorRGBA32& color, uint32_t flags) {
  const TextureFormat format = image.GetFormat();
  if (IsHalfFloatTextureFormat(format) || IsFloatTextureFormat(format)) {
    ErrorString("Clearing float images not supported in player");
    return;
  }
  const PixelLayoutDescriptor& layout = GetPixelLayoutDescriptor(format);
  // Puts red in bits 0 to 7 and alpha in bits 24 to 31, which is why the align calls below name
  // top bits 7, 15, 23 and 31.
  const uint32_t word = uint32_t(color.r) | uint32_t(color.g) << 8 | uint32_t(color.b) << 16 | uint32_t(color.a) << 24;
  // The colour byte whose top bit is at s, aligned with the top bit of the channel mask.
  auto align = [&](const PixelChannel& channel, int s) -> uint32_t {
    const uint32_t mask = uint32_t(channel.mask);
    if (mask == 0) return 0;
    const int t = HighestBit(mask);
    uint32_t value = word & (0xFFu << (s - 7));
    // For red 200 (0xC8) and a channel mask of 0xF800, s is 7 and t is 15: the byte moves up 8
    // bits to 0xC800, and the mask then drops the low bits the channel cannot hold.
    value = t > s ? value << (t - s) : value >> (s - t);
    return value & mask;
  };
  const uint32_t value =
      align(layout.red, 7) | align(layout.green, 15) | align(layout.blue, 23) | align(layout.alpha, 31);
  // Channels left out of the flags keep their bits: the loop merges fill with the pixel's old
  // value outside writeMask.
  uint32_t writeMask = 0;
  if (flags & 1) writeMask |= uint32_t(layout.red.mask) | uint32_t(layout.green.mask) | uint32_t(layout.blue.mask);
  if (flags & 2) writeMask |= uint32_t(layout.alpha.mask);
  const uint32_t fill = value & writeMask;
  const int32_t bpp = GetBytesPerPixel(format);
  if (bpp < 1 || bpp > 4) return;
  for (int32_t y = 0; y < image.GetHeight(); ++y) {
    uint8_t* p = image.GetRow(y);
    for (int32_t x = 0; x < image.GetWidth(); ++x, p += bpp) {
      uint32_t pixel = 0;
      // The pixel is built byte by byte, lowest first, which also works for 3-byte pixels and
      // unaligned rows.
      for (int32_t i = 0; i < bpp; ++i) pixel |= uint32_t(p[i]) << (8 * i);
      pixel = fill | (pixel & ~writeMask);
      for (int32_t i = 0; i < bpp; ++i) p[i] = uint8_t(pixel >> (8 * i));
    }
  }
}

// The first table entry that equals either format wins, so the order decides: RGBA32 to RGB24
// works in RGB24 and drops alpha before scaling. The table lists the formats ResampleImage
// accepts.
TextureFormat ResampleWorkingFormat(TextureFormat s, TextureFormat d) {
  static const TextureFormat kOrder[] = {kTexFormatAlpha8,   kTexFormatRGB24,     kTexFormatBGR24,
                                         kTexFormatRGBA32,   kTexFormatBGRA32,    kTexFormatARGB32,
                                         kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};
  for (TextureFormat f : kOrder)
    if (f == s || f == d) return f;
  // The packed 16-bit formats cannot be resampled directly, so they widen to the byte format with
  // the same channels.
  if (s == kTexFormatARGB4444 || d == kTexFormatARGB4444) return kTexFormatARGB32;
  if (s == kTexFormatRGBA4444 || d == kTexFormatRGBA4444) return kTexFormatRGBA32;
  if (s == kTexFormatRGB565 || d == kTexFormatRGB565) return kTexFormatRGB24;
  return kTexFormatNone;
}

// Takes the shortest route through the working format, with temporaries only for the sides that
// differ from it. RGB565 to ARGB4444 matches on neither side: it converts to ARGB32, scales, and
// converts again.
void ResampleFiltered(const ImageView& destination, const ImageView& source) {
  const TextureFormat s = source.GetFormat(), d = destination.GetFormat();
  const TextureFormat working = ResampleWorkingFormat(s, d);
  if (s == working && d == working) {
    ResampleImage(source, destination);
  } else if (s == working) {
    // The source can be scaled as it is, so conversion comes last, at the destination's size.
    OwnedImage scaled(destination.GetWidth(), destination.GetHeight(), s);
    ResampleImage(source, scaled);
    ImageView::Blit(destination, scaled, kImageFilterCopy);
  } else if (d == working) {
    // The destination can be scaled into directly, so the source is converted first, at its own
    // size.
    OwnedImage converted(source.GetWidth(), source.GetHeight(), d);
    ImageView::Blit(converted, source, kImageFilterCopy);
    ResampleImage(converted, destination);
  } else {
    OwnedImage converted(source.GetWidth(), source.GetHeight(), working);
    OwnedImage scaled(destination.GetWidth(), destination.GetHeight(), working);
    ImageView::Blit(converted, source, kImageFilterCopy);
    ResampleImage(converted, scaled);
    ImageView::Blit(destination, scaled, kImageFilterCopy);
  }
}

}  // namespace

// Destination comes first here, while BlitImage and ResampleImage take the source first; mind the
// swap when changing a call.
void ImageView::Blit(const ImageView& destination, const ImageView& source, int32_t mode) {
  if (!destination.IsValid() || !source.IsValid()) return;
  if (mode >= kImageFilterCopy && mode <= kImageFilterBilinear)
    BlitImage(source, destination, mode);
  else if (mode == kImageFilterResample)
    ResampleFiltered(destination, source);
}

void ImageView::Paste(const ImageView& destination, int32_t x, int32_t y, const ImageView& source) {
  if (!destination.IsValid() || !source.IsValid()) return;
  const IntRect overlap = IntersectRects({0, 0, destination.GetWidth(), destination.GetHeight()},
                                         {x, y, source.GetWidth(), source.GetHeight()});
  if (overlap.width == 0 || overlap.height == 0) return;
  const int32_t w = int32_t(overlap.width), h = int32_t(overlap.height);
  // Both views keep their parent's row bytes, so each step lands on the parent's next row. With x
  // = -8 the overlap starts at 0 in the destination and at 0 - (-8) = 8 in the source.
  const ImageView to(w, h, destination.GetRowBytes(), destination.GetFormat(),
                     destination.GetRow(int32_t(overlap.y)) + overlap.x * GetBytesPerPixel(destination.GetFormat()));
  const ImageView from(w, h, source.GetRowBytes(), source.GetFormat(),
                       source.GetRow(int32_t(overlap.y - y)) + (overlap.x - x) * GetBytesPerPixel(source.GetFormat()));
  Blit(to, from, kImageFilterCopy);
}

void ImageView::Clear(const ImageView& image, const ColorRGBA32& color, uint32_t channelFlags) {
  if (image.IsValid()) ClearImagePixels(image, color, channelFlags);
}

void ImageView::FlipY(const ImageView& image) {
  if (image.IsValid()) FlipImageRows(image);
}

// The description is stored even when the allocation is refused, so callers must ask IsValid and
// not look at the sizes.
OwnedImage::OwnedImage(int32_t width, int32_t height, TextureFormat format) {
  m_Format = format, m_Width = width, m_Height = height, m_RowBytes = RowByteCount(width, format);
  m_Pixels = AllocatePixels(width, height, format);
}

OwnedImage::~OwnedImage() { FreePixels(m_Pixels); }

void OwnedImage::Reformat(int32_t width, int32_t height, TextureFormat format, bool exact) {
  // Taken from the present description before it is overwritten, not from the real allocation. An
  // image shrunk from 64 x 64 to 32 x 32 in kept storage therefore reallocates when it grows back.
  const int64_t oldSize = int64_t(m_Height) * m_RowBytes + GetBytesPerPixel(m_Format);
  const int32_t rowBytes = RowByteCount(width, format);
  const int64_t newSize = int64_t(height) * rowBytes + GetBytesPerPixel(format);
  m_Format = format, m_Width = width, m_Height = height, m_RowBytes = rowBytes;
  const bool keep = m_Pixels && (exact ? oldSize == newSize : oldSize >= newSize) && Allocatable(width, height, format);
  if (keep) return;
  FreePixels(m_Pixels);
  m_Pixels = AllocatePixels(width, height, format);
}

void OwnedImage::CopyFrom(const ImageView& source, bool exact) {
  // Copying from itself would let Reformat free the pixels about to be read. Another view of the
  // same storage is not detected and must not be passed.
  if (&source == this) return;
  Reformat(source.GetWidth(), source.GetHeight(), source.GetFormat(), exact);
  Blit(*this, source, kImageFilterCopy);
}

void OwnedImage::Convert(int32_t width, int32_t height, TextureFormat format, int32_t mode) {
  if (width == m_Width && height == m_Height && format == m_Format) return;
  // The image can be its own source, because ConvertInPlace fills the new storage before it frees
  // the old.
  ConvertInPlace(*this, width, height, format, mode);
}

void OwnedImage::ConvertInPlace(const ImageView& source, int32_t width, int32_t height, TextureFormat format,
                                int32_t mode) {
  // A refused layout gives null storage: the blit then does nothing, and the image ends up with
  // the new description and no pixels.
  uint8_t* storage = AllocatePixels(width, height, format);
  const int32_t rowBytes = RowByteCount(width, format);
  Blit(ImageView(width, height, rowBytes, format, storage), source, mode);
  FreePixels(m_Pixels);
  m_Format = format, m_Width = width, m_Height = height, m_RowBytes = rowBytes, m_Pixels = storage;
}

// The sRGB curve up to 1, then a plain power of 2.2 for brighter values: 0.5 gives about 0.214 and
// 2 gives about 4.595.
float GammaToLinearSpace(float v) {
  if (v <= 0.04045f) return v / 12.92f;
  if (v < 1.0f) return std::pow((v + 0.055f) / 1.055f, 2.4f);
  if (v == 1.0f) return 1.0f;
  return std::pow(v, 2.2f);
}

// The linear scales are the gamma ones raised to 2.2: 2 becomes 4.5947938 and 5 becomes 34.493244.
HdrDecodeConstants GetHdrDecodeConstants(int32_t usageMode, bool linear) {
  switch (usageMode) {
    case 1:
    case 7: return {linear ? 4.5947938f : 2.0f, 0.01f, 0.0f, 0.0f};
    case 2:
    case 5: return {linear ? 34.493244f : 5.0f, linear ? 2.2f : 1.0f, 0.0f, 0.0f};
    case 4: return {2.0f, 0.01f, -1.0f, 0.0f};
    default: return {1.0f, 0.01f, 0.0f, 0.0f};
  }
}

// Only x depends on the intensity; the rest comes from the unscaled constants. In mode 1, linear,
// intensity 1 gives GammaToLinearSpace(2), the same 4.59 as unscaled. Mode 4 and unlisted modes
// ignore the intensity.
HdrDecodeConstants GetHdrDecodeConstantsScaled(int32_t usageMode, bool linear, float intensity) {
  HdrDecodeConstants c = GetHdrDecodeConstants(usageMode, linear);
  switch (usageMode) {
    case 0: c.x = linear ? GammaToLinearSpace(intensity) : intensity; break;
    case 1:
    case 7: c.x = linear ? GammaToLinearSpace(2.0f * intensity) : 2.0f * intensity; break;
    case 2:
    case 5: c.x = linear ? GammaToLinearSpace(intensity) * 34.493244f : 5.0f * intensity; break;
    case 4: c.x = 2.0f; break;
    default: c.x = 1.0f; break;
  }
  return c;
}

// The buffer must already have room for the whole chain, with the levels packed one after another:
// for 8 x 8 RGBA32, level 1 starts at byte 256 and level 2 at 256 + 64 = 320.
void BuildMipChainInPlace(uint8_t* pixels, int32_t width, int32_t height, int32_t depth, TextureFormat format) {
  const int32_t p = GetBytesPerPixel(format);
  const int32_t levels = MipLevelCount(width, height, depth);
  if (levels <= 1 || !pixels) return;
  uint8_t* scratch = nullptr;
  size_t scratchBytes = 0;
  uint8_t* current = pixels;
  for (int32_t i = 0; i < levels - 1; ++i) {
    const int32_t w = std::max(width / 2, 1), h = std::max(height / 2, 1), d = std::max(depth / 2, 1);
    uint8_t* next = current + size_t(p) * size_t(width) * size_t(height) * size_t(depth);
    // A volume whose depth has come down to 1 continues here as a plain 2D image.
    if (depth < 2) {
      ImageView::Blit(ImageView(w, h, p * w, format, next), ImageView(width, height, p * width, format, current),
                      kImageFilterBilinear);
    } else {
      const size_t sourceSlice = size_t(p) * size_t(width) * size_t(height);
      const size_t sliceBytes = size_t(p) * size_t(w) * size_t(h);
      if (!scratch) {
        scratchBytes = size_t(p) + sliceBytes;
        scratch = static_cast<uint8_t*>(AllocateMemory(scratchBytes, kMemTempAlloc, 16, "", __LINE__));
      }
      for (int32_t k = 0; k < d; ++k) {
        uint8_t* target = next + size_t(k) * sliceBytes;
        // Each target slice blends two neighbouring source slices: depth 5 gives 2 slices, from 0
        // and 1 and from 2 and 3, and slice 4 does not contribute.
        const int32_t first = std::min(2 * k, depth - 1), second = std::min(2 * k + 1, depth - 1);
        const ImageView to(w, h, p * w, format, target);
        ImageView::Blit(to, ImageView(width, height, p * width, format, current + size_t(first) * sourceSlice),
                        kImageFilterBilinear);
        ImageView::Blit(ImageView(w, h, p * w, format, scratch),
                        ImageView(width, height, p * width, format, current + size_t(second) * sourceSlice),
                        kImageFilterBilinear);
        // The first slice is already in target and the second in scratch; the byte average rounds
        // down, so 10 and 13 give 11.
        for (size_t b = 0; b < sliceBytes; ++b) target[b] = uint8_t((target[b] + scratch[b]) >> 1);
      }
    }
    // The level just written is the source of the next one, so the levels must be built in order.
    current = next;
    width = w, height = h, depth = d;
  }
  // The scratch image is sized for the first (largest) next level, which every later one fits.
  if (scratch) FreeMemory(scratch, kMemTempAlloc);
  (void)scratchBytes;
}
