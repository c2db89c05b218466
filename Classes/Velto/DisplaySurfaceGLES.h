#pragma once
// The OpenGL ES side of the display surfaces: the layer-backed framebuffer (on this machine
// the layer's storage is a renderbuffer of the layer's pixel size), the off-screen target, the
// multisampled buffers and the depth/stencil buffer of a surface record, their engine render
// surfaces, the per-frame resolve, capture, blit and present, and the platform hooks the
// OpenGL ES device calls. Every GL call is followed by a GL error read ("OpenGLES error 0x%04X
// in %s:%i"); work continues after an error. Main thread (or the thread holding the context).

#include <cstdint>

struct VeltoDisplaySurfaceGLES;

struct GLESCapabilityFlags {
  bool discardSupported = false;
  bool multisampleSupported = false;
  bool packedDepthStencilSupported = false;
};
const GLESCapabilityFlags& GetGLESCapabilityFlags();
/// For tests: the flags as a device without those extensions would report them.
void SetGLESCapabilityFlags(const GLESCapabilityFlags& flags);

/// When the device reports ready: the capability flags (ES 3 has all three).
void InitRenderingGLES(int32_t api);
/// Installs the hooks below as the OpenGL ES device's platform (contexts, back buffer).
void RegisterDisplaySurfaceGLESPlatform();

void SetupLayerFramebufferGLES(VeltoDisplaySurfaceGLES* surface);
void ReleaseLayerFramebufferGLES(VeltoDisplaySurfaceGLES* surface);
void SetupOffscreenTargetGLES(VeltoDisplaySurfaceGLES* surface);
void ReleaseOffscreenTargetGLES(VeltoDisplaySurfaceGLES* surface);
void SetupDepthStencilBufferGLES(VeltoDisplaySurfaceGLES* surface);
void ReleaseDepthStencilBufferGLES(VeltoDisplaySurfaceGLES* surface);
void WrapDisplayBuffersGLES(VeltoDisplaySurfaceGLES* surface);
void ReleaseDisplayBuffersGLES(VeltoDisplaySurfaceGLES* surface);
void PreparePresentGLES(VeltoDisplaySurfaceGLES* surface);
void PresentGLES(VeltoDisplaySurfaceGLES* surface);
inline void StartFrameRenderingGLES(VeltoDisplaySurfaceGLES*) {}
inline void EndFrameRenderingGLES(VeltoDisplaySurfaceGLES*) {}

/// What presenting a layer does on this machine (either API's): nothing headless; a window run
/// shows the layer's pixels (RGBA8 rows, bottom first) in the window. `part` (x, y, width,
/// height from the bottom left), when given, is all that changed since the last frame shown.
/// Null: nothing.
using LayerPresenter = void (*)(const uint8_t* rgbaBottomUp, int width, int height, const int32_t* part);
void SetLayerPresenter(LayerPresenter presenter);
LayerPresenter GetLayerPresenter();
/// Reads the bound read framebuffer (RGBA8, bottom row first) into `pixels` (resized); the
/// one read-back of screen captures and of the window's frames. With `part` (x, y, width, height
/// from the bottom left) only that part is read, into its place among the rows.
bool ReadBackFramebufferGLES(int width, int height, uint8_t* pixels, const int32_t* part = nullptr);

/// How many system back-buffer blits and multisample resolves ran (for tests and reports).
struct GLESPresentCounters {
  int64_t blits = 0;
  int64_t resolves = 0;
  int64_t presents = 0;
};
const GLESPresentCounters& GetGLESPresentCounters();
/// The GL name of the framebuffer the engine renders into (msaa, else target, else system).
uint32_t GetRenderFramebufferGLES(const VeltoDisplaySurfaceGLES* surface);
