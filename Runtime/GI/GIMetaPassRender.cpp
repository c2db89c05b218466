// The device side of the meta pass and of the skybox environment capture.

#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

bool RenderMetaPassImage(int32_t /*mode*/, int32_t width, int32_t height, const MetaPassRendererRecord* /*records*/,
                         int32_t /*count*/, uint32_t /*flags*/, uint8_t* rgba) {
  GfxDevice* device = HasMainGfxDevice() ? GetMainGfxDevice() : nullptr;
  if (!device || device->GetRenderer() == kRendererNull || !rgba || width <= 0 || height <= 0) return false;
  return false;
}

bool CaptureSkyboxEnvironment(int32_t resolution, float* buffer) {
  GfxDevice* device = HasMainGfxDevice() ? GetMainGfxDevice() : nullptr;
  if (!device || device->GetRenderer() == kRendererNull || !buffer || resolution <= 0) return false;
  return false;
}
