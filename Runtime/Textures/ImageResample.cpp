// Filtered resampling through stb_image_resize, with its temporary memory under TempAlloc.

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Textures/ImageView.h"

namespace {
// Must name the same memory label as ResampleFree, since the library pairs the two through the
// macros below.
void* ResampleAllocate(size_t size) { return AllocateMemory(size, kMemTempAlloc, 16, "", __LINE__); }
void ResampleFree(void* p) { FreeMemory(p, kMemTempAlloc); }
}  // namespace

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
// Both macros have to stand before the include, which compiles the library's implementation into
// this file. The context is evaluated only to keep it from counting as unused.
#define STBIR_MALLOC(size, context) ((void)(context), ResampleAllocate(size))
#define STBIR_FREE(pointer, context) ((void)(context), ResampleFree(pointer))
#include "Runtime/Textures/StbImageResize.h"

int32_t ResampleImage(const ImageView& source, const ImageView& destination) {
  stbir_datatype type = STBIR_TYPE_UINT8;
  // alpha is the position of the alpha channel within a pixel: 0 for ARGB, 3 for RGBA and BGRA.
  int channels = 0, alpha = STBIR_ALPHA_CHANNEL_NONE;
  // Two different formats collapse to kTexFormatNone and so reach the default: this function
  // scales but never converts.
  switch (source.GetFormat() == destination.GetFormat() ? source.GetFormat() : kTexFormatNone) {
    case kTexFormatAlpha8: channels = 1, alpha = 0; break;
    case kTexFormatRGB24:
    case kTexFormatBGR24: channels = 3; break;
    case kTexFormatRGBA32:
    case kTexFormatBGRA32: channels = 4, alpha = 3; break;
    case kTexFormatARGB32: channels = 4, alpha = 0; break;
    case kTexFormatRGBFloat: type = STBIR_TYPE_FLOAT, channels = 3; break;
    case kTexFormatARGBFloat: type = STBIR_TYPE_FLOAT, channels = 4, alpha = 0; break;
    case kTexFormatRGBAFloat: type = STBIR_TYPE_FLOAT, channels = 4, alpha = 3; break;
    default: return 0;
  }
  if (!source.IsValid() || !destination.IsValid()) return 0;
  // Each axis picks its own filter: from 256 x 64 to 128 x 128 the width uses Mitchell and the
  // height the cubic B-spline. An unchanged size counts as enlarging.
  const stbir_filter horizontal =
      destination.GetWidth() < source.GetWidth() ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
  const stbir_filter vertical =
      destination.GetHeight() < source.GetHeight() ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
  return stbir_resize(source.GetPixels(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(),
                      destination.GetPixels(), destination.GetWidth(), destination.GetHeight(),
                      destination.GetRowBytes(), type, channels, alpha, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                      horizontal, vertical, STBIR_COLORSPACE_LINEAR, nullptr)
             ? 1
             : 0;
}
