#pragma once
// What the Metal device asks of the platform layer that owns the Metal layer, its command queue
// and drawables. The platform registers one table before the device starts; until then every
// query answers none, so no Metal device can be made.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class MTLBundle;
class MTLCommandQueue;
class MTLDevice;
struct RenderSurfaceBase;

struct MetalPlatformInterface {
  /// The loaded kit's bundle (none unless Metal was selected).
  const MTLBundle* (*getMetalBundle)() = nullptr;
  /// The system default device (none unless Metal was selected).
  MTLDevice* (*getMetalDevice)() = nullptr;
  /// The command queue of the main display's Metal surface.
  MTLCommandQueue* (*getMainDisplayCommandQueue)() = nullptr;
  /// Creates the main display's rendering surface.
  void (*initMainDisplayRendering)() = nullptr;
  /// The screen size the platform's screen manager holds.
  void (*getScreenSize)(uint32_t* width, uint32_t* height) = nullptr;
  /// Asks the display manager to start a frame (the drawable is acquired here).
  void (*startMainFrameRendering)() = nullptr;
  /// The main display surface's colour and depth records (with their Metal textures).
  const RenderSurfaceBase* (*getMainDisplayColorBuffer)() = nullptr;
  const RenderSurfaceBase* (*getMainDisplayDepthBuffer)() = nullptr;
  /// Whether the system version is at least 8.1 (read by the depth-stencil cache).
  bool systemVersionAtLeast8_1 = true;
};

/// Installs the platform's table (copied); null removes it.
void SetMetalPlatformInterface(const MetalPlatformInterface* platform);
const MetalPlatformInterface& GetMetalPlatformInterface();

/// The platform's functions as the device calls them, through the installed table (the
/// platform layer has functions of these names of its own, which its table points at).
namespace MetalPlatform {
const MTLBundle* GetMetalBundle();
MTLDevice* GetMetalDevice();
MTLCommandQueue* GetMainDisplayCommandQueue();
void InitMainDisplayRendering();
void StartMainFrameRendering();
const RenderSurfaceBase* GetMainDisplayColorBuffer();
const RenderSurfaceBase* GetMainDisplayDepthBuffer();
}  // namespace MetalPlatform

/// Clears the current target's viewport by drawing a quad: the Metal device's clear inside a
/// pass. An installed handler draws it (false when it has none); without one the device draws
/// its own quad. Calls are counted either way.
using MetalClearQuadHandler = void (*)(uint32_t clearFlags, const float color[4]);
void SetMetalClearQuadHandler(MetalClearQuadHandler handler);
bool DrawClearQuad(uint32_t clearFlags, const float color[4]);
uint64_t GetDrawClearQuadCount();

/// Registers the Metal device's creator for renderer type 16 (CreatePlatformDevice).
void RegisterGfxDeviceMetal();

/// The platform's render surfaces as the device sees them: width, height, volume depth, sample
/// count, and non-zero for the platform's screen surfaces.
struct MetalSurfaceDescription {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t volumeDepth = 1;
  uint32_t sampleCount = 1;
  uint32_t screen = 0;
};

class MTLTexture;
/// A surface record without GPU storage (flags 0x40), 2D, of the description's size, from the
/// device that renders.
RenderSurfaceBase* InitDummySurfaceRecordMTL(bool colorSurface, const MetalSurfaceDescription& description);
/// Fills (or allocates, for none) a record that wraps a platform texture; flag 0x40 makes a
/// record without storage as above. The record's Metal textures are left as they are.
RenderSurfaceBase* InitSurfaceRecordMTL(RenderSurfaceBase* record, bool colorSurface, int32_t dimension,
                                        TextureID textureId, uintptr_t unused, uint32_t flags,
                                        const MetalSurfaceDescription& description);
/// The texture id the texture is registered under: the surface's own, or a new one when it has
/// none; 0 (nothing registered) without a texture and without an id.
TextureID RegisterSurfaceTextureMTL(const RenderSurfaceBase* surface, MTLTexture* texture);
/// Points the texture id at the Metal texture (the platform's off-screen target for the blit).
void RegisterMetalTextureMTL(TextureID textureId, MTLTexture* texture);
