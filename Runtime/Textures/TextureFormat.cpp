/*
 * Sizes textures and mip chains from a format number and answers yes-or-no questions about
 * formats. ImageLevelByteSize picks one of three rules (whole blocks, padded bits, or plain rows),
 * and the chain functions add up its results level by level. The classifiers test ranges of the
 * numeric values, so renumbering or inserting a format means checking each range here. The work is
 * pure arithmetic, except that the shorter GetDeviceTextureSize reads the current device's
 * capabilities, so its answer can differ between devices.
 */
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>

#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Textures/PixelLayouts.h"

namespace {

bool InRange(TextureFormat f, int32_t low, int32_t high) { return f >= low && f <= high; }

// Minimum-size level rules of PVRTC, ETC and EAC: minimum dimensions, whole bytes of the
// product, not whole blocks.
uint32_t PaddedBits(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight, uint32_t bitsPerTexel) {
  // The product is taken in 64 bits so that large levels don't overflow before the division by 8.
  // A 4x4 level with minimum 16x8 at 2 bits counts as 128 texels, 256 bits, 32 bytes.
  const uint64_t bits = uint64_t(std::max(width, minWidth)) * uint64_t(std::max(height, minHeight)) * bitsPerTexel;
  return uint32_t((bits + 7) / 8);
}

uint32_t Blocks(int32_t width, int32_t height, int32_t edge, uint32_t blockBytes) {
  // Each dimension rounds up to whole blocks on its own: 5x5 with edge 4 and 8-byte blocks is 2 x
  // 2 x 8 = 32 bytes.
  return uint32_t((uint64_t(width) + edge - 1) / edge * ((uint64_t(height) + edge - 1) / edge) * blockBytes);
}

// __builtin_clz is undefined for 0, hence the separate case.
int32_t FloorLog2(uint32_t v) { return v == 0 ? -1 : 31 - __builtin_clz(v); }
// Subtracting 1 keeps exact powers in place: 8 gives 3, while 9 gives 4.
int32_t CeilLog2(uint32_t v) { return v <= 1 ? 0 : 32 - __builtin_clz(v - 1); }

}  // namespace

int32_t GetUncompressedBytesPerPixel(TextureFormat format) {
  return IsCompressedTextureFormat(format) ? 0 : GetBytesPerPixel(format);
}

uint32_t ImageLevelByteSize(int32_t width, int32_t height, TextureFormat format) {
  if (width < 1 || height < 1) return 0;
  switch (format) {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB4: return Blocks(width, height, 4, 8);
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8: return Blocks(width, height, 4, 16);
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2: return PaddedBits(width, height, 16, 8, 2);
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4: return PaddedBits(width, height, 8, 8, 4);
    case kTexFormatETC_RGB4:
    case kTexFormatEAC_R:
    case kTexFormatEAC_R_SIGNED:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1: return PaddedBits(width, height, 4, 4, 4);
    case kTexFormatEAC_RG:
    case kTexFormatEAC_RG_SIGNED:
    case kTexFormatETC2_RGBA8: return PaddedBits(width, height, 4, 4, 8);
    default: break;
  }
  if (InRange(format, kTexFormatASTC_RGB_4x4, kTexFormatASTC_RGBA_12x12)) {
    static const int32_t kEdges[6] = {4, 5, 6, 8, 10, 12};
    // The RGB and RGBA runs list the same six edges in the same order, so the remainder serves
    // both: value 57 gives 9 % 6 = 3, edge 8. The block stays 16 bytes whatever its edge.
    return Blocks(width, height, kEdges[(format - kTexFormatASTC_RGB_4x4) % 6], 16);
  }
  // Formats with no bytes-per-pixel entry, such as the crunched ones, come out as 0 here.
  return uint32_t(uint64_t(uint32_t(RowByteCount(width, format))) * uint32_t(height));
}

uint32_t MipChainByteSize(int32_t width, int32_t height, TextureFormat format, int32_t levelCount) {
  if (width == 0 || height == 0 || levelCount < 1) return 0;
  uint32_t total = 0;
  for (int32_t i = 0; i < levelCount; ++i) {
    // Shifting a 32-bit value by 32 or more is undefined, so the shift stops at 31. Levels past
    // 1x1 still count as 1x1 each. A 4x4 RGBA32 chain of three levels is 64 + 16 + 4 = 84 bytes.
    const int32_t shift = std::min(i, 31);
    total += ImageLevelByteSize(std::max(width >> shift, 1), std::max(height >> shift, 1), format);
  }
  return total;
}

uint32_t FullMipChainByteSize(int32_t width, int32_t height, TextureFormat format) {
  return MipChainByteSize(width, height, format, MipLevelCount(width, height, 1));
}

int32_t MipLevelCount(int32_t width, int32_t height, int32_t depth) {
  return 1 + std::max({FloorLog2(uint32_t(width)), FloorLog2(uint32_t(height)), FloorLog2(uint32_t(depth))});
}

int32_t MipLevelForSize(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight) {
  // The dimension needing more halvings decides, and 0 covers targets larger than the source. From
  // 100x100 to 32x32 is 7 - 5 = level 2, which is 25x25.
  return std::max({0, CeilLog2(uint32_t(sourceWidth)) - CeilLog2(uint32_t(targetWidth)),
                   CeilLog2(uint32_t(sourceHeight)) - CeilLog2(uint32_t(targetHeight))});
}

int32_t GetTextureFormatBlockSize(TextureFormat format) {
  return InRange(format, 10, 12) || InRange(format, 34, 36) || InRange(format, 41, 47) ? 4 : 1;
}

int32_t GetTextureFormatMinimumSize(TextureFormat format) {
  if (InRange(format, 30, 31)) return 16;
  if (InRange(format, 32, 33)) return 8;
  return GetTextureFormatBlockSize(format);
}

bool IsValidTextureFormat(TextureFormat format) {
  // Narrower than IsImageFormat in places: 23 and ABGR32 can hold CPU pixels but fail here.
  return InRange(format, 1, 22) || InRange(format, 30, 36) || InRange(format, 41, 61);
}

bool IsCompressedTextureFormat(TextureFormat format) {
  return InRange(format, 10, 12) || InRange(format, 28, 36) || InRange(format, 41, 59);
}

bool HasAlphaTextureFormat(TextureFormat format) {
  switch (format) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14:
    case 17:
    case 20:
    case 31:
    case 33:
    case 36:
    case 46:
    case 47: return true;
    default: return InRange(format, 54, 59);
  }
}

bool IsHalfFloatTextureFormat(TextureFormat format) { return InRange(format, 15, 17); }

bool IsFloatTextureFormat(TextureFormat format) { return format == 6 || InRange(format, 18, 20) || format == 23; }

uint32_t NextPowerOfTwo(uint32_t value) {
  // Subtracting first keeps exact powers unchanged; the shifts then fill every lower bit, so 5
  // becomes 4, 7, then 8. Zero wraps to all ones and back to 0.
  value -= 1;
  value |= value >> 1;
  value |= value >> 2;
  value |= value >> 4;
  value |= value >> 8;
  value |= value >> 16;
  return value + 1;
}

int32_t GetDeviceTextureSize(const GpuCapabilities& caps, int32_t size, bool hasMipMaps, TextureFormat format) {
  const int32_t block = GetTextureFormatBlockSize(format);
  uint32_t result = uint32_t(size + block - 1) / uint32_t(block) * uint32_t(block);
  if (IsCompressedTextureFormat(format) && caps.npotSupport <= kNPOTRestricted && caps.compressedTexturesNeedPOT)
    result = NextPowerOfTwo(result);
  // Mipmaps demand full NPOT support, while a single level needs only some. With restricted
  // support, an uncompressed size of 100 becomes 128 with mipmaps and stays 100 without.
  const bool keepsNPOT = hasMipMaps ? caps.npotSupport == kNPOTFull : caps.npotSupport > kNPOTNone;
  if (!keepsNPOT) result = NextPowerOfTwo(result);
  return int32_t(result);
}

int32_t GetDeviceTextureSize(int32_t size, bool hasMipMaps, TextureFormat format) {
  return GetDeviceTextureSize(GetGpuCapabilities(), size, hasMipMaps, format);
}

const PixelLayoutDescriptor& GetPixelLayoutDescriptor(TextureFormat format) { return PixelLayoutOf(format); }

bool RenderTextureFormatDisallowsAniso(int32_t f) { return f == 1 || f == 3; }
bool RenderTextureFormatNeedsFilterCapA(int32_t f) { return f == 1 || f == 2 || f == 3 || f == 13 || f == 15; }
bool RenderTextureFormatNeedsFilterCapB(int32_t f) { return f == 11 || f == 12 || f == 14; }
