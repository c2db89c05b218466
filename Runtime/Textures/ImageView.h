#pragma once
// CPU images: ImageView, a non-owning view of pixel rows, and OwnedImage, its owning form, with
// the whole-image operations (blit, paste, clear, sub-rectangle, row flip, filtered resample)
// and the HDR decode constants. The value part of ImageView (construction, fields, SubRect) is
// header-only, so the device layer can describe its read-backs without linking this library.

#include <algorithm>
#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

/// The sampling of ImageView::Blit.
enum ImageFilterMode : int32_t {
  kImageFilterCopy = 0,      // copy or convert, no scaling
  kImageFilterPoint = 1,     // point sampling
  kImageFilterBilinear = 2,  // bilinear
  kImageFilterResample = 3,  // filtered resample
};

struct ColorRGBA32;

class ImageView {
 public:
  ImageView() = default;
  /// Keeps the pixels only when they are not null, both sizes are positive and the format is an
  /// image format; otherwise the description stays and the pixels are null.
  ImageView(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* pixels)
      : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes) {
    if (pixels && width > 0 && height > 0 && IsImageFormat(format)) m_Pixels = static_cast<uint8_t*>(pixels);
  }

  TextureFormat GetFormat() const { return m_Format; }
  int32_t GetWidth() const { return m_Width; }
  int32_t GetHeight() const { return m_Height; }
  int32_t GetRowBytes() const { return m_RowBytes; }
  uint8_t* GetPixels() const { return m_Pixels; }
  bool IsValid() const { return m_Pixels != nullptr; }
  uint8_t* GetRow(int32_t y) const { return m_Pixels + int64_t(y) * m_RowBytes; }

  /// The view of the rectangle clipped to the image (a negative origin moves to 0 without
  /// shortening the size); an image without pixels gives zero sizes.
  ImageView SubRect(int32_t x, int32_t y, int32_t width, int32_t height) const {
    if (!m_Pixels) return ImageView(0, 0, m_RowBytes, m_Format, nullptr);
    const int64_t x0 = x < 0 ? 0 : std::min<int64_t>(x, m_Width), y0 = y < 0 ? 0 : std::min<int64_t>(y, m_Height);
    const int64_t w = std::max<int64_t>(std::min<int64_t>(x0 + width, m_Width) - x0, 0);
    const int64_t h = std::max<int64_t>(std::min<int64_t>(y0 + height, m_Height) - y0, 0);
    return ImageView(int32_t(w), int32_t(h), m_RowBytes, m_Format,
                     m_Pixels + y0 * m_RowBytes + x0 * GetBytesPerPixel(m_Format));
  }

  /// Modes 0 to 2 through the blitter, 3 the filtered resample; other modes do nothing.
  static void Blit(const ImageView& destination, const ImageView& source, int32_t mode);
  static void CopyConverted(const ImageView& destination, const ImageView& source, int32_t mode = kImageFilterCopy) {
    Blit(destination, source, mode);
  }
  /// Copies source into destination at (x, y), clipped; converts formats, never scales.
  static void Paste(const ImageView& destination, int32_t x, int32_t y, const ImageView& source);
  /// Sets the colour channels (flag bit 0) and alpha (flag bit 1) of every pixel.
  static void Clear(const ImageView& image, const ColorRGBA32& color, uint32_t channelFlags);
  static void FlipY(const ImageView& image);

 protected:
  TextureFormat m_Format = kTexFormatNone;
  int32_t m_Width = 0, m_Height = 0, m_RowBytes = 0;
  uint8_t* m_Pixels = nullptr;
};

/// An image that owns its pixels: rows of width x bytes per pixel, plus 16 spare bytes; the
/// contents start uninitialised.
class OwnedImage : public ImageView {
 public:
  OwnedImage() = default;
  OwnedImage(int32_t width, int32_t height, TextureFormat format);
  ~OwnedImage();
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;

  /// Changes the description; keeps the storage when it is large enough (exact: the same
  /// size), else reallocates. Pixels are not converted.
  void Reformat(int32_t width, int32_t height, TextureFormat format, bool exact);
  /// Becomes a converted copy of the source.
  void CopyFrom(const ImageView& source, bool exact);
  /// Converts to another size or format unless it already has them.
  void Convert(int32_t width, int32_t height, TextureFormat format, int32_t mode);
  /// Blits the source into new storage of the given layout, then adopts it.
  void ConvertInPlace(const ImageView& source, int32_t width, int32_t height, TextureFormat format, int32_t mode);
};

/// Resamples with stb_image_resize; 1 on success, 0 when the library refuses the formats.
int32_t ResampleImage(const ImageView& source, const ImageView& destination);

/// The shader constants that decode a texture's encoded colour: (x, y, z, 0).
struct HdrDecodeConstants {
  float x, y, z, w;
};
HdrDecodeConstants GetHdrDecodeConstants(int32_t usageMode, bool linear);
HdrDecodeConstants GetHdrDecodeConstantsScaled(int32_t usageMode, bool linear, float intensity);
/// Gamma to linear of one colour component.
float GammaToLinearSpace(float value);

/// Fills levels 1 .. n-1 of a chain whose level 0 is in place (2D or volume), bilinearly.
void BuildMipChainInPlace(uint8_t* pixels, int32_t width, int32_t height, int32_t depth, TextureFormat format);
