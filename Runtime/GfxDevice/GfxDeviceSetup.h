#pragma once
// Creating the process's graphics device and the process-wide pointers through which every
// subsystem reaches a device: the main-thread device (what drawing code calls) and, when
// rendering runs on a render thread, the real device owned by that thread.
//
// Start-up creates the real device directly on the main thread (creation flag
// kGfxCreateDirect is always set), so the render-thread device stays null and
// GetRenderThreadGfxDevice answers the main device. The device globals are plain pointers:
// they are written during start-up and shut-down, before and after other threads use them.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ShaderValues/ColorSpace.h"

class GfxDevice;

/// Creates the device. Runs the before-device-creation callbacks, decides threading,
/// maps the platform's rendering API to a renderer type (the null device when the flags or
/// the "-null-gfx-device" switch ask for it), creates the device, makes it the main device
/// (unless kGfxCreateDetached), fixes the colour space, finishes the capabilities, creates
/// the texture-id and render-surface maps and binds the back buffer. Null on failure.
GfxDevice* StartGraphicsDevice(uint32_t flags);

/// The flags StartGraphicsDevice hands the device creator: the caller's, plus threaded on
/// an interactive multi-processor run, plus direct.
uint32_t BuildDeviceCreationFlags(uint32_t callerFlags, int processorCount, bool interactive);
/// 2 -> OpenGL ES 2 (8), 3 -> OpenGL ES 3 (11), 4 -> Metal (16), anything else -> 4.
RendererType RendererTypeForRenderingAPI(int renderingAPI);

/// Renderer types 8, 11 and 17 create the OpenGL ES device, 16 the Metal device; any
/// other value answers null without a message. The flag is passed on to the creator.
GfxDevice* CreatePlatformDevice(RendererType renderer, bool platformFlag);
/// The device creator: with kGfxCreateDirect the real device alone (the null device with
/// kGfxCreateNullDevice). Other combinations make the threaded client through the installed
/// creator (GfxDeviceClientCreator.h); without one they log and answer null.
GfxDevice* CreateGfxDeviceClientOrReal(RendererType renderer, uint32_t flags);

/// The real devices' creators, filled by the device implementations that the build has.
using PlatformDeviceCreator = GfxDevice* (*)(RendererType renderer, bool platformFlag);
enum PlatformDeviceFamily : int32_t { kPlatformDeviceGLES = 0, kPlatformDeviceMetal = 1, kPlatformDeviceFamilyCount };
void SetPlatformDeviceCreator(PlatformDeviceFamily family, PlatformDeviceCreator creator);

bool HasMainGfxDevice();
/// The main-thread device, or null before start-up.
GfxDevice* GetMainGfxDevice();
GfxDevice* GetMainGfxDeviceForUploads();
void SetMainGfxDevice(GfxDevice* device);
/// Destroys the main device (its owner calls this at shut-down) and clears the pointer.
void DestroyMainGfxDevice();

/// The render-thread device when set, else the main-thread device.
GfxDevice* GetRenderThreadGfxDevice();
GfxDevice* GetRenderThreadGfxDeviceOrMain();
/// True when no render-thread device is set, or when the caller is its recorded owner.
bool IsOnRenderThreadDeviceOwner();
/// Stores the render-thread device and records the calling thread as its owner.
void SetRenderThreadGfxDevice(GfxDevice* device);
void ClaimRenderThreadDeviceOwnership();
void DestroyRenderThreadGfxDevice();
/// Changes whenever the main or the render-thread device is set or destroyed, so that
/// caches of device-owned objects can tell a replaced device from the one they were built for.
uint32_t GetGfxDeviceGeneration();

/// The process-wide id counters: texture ids from 11, compute-buffer ids from 1.
TextureID AllocateProcessTextureId();
ComputeBufferID AllocateProcessComputeBufferId();

/// What the player settings ask for (gamma until set); the active colour space
/// (Runtime/ShaderValues/ColorSpace.h) is decided from it once per device start-up.
void SetDesiredColorSpace(ColorSpace space);
