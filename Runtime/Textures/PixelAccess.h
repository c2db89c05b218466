#pragma once
// Single pixels and rectangles of a texture's CPU pixels read and written as colours, with
// clamp or repeat addressing and bilinear sampling; compressed formats are read through block
// decompression. These rules are the texture API's own: Alpha8 reads as white, bytes become
// floats by division by 255, and halves are written truncated.

#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

#include "Runtime/Core/Math/Color.h"

class ImageView;

void EncodePixelFromBytes(uint8_t* destination, const ColorRGBA32& color, TextureFormat format);
void EncodePixelFromColor(uint8_t* destination, const ColorRGBAf& color, TextureFormat format);
ColorRGBA32 DecodePixelToBytes(const uint8_t* source, TextureFormat format);
/// Leaves color unchanged (and logs) for a format it cannot read.
void DecodePixelToColor(const uint8_t* source, TextureFormat format, ColorRGBAf& color);
ColorRGBAf DecodePixelToColor(const uint8_t* source, TextureFormat format);

/// Writes the addressed pixel (clamp, else repeat).
void SetImagePixel(const ImageView& image, int32_t x, int32_t y, bool clamp, const ColorRGBAf& color);
/// Pixel (x, y) without addressing.
ColorRGBAf ReadImagePixel(const ImageView& image, int32_t x, int32_t y);
ColorRGBAf GetImagePixel(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, bool clamp,
                         int32_t x, int32_t y);
/// Bilinear at (width x u, height x v); non-finite coordinates are taken as 0.
ColorRGBAf SampleImageBilinear(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, bool clamp,
                               float u, float v);

int32_t SetImagePixelsRect(uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                           int32_t blockWidth, int32_t blockHeight, int64_t colorCount, const ColorRGBAf* colors);
int32_t GetImagePixelsRect(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x,
                           int32_t y, int32_t blockWidth, int32_t blockHeight, ColorRGBAf* colors);
int32_t GetImagePixels32Rect(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x,
                             int32_t y, int32_t blockWidth, int32_t blockHeight, ColorRGBA32* colors);

/// A decoded block-aligned region of a compressed image (RGBA32, label TempAlloc).
struct DecompressedRegion {
  uint8_t* pixels = nullptr;
  int32_t rowWidth = 0;   // pixels per row
  int32_t blockSize = 0;  // alignment of the region's start
  int32_t originX = 0, originY = 0;
};
DecompressedRegion DecompressBlocksForRead(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format,
                                           int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight);
void FreeDecompressedRegion(DecompressedRegion& region);

/// Float to half with the dropped mantissa bits truncated.
uint16_t FloatToHalfTruncating(float value);
