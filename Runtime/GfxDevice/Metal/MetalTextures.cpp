// Texture records, uploads and the textures behind render surfaces of the Metal device.

#include "Runtime/GfxDevice/Metal/MetalTextures.h"

#include <algorithm>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"

MTLPixelFormat TextureFormatToMetalPixelFormat(int32_t format, bool srgb, int32_t* convertedFormat) {
  if (convertedFormat) *convertedFormat = format;
  auto pick = [srgb](MTLPixelFormat linear, MTLPixelFormat gamma) { return srgb ? gamma : linear; };
  switch (format) {
    case 1: return MTLPixelFormatA8Unorm;
    case 2:
      if (convertedFormat) *convertedFormat = 13;
      return MTLPixelFormatABGR4Unorm;
    case 13: return MTLPixelFormatABGR4Unorm;
    case 3:
    case 5:
    case 8:
      if (convertedFormat) *convertedFormat = 4;
      return pick(MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB);
    case 4: return pick(MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB);
    case 6:
    case 20: return MTLPixelFormatRGBA32Float;
    case 7: return MTLPixelFormatB5G6R5Unorm;
    case 9: return MTLPixelFormatR16Unorm;
    case 14: return pick(MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB);
    case 15: return MTLPixelFormatR16Float;
    case 16: return MTLPixelFormatRG16Float;
    case 17: return MTLPixelFormatRGBA16Float;
    case 18: return MTLPixelFormatR32Float;
    case 19: return MTLPixelFormatRG32Float;
    case 30: return pick(MTLPixelFormatPVRTC_RGB_2BPP, MTLPixelFormatPVRTC_RGB_2BPP_sRGB);
    case 31: return pick(MTLPixelFormatPVRTC_RGBA_2BPP, MTLPixelFormatPVRTC_RGBA_2BPP_sRGB);
    case 32: return pick(MTLPixelFormatPVRTC_RGB_4BPP, MTLPixelFormatPVRTC_RGB_4BPP_sRGB);
    case 33: return pick(MTLPixelFormatPVRTC_RGBA_4BPP, MTLPixelFormatPVRTC_RGBA_4BPP_sRGB);
    case 41: return MTLPixelFormatEAC_R11Unorm;
    case 42: return MTLPixelFormatEAC_R11Snorm;
    case 43: return MTLPixelFormatEAC_RG11Unorm;
    case 44: return MTLPixelFormatEAC_RG11Snorm;
    case 45: return pick(MTLPixelFormatETC2_RGB8, MTLPixelFormatETC2_RGB8_sRGB);
    case 46: return pick(MTLPixelFormatETC2_RGB8A1, MTLPixelFormatETC2_RGB8A1_sRGB);
    case 47: return pick(MTLPixelFormatEAC_RGBA8, MTLPixelFormatEAC_RGBA8_sRGB);
    case 48:
    case 54: return pick(MTLPixelFormatASTC_4x4_LDR, MTLPixelFormatASTC_4x4_sRGB);
    case 49:
    case 55: return pick(MTLPixelFormatASTC_5x5_LDR, MTLPixelFormatASTC_5x5_sRGB);
    case 50:
    case 56: return pick(MTLPixelFormatASTC_6x6_LDR, MTLPixelFormatASTC_6x6_sRGB);
    case 51:
    case 57: return pick(MTLPixelFormatASTC_8x8_LDR, MTLPixelFormatASTC_8x8_sRGB);
    case 52:
    case 58: return pick(MTLPixelFormatASTC_10x10_LDR, MTLPixelFormatASTC_10x10_sRGB);
    case 53:
    case 59: return pick(MTLPixelFormatASTC_12x12_LDR, MTLPixelFormatASTC_12x12_sRGB);
    default: return MTLPixelFormatInvalid;
  }
}

MTLPixelFormat RenderTextureFormatToMetalPixelFormat(int32_t format, bool srgb) {
  auto pick = [srgb](MTLPixelFormat linear, MTLPixelFormat gamma) { return srgb ? gamma : linear; };
  switch (format) {
    case 0:
    case 20: return pick(MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB);
    case 2: return MTLPixelFormatRGBA16Float;
    case 4: return MTLPixelFormatB5G6R5Unorm;
    case 5: return MTLPixelFormatABGR4Unorm;
    case 6: return MTLPixelFormatA1BGR5Unorm;
    case 7: return pick(MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB);
    case 8: return MTLPixelFormatRGB10A2Unorm;
    case 9: return MTLPixelFormatRG11B10Float;
    case 11: return MTLPixelFormatRGBA32Float;
    case 12: return MTLPixelFormatRG32Float;
    case 13: return MTLPixelFormatRG16Float;
    case 14: return MTLPixelFormatR32Float;
    case 15: return MTLPixelFormatR16Float;
    case 16: return pick(MTLPixelFormatR8Unorm, MTLPixelFormatR8Unorm_sRGB);
    case 17: return MTLPixelFormatRGBA32Uint;
    case 18: return MTLPixelFormatRG32Uint;
    case 19: return MTLPixelFormatR32Uint;
    default: return MTLPixelFormatInvalid;
  }
}

int32_t MetalPixelFormatToTextureFormat(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatRGBA8Unorm:
    case MTLPixelFormatRGBA8Unorm_sRGB: return 4;
    case MTLPixelFormatRGBA16Float: return 17;
    case MTLPixelFormatRGBA32Float: return 20;
    default: return 14;
  }
}

// -- Texture records ----------------------------------------------------------------------------

MetalTextureRecord* GfxDeviceMetal::FindTextureRecord(TextureID id) const {
  return id.IsValid() ? static_cast<MetalTextureRecord*>(TextureIdMapQuery(id)) : nullptr;
}

void GfxDeviceMetal::RegisterMetalTexture(TextureID id, MTLTexture* texture) {
  if (!id.IsValid()) return;
  if (MetalTextureRecord* record = FindTextureRecord(id)) {
    MTLAssign(record->texture, texture);
    return;
  }
  if (!HasTextureIdMap()) CreateTextureIdMap();
  auto* record = NewWithLabel<MetalTextureRecord>(kMemGfxDevice);
  record->texture = MTLRetain(texture);
  TextureIdMapUpdate(id, record);
}

void GfxDeviceMetal::ReleaseMetalTexture(TextureID id) {
  MetalTextureRecord* record = FindTextureRecord(id);
  if (!record) return;
  MTLRelease(record->texture);
  TextureIdMapRemove(id);
  DeleteWithLabel(record, kMemGfxDevice);
}

void GfxDeviceMetal::AdoptExternalTexture(TextureID texture, void* nativeTexture, uint32_t) {
  RegisterMetalTexture(texture, static_cast<MTLTexture*>(nativeTexture));
}

void GfxDeviceMetal::ForgetExternalTexture(TextureID texture) { ReleaseMetalTexture(texture); }

void GfxDeviceMetal::DeleteTexture(TextureID texture) { ReleaseMetalTexture(texture); }

// -- Uploads ------------------------------------------------------------------------------------
// Uncompressed formats Metal takes as they are, written level by level. The format conversions
// and the software decompression of unsupported compressed formats come with the device's
// drawing side.

namespace {
void UploadTextureMetal(GfxDeviceMetal& device, TextureID id, int32_t dimension, int32_t format, const uint8_t* data,
                        int32_t faceBytes, int32_t width, int32_t height, int32_t depth, int32_t mipCount, bool srgb) {
  int32_t target = format;
  const MTLPixelFormat pixelFormat = TextureFormatToMetalPixelFormat(format, srgb, &target);
  if (pixelFormat == MTLPixelFormatInvalid || width <= 0 || height <= 0) return;
  MetalTextureRecord* record = device.FindTextureRecord(id);
  MTLTexture* texture = record ? record->texture : nullptr;
  const int32_t levels = std::max(mipCount, 1);
  if (!texture) {
    MTLTextureDescriptor* descriptor = MTLTextureDescriptor::newObject();
    descriptor->width = uint64_t(width), descriptor->height = uint64_t(height), descriptor->depth = uint64_t(depth);
    descriptor->pixelFormat = pixelFormat;
    descriptor->mipmapLevelCount = uint64_t(levels);
    descriptor->textureType = dimension == kTexDim3D ? MTLTextureType3D
                              : dimension == kTexDimCube ? MTLTextureTypeCube
                                                         : MTLTextureType2D;
    texture = device.GetSystemDevice()->newTextureWithDescriptor(descriptor);
    descriptor->release();
    device.RegisterMetalTexture(id, texture);
    MTLRelease(texture);  // the record holds it
    if (!texture) {
      device.ReleaseMetalTexture(id);
      return;
    }
  }
  const uint32_t bpp = MTLPixelFormatBytesPerPixel(pixelFormat);
  if (!data || target != format || bpp == 0) return;  // converted and compressed data: not here yet
  const int32_t faces = dimension == kTexDimCube ? 6 : 1;
  for (int32_t f = 0; f < faces; ++f) {
    const uint8_t* source = data + int64_t(f) * faceBytes;
    for (int32_t l = 0; l < levels && uint64_t(l) < texture->mipmapLevelCount(); ++l) {
      const uint64_t w = uint64_t(std::max(width >> l, 1)), h = uint64_t(std::max(height >> l, 1));
      const uint64_t d = uint64_t(std::max(depth >> l, 1));
      for (uint64_t z = 0; z < d; ++z) {
        texture->replaceRegion({{0, 0, z}, {w, h, 1}}, uint64_t(l), uint64_t(f), source, w * bpp, w * h * bpp);
        source += w * h * bpp;
      }
    }
  }
}
}  // namespace

void GfxDeviceMetal::UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, int32_t, int32_t width,
                                     int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t,
                                     int32_t colorSpace) {
  UploadTextureMetal(*this, texture, dimension, format, data, 0, width, height, 1, mipCount, colorSpace == 1);
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, int32_t, int32_t faceDataSize,
                                       int32_t size, int32_t format, int32_t mipCount, uint32_t, int32_t colorSpace) {
  UploadTextureMetal(*this, texture, kTexDimCube, format, data, faceDataSize, size, size, 1, mipCount,
                     colorSpace == 1);
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, int32_t, int32_t width, int32_t height,
                                     int32_t depth, int32_t format, int32_t mipCount, uint32_t) {
  UploadTextureMetal(*this, texture, kTexDim3D, format, data, 0, width, height, depth, mipCount, false);
}

void GfxDeviceMetal::UploadTextureRegion2D(TextureID texture, const uint8_t* data, int32_t, int32_t mipLevel,
                                           int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                                           int32_t) {
  MetalTextureRecord* record = FindTextureRecord(texture);
  if (!record || !record->texture || !data || width <= 0 || height <= 0) return;
  int32_t target = format;
  TextureFormatToMetalPixelFormat(format, false, &target);
  if (target != format) return;  // converted regions come with the drawing side
  const int32_t rowBytes = width * GetBytesPerPixel(TextureFormat(format));
  record->texture->replaceRegion({{uint64_t(std::max(x, 0)), uint64_t(std::max(y, 0)), 0},
                                  {uint64_t(width), uint64_t(height), 1}},
                                 uint64_t(std::max(mipLevel, 0)), data, uint64_t(rowBytes));
}

// -- Render surfaces ----------------------------------------------------------------------------

namespace {
uint64_t FullMipCount(int32_t width, int32_t height) {
  uint64_t levels = 1;
  for (uint32_t size = uint32_t(std::max({width, height, 1})); size > 1; size >>= 1) ++levels;
  return levels;
}

MTLTextureDescriptor* NewSurfaceTextureMetal(GfxDeviceMetal& device, RenderSurfaceMetal& surface, MTLPixelFormat format) {
  MTLTextureDescriptor* descriptor = MTLTextureDescriptor::newObject();
  descriptor->textureType = surface.dim == kTexDimCube ? MTLTextureTypeCube
                            : surface.samples < 2      ? MTLTextureType2D
                                                       : MTLTextureType2DMultisample;
  descriptor->width = uint64_t(std::max(surface.width, 1));
  descriptor->height = uint64_t(std::max(surface.height, 1));
  descriptor->pixelFormat = format;
  descriptor->mipmapLevelCount =
      (surface.flags & kSurfaceHasMipMaps) ? FullMipCount(surface.width, surface.height) : 1;
  descriptor->sampleCount = uint64_t(std::clamp(surface.samples, 1, 4));
  MTLRelease(surface.texture);
  surface.texture = device.GetSystemDevice()->newTextureWithDescriptor(descriptor);
  if (surface.texture && surface.textureID.IsValid()) device.RegisterMetalTexture(surface.textureID, surface.texture);
  MTLRelease(surface.secondTexture);
  surface.secondTexture = nullptr;
  if (surface.samples > 1) {
    descriptor->sampleCount = 1;
    descriptor->textureType = MTLTextureType2D;
    surface.secondTexture = device.GetSystemDevice()->newTextureWithDescriptor(descriptor);
  }
  return MTLAutorelease(descriptor);
}

bool IsDummySurface(const RenderSurfaceBase* surface) { return !surface || (surface->flags & kSurfaceNoStorage); }
}  // namespace

bool GfxDeviceMetal::CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format) {
  if (IsDummySurface(surface)) return true;
  auto& metal = *static_cast<RenderSurfaceMetal*>(surface);
  NewSurfaceTextureMetal(*this, metal, RenderTextureFormatToMetalPixelFormat(format, metal.flags & kSurfaceSRGB));
  return true;
}

bool GfxDeviceMetal::CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat) {
  if (IsDummySurface(surface) || depthFormat == 0) return true;
  auto& metal = *static_cast<RenderSurfaceMetal*>(surface);
  metal.samples = std::max(metal.samples, 1);
  const int32_t samples = metal.samples;
  MTLTextureDescriptor* descriptor = NewSurfaceTextureMetal(*this, metal, MTLPixelFormatDepth32Float);
  // A depth surface's second texture is its stencil, never a resolve texture.
  MTLRelease(metal.secondTexture);
  metal.secondTexture = nullptr;
  if (depthFormat == 2) {
    descriptor->pixelFormat = MTLPixelFormatStencil8;
    descriptor->sampleCount = uint64_t(std::clamp(samples, 1, 4));
    descriptor->textureType = samples < 2 ? MTLTextureType2D : MTLTextureType2DMultisample;
    metal.secondTexture = GetSystemDevice()->newTextureWithDescriptor(descriptor);
  }
  return true;
}

void GfxDeviceMetal::DestroySurfaceObject(RenderSurfaceBase* surface) {
  if (!surface) return;
  auto& metal = *static_cast<RenderSurfaceMetal*>(surface);
  if (metal.textureID.IsValid()) {
    GetRenderThreadGfxDevice()->DeleteTexture(metal.textureID);
    ReleaseMetalTexture(metal.textureID);
  }
  MTLRelease(metal.texture);
  MTLRelease(metal.secondTexture);
  metal.texture = metal.secondTexture = nullptr;
}

void GfxDeviceMetal::CopySurfaceRecord(RenderSurfaceBase* destination, const RenderSurfaceBase* source) {
  if (!destination || !source) return;
  auto& to = *static_cast<RenderSurfaceMetal*>(destination);
  const auto& from = *static_cast<const RenderSurfaceMetal*>(source);
  MTLTexture* texture = MTLRetain(from.texture);
  MTLTexture* second = MTLRetain(from.secondTexture);
  MTLRelease(to.texture);
  MTLRelease(to.secondTexture);
  static_cast<RenderSurfaceBase&>(to) = from;
  to.texture = texture;
  to.secondTexture = second;
}

void GfxDeviceMetal::ResolveMultisampledColor(RenderSurfaceBase* source, RenderSurfaceBase* destination) {
  if (!source || !destination) return;
  auto& from = *static_cast<RenderSurfaceMetal*>(source);
  auto& to = *static_cast<RenderSurfaceMetal*>(destination);
  MTLAssign(to.texture, from.secondTexture);
  if (to.textureID.IsValid()) RegisterMetalTexture(to.textureID, to.texture);
}
