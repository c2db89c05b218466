#pragma once
// Format mapping between the engine's texture and render-texture formats and the kit's pixel
// formats.

#include <cstddef>
#include <cstdint>

#include "Platform/Metal/Metal.h"

/// The pixel format of an engine texture format (MTLPixelFormatInvalid for formats Metal does not
/// take); `convertedFormat` receives the engine format the data is converted to first (the format
/// itself when none).
MTLPixelFormat TextureFormatToMetalPixelFormat(int32_t format, bool srgb, int32_t* convertedFormat = nullptr);
MTLPixelFormat RenderTextureFormatToMetalPixelFormat(int32_t format, bool srgb);
/// The engine format read-backs of the pixel format come out in (4, 17, 20, else 14).
int32_t MetalPixelFormatToTextureFormat(MTLPixelFormat format);

/// Pages of texture records the device's pool holds (255 records a page).
size_t MetalTextureRecordPageCount();
