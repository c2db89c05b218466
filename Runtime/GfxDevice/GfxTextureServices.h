#pragma once
// What the device layer asks of the texture subsystem: the asynchronous upload step, the
// map from render surfaces to the render textures that own them and binding the back buffer as
// the current target (both owned by the render textures once they install themselves), and the image operations of
// uploads and read-backs (format conversion and software decoding), which the texture library installs since the device
// does not link it.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/TextureIdMap.h"

class GfxDevice;
class ImageView;
struct GpuCapabilities;

/// The texture side's image operations that uploads and read-backs use.
struct TextureImageHooks {
  bool (*needsSoftwareDecompression)(const GpuCapabilities& caps, int32_t format) = nullptr;
  void (*warnTextureFormatDecompressed)(int32_t format) = nullptr;
  bool (*decompressTextureLevel)(int32_t format, int32_t width, int32_t height, const uint8_t* blocks,
                                 size_t blockBytes, int32_t destinationWidth, int32_t destinationHeight,
                                 uint8_t* rgba32) = nullptr;
  void (*blit)(const ImageView& destination, const ImageView& source, int32_t mode) = nullptr;
};
void SetTextureImageHooks(const TextureImageHooks& hooks);
/// Whether a level of the format is decoded on the CPU before upload (false while no texture
/// side is installed: nothing could decode it).
bool DeviceNeedsSoftwareDecompression(const GpuCapabilities& caps, int32_t format);
void DeviceWarnTextureFormatDecompressed(int32_t format);
/// Decodes a level of blockBytes bytes (no byte past them is read) into RGBA32 rows of
/// destinationWidth texels; false when it cannot.
bool DeviceDecompressTextureLevel(int32_t format, int32_t width, int32_t height, const uint8_t* blocks,
                                  size_t blockBytes, int32_t destinationWidth, int32_t destinationHeight,
                                  uint8_t* rgba32);
/// Converts source into destination at the same size; false while no texture side is installed.
bool DeviceConvertImage(const ImageView& destination, const ImageView& source);

/// One step of the asynchronous texture uploads (time slice in milliseconds, buffer size);
/// answers whether uploads are still pending after it.
using AsyncUploadStepFunc = bool (*)(int32_t timeSliceMs, int32_t bufferSize);
void SetAsyncUploadStep(AsyncUploadStepFunc step);
AsyncUploadStepFunc GetAsyncUploadStep();
/// Runs one step; false when no upload manager is registered or it has nothing left pending.
bool RunAsyncUploadStep(int32_t timeSliceMs, int32_t bufferSize);

/// Render surface to owning render texture, keyed by the surface's address.
using RenderSurfaceMap = IntegerHashMap<uintptr_t, void*>;
/// Creates the process's map unless it exists (empty key all ones, deleted key all ones - 1).
void CreateRenderSurfaceMap();
void DestroyRenderSurfaceMap();
RenderSurfaceMap* GetRenderSurfaceMap();

/// Makes the back buffer the device's current target: no render texture, mip 0, no face.
void SetBackBufferActive(GfxDevice& device);

/// The owner of render targets (the render textures) installs these: the surface map and the
/// back-buffer binding above then go through it. Without an owner the device layer keeps a map
/// of its own and binds the back buffer's surfaces directly.
struct RenderTargetOwner {
  RenderSurfaceMap* (*createSurfaceMap)() = nullptr;
  void (*destroySurfaceMap)() = nullptr;
  RenderSurfaceMap* (*getSurfaceMap)() = nullptr;
  void (*setBackBufferActive)(GfxDevice& device) = nullptr;
};
/// An owner with unset entries puts the device layer's own behaviour back.
void SetRenderTargetOwner(const RenderTargetOwner& owner);
