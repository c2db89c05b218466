#pragma once
// The display manager: one display connection per connected screen, each owning the screen's
// window, view and display surface record (the layer-backed buffers, an optional off-screen
// colour target, multisampled and depth/stencil buffers, and the engine render surfaces over
// them). Decides when a surface is built or rebuilt and drives the per-frame start, present
// and end on every display with a surface. The OpenGL ES buffer work is DisplaySurfaceGLES.h,
// the Metal one DisplaySurfaceMTL.h.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/UIKit/UIKit.h"

class CAMetalLayer;
class EGLGraphicsContext;
class MTLCommandQueue;
class MTLDevice;
class MTLDrawable;
class MTLTexture;
struct RenderSurfaceBase;

struct RenderingSurfaceParams {
  int32_t msaaSampleCount = 0;  // 0 or 1: none
  int32_t renderWidth = 0;      // 0 or less: the layer's
  int32_t renderHeight = 0;
  int32_t srgb = 0;
  int32_t disableDepthAndStencil = 0;
  int32_t useCVTextureCache = 0;
};

/// The descriptor handed to the engine render-surface entry points.
struct RenderSurfaceDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;
  uint32_t samples = 1;
  uint32_t backBuffer = 1;
};

struct VeltoDisplaySurfaceBase {
  RenderSurfaceBase* renderColorBuffer;
  RenderSurfaceBase* renderDepthBuffer;
  RenderSurfaceBase* systemColorBuffer;
  RenderSurfaceBase* systemDepthBuffer;
  void* cvTextureCache;
  void* cvTextureCacheTexture;
  void* cvPixelBuffer;
  uint32_t renderWidth, renderHeight;
  uint32_t systemWidth, systemHeight;
  int32_t msaaSampleCount;
  int32_t useCVTextureCache;
  int32_t srgb;
  int32_t disableDepthAndStencil;
  int32_t allowScreenshot;
  int32_t api;
};

struct VeltoDisplaySurfaceGLES : VeltoDisplaySurfaceBase {
  Layer* layer;
  EGLGraphicsContext* context;
  uint32_t systemFramebuffer, systemColorRenderbuffer, targetFramebuffer, targetColorTexture, msaaFramebuffer,
      msaaColorRenderbuffer;
  RenderSurfaceBase* resolvedColorBuffer;
  uint32_t depthRenderbuffer, colorFormat, depthFormat;
};

struct VeltoDisplaySurfaceMTL : VeltoDisplaySurfaceBase {
  CAMetalLayer* layer;
  MTLDevice* device;
  MTLCommandQueue* commandQueue;
  MTLDrawable* drawable;
  MTLTexture* systemColorTexture;
  MTLTexture* targetColorRT;
  MTLTexture* targetAAColorRT;
  MTLTexture* depthTexture;
  MTLTexture* stencilTexture;
  uint32_t colorFormat;
  uint32_t reserved;
};

/// The frame statistics handed to the application delegate at present.
struct VeltoFrameStats {
  uint64_t values64[9];
  int32_t a[2];
  uint64_t b;
  int32_t c[3];
  uint64_t d;
  int32_t e[8];
};

class DisplayConnection {
 public:
  explicit DisplayConnection(Screen* screen);
  ~DisplayConnection();
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;

  /// Keeps the window and view (the main screen's, made by the application controller).
  void CreateWithWindowAndView(Window* window, View* view);
  void CreateView(bool useForRendering, bool showRightAway = true);
  void ShouldShowWindow(bool show);
  /// Allocates the surface record on first use (the layer, a context sharing the main one).
  void InitRendering();
  void RecreateSurface(const RenderingSurfaceParams& params);
  /// Recreated after the next present.
  void RequestRenderingResolution(Size size);
  void Present();

  Screen* GetScreen() const { return m_Screen; }
  Window* GetWindow() const { return m_Window; }
  View* GetView() const { return m_View; }
  Size GetScreenSize() const { return m_ScreenSize; }
  VeltoDisplaySurfaceBase* GetSurface() const { return m_Surface; }
  VeltoDisplaySurfaceGLES* GetSurfaceGLES() const;
  VeltoDisplaySurfaceMTL* GetSurfaceMTL() const;

 private:
  bool m_NeedRecreateSurface = false;
  Size m_RequestedRenderingSize{-1, -1};
  Screen* m_Screen = nullptr;
  Window* m_Window = nullptr;
  View* m_View = nullptr;
  Size m_ScreenSize;
  VeltoDisplaySurfaceBase* m_Surface = nullptr;
  // What a connection made for an external screen itself.
  std::unique_ptr<Window> m_OwnWindow;
  std::unique_ptr<View> m_OwnView;
};

class DisplayManager {
 public:
  /// Creates the shared instance (an assertion when it exists already).
  static void Initialize();
  /// The shared instance, created on first use.
  static DisplayManager& Instance();
  /// The shared instance, or null.
  static DisplayManager* Find();
  /// Drops the shared instance with every connection (its GPU resources go with it).
  static void Destroy();
  /// Frees every connection's engine surface records (before the graphics device goes).
  void ReleaseSurfaceRecords();

  DisplayManager();
  ~DisplayManager();
  DisplayManager(const DisplayManager&) = delete;
  DisplayManager& operator=(const DisplayManager&) = delete;

  void RegisterScreen(Screen* screen);
  DisplayConnection* GetDisplay(Screen* screen) const;
  bool IsDisplayAvailable(Screen* screen) const { return GetDisplay(screen) != nullptr; }
  size_t GetDisplayCount() const { return m_Connections.size(); }
  DisplayConnection* GetMainDisplay() const { return m_MainDisplay; }
  void EnumerateDisplays(const std::function<void(DisplayConnection&)>& block) const;
  void StartFrameRendering();
  void EndFrameRendering();
  void Present();
  void ScreenDidConnect(Screen* screen);
  void ScreenDidDisconnect(Screen* screen);
  void UpdateDisplayListInVelto();

 private:
  std::vector<std::pair<Screen*, std::unique_ptr<DisplayConnection>>> m_Connections;
  DisplayConnection* m_MainDisplay = nullptr;
};

size_t GetDisplayCount();
bool IsDisplayAvailable(Screen* screen);
void EnsureDisplaySurface(DisplayConnection* connection);
void GetDisplayRenderingSize(Screen* screen, int32_t* width, int32_t* height);
EGLGraphicsContext* GetMainDisplayGLContext();
/// The display manager's frame start; the graphics device calls it as a frame's rendering begins.
void StartMainFrameRendering();
float GetScreenScale(const Screen& screen);
RenderSurfaceBase* GetMainDisplayColorBuffer();
RenderSurfaceBase* GetMainDisplayDepthBuffer();
