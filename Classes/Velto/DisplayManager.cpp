/*
 * Keeps one connection per screen and drives the rendering surfaces behind them. The manager
 * registers the screens present at its creation, follows later ones through connect and disconnect
 * notifications, and passes frame start, frame end and present to the connections that have a
 * surface. A connection gets its window and view first, then its surface, since the surface is
 * sized from the view's layer. RecreateSurface compares the wanted settings with the stored ones
 * and rebuilds just the parts they affect. The surface record is either a Metal or a GL one, told
 * apart by its api field.
 */
#include "Classes/Velto/DisplayManager.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Classes/EngineRenderSurface.h"
#include "Classes/PlatformQueries.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Classes/Velto/DisplaySurfaceGLES.h"
#include "Classes/Velto/DisplaySurfaceMTL.h"
#include "Platform/Metal/Metal.h"
#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace {
constexpr const char* kSource = "Classes/Velto/DisplayManager";
DisplayManager* s_Manager = nullptr;  // no destructor at exit: its GL teardown needs the contexts

bool IsGLES(int32_t api) { return api == kRenderingAPIOpenGLES2 || api == kRenderingAPIOpenGLES3; }

/// The surface work needs the device of the selected API (the null device has no surfaces to
/// render into).
bool HasRenderingDevice() {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return false;
  if (VeltoSelectedRenderingAPI() == kRenderingAPIMetal) return device->GetRenderer() == kRendererMetal;
  // Either GL renderer will do for either GL choice: with ES 3 selected, a device that reports ES
  // 2 still counts.
  return IsGLES(VeltoSelectedRenderingAPI()) &&
         (device->GetRenderer() == kRendererOpenGLES2 || device->GetRenderer() == kRendererOpenGLES3);
}
}  // namespace

// --- DisplayConnection ---------------------------------------------------------------------------

DisplayConnection::DisplayConnection(Screen* screen) : m_Screen(screen) {
  screen->SetOverscanCompensation(2);
  // A first value only; CreateWithWindowAndView and RecreateSurface replace it with the size of
  // the view's layer in pixels.
  m_ScreenSize = screen->GetModeSize();
}

DisplayConnection::~DisplayConnection() {
  if (m_Surface) {
    if (m_Surface->api != kRenderingAPIMetal) {
      VeltoDisplaySurfaceGLES* surface = GetSurfaceGLES();
      // InitRendering stores the context without checking it, so it can be null here; the GL
      // objects are then left alone and only the record is freed.
      if (surface->context) {
        ReleaseLayerFramebufferGLES(surface);
        ReleaseOffscreenTargetGLES(surface);
        ReleaseDepthStencilBufferGLES(surface);
        ReleaseDisplayBuffersGLES(surface);
        // The GL objects go before their context, and a current context is detached before it is
        // destroyed, so the thread is not left with a dead one.
        if (surface->context->IsCurrent()) EGLGraphicsContext::ClearCurrent();
        EGLGraphicsContext::Destroy(surface->context);
      }
    } else {
      VeltoDisplaySurfaceMTL* surface = GetSurfaceMTL();
      ReleaseSystemColorTextureMTL(surface);
      ReleaseTargetTexturesMTL(surface);
      ReleaseDepthStencilTexturesMTL(surface);
      ReleaseDisplayBuffersMTL(surface);
      MTLRelease(surface->drawable);
      MTLRelease(surface->commandQueue);
      MTLRelease(surface->device);
      // The Metal layer was created in InitRendering and is released here; a GL surface merely
      // points to the view's layer, which stays with the view.
      MTLRelease(surface->layer);
    }
    // The records come from calloc, so they are returned with free and no destructor runs.
    std::free(m_Surface);
    m_Surface = nullptr;
  }
}

void DisplayConnection::CreateWithWindowAndView(Window* window, View* view) {
  m_Window = window;
  m_View = view;
  const double scale = view->GetContentScaleFactor();
  const Size layer = view->GetLayer().GetBoundsSize();
  // Rounds in points before scaling: a layer 375.4 wide at scale 2 gives 750. The window and view
  // passed in are only referenced; those made by CreateView are owned through m_OwnWindow and
  // m_OwnView.
  m_ScreenSize = Size{scale * std::round(layer.width), scale * std::round(layer.height)};
}

void DisplayConnection::CreateView(bool useForRendering, bool showRightAway) {
  VELTO_PLATFORM_ASSERT(m_Screen != &Screen::Main(), kSource,
                        "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
  // An existing view is kept, so a second call can still show a window that was first created
  // hidden.
  if (!m_View) {
    m_OwnWindow = std::make_unique<Window>(m_Screen->GetBounds());
    m_OwnWindow->screen = m_Screen;
    if (useForRendering)
      m_OwnView = std::make_unique<VeltoRenderingView>(m_Screen->GetBounds());
    else
      m_OwnView = std::make_unique<View>(m_Screen->GetBounds());
    // The scale must be set before the next call, which reads it back to work out the pixel size.
    m_OwnView->SetContentScaleFactor(GetScreenScale(*m_Screen));
    CreateWithWindowAndView(m_OwnWindow.get(), m_OwnView.get());
  }
  if (showRightAway) {
    m_Window->AddSubview(m_View);
    m_Window->MakeKeyAndVisible();
  }
}

void DisplayConnection::ShouldShowWindow(bool show) {
  if (!m_Window) return;
  m_Window->hidden = !show;
  // Hiding also takes the window off its screen, and showing puts it back; the view and the
  // surface are kept either way.
  m_Window->screen = show ? m_Screen : nullptr;
}

void DisplayConnection::InitRendering() {
  // May be called repeatedly: an existing surface is never replaced, and without a view there is
  // no layer to build on.
  if (m_Surface || !m_View) return;
  if (VeltoSelectedRenderingAPI() == kRenderingAPIMetal) {
    if (!GetMetalDevice()) return;
    // The zeroed record matters: sizes of 0 and null textures make the next RecreateSurface see
    // changes and build the parts.
    auto* surface = static_cast<VeltoDisplaySurfaceMTL*>(std::calloc(1, sizeof(VeltoDisplaySurfaceMTL)));
    // The view's layer stands for a Metal layer here: a layer of ours that hands out drawables.
    surface->layer = new CAMetalLayer();
    // Retained here to balance the release in the destructor.
    surface->device = MTLRetain(GetMetalDevice());
    surface->commandQueue = surface->device->newCommandQueue();
    surface->api = kRenderingAPIMetal;
    m_Surface = surface;
    return;
  }
  // GL surfaces need the start-up context.
  if (!IsGLES(VeltoSelectedRenderingAPI()) || !GetGLESContext()) return;
  auto* surface = static_cast<VeltoDisplaySurfaceGLES*>(std::calloc(1, sizeof(VeltoDisplaySurfaceGLES)));
  surface->layer = &m_View->GetLayer();
  EGLGraphicsContext* main = GetGLESContext();
  surface->context = CreateGLContext(main, VeltoSelectedRenderingAPI());
  surface->api = VeltoSelectedRenderingAPI();
  m_Surface = surface;
}

VeltoDisplaySurfaceMTL* DisplayConnection::GetSurfaceMTL() const {
  // The api field tells which record the base pointer really leads to, so it must be checked
  // before the cast.
  VELTO_PLATFORM_ASSERT(m_Surface && m_Surface->api == kRenderingAPIMetal, kSource, "_surface->api == apiMetal");
  return static_cast<VeltoDisplaySurfaceMTL*>(m_Surface);
}

VeltoDisplaySurfaceGLES* DisplayConnection::GetSurfaceGLES() const {
  VELTO_PLATFORM_ASSERT(m_Surface && m_Surface->api != kRenderingAPIMetal, kSource, "_surface->api != apiMetal");
  return static_cast<VeltoDisplaySurfaceGLES*>(m_Surface);
}

void DisplayConnection::RecreateSurface(const RenderingSurfaceParams& p) {
  if (!HasRenderingDevice()) return;  // the null device renders into no surface
  // Creates the record on the first call and returns at once on later ones; it can still yield
  // none, for instance when the view is missing.
  InitRendering();
  if (!m_Surface) return;
  VeltoDisplaySurfaceBase* s = m_Surface;
  const bool metal = s->api == kRenderingAPIMetal;
  const double scale = GetScreenScale(*m_Screen);
  const Size layer = m_View->GetLayer().GetBoundsSize();
  m_ScreenSize = Size{layer.width * scale, layer.height * scale};
  // The fraction is cut off here: 375.4 points at scale 2 are 750.8, stored as 750 pixels.
  const uint32_t systemW = uint32_t(m_ScreenSize.width), systemH = uint32_t(m_ScreenSize.height);
  // Without multisample support the count is stored as 0 and a requested one is no change, so
  // asking for 4 again and again does not rebuild the targets.
  const bool msaa = GetGLESCapabilityFlags().multisampleSupported;
  const bool systemChanged = s->systemWidth != systemW || s->systemHeight != systemH;
  const bool samplesChanged = msaa && s->msaaSampleCount != p.msaaSampleCount;
  // The changes must be worked out before the fields are overwritten below. A request under 1
  // means the system size, so it is a change only if the old render size differed from the old
  // system size: with 1280 rendered on 1920, a request of -1 counts as a change, and a repeated
  // request for 1280 does not.
  const bool renderChanged =
      (p.renderWidth >= 1 ? uint32_t(p.renderWidth) != s->renderWidth : s->renderWidth != s->systemWidth) ||
      (p.renderHeight >= 1 ? uint32_t(p.renderHeight) != s->renderHeight : s->renderHeight != s->systemHeight);
  const bool cacheChanged = s->useCVTextureCache != p.useCVTextureCache;
  const bool depthChanged = s->disableDepthAndStencil != p.disableDepthAndStencil;
  s->disableDepthAndStencil = p.disableDepthAndStencil;
  s->systemWidth = systemW;
  s->systemHeight = systemH;
  // Turns a request of 0 or less into the system size, so the stored render size is the real one
  // and not the placeholder.
  s->renderWidth = p.renderWidth > 0 ? uint32_t(p.renderWidth) : systemW;
  s->renderHeight = p.renderHeight > 0 ? uint32_t(p.renderHeight) : systemH;
  s->msaaSampleCount = msaa ? p.msaaSampleCount : 0;
  s->useCVTextureCache = p.useCVTextureCache;
  s->srgb = p.srgb;
  if (metal) {
    VeltoDisplaySurfaceMTL* m = GetSurfaceMTL();
    // A missing colour texture forces the layer step even if the size is unchanged, which covers a
    // surface that has never been built.
    const bool layerBuilt = systemChanged || !m->systemColorTexture;
    if (layerBuilt) SetupLayerMTL(m);
    if (systemChanged || renderChanged || samplesChanged || cacheChanged) SetupTargetTexturesMTL(m);
    if (systemChanged || renderChanged || samplesChanged || depthChanged) SetupDepthStencilTexturesMTL(m);
    // Comes last because it works on what the steps before it made; a rebuilt layer alone is
    // reason enough to run it again.
    if (systemChanged || renderChanged || samplesChanged || cacheChanged || layerBuilt) WrapDisplayBuffersMTL(m);
    return;
  }
  VeltoDisplaySurfaceGLES* g = GetSurfaceGLES();
  // Framebuffer 0 means that the layer's own framebuffer has not been made yet.
  const bool layerBuilt = systemChanged || g->systemFramebuffer == 0;
  if (layerBuilt) SetupLayerFramebufferGLES(g);
  if (systemChanged || renderChanged || samplesChanged || cacheChanged) SetupOffscreenTargetGLES(g);
  if (systemChanged || renderChanged || samplesChanged || depthChanged) SetupDepthStencilBufferGLES(g);
  if (systemChanged || renderChanged || samplesChanged || cacheChanged || layerBuilt) WrapDisplayBuffersGLES(g);
}

void DisplayConnection::RequestRenderingResolution(Size size) {
  // Only notes the wish; Present carries it out after the frame is shown, so the targets do not
  // change in the middle of a frame. Of several requests before that, the last one counts.
  m_RequestedRenderingSize = size;
  m_NeedRecreateSurface = true;
}

void DisplayConnection::Present() {
  if (!m_Surface) return;
  VeltoDisplaySurfaceBase* s = m_Surface;
  if (s->api == kRenderingAPIMetal) {
    PreparePresentMTL(GetSurfaceMTL());
    PresentMTL(GetSurfaceMTL());
  } else {
    PreparePresentGLES(GetSurfaceGLES());
    PresentGLES(GetSurfaceGLES());
  }
  if (!m_NeedRecreateSurface) return;
  // The other settings are read back from the surface so that only the size changes. The texture
  // cache setting is taken from whether a cache exists.
  RenderingSurfaceParams params;
  params.msaaSampleCount = s->msaaSampleCount;
  params.renderWidth = int32_t(m_RequestedRenderingSize.width);
  params.renderHeight = int32_t(m_RequestedRenderingSize.height);
  params.srgb = s->srgb;
  params.disableDepthAndStencil = s->disableDepthAndStencil;
  params.useCVTextureCache = s->cvTextureCache != nullptr;
  RecreateSurface(params);
  m_NeedRecreateSurface = false;
  // The record is still the same one, as RecreateSurface updates it in place. Reading it back
  // replaces a request such as -1 with the size that was really used.
  m_RequestedRenderingSize = Size{double(s->renderWidth), double(s->renderHeight)};
}

// --- DisplayManager ------------------------------------------------------------------------------

void DisplayManager::Initialize() {
  // Must come before the first use of Instance, which creates the manager on demand and would make
  // this check fail.
  VELTO_PLATFORM_ASSERT(!s_Manager, kSource, "[DisplayManager Initialize] called after creating handler");
  s_Manager = new DisplayManager();
}

DisplayManager& DisplayManager::Instance() {
  if (!s_Manager) s_Manager = new DisplayManager();
  return *s_Manager;
}

// Unlike Instance this creates nothing, so the result is null until a manager exists.
DisplayManager* DisplayManager::Find() { return s_Manager; }

void DisplayManager::Destroy() {
  delete s_Manager;
  s_Manager = nullptr;
}

// Releases just the display buffers; the connections, their surface records and their contexts
// stay in place.
void DisplayManager::ReleaseSurfaceRecords() {
  for (auto& entry : m_Connections)
    if (VeltoDisplaySurfaceBase* surface = entry.second->GetSurface()) {
      if (surface->api == kRenderingAPIMetal)
        ReleaseDisplayBuffersMTL(entry.second->GetSurfaceMTL());
      else
        ReleaseDisplayBuffersGLES(entry.second->GetSurfaceGLES());
    }
}

DisplayManager::DisplayManager() {
  NotificationCenter& center = NotificationCenter::Default();
  center.AddObserver(this, kScreenDidConnectNotification, [this](const Notification& n) {
    ScreenDidConnect(static_cast<Screen*>(const_cast<void*>(n.object)));
  });
  center.AddObserver(this, kScreenDidDisconnectNotification, [this](const Notification& n) {
    ScreenDidDisconnect(static_cast<Screen*>(const_cast<void*>(n.object)));
  });
  // The screens already attached send no new notice, so they are registered by hand. This has to
  // precede the lookup of the main display, which would otherwise find nothing.
  for (Screen* screen : Screen::Screens()) RegisterScreen(screen);
  m_MainDisplay = GetDisplay(&Screen::Main());
}

// The observers capture this manager, so they must be gone before it is.
DisplayManager::~DisplayManager() { NotificationCenter::Default().RemoveObserver(this); }

void DisplayManager::RegisterScreen(Screen* screen) {
  // A screen reported twice keeps its first connection, along with the window and surface it has.
  if (!screen || GetDisplay(screen)) return;
  m_Connections.emplace_back(screen, std::make_unique<DisplayConnection>(screen));
}

DisplayConnection* DisplayManager::GetDisplay(Screen* screen) const {
  for (const auto& entry : m_Connections)
    if (entry.first == screen) return entry.second.get();
  return nullptr;
}

void DisplayManager::EnumerateDisplays(const std::function<void(DisplayConnection&)>& block) const {
  for (const auto& entry : m_Connections)
    if (entry.second->GetSurface()) block(*entry.second);
}

void DisplayManager::StartFrameRendering() {
  EnumerateDisplays([](DisplayConnection& c) {
    if (c.GetSurface()->api == kRenderingAPIMetal)
      AcquireNextDrawableMTL(c.GetSurfaceMTL());
    else
      StartFrameRenderingGLES(c.GetSurfaceGLES());
  });
}

void DisplayManager::EndFrameRendering() {
  EnumerateDisplays([](DisplayConnection& c) {
    if (c.GetSurface()->api == kRenderingAPIMetal)
      EndFrameRenderingMTL(c.GetSurfaceMTL());
    else
      EndFrameRenderingGLES(c.GetSurfaceGLES());
  });
}

void DisplayManager::Present() {
  EnumerateDisplays([](DisplayConnection& c) { c.Present(); });
}

void DisplayManager::ScreenDidConnect(Screen* screen) {
  // Registered first, so that the list rebuilt next already includes the new screen.
  RegisterScreen(screen);
  UpdateDisplayListInVelto();
}

void DisplayManager::ScreenDidDisconnect(Screen* screen) {
  for (auto it = m_Connections.begin(); it != m_Connections.end(); ++it) {
    if (it->first != screen) continue;
    if (VeltoDisplaySurfaceBase* surface = it->second->GetSurface())
      EngineDetachSurfaceFromCameras(surface->renderColorBuffer, surface->renderDepthBuffer);
    m_Connections.erase(it);
    // The erase invalidates the iterator, and a screen has one connection at most, so the loop
    // ends here.
    break;
  }
  UpdateDisplayListInVelto();
}

void DisplayManager::UpdateDisplayListInVelto() {
  // The managed display list is rebuilt at once from the screens that have a connection, in
  // the system's order; its update notice follows with the next frame's platform events.
  const ScriptingMethodPtr recreate = GetCoreScriptingClasses().displayRecreateDisplayList;
  // If the managed method was not found, only the managed rebuild is skipped; the engine is still
  // told below.
  if (!recreate.IsNull()) {
    std::vector<Screen*> available;
    for (Screen* screen : Screen::Screens())
      if (IsDisplayAvailable(screen)) available.push_back(screen);
    ScriptingArrayPtr handles = ScriptingArray::New(FindScriptingClass("mscorlib.dll", "System", "IntPtr"),
                                                    sizeof(void*), int64_t(available.size()));
    // The managed side receives each screen as a raw pointer in an IntPtr. With two screens, one
    // of them without a connection, the array has one element.
    for (size_t i = 0; i < available.size(); ++i) ScriptingArray::SetPointerElement(handles, int64_t(i), available[i]);
    ScriptingInvocation invocation(recreate);
    invocation.arguments.AddArray(handles);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
  }
  EngineUpdateDisplayList(this);
}

// --- C entry points ------------------------------------------------------------------------------

size_t GetDisplayCount() { return DisplayManager::Instance().GetDisplayCount(); }
bool IsDisplayAvailable(Screen* screen) { return DisplayManager::Instance().IsDisplayAvailable(screen); }

void EnsureDisplaySurface(DisplayConnection* connection) {
  if (!connection) return;
  // A display is given its window and view only when it is first needed; they are created for
  // rendering.
  if (!connection->GetView()) connection->CreateView(true);
  VeltoDisplaySurfaceBase* surface = connection->GetSurface();
  const bool metal = surface && surface->api == kRenderingAPIMetal;
  // A record alone is not enough: the Metal one needs its layer and the GL one its framebuffer,
  // which is 0 until the first build.
  const bool ready = surface && (metal ? static_cast<VeltoDisplaySurfaceMTL*>(surface)->layer != nullptr
                                       : static_cast<VeltoDisplaySurfaceGLES*>(surface)->systemFramebuffer != 0);
  if (!ready) {
    RenderingSurfaceParams params;
    // Asks for the system size, since RecreateSurface takes values under 1 that way.
    params.renderWidth = params.renderHeight = -1;
    params.disableDepthAndStencil = EngineGetDisableDepthAndStencilBuffers() ? 1 : 0;
    connection->RecreateSurface(params);
    // A surface built in the middle of a frame missed StartFrameRendering, so it fetches its
    // drawable here. Under GL the main display's context is made current again, so that following
    // GL calls do not land in another display's context.
    if (connection->GetSurface() && connection->GetSurface()->api == kRenderingAPIMetal)
      AcquireNextDrawableMTL(connection->GetSurfaceMTL());
    else if (EGLGraphicsContext* main = GetMainDisplayGLContext())
      main->MakeCurrent();
  }
}

void GetDisplayRenderingSize(Screen* screen, int32_t* width, int32_t* height) {
  DisplayConnection* connection = DisplayManager::Instance().GetDisplay(screen);
  // For an unknown screen both outputs keep what the caller put in them.
  if (!connection) return;
  // Asking for the size can therefore create the window, the view and the surface.
  EnsureDisplaySurface(connection);
  if (VeltoDisplaySurfaceBase* surface = connection->GetSurface()) {
    if (width) *width = int32_t(surface->renderWidth);
    if (height) *height = int32_t(surface->renderHeight);
  } else {
    // Reached when no surface could be made, as with the null device; the connection's last known
    // pixel size stands in.
    if (width) *width = int32_t(connection->GetScreenSize().width);
    if (height) *height = int32_t(connection->GetScreenSize().height);
  }
}

EGLGraphicsContext* GetMainDisplayGLContext() {
  // Reads the manager without creating it, so early callers get null, as do callers under Metal.
  DisplayConnection* main = s_Manager ? s_Manager->GetMainDisplay() : nullptr;
  VeltoDisplaySurfaceBase* surface = main ? main->GetSurface() : nullptr;
  return surface && surface->api != kRenderingAPIMetal ? static_cast<VeltoDisplaySurfaceGLES*>(surface)->context
                                                       : nullptr;
}

void StartMainFrameRendering() {
  if (s_Manager) s_Manager->StartFrameRendering();
}

float GetScreenScale(const Screen& screen) {
  const double native = screen.GetNativeScale();
  // A NaN native scale means that there is none: native 2.6 with scale 3 gives 2.6, NaN with scale
  // 3 gives 3.
  return float(std::isnan(native) ? screen.GetScale() : native);
}

RenderSurfaceBase* GetMainDisplayColorBuffer() {
  DisplayConnection* main = s_Manager ? s_Manager->GetMainDisplay() : nullptr;
  // Null until the main display has a surface, so callers must test the result; the buffer remains
  // the surface's.
  return main && main->GetSurface() ? main->GetSurface()->renderColorBuffer : nullptr;
}

RenderSurfaceBase* GetMainDisplayDepthBuffer() {
  DisplayConnection* main = s_Manager ? s_Manager->GetMainDisplay() : nullptr;
  return main && main->GetSurface() ? main->GetSurface()->renderDepthBuffer : nullptr;
}
