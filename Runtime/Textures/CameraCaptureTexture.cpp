/*
 * Gives each record a texture id at construction and points that id at every native texture passed
 * to SetFrame.
 */
#include "Runtime/Textures/CameraCaptureTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

CameraCaptureTexture::CameraCaptureTexture() {
  if (GfxDevice* device = GetMainGfxDeviceForUploads()) textureId = device->AllocateTextureId();
}

void CameraCaptureTexture::SetFrame(intptr_t nativeTexture, void* userData) {
  auto* record = static_cast<CameraCaptureTexture*>(userData);
  if (!record) return;
  record->nativeTexture = nativeTexture;
  record->updated = true;
  // Without a device the frame is still recorded, but nothing adopts it.
  if (GfxDevice* device = GetMainGfxDeviceForUploads())
    device->AdoptExternalTexture(record->textureId, reinterpret_cast<void*>(nativeTexture), kTexDim2D);
}
