/*
 * Keeps the main display surface matched to the view's size and the quality settings, and passes
 * touches on to the engine. Layout only records a new size and marks the surface stale; the
 * rebuild happens later, after a rotation or when RecreateGLESSurfaceIfNeeded finds the mark or a
 * changed setting. A rebuild asks the render delegate first, replaces the surface, hands its
 * buffers to the engine and then draws a frame if the application is ready.
 */
#include "Classes/UI/VeltoView.h"

#include "Classes/EngineBridge.h"
#include "Classes/EngineRenderSurface.h"
#include "Classes/PlatformQueries.h"
#include "Classes/ScreenManagerIPhone.h"
#include "Classes/UI/RenderPluginDelegate.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/DisplaySurfaceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace {
// One setting shared by all rendering views; LayerKind returns whatever it holds at the time of
// the call.
Layer::Kind s_LayerClass = Layer::kPlain;
}

Layer::Kind VeltoRenderingView::LayerKind() const { return s_LayerClass; }

void VeltoRenderingView::InitializeForAPI(int32_t api) {
  if (api == kRenderingAPIOpenGLES2 || api == kRenderingAPIOpenGLES3)
    s_LayerClass = Layer::kEAGL;
  else if (api == kRenderingAPIMetal)
    s_LayerClass = Layer::kMetal;
}

void VeltoRenderingView::ResetLayerClass() { s_LayerClass = Layer::kPlain; }

VeltoView::VeltoView(Rect frame, double scale) : VeltoRenderingView(frame) {
  multipleTouchEnabled = true;
  exclusiveTouch = true;
  // Must precede OnUpdateSurfaceSize, which multiplies by this scale.
  SetContentScaleFactor(scale);
  isAccessibilityElement = true;
  accessibilityTraits = 1ull << 40;  // allows direct interaction
  OnUpdateSurfaceSize(frame.GetSize());
}

// The caller owns the returned view.
VeltoView* VeltoView::CreateFromMainScreen() {
  return new VeltoView(Screen::Main().GetBounds(), GetScreenScale(Screen::Main()));
}

void VeltoView::OnUpdateSurfaceSize(Size size) {
  m_SurfaceSize = size;
  // Points become pixels, with any fraction dropped: 375x667 at scale 2 gives 750x1334.
  const uint32_t width = uint32_t(size.width * GetContentScaleFactor());
  const uint32_t height = uint32_t(size.height * GetContentScaleFactor());
  // The engine's answer replaces the content orientation that was passed in.
  m_CurOrientation = EngineSetSurfaceSize(width, height, ContentOrientation());
}

void VeltoView::LayoutSubviews() {
  const Size bounds = GetBounds().GetSize();
  // Compared before OnUpdateSurfaceSize overwrites the stored size. The mark is only ever set
  // here, so a second layout at the same size doesn't lose a pending rebuild.
  if (m_SurfaceSize != bounds) m_RecreateView = true;
  OnUpdateSurfaceSize(bounds);
  for (View* child : GetSubviews()) child->OnVeltoUpdateViewLayout();
}

// With no earlier orientation (0) the new one is adopted as it is. Otherwise the turn from old to
// new is applied to the content's own orientation, which may differ from the interface's.
void VeltoView::WillRotateToOrientation(int32_t to, int32_t from) {
  if (from == 0) {
    m_CurOrientation = to;
    return;
  }
  m_CurOrientation = OrientationAfterTransform(m_CurOrientation, TransformBetweenOrientations(from, to));
}

void VeltoView::DidRotate() {
  if (!m_RecreateView) return;
  RecreateGLESSurface();
  // RecreateGLESSurface has already drawn a frame with presenting skipped; this one runs after the
  // skip is lifted, so that the rotated view can be shown.
  if (appReady && !EngineIsPaused()) RunFrame();
}

// Compares the live surface with what the engine now asks for and rebuilds on any difference, or
// when layout has marked it. A surface of 750x1334 with a requested resolution of 375x667 is
// rebuilt even though the view kept its size.
void VeltoView::RecreateGLESSurfaceIfNeeded() {
  VeltoAppController* controller = GetAppController();
  DisplayConnection* main = controller ? controller->GetMainDisplay() : nullptr;
  const VeltoDisplaySurfaceBase* surface = main ? main->GetSurface() : nullptr;
  int32_t width = 0, height = 0;
  EngineGetRenderingResolution(&width, &height);
  const int32_t samples = EngineGetQualityAntiAliasing();
  const int32_t srgb = EngineUsesLinearColorSpace() ? 1 : 0;
  const int32_t noDepth = EngineGetDisableDepthAndStencilBuffers() ? 1 : 0;
  bool rebuild = m_RecreateView;
  if (surface) {
    // Sample counts are compared only where multisampling is supported, so elsewhere a changed
    // anti-aliasing setting causes no rebuild.
    rebuild = rebuild || surface->renderWidth != uint32_t(width) || surface->renderHeight != uint32_t(height) ||
              surface->disableDepthAndStencil != noDepth || surface->srgb != srgb ||
              (GetGLESCapabilityFlags().multisampleSupported && surface->msaaSampleCount != samples);
  } else if (renderingInited) {
    // Without a surface (the null device) the screen's size stands for the surface's.
    const ScreenState& screen = GetScreenState();
    rebuild = rebuild || screen.screenWidth != width || screen.screenHeight != height;
  }
  if (rebuild) RecreateGLESSurface();
}

void VeltoView::RecreateGLESSurface() {
  VeltoAppController* controller = GetAppController();
  DisplayConnection* main = controller ? controller->GetMainDisplay() : nullptr;
  // Until rendering is initialized and a main display exists, a call does nothing but clear the
  // rebuild mark.
  if (renderingInited && main) {
    RenderingSurfaceParams params;
    params.msaaSampleCount = EngineGetQualityAntiAliasing();
    EngineGetRenderingResolution(&params.renderWidth, &params.renderHeight);
    params.srgb = EngineUsesLinearColorSpace() ? 1 : 0;
    params.disableDepthAndStencil = EngineGetDisableDepthAndStencilBuffers() ? 1 : 0;
    params.useCVTextureCache = 0;
    RenderPluginDelegate* delegate = controller->renderDelegate;
    // Called ahead of RecreateSurface with a pointer to the parameters, so a delegate can still
    // change them.
    if (delegate) delegate->OnBeforeMainDisplaySurfaceRecreate(&params);
    main->RecreateSurface(params);
    // Fetched after the rebuild, since the engine must get the buffers of the new surface, not of
    // the one replaced.
    if (VeltoDisplaySurfaceBase* surface = main->GetSurface())
      EngineSetMainDisplaySurface(surface->renderColorBuffer, surface->renderDepthBuffer);
    else
      // The null device renders into no surface; the screen still has the size one would have,
      // which the cameras' viewports and the touches' hit tests read.
      SetScreenSize(params.renderWidth, params.renderHeight);
    if (delegate) delegate->OnAfterMainDisplaySurfaceRecreate();
    if (appReady) {
      // Fills the new surface with a frame without presenting it. The flag is lowered again at
      // once, so that later frames are presented.
      skipPresent = true;
      if (!EngineIsPaused()) RunFrame();
      skipPresent = false;
    }
  }
  m_RecreateView = false;
}

void VeltoView::TouchesBegan(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all,
                             int32_t allCount) {
  EngineOnTouchesBegan(touches, count, all, allCount);
}
void VeltoView::TouchesMoved(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all,
                             int32_t allCount) {
  EngineOnTouchesMoved(touches, count, all, allCount);
}
void VeltoView::TouchesEnded(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all,
                             int32_t allCount) {
  EngineOnTouchesEnded(touches, count, all, allCount);
}
void VeltoView::TouchesCancelled(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all,
                                 int32_t allCount) {
  EngineOnTouchesCancelled(touches, count, all, allCount);
}
