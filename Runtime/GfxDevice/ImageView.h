#pragma once
// A non-owning view of a CPU image (size, row pitch, texture format, pixels), what the device
// reads render targets into and converts texture uploads through. A small stand-in until the
// image subsystem provides it: it knows the uncompressed formats that read-back and uploads
// convert between.

#include <cstdint>

/// Texture formats an image view holds.
enum ImageFormat : int32_t {
  kImageFormatAlpha8 = 1,
  kImageFormatARGB4444 = 2,  // 16-bit words: alpha in the top nibble, then red, green, blue
  kImageFormatRGB24 = 3,
  kImageFormatRGBA32 = 4,
  kImageFormatARGB32 = 5,
  kImageFormatARGBFloat = 6,  // four floats, alpha first
  kImageFormatRGB565 = 7,
  kImageFormatBGR24 = 8,
  kImageFormatRGBA4444 = 13,  // 16-bit words: red in the top nibble, then green, blue, alpha
  kImageFormatBGRA32 = 14,
  kImageFormatRGBAHalf = 17,
  kImageFormatRGBAFloat = 20,
};

class ImageView {
 public:
  ImageView() = default;
  /// Keeps the pixels only for a supported format and a positive size (else the view is empty).
  ImageView(int32_t width, int32_t height, int32_t rowBytes, int32_t format, void* pixels);

  int32_t GetWidth() const { return m_Width; }
  int32_t GetHeight() const { return m_Height; }
  int32_t GetRowBytes() const { return m_RowBytes; }
  int32_t GetFormat() const { return m_Format; }
  uint8_t* GetPixels() const { return m_Pixels; }
  bool IsValid() const { return m_Pixels != nullptr; }
  /// The view of a rectangle of this image (same format and row pitch); empty when the
  /// rectangle does not lie inside the image.
  ImageView SubView(int32_t x, int32_t y, int32_t width, int32_t height) const;

  /// Bytes per pixel of a supported format; 0 for any other.
  static int32_t GetBytesPerPixel(int32_t format);
  /// Copies source into destination (the smaller of the two sizes), converting formats;
  /// false when either view is empty.
  static bool CopyConverted(const ImageView& destination, const ImageView& source);

 private:
  int32_t m_Width = 0, m_Height = 0, m_RowBytes = 0, m_Format = 0;
  uint8_t* m_Pixels = nullptr;
};
