#pragma once
// The frame driver's plain functions: one frame (RunFrame), the graphics device's call-backs
// into the application controller, the process-wide rendering objects (selected API, start-up
// GL context) and the scoped GL context switch used by all GL code of the platform layer.
// Main thread only.
//
// Rendering-API selection over EGL contexts, the display link and its interval, RunFrame, the
// present and frame-rate callbacks.

#include <cstdint>

class EGLGraphicsContext;
class MTLBundle;
class MTLDevice;
struct VeltoDisplaySurfaceBase;
struct VeltoFrameStats;

/// Display ticks per frame when the display link is made: whole part of 60 / rate with the
/// rate as EngineGetTargetFrameRate gives it (30 for 0 or less, at most 60).
int32_t DisplayLinkIntervalAtCreation(int32_t targetFrameRate);
/// When the game changes the rate: max(1, whole part of 60 / rate), 1 below 1.
int32_t DisplayLinkIntervalForRateChange(int32_t targetFrameRate);

/// One frame: input, the surface's frame start, the player loop (which renders and presents),
/// the displays' frame end, in one scoped GL context.
void RunFrame();
void NotifyGfxInited();
void NotifyPresent(const VeltoFrameStats* stats);
void NotifyFramerateChange(int32_t targetFrameRate);
/// initRendering on the main display.
void InitMainDisplayRendering();
/// The selected rendering API code (0 before selection).
int32_t VeltoSelectedRenderingAPI();
/// The start-up GL context recorded by SelectRenderingAPI (null after a failed attempt).
EGLGraphicsContext* GetGLESContext();
/// The kit's bundle and system device recorded when Metal was selected (null otherwise).
const MTLBundle* GetMetalBundle();
MTLDevice* GetMetalDevice();
/// A new context: with `share`, the same API sharing its objects; else the given API alone.
EGLGraphicsContext* CreateGLContext(EGLGraphicsContext* share, int32_t api);
void SetCurrentGLContext(EGLGraphicsContext* context);
EGLGraphicsContext* GetCurrentGLContext();
/// Destroys the start-up context and forgets the selection (a new application run).
void ResetRenderingSelection();

/// Makes a context current for its lifetime and restores the previous one after.
class ScopedGLContext {
 public:
  explicit ScopedGLContext(EGLGraphicsContext* context);
  /// The surface's context (a Metal surface switches nothing).
  explicit ScopedGLContext(const VeltoDisplaySurfaceBase* surface);
  ~ScopedGLContext();
  ScopedGLContext(const ScopedGLContext&) = delete;
  ScopedGLContext& operator=(const ScopedGLContext&) = delete;

 private:
  EGLGraphicsContext* m_Previous = nullptr;
  EGLGraphicsContext* m_Context = nullptr;
};
