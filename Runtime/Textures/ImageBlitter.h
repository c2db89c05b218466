#pragma once
// The image blitter: copies one image into another, converting pixel formats through small
// per-pair converters (ARGB32 is the hub of the integer formats) and scaling with point or
// bilinear sampling in 16.16 fixed point.

#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

class ImageView;

/// Converts a run of count pixels.
using PixelConverterFunc = void (*)(void* destination, const void* source, int32_t count);
/// Writes one destination row of count pixels from two source rows; x in 16.16 fixed point,
/// yFraction the low 16 bits of the row position; the right neighbour of the last source column
/// is that column itself.
using PixelScalerFunc = void (*)(void* destination, const void* row, const void* nextRow, int32_t count,
                                 uint32_t xStart, uint32_t xStep, uint32_t yFraction, int32_t sourceWidth);

/// Mode 0 copies or converts, 1 point-samples, 2 filters bilinearly.
void BlitImage(const ImageView& source, const ImageView& destination, int32_t mode);

/// The direct integer converter of a pair, or null.
PixelConverterFunc GetPixelConverter(TextureFormat source, TextureFormat destination);
/// Mode 1: the point scaler of the format's pixel size; mode 2: its bilinear scaler or null.
PixelScalerFunc GetPixelScaler(TextureFormat format, int32_t mode);
/// The direct converter between two distinct float or half formats, or between one of them and
/// ARGB32; null otherwise.
PixelConverterFunc GetFloatConverter(TextureFormat source, TextureFormat destination);

/// One conversion, direct or in two steps through ARGB32 with a growing intermediate buffer.
struct ConversionPlan {
  bool twoStep = false;
  PixelConverterFunc first = nullptr;
  PixelConverterFunc second = nullptr;
  uint8_t* buffer = nullptr;
  int32_t capacity = 0;  // pixels
  int32_t intermediateBytes = 0;

  ConversionPlan() = default;
  ConversionPlan(const ConversionPlan&) = delete;
  ConversionPlan& operator=(const ConversionPlan&) = delete;
  ~ConversionPlan();
  bool IsValid() const { return first != nullptr && (!twoStep || second != nullptr); }
};
/// Direct when a direct integer converter exists, else two steps through ARGB32.
void MakeConversionPlan(ConversionPlan& plan, TextureFormat source, TextureFormat destination);
void RunConversionPlan(ConversionPlan& plan, void* destination, const void* source, int32_t count);
