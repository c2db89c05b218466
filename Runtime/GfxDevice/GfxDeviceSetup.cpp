/*
 * Chooses and creates the graphics device, then publishes it through process-wide pointers.
 * StartGraphicsDevice turns the caller's flags, the command line and the rendering API into a
 * renderer type and creation flags; creation then ends in the null device, an installed platform
 * creator or an installed client creator, so creators must be installed before start-up. Setting
 * or destroying a device advances a shared generation number. The texture and compute-buffer id
 * counters are kept apart from the devices and run on when one is replaced.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Runtime/GfxDevice/GfxDeviceCallbackLists.h"

#include <atomic>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClientCreator.h"
#include "Runtime/GfxDevice/GfxDeviceInternal.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/GfxDevice/GfxTextureServices.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace {
GfxDevice* s_MainDevice = nullptr;
GfxDevice* s_RenderThreadDevice = nullptr;
// The owner is claimed by the render thread and read by the main thread.
std::atomic<ThreadId> s_RenderThreadOwner{};
// Stored after the owner, so a thread that reads true also finds an owner recorded.
std::atomic<bool> s_HasRenderThreadOwner{false};
GfxDeviceClientCreator s_ClientCreator = nullptr;

std::atomic<uint32_t> s_DeviceGeneration{1};

std::atomic<int32_t> s_TextureIdCounter{10};
std::atomic<uint32_t> s_ComputeBufferIdCounter{0};

std::atomic<PlatformDeviceCreator> s_PlatformCreators[kPlatformDeviceFamilyCount] = {nullptr, nullptr};

ColorSpace s_DesiredColorSpace = kGammaColorSpace;
// Set once the first device of the process has started.
bool s_DeviceStarted = false;
}  // namespace

// Direct is added unconditionally and CreateGfxDeviceClientOrReal tests it first: flags 0 with 4
// processors in an interactive session give 0x01 | 0x04 = 0x05, which still creates the real
// device alone.
uint32_t BuildDeviceCreationFlags(uint32_t callerFlags, int processorCount, bool interactive) {
  uint32_t flags = callerFlags;
  if (processorCount > 1 && interactive) flags |= kGfxCreateThreaded;
  return flags | kGfxCreateDirect;
}

// The null renderer type does not select the null device by itself; kGfxCreateNullDevice does.
// Without that flag an unselected API ends in a null answer from CreatePlatformDevice.
RendererType RendererTypeForRenderingAPI(int renderingAPI) {
  switch (renderingAPI) {
    case kRenderingAPIOpenGLES2: return kRendererOpenGLES2;
    case kRenderingAPIOpenGLES3: return kRendererOpenGLES3;
    case kRenderingAPIMetal: return kRendererMetal;
    default: return kRendererNull;
  }
}

void SetPlatformDeviceCreator(PlatformDeviceFamily family, PlatformDeviceCreator creator) {
  if (family >= 0 && family < kPlatformDeviceFamilyCount) s_PlatformCreators[family].store(creator);
}

GfxDevice* CreatePlatformDevice(RendererType renderer, bool platformFlag) {
  PlatformDeviceCreator creator = nullptr;
  switch (renderer) {
    case kRendererOpenGLES2:
    case kRendererOpenGLES3:
    case kRendererOpenGLCore: creator = s_PlatformCreators[kPlatformDeviceGLES].load(); break;
    case kRendererMetal: creator = s_PlatformCreators[kPlatformDeviceMetal].load(); break;
    default: return nullptr;
  }
  return creator ? creator(renderer, platformFlag) : nullptr;
}

GfxDevice* CreateGfxDeviceClientOrReal(RendererType renderer, uint32_t flags) {
  if (flags & kGfxCreateDirect) {
    if (flags & kGfxCreateNullDevice) return CreateGfxDeviceNull();
    return CreatePlatformDevice(renderer, (flags & kGfxCreatePlatformFlag) != 0);
  }
  if (s_ClientCreator) return s_ClientCreator(renderer, flags);
  PrintLog("GfxDevice: creating device client; threaded=%i\n", (flags & kGfxCreateThreaded) ? 1 : 0);
  ErrorString("GfxDevice: the threaded device client is not part of this build");
  return nullptr;
}

void SetGfxDeviceClientCreator(GfxDeviceClientCreator creator) { s_ClientCreator = creator; }

GfxDevice* StartGraphicsDevice(uint32_t flags) {
  GetEngineCallbackLists().beforeGraphicsDeviceStart.Invoke();

  bool interactive = IsInteractiveSession();
  int processors = GetProcessorCount();
  // Changes flags itself, so both the renderer choice and the creation flags below see the switch.
  if (HasCommandLineArgument("null-gfx-device")) flags |= kGfxCreateNullDevice;
  RendererType renderer =
      (flags & kGfxCreateNullDevice) ? kRendererNull : RendererTypeForRenderingAPI(EngineGetRenderingAPI());
  uint32_t creationFlags = BuildDeviceCreationFlags(flags, processors, interactive);

  GfxDevice* device = CreateGfxDeviceClientOrReal(renderer, creationFlags);
  // Leaves before the main pointer, colour space and maps are touched; only the before-start
  // callbacks have run.
  if (!device) return nullptr;
  if (!(flags & kGfxCreateDetached)) SetMainGfxDevice(device);

  GpuCapabilities& caps = GetGpuCapabilities();
  // Linear needs sRGB render targets, otherwise gamma is used. The wish itself is kept, so a later
  // device can still get linear.
  SetActiveColorSpace(s_DesiredColorSpace == kLinearColorSpace && caps.hasSRGBRenderTargets ? kLinearColorSpace
                                                                                            : kGammaColorSpace);
  caps.InitRenderingPathSupport(GetPhysicalMemoryMB());
  CreateTextureIdMap();
  CreateRenderSurfaceMap();
  SetBackBufferActive(*device);
  // A device after an earlier one: what subsystems keep of the old device is refreshed.
  if (s_DeviceStarted) RunGfxDeviceRecreatedCallbacks();
  // Set only after a complete start, so the first one skips the recreated callbacks and a failed
  // one does not count.
  s_DeviceStarted = true;
  return device;
}

GfxDeviceCallbackLists& GetGfxDeviceCallbackLists() {
  // Built on the first call, so registration from another file's static initialiser works whatever
  // the initialisation order.
  static GfxDeviceCallbackLists lists;
  return lists;
}

void RunGfxDeviceRecreatedCallbacks() {
  GfxDeviceCallbackLists& lists = GetGfxDeviceCallbackLists();
  // Dropping comes first so that a rebuild does not pick up cached objects of the old device.
  lists.dropDeviceCaches.Invoke();
  lists.rebuildDeviceResources.Invoke();
}

bool HasMainGfxDevice() { return s_MainDevice != nullptr; }
GfxDevice* GetMainGfxDevice() { return s_MainDevice; }
GfxDevice* GetMainGfxDeviceForUploads() { return s_MainDevice; }
// Does not delete the device it replaces; that stays with the caller.
void SetMainGfxDevice(GfxDevice* device) {
  s_MainDevice = device;
  AdvanceGfxDeviceGeneration();
}

// Relaxed order keeps the count exact but does not publish the device pointers to other threads.
void AdvanceGfxDeviceGeneration() { s_DeviceGeneration.fetch_add(1, std::memory_order_relaxed); }
uint32_t GetGfxDeviceGeneration() { return s_DeviceGeneration.load(std::memory_order_relaxed); }

void DestroyMainGfxDevice() {
  GfxDevice* device = s_MainDevice;
  // Cleared before the delete, so code reached from the destructor finds no main device.
  s_MainDevice = nullptr;
  AdvanceGfxDeviceGeneration();
  if (device) DeleteWithLabel(device, kMemGfxDevice);
}

GfxDevice* GetRenderThreadGfxDevice() { return s_RenderThreadDevice ? s_RenderThreadDevice : s_MainDevice; }
GfxDevice* GetRenderThreadGfxDeviceOrMain() { return GetRenderThreadGfxDevice(); }

bool IsOnRenderThreadDeviceOwner() {
  if (!s_RenderThreadDevice) return true;
  // Thread ids are opaque, hence pthread_equal instead of ==.
  return s_HasRenderThreadOwner.load() && pthread_equal(s_RenderThreadOwner.load(), CurrentThreadId()) != 0;
}

// The caller becomes the owner even if another thread will render; that thread must then call
// ClaimRenderThreadDeviceOwnership itself.
void SetRenderThreadGfxDevice(GfxDevice* device) {
  s_RenderThreadDevice = device;
  AdvanceGfxDeviceGeneration();
  ClaimRenderThreadDeviceOwnership();
}

void ClaimRenderThreadDeviceOwnership() {
  s_RenderThreadOwner.store(CurrentThreadId());
  s_HasRenderThreadOwner.store(true);
}

void DestroyRenderThreadGfxDevice() {
  if (!s_RenderThreadDevice) return;
  // Here the pointer stays set while the destructor runs, so GetRenderThreadGfxDevice still
  // answers this device and not the main one.
  DeleteWithLabel(s_RenderThreadDevice, kMemGfxDevice);
  s_RenderThreadDevice = nullptr;
  AdvanceGfxDeviceGeneration();
}

TextureID AllocateProcessTextureId() {
  // fetch_add answers the value before the addition: the counter goes from 10 to 11 and the first
  // id is 10 + 1 = 11.
  return TextureID(s_TextureIdCounter.fetch_add(1, std::memory_order_seq_cst) + 1);
}
ComputeBufferID AllocateProcessComputeBufferId() {
  return s_ComputeBufferIdCounter.fetch_add(1, std::memory_order_seq_cst) + 1;
}

// Takes effect at the next StartGraphicsDevice; the active colour space is not changed here.
void SetDesiredColorSpace(ColorSpace space) { s_DesiredColorSpace = space; }
