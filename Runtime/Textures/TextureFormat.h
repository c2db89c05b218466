#pragma once
// Pixel formats of textures and CPU images, and the pure size rules every texture, image and
// upload sizes its memory with. Header-only parts (the format values, bytes per pixel and the
// image-format test) are what the device layer may use without linking this library.

#include <cstdint>

struct GpuCapabilities;

using TextureFormat = int32_t;

enum : TextureFormat {
  kTexFormatNone = 0,
  kTexFormatAlpha8 = 1,
  kTexFormatARGB4444 = 2,
  kTexFormatRGB24 = 3,
  kTexFormatRGBA32 = 4,
  kTexFormatARGB32 = 5,
  kTexFormatARGBFloat = 6,
  kTexFormatRGB565 = 7,
  kTexFormatBGR24 = 8,
  kTexFormatR16 = 9,
  kTexFormatDXT1 = 10,
  kTexFormatDXT3 = 11,
  kTexFormatDXT5 = 12,
  kTexFormatRGBA4444 = 13,
  kTexFormatBGRA32 = 14,
  kTexFormatRHalf = 15,
  kTexFormatRGHalf = 16,
  kTexFormatRGBAHalf = 17,
  kTexFormatRFloat = 18,
  kTexFormatRGFloat = 19,
  kTexFormatRGBAFloat = 20,
  kTexFormatPacked16 = 21,
  kTexFormatFormat22 = 22,
  kTexFormatRGBFloat = 23,
  kTexFormatCrunchedA = 28,
  kTexFormatCrunchedB = 29,
  kTexFormatPVRTC_RGB2 = 30,
  kTexFormatPVRTC_RGBA2 = 31,
  kTexFormatPVRTC_RGB4 = 32,
  kTexFormatPVRTC_RGBA4 = 33,
  kTexFormatETC_RGB4 = 34,
  kTexFormatATC_RGB4 = 35,
  kTexFormatATC_RGBA8 = 36,
  kTexFormatEAC_R = 41,
  kTexFormatEAC_R_SIGNED = 42,
  kTexFormatEAC_RG = 43,
  kTexFormatEAC_RG_SIGNED = 44,
  kTexFormatETC2_RGB = 45,
  kTexFormatETC2_RGBA1 = 46,
  kTexFormatETC2_RGBA8 = 47,
  kTexFormatASTC_RGB_4x4 = 48,
  kTexFormatASTC_RGB_5x5 = 49,
  kTexFormatASTC_RGB_6x6 = 50,
  kTexFormatASTC_RGB_8x8 = 51,
  kTexFormatASTC_RGB_10x10 = 52,
  kTexFormatASTC_RGB_12x12 = 53,
  kTexFormatASTC_RGBA_4x4 = 54,
  kTexFormatASTC_RGBA_5x5 = 55,
  kTexFormatASTC_RGBA_6x6 = 56,
  kTexFormatASTC_RGBA_8x8 = 57,
  kTexFormatASTC_RGBA_10x10 = 58,
  kTexFormatASTC_RGBA_12x12 = 59,
  kTexFormatFormat60 = 60,
  kTexFormatFormat61 = 61,
  kTexFormatABGR32 = 1000,  // CPU images and converters only
};

/// Entries of the bytes-per-pixel table (values 0 to 61).
constexpr int32_t kTexFormatTableSize = 62;

namespace texture_format_detail {
inline constexpr int8_t kBytesPerPixel[kTexFormatTableSize] = {0,  1, 2, 3,  4, 4, 16, 2, 3, 2,  // 0-9
                                                               0,  0, 0, 2,  4, 2, 4,  8, 4, 8,  // 10-19
                                                               16, 2, 0, 12, 0, 0, 0,  0, 0, 0,  // 20-29
                                                               0,  0, 0, 0,  0, 0, 0,  0, 0, 0,  // 30-39
                                                               0,  0, 0, 0,  0, 0, 0,  0, 0, 0,  // 40-49
                                                               0,  0, 0, 0,  0, 0, 0,  0, 0, 0,  // 50-59
                                                               0,  0};
}  // namespace texture_format_detail

/// Bytes per pixel; 0 for compressed and unknown formats, 4 for ABGR32.
inline constexpr int32_t GetBytesPerPixel(TextureFormat format) {
  if (format == kTexFormatABGR32) return 4;
  return format >= 0 && format < kTexFormatTableSize ? texture_format_detail::kBytesPerPixel[format] : 0;
}
/// width x bytes per pixel.
inline constexpr int32_t RowByteCount(int32_t width, TextureFormat format) { return width * GetBytesPerPixel(format); }
/// The formats a CPU image holds pixels of: 1 to 8, 13 to 21, 23 and ABGR32.
inline constexpr bool IsImageFormat(TextureFormat format) {
  return (format >= 1 && format <= 8) || (format >= 13 && format <= 21) || format == 23 || format == kTexFormatABGR32;
}

int32_t GetUncompressedBytesPerPixel(TextureFormat format);
/// Bytes of one level; 0 when width or height is below 1.
uint32_t ImageLevelByteSize(int32_t width, int32_t height, TextureFormat format);
/// Bytes of the first levelCount levels of a chain (also the offset of level levelCount).
uint32_t MipChainByteSize(int32_t width, int32_t height, TextureFormat format, int32_t levelCount);
uint32_t FullMipChainByteSize(int32_t width, int32_t height, TextureFormat format);
/// 1 + the largest floor(log2) of the three sizes taken unsigned (floor(log2(0)) = -1).
int32_t MipLevelCount(int32_t width, int32_t height, int32_t depth);
/// The first source level that is no larger than the target.
int32_t MipLevelForSize(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight);
int32_t GetTextureFormatBlockSize(TextureFormat format);
int32_t GetTextureFormatMinimumSize(TextureFormat format);
bool IsValidTextureFormat(TextureFormat format);
bool IsCompressedTextureFormat(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);
bool IsHalfFloatTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
/// The width or height the device stores for a requested size.
int32_t GetDeviceTextureSize(int32_t size, bool hasMipMaps, TextureFormat format);
int32_t GetDeviceTextureSize(const GpuCapabilities& caps, int32_t size, bool hasMipMaps, TextureFormat format);
/// The next power of two not below value (0 stays 0), on the 32-bit value.
uint32_t NextPowerOfTwo(uint32_t value);

/// How a format's channels are laid out, for the converters and the image clear.
enum PixelLayoutKind : int32_t { kPixelLayoutInteger = 1, kPixelLayoutFloat = 256, kPixelLayoutHalf = 65536 };
struct PixelChannel {
  int32_t bits;   // integer kind: bit count; float kinds: present (0 or 1)
  int32_t shift;  // integer kind: shift; float kinds: component index
  int32_t mask;   // integer kind: mask; float kinds: 1 << index
};
struct PixelLayoutDescriptor {
  int32_t kind;
  int32_t bytesPerPixel;
  PixelChannel luminance, alpha, red, green, blue;
};
/// The format's descriptor; RGBA32's for every format without one of its own.
const PixelLayoutDescriptor& GetPixelLayoutDescriptor(TextureFormat format);

/// Bytes an owning CPU image allocates past its pixels.
constexpr int32_t GetImagePaddingBytes() { return 16; }

bool RenderTextureFormatDisallowsAniso(int32_t renderTextureFormat);
bool RenderTextureFormatNeedsFilterCapA(int32_t renderTextureFormat);
bool RenderTextureFormatNeedsFilterCapB(int32_t renderTextureFormat);
