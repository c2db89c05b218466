#include "Classes/HostGraphics.h"

#include <vector>

#include "Classes/HostOptions.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Platform/EGL/EGLScreenTarget.h"
#include "Platform/SDL/SdlWindow.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/ClearShaderGLSL.h"
#include "Runtime/Textures/TextureDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceClientCreator.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

namespace {
struct HostGraphics {
  std::string captureFolder;
  int64_t captureEvery = 1;
  SdlWindow* window = nullptr;
  int width = 640;
  int height = 480;
  bool windowFailed = false;
  std::vector<uint8_t> pixels;
  HostFrameReports reports;
  ClearShaderGLSL* clearShader = nullptr;  // the quad clears' shader until the shader subsystem installs its own
};

HostGraphics& Host() {
  static HostGraphics host;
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

/// Each present: the capture of this frame when one is due, and the copy into the window.
void OnPresent(EGLScreenTarget& screen) {
  HostGraphics& host = Host();
  const int64_t frame = host.reports.presents;  // counted by the report that ran just before
  if (!host.captureFolder.empty() && IsCaptureFrame(frame, host.captureEvery)) {
    screen.RequestCapture(CaptureFileName(host.captureFolder, frame).c_str());
    ++host.reports.captures;
  }
  if (host.window && !host.windowFailed) {
    host.pixels.resize(size_t(screen.GetWidth()) * size_t(screen.GetHeight()) * 4);
    std::string error;
    if (!screen.ReadPixels(host.pixels.data()) ||
        !host.window->ShowFrame(host.pixels.data(), screen.GetWidth(), screen.GetHeight(), error)) {
      // Once: a window without a surface keeps running, it only shows nothing.
      WarningString("The window cannot show the frames: " + error);
      host.windowFailed = true;
    }
  }
}

/// The frame statistics as the platform receives them at every present.
void ReportFrameStats() {
  HostGraphics& host = Host();
  ++host.reports.presents;
  if (GfxDevice* device = GetMainGfxDevice())
    host.reports.deviceDrawCalls += device->GetFrameStats().GetCounters().deviceDrawCalls;
}
}  // namespace

void SetHostFrameCapture(const std::string& folder, int64_t every) {
  Host().captureFolder = folder;
  Host().captureEvery = every > 0 ? every : 1;
}

void SetHostWindow(SdlWindow* window, int width, int height) {
  Host().window = window;
  Host().windowFailed = false;
  if (width > 0 && height > 0) {
    Host().width = width;
    Host().height = height;
  }
}

bool HostUsesNullDevice() { return HasCommandLineArgument("null-gfx-device") || HasCommandLineArgument("batchmode"); }

void InstallHostGraphicsPlatform() {
  if (EngineGetRenderingAPI() == kRenderingAPIUnselected) EngineSetRenderingAPI(kRenderingAPIOpenGLES3);
  RegisterEGLPlatformForGLES();
  EGLSetMainScreenSize(Host().width, Host().height);
  EGLSetPresentObserver(&OnPresent);
  SetFrameStatsReporter(&ReportFrameStats);
  SetPlatformDeviceCreator(kPlatformDeviceGLES, &CreateDeviceGLES);
  // Start-up asks for the real device alone; the client serves callers that clear that flag.
  RegisterThreadedGfxDeviceClient();
}

void ReleaseHostGraphicsResources() {
  if (!Host().clearShader) return;
  if (GetClearShader() == Host().clearShader) SetClearShader(nullptr);
  DeleteWithLabel(Host().clearShader, kMemGfxDevice);
  Host().clearShader = nullptr;
}

void ShutdownHostGraphics() {
  SetGfxDeviceClientCreator(nullptr);
  SetPlatformDeviceCreator(kPlatformDeviceGLES, nullptr);
  SetFrameStatsReporter(nullptr);
  EGLSetPresentObserver(nullptr);
  EGLShutdownMainDisplay();
  Host().window = nullptr;
}

const HostFrameReports& GetHostFrameReports() { return Host().reports; }
