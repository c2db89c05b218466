/*
 * Chooses OpenGL ES or Metal for the process and drives frames from the display link through to
 * presenting. The chosen context or device sits in file-level statics that the plain getters hand
 * out, while the selected code itself is kept by the engine. A tick goes through
 * RepaintDisplayLink and Repaint to RunFrame, where the player loop runs; the graphics device's
 * call-backs return through the Notify functions to the controller. Selection has to come before
 * anything that asks for the API, and ResetRenderingSelection makes a new selection possible.
 */
#include "Classes/VeltoAppControllerRendering.h"

#include <cmath>

#include "Classes/EngineBridge.h"
#include "Classes/EngineRenderSurface.h"
#include "Classes/PlatformQueries.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/UI/RenderPluginDelegate.h"
#include "Classes/VeltoAppController.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/DisplaySurfaceGLES.h"
#include "Classes/Velto/DisplaySurfaceMTL.h"
#include "Platform/Metal/Metal.h"
#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Metal/MetalPlatformServices.h"

namespace {
constexpr const char* kSource = "Classes/VeltoAppController+Rendering";
// Owned here: replaced during selection and destroyed in ResetRenderingSelection. GetGLESContext
// lends it out, so its callers must not destroy it.
EGLGraphicsContext* s_StartupContext = nullptr;
const MTLBundle* s_MetalBundle = nullptr;
MTLDevice* s_MetalDevice = nullptr;
bool s_InputPump = false;
bool s_InputPumpDateSet = false;
double s_InputPumpDate = 0;
}  // namespace

int32_t DisplayLinkIntervalAtCreation(int32_t targetFrameRate) {
  // Clamping comes first so that the division never meets zero. The quotient is truncated: a rate
  // of 25 gives 2.4, hence an interval of 2, which is 30 frames a second on a 60 Hz display.
  const int32_t rate = ClampTargetFrameRate(targetFrameRate);
  return int32_t(60.0f / float(rate));
}

// Does not clamp the rate as creation does, so a rate of -1 gives 1 here but 2 there. Rates above
// 60 truncate to 0 (60 / 120 = 0.5) and are raised to 1.
int32_t DisplayLinkIntervalForRateChange(int32_t targetFrameRate) {
  if (targetFrameRate < 1) return 1;
  const int32_t interval = int32_t(60.0f / float(targetFrameRate));
  return interval < 1 ? 1 : interval;
}

// --- VeltoAppController (Rendering) --------------------------------------------------------------

void VeltoAppController::SelectRenderingAPI() {
  VELTO_PLATFORM_ASSERT(EngineGetRenderingAPI() == 0, kSource, "[VeltoAppController selectRenderingApi] called twice");
  int32_t candidates[3] = {};
  const int32_t count = EngineSelectRenderingAPIs(3, candidates);
  // Candidates are tried in the engine's order and the first whose context or device can be made
  // wins. One that the system version rules out is passed over. If none succeeds the API code
  // stays 0, and a later RenderingAPI call fails its assertion.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t api = candidates[i];
    if (api == kRenderingAPIOpenGLES2 || (api == kRenderingAPIOpenGLES3 && iosAtLeast7_0)) {
      EGLGraphicsContext::Destroy(s_StartupContext);
      s_StartupContext = CreateGLContext(nullptr, api);
      if (s_StartupContext) {
        EngineSetRenderingAPI(api);
        return;
      }
    }
    if (api == kRenderingAPIMetal && iosAtLeast8_0) {
      // The kit is our stand-in, linked in: its bundle is always there, and its default
      // device is called directly rather than looked up among the loaded symbols.
      s_MetalBundle = &MTLGetBundle();
      MTLRelease(s_MetalDevice);
      s_MetalDevice = MTLCreateSystemDefaultDevice();
      if (s_MetalDevice) {
        RegisterDisplaySurfaceMTLPlatform();
        EngineSetRenderingAPI(api);
        return;
      }
    }
  }
}

int32_t VeltoAppController::RenderingAPI() const {
  const int32_t api = EngineGetRenderingAPI();
  VELTO_PLATFORM_ASSERT(api != 0, kSource,
                        "[VeltoAppController renderingAPI] called before [VeltoAppController selectRenderingApi]");
  return api;
}

void VeltoAppController::CreateDisplayLink() {
  const int32_t interval = DisplayLinkIntervalAtCreation(EngineGetTargetFrameRate());
  VELTO_PLATFORM_ASSERT(interval >= 1, kSource, "animationFrameInterval >= 1");
  m_DisplayLink = std::make_unique<DisplayLink>([this] { RepaintDisplayLink(); });
  m_DisplayLink->SetFrameInterval(interval);
  m_DisplayLink->AddToMainRunLoop();
  s_InputPump = interval == 1 && Device::Current().processorCount > 1;
}

void VeltoAppController::RepaintDisplayLink() {
  // The link is paused for the length of the repaint and resumed even when the application is
  // inactive, so ticks go on. Nothing called from Repaint may reset m_DisplayLink, because it is
  // used again afterwards.
  m_DisplayLink->SetPaused(true);
  if (!appInactive) Repaint();
  m_DisplayLink->SetPaused(false);
}

void VeltoAppController::Repaint() {
  // Orientation and surface changes are settled before the frame, so that it draws to the current
  // surface. These steps and EngineOnRepaint also run while the engine is paused; just the frame
  // itself is left out.
  CheckOrientationRequest();
  if (m_VeltoView) m_VeltoView->RecreateGLESSurfaceIfNeeded();
  EngineOnRepaint();
  if (!EngineIsPaused()) RunFrame();
}

void VeltoAppController::CallbackGfxInited() {
  const int32_t api = EngineGetRenderingAPI();
  if (api == kRenderingAPIMetal)
    InitRenderingMTL();
  else if (api == kRenderingAPIOpenGLES2 || api == kRenderingAPIOpenGLES3)
    InitRenderingGLES(api);
  renderingInited = true;
  // The hook runs before renderDelegate is tested, so a subclass can attach its delegate here and
  // still be told of the main display's surface.
  ShouldAttachRenderDelegate();
  if (renderDelegate && m_MainDisplay) renderDelegate->MainDisplayInited(m_MainDisplay->GetSurface());
  if (m_VeltoView) m_VeltoView->RecreateGLESSurface();
  if (m_MainDisplay && m_MainDisplay->GetSurface()) m_MainDisplay->GetSurface()->allowScreenshot = 1;
}

void VeltoAppController::CallbackPresent(const VeltoFrameStats*) {
  if (skipPresent || appInactive) return;
  DisplayManager::Instance().Present();
}

void VeltoAppController::CallbackFramerateChange(int32_t targetFrameRate) {
  // A change that arrives before the link exists needs no record, since CreateDisplayLink reads
  // the engine's target rate itself.
  if (m_DisplayLink) m_DisplayLink->SetFrameInterval(DisplayLinkIntervalForRateChange(targetFrameRate));
}

// --- Plain functions -----------------------------------------------------------------------------

void RunFrame() {
  // The run loop's pool of one pass: what the frame autoreleased (Metal encoders, drawables,
  // command buffers) goes when it ends.
  MTLAutoreleasePool pool;
  VeltoAppController* controller = GetAppController();
  DisplayConnection* main = controller ? controller->GetMainDisplay() : nullptr;
  VeltoDisplaySurfaceBase* surface = main ? main->GetSurface() : nullptr;
  // Declared after the pool, so the previous GL context is restored before the pool is drained, on
  // the early return too. Without a surface nothing is switched and the player loop still runs.
  ScopedGLContext context(surface);
  EngineUpdateInputForFrame();
  if (surface) EngineBeginFrameOnSurface(surface->renderColorBuffer, surface->renderDepthBuffer);
  EnginePlayerLoop();
  // The displays may be gone after the cleanup, so the frame's end must not touch them.
  if (EngineIsCleanedUp()) return;  // the game quit during the frame
  DisplayManager::Instance().EndFrameRendering();
  EngineCommitMetalCommandBuffer();
  if (!s_InputPumpDateSet) {
    s_InputPumpDateSet = true;
    s_InputPumpDate = RunLoop::Main().GetNow();
  }
  // The input pump: the host's input of this moment is taken with the next frame's input
  // update; nothing waits here.
  (void)s_InputPump;
}

void NotifyGfxInited() {
  if (VeltoAppController* controller = GetAppController()) controller->CallbackGfxInited();
}

void NotifyPresent(const VeltoFrameStats* stats) {
  if (VeltoAppController* controller = GetAppController()) controller->CallbackPresent(stats);
}

void NotifyFramerateChange(int32_t targetFrameRate) {
  if (VeltoAppController* controller = GetAppController()) controller->CallbackFramerateChange(targetFrameRate);
}

void InitMainDisplayRendering() {
  VeltoAppController* controller = GetAppController();
  if (controller && controller->GetMainDisplay()) controller->GetMainDisplay()->InitRendering();
}

int32_t VeltoSelectedRenderingAPI() { return EngineGetRenderingAPI(); }
EGLGraphicsContext* GetGLESContext() { return s_StartupContext; }
const MTLBundle* GetMetalBundle() { return s_MetalBundle; }
MTLDevice* GetMetalDevice() { return s_MetalDevice; }

EGLGraphicsContext* CreateGLContext(EGLGraphicsContext* share, int32_t api) {
  // Any code other than OpenGL ES 2 asks for version 3, so the caller must pass a GL code, and
  // with a share context the one that context was made for.
  const int major = api == kRenderingAPIOpenGLES2 ? 2 : 3;
  return EGLGraphicsContext::Create(EGLClientAPI::kOpenGLES, major, 0, share);
}

// Null is a valid argument meaning no current context; ScopedGLContext relies on this to restore
// that state.
void SetCurrentGLContext(EGLGraphicsContext* context) {
  if (context)
    context->MakeCurrent();
  else
    EGLGraphicsContext::ClearCurrent();
}

EGLGraphicsContext* GetCurrentGLContext() { return EGLGraphicsContext::GetCurrent(); }

void ResetRenderingSelection() {
  // The context is released from being current before it is destroyed, so that no destroyed
  // context stays current.
  if (s_StartupContext && s_StartupContext->IsCurrent()) EGLGraphicsContext::ClearCurrent();
  EGLGraphicsContext::Destroy(s_StartupContext);
  s_StartupContext = nullptr;
  if (s_MetalBundle) SetMetalPlatformInterface(nullptr);
  s_MetalBundle = nullptr;
  MTLRelease(s_MetalDevice);
  s_MetalDevice = nullptr;
  // SelectRenderingAPI asserts that the code is 0, so without this a second run would fail there.
  EngineSetRenderingAPI(0);
  s_InputPumpDateSet = false;
}

ScopedGLContext::ScopedGLContext(EGLGraphicsContext* context) : m_Previous(GetCurrentGLContext()), m_Context(context) {
  if (m_Context && m_Context != m_Previous) SetCurrentGLContext(m_Context);
}

// The cast relies on any surface whose API is not Metal being a VeltoDisplaySurfaceGLES. A null
// surface becomes a null context, which switches nothing.
ScopedGLContext::ScopedGLContext(const VeltoDisplaySurfaceBase* surface)
    : ScopedGLContext(surface && surface->api != kRenderingAPIMetal
                          ? static_cast<const VeltoDisplaySurfaceGLES*>(surface)->context
                          : nullptr) {}

ScopedGLContext::~ScopedGLContext() {
  // Repeats the constructor's test, so a scope that switched nothing restores nothing. With A
  // current, a scope on B holding a second scope on B stays on B when the inner one ends and
  // returns to A with the outer.
  if (m_Context && m_Context != m_Previous) SetCurrentGLContext(m_Previous);
}
