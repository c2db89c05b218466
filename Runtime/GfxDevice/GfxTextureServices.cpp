/*
 * Forwards texture work of the device layer to functions that other subsystems install at run
 * time. Each wrapper tests its entry first: without one, the image operations answer false or do
 * nothing, and the surface map and back-buffer binding use the versions kept here. The upload step
 * is atomic, while the image hooks and the owner are plain copies that have to be installed before
 * other threads call in.
 */
#include "Runtime/GfxDevice/GfxTextureServices.h"

#include <atomic>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace {
std::atomic<AsyncUploadStepFunc> s_AsyncUploadStep{nullptr};
RenderSurfaceMap* s_RenderSurfaceMap = nullptr;
TextureImageHooks s_ImageHooks;
RenderTargetOwner s_Owner;
}  // namespace

void SetRenderTargetOwner(const RenderTargetOwner& owner) { s_Owner = owner; }

void SetTextureImageHooks(const TextureImageHooks& hooks) { s_ImageHooks = hooks; }

bool DeviceNeedsSoftwareDecompression(const GpuCapabilities& caps, int32_t format) {
  return s_ImageHooks.needsSoftwareDecompression && s_ImageHooks.needsSoftwareDecompression(caps, format);
}

void DeviceWarnTextureFormatDecompressed(int32_t format) {
  if (s_ImageHooks.warnTextureFormatDecompressed) s_ImageHooks.warnTextureFormatDecompressed(format);
}

bool DeviceDecompressTextureLevel(int32_t format, int32_t width, int32_t height, const uint8_t* blocks,
                                  size_t blockBytes, int32_t destinationWidth, int32_t destinationHeight,
                                  uint8_t* rgba32) {
  return s_ImageHooks.decompressTextureLevel &&
         s_ImageHooks.decompressTextureLevel(format, width, height, blocks, blockBytes, destinationWidth,
                                             destinationHeight, rgba32);
}

bool DeviceConvertImage(const ImageView& destination, const ImageView& source) {
  if (!s_ImageHooks.blit) return false;
  s_ImageHooks.blit(destination, source, 0);
  return true;
}

void SetAsyncUploadStep(AsyncUploadStepFunc step) { s_AsyncUploadStep.store(step); }
AsyncUploadStepFunc GetAsyncUploadStep() { return s_AsyncUploadStep.load(); }

bool RunAsyncUploadStep(int32_t timeSliceMs, int32_t bufferSize) {
  AsyncUploadStepFunc step = s_AsyncUploadStep.load();
  if (!step) return false;
  return step(timeSliceMs, bufferSize);
}

void CreateRenderSurfaceMap() {
  if (s_Owner.createSurfaceMap) {
    s_Owner.createSurfaceMap();
    return;
  }
  // A second call keeps the existing map and its entries.
  if (s_RenderSurfaceMap) return;
  s_RenderSurfaceMap = NewWithLabel<RenderSurfaceMap>(kMemGfxDevice);
  s_RenderSurfaceMap->Create(0, ~uintptr_t(0), ~uintptr_t(0) - 1);
}

void DestroyRenderSurfaceMap() {
  if (s_Owner.destroySurfaceMap) s_Owner.destroySurfaceMap();
  // The local map is deleted even when an owner is installed, since it may have been created
  // before the owner took over. Clearing the pointer lets a later create start afresh.
  DeleteWithLabel(s_RenderSurfaceMap, kMemGfxDevice);
  s_RenderSurfaceMap = nullptr;
}

RenderSurfaceMap* GetRenderSurfaceMap() { return s_Owner.getSurfaceMap ? s_Owner.getSurfaceMap() : s_RenderSurfaceMap; }

void SetBackBufferActive(GfxDevice& device) {
  if (s_Owner.setBackBufferActive) {
    s_Owner.setBackBufferActive(device);
    return;
  }
  RenderTargetSetup setup;
  // Zeroing first leaves the colour entries after the first one, and the fields not set below, at
  // zero.
  std::memset(&setup, 0, sizeof(setup));
  setup.color[0] = device.GetScreenColorSurface();
  setup.depth = device.GetScreenDepthSurface();
  setup.colorCount = 1;
  setup.mipLevel = 0;
  setup.cubemapFace = -1;
  device.BindRenderTargets(setup);
}
