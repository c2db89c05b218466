#pragma once
// PNG and JPEG bytes into textures and CPU images into PNG or JPEG bytes, over libpng and
// libjpeg-turbo (through the C shim that holds their error jumps). Image bytes are untrusted:
// sides above kMaxDecodedImageSide are refused before the texture changes.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class ImageView;
class Texture2D;

/// The largest side a decoded image may have.
inline constexpr uint32_t kMaxDecodedImageSide = 4096;

/// Readies the texture for a decoded image (reinitialised only when size or format differ)
/// and gives its level-0 view; false when the texture refuses the size.
bool PrepareTextureForDecode(Texture2D& texture, int32_t format, int32_t width, int32_t height, ImageView& out);
/// Decode into the texture (bottom row first) in the format; false on any failure.
bool DecodePngIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t length, int32_t format);
bool DecodeJpegIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t length, int32_t format);

/// RGBA PNG for formats with alpha, else RGB (rows written from the last in memory); true
/// when bytes were written.
bool EncodeImageToPng(const ImageView& image, dynamic_array<uint8_t>& output);
/// RGB JPEG of the quality; true when bytes were written.
bool EncodeImageToJpeg(const ImageView& image, dynamic_array<uint8_t>& output, int32_t quality);
/// Appends bytes, growing the capacity to the larger of the need and 1.5 times the capacity.
void AppendToByteBuffer(dynamic_array<uint8_t>& output, const uint8_t* bytes, size_t count);
