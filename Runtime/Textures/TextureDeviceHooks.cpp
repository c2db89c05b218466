/*
 * Connects the graphics device layer to this library through function pointers. A static
 * registration made before main supplies two callbacks: one installs the decompression and blit
 * hooks, the render target services and the source of default texture ids, and the other takes all
 * three out again.
 */
#include "Runtime/Textures/TextureDeviceHooks.h"

#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/GfxDevice/DefaultTextures.h"
#include "Runtime/GfxDevice/GfxTextureServices.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace {
// Tests the capabilities handed in by the caller, where the one-argument overload would ask
// GetGpuCapabilities().
bool NeedsDecompression(const GpuCapabilities& caps, int32_t format) {
  return NeedsSoftwareDecompression(caps, format);
}
StartupCallbackRegistration s_Registration([](void*) { InstallTextureDeviceHooks(); },
                                           [](void*) {
                                             // A default-constructed table replaces the installed
                                             // pointers.
                                             SetTextureImageHooks(TextureImageHooks());
                                             UninstallRenderTargetServices();
                                             SetDefaultTextureIdSource(nullptr);
                                           });
}  // namespace

void InstallTextureDeviceHooks() {
  TextureImageHooks hooks;
  hooks.needsSoftwareDecompression = &NeedsDecompression;
  hooks.warnTextureFormatDecompressed = &WarnTextureFormatDecompressed;
  hooks.decompressTextureLevel = &DecompressTextureLevel;
  hooks.blit = &ImageView::Blit;
  SetTextureImageHooks(hooks);
  InstallRenderTargetServices();
  // Unbound shader textures bind the built-in defaults, made by engine graphics start-up.
  SetDefaultTextureIdSource(&BuiltinTextures::GetDefaultTextureID);
}
