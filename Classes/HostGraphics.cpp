#include "Classes/HostGraphics.h"

#include <cstring>

#include "Classes/EngineRenderSurface.h"
#include "Classes/HostOptions.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/DisplaySurfaceGLES.h"
#include "Platform/SDL/SdlWindow.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GLES/GLESPlatformServices.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClientCreator.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalPlatformServices.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Textures/ClearShaderGLSL.h"
#include "Runtime/Textures/TextureDeviceHooks.h"

namespace {
struct HostGraphics {
  std::string captureFolder;
  int64_t captureEvery = 1;
  bool drawCapturesOnly = false;
  bool discarding = false;  // the device's rasterizer discard is on for this frame
  SdlWindow* window = nullptr;
  bool windowFailed = false;
  HostFrameReports reports;
  ClearShaderGLSL* clearShader = nullptr;  // the quad clears' shader until the shader subsystem installs its own
};

HostGraphics& Host() {
  static HostGraphics& host = *new HostGraphics;  // outlives every static destructor
  return host;
}

GfxDevice* CreateDeviceGLES(RendererType renderer, bool) {
  InstallTextureDeviceHooks();  // uploads and read-backs convert and decode through the texture side
  if (!GetClearShader()) {
    if (!Host().clearShader) Host().clearShader = NewWithLabel<ClearShaderGLSL>(kMemGfxDevice);
    SetClearShader(Host().clearShader);
  }
  return CreateGfxDeviceGLES(renderer);
}

/// The frame statistics at every present of the device: counted, a capture requested when
/// this frame is due one, then handed to the application controller (NotifyPresent).
void ReportFrameStats() {
  HostGraphics& host = Host();
  const bool shown = !skipPresent && !appInactive;
  if (shown) {
    ++host.reports.presents;
    if (!EngineFrameLeftOutGLES()) ++host.reports.drawnFrames;
    int32_t part[4];
    if (EngineFrameDrawnInPartGLES(part)) ++host.reports.partFrames;
    if (GfxDevice* device = GetMainGfxDevice()) {
      const GfxDeviceStatsCounters& counters = device->GetFrameStats().GetCounters();
      host.reports.deviceDrawCalls += counters.deviceDrawCalls;
      host.reports.batches += counters.batches;
    }
    if (!host.captureFolder.empty() && IsCaptureFrame(host.reports.presents, host.captureEvery)) {
      RequestScreenCapture(CaptureFileName(host.captureFolder, host.reports.presents));
      ++host.reports.captures;
    }
  }
  VeltoFrameStats stats;
  std::memset(&stats, 0, sizeof stats);
  NotifyPresent(&stats);
}

void ShowInWindow(const uint8_t* rgbaBottomUp, int width, int height, const int32_t* part) {
  HostGraphics& host = Host();
  if (!host.window || host.windowFailed) return;
  std::string error;
  if (!host.window->ShowFrame(rgbaBottomUp, width, height, error, part)) {
    // Once: a window without a surface keeps running, it only shows nothing.
    WarningString("The window cannot show the frames: " + error);
    host.windowFailed = true;
  }
}
}  // namespace

void SetHostFrameCapture(const std::string& folder, int64_t every, bool drawCapturesOnly) {
  Host().captureFolder = folder;
  Host().captureEvery = every > 0 ? every : 1;
  Host().drawCapturesOnly = drawCapturesOnly && !folder.empty();
}

namespace {
/// The rasterizer discard of the device: the Metal device's own, or that of the OpenGL ES
/// device's context (the main display's), through the device's state cache.
void SetRasterizerDiscard(bool on) {
  HostGraphics& host = Host();
  if (host.discarding == on) return;
  if (auto* metal = dynamic_cast<GfxDeviceMetal*>(GetMainGfxDevice())) {
    metal->SetRasterizerDiscard(on);
    host.discarding = on;
    return;
  }
  auto* device = dynamic_cast<GfxDeviceGLES*>(GetMainGfxDevice());
  EGLGraphicsContext* context = GetMainDisplayGLContext();
  if (!device || !context) return;
  ScopedGLContext scope(context);
  if (on)
    device->GetApi().Enable(kGLCapRasterizerDiscard);
  else
    device->GetApi().Disable(kGLCapRasterizerDiscard);
  host.discarding = on;
}
}  // namespace

void BeginHostFrameDrawing() {
  HostGraphics& host = Host();
  // The frame's present is the next one counted (ReportFrameStats); a frame that ends up not
  // presented only leaves the decision to the next.
  if (host.drawCapturesOnly) SetRasterizerDiscard(!IsCaptureFrame(host.reports.presents + 1, host.captureEvery));
}

void EndHostFrameDrawing() { SetRasterizerDiscard(false); }

void SetHostWindow(SdlWindow* window) {
  Host().window = window;
  Host().windowFailed = false;
  SetLayerPresenter(window ? &ShowInWindow : nullptr);
}

bool HostUsesNullDevice() { return HasCommandLineArgument("null-gfx-device") || HasCommandLineArgument("batchmode"); }

void InstallHostGraphicsPlatform() {
  if (EngineGetRenderingAPI() == kRenderingAPIUnselected) EngineSetRenderingAPI(kRenderingAPIOpenGLES3);
  RegisterDisplaySurfaceGLESPlatform();
  SetFrameStatsReporter(&ReportFrameStats);
  SetPlatformDeviceCreator(kPlatformDeviceGLES, &CreateDeviceGLES);
  // Renderer type 16 reaches the Metal device, which answers no device until the platform
  // installs its Metal functions (it selects OpenGL ES on this machine).
  RegisterGfxDeviceMetal();
  // Start-up asks for the real device alone; the client serves callers that clear that flag.
  RegisterThreadedGfxDeviceClient();
}

void ReleaseHostGraphicsResources() {
  // The display surfaces' engine records go while the device exists; their GL objects and
  // contexts after it (the device still deletes its own objects on the surface's context).
  if (DisplayManager* displays = DisplayManager::Find()) displays->ReleaseSurfaceRecords();
  if (!Host().clearShader) return;
  if (GetClearShader() == Host().clearShader) SetClearShader(nullptr);
  DeleteWithLabel(Host().clearShader, kMemGfxDevice);
  Host().clearShader = nullptr;
}

void ShutdownHostGraphics() {
  SetGfxDeviceClientCreator(nullptr);
  SetPlatformDeviceCreator(kPlatformDeviceGLES, nullptr);
  SetPlatformDeviceCreator(kPlatformDeviceMetal, nullptr);
  SetFrameStatsReporter(nullptr);
  SetGLESPlatformInterface(nullptr);
  DisplayManager::Destroy();
  SetLayerPresenter(nullptr);
  ResetRenderingSelection();
  Host().window = nullptr;
}

const HostFrameReports& GetHostFrameReports() { return Host().reports; }
