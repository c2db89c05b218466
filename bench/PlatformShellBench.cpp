// The platform shell's per-frame costs, in one run on Mesa's headless context over the built
// data folder (a two-object scene with no camera, so the frame is almost all shell and loop):
// - a headless RunFrame (input update, surface bind, the engine's loop, end of frame rendering,
//   present) against EnginePlayerLoop called in a plain loop;
// - the back-buffer blit of a 1136 x 640 rendering onto a 2048 x 1536 layer
//   (EngineSetSystemBackBuffer) against a bare glBlitFramebuffer between two framebuffers of
//   the same sizes. Both blit sides end with glFinish so the GPU work is inside the time.

#include <benchmark/benchmark.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/EngineBridge.h"
#include "Classes/EngineRenderSurface.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/DisplaySurfaceGLES.h"
#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Player/ScreenManager.h"
#include "bench/HeadlessBenchApp.h"

namespace {

/// Headless, on a 2048 x 1536 layer.
HeadlessBenchApp s_Shell(Size{2048, 1536});

void BM_HeadlessRunFrame(benchmark::State& state) {
  if (!s_Shell.Get()) return state.SkipWithError("the app did not start");
  for (auto _ : state) RunFrame();
}
BENCHMARK(BM_HeadlessRunFrame)->Unit(benchmark::kMicrosecond);

void BM_EnginePlayerLoopPlainLoop(benchmark::State& state) {
  if (!s_Shell.Get()) return state.SkipWithError("the app did not start");
  VeltoDisplaySurfaceGLES* surface = s_Shell.app->GetMainDisplay()->GetSurfaceGLES();
  ScopedGLContext context(surface);
  for (auto _ : state) EnginePlayerLoop();
}
BENCHMARK(BM_EnginePlayerLoopPlainLoop)->Unit(benchmark::kMicrosecond);

template <class T>
T Proc(const char* name) {
  return reinterpret_cast<T>(EGLGetCoreProcAddress(name));
}

/// The main surface at a 1136 x 640 rendering size on the 2048 x 1536 layer (rebuilt by a repaint).
VeltoDisplaySurfaceGLES* ScaledSurface() {
  if (!s_Shell.Get()) return nullptr;
  VeltoDisplaySurfaceGLES* s = s_Shell.app->GetMainDisplay()->GetSurfaceGLES();
  if (s->renderWidth != 1136) {
    GetScreenManager().RequestResolution(1136, 640, 1, 60);
    s_Shell.app->Repaint();
  }
  return s->renderWidth == 1136 && s->systemWidth == 2048 && s->systemColorBuffer ? s : nullptr;
}

void BM_BackBufferBlit_1136x640To2048x1536(benchmark::State& state) {
  VeltoDisplaySurfaceGLES* s = ScaledSurface();
  if (!s) return state.SkipWithError("no scaled main surface");
  ScopedGLContext context(s);
  auto finish = Proc<PFNGLFINISHPROC>("glFinish");
  RenderSurfaceBase* source = s->resolvedColorBuffer ? s->resolvedColorBuffer : s->renderColorBuffer;
  for (auto _ : state) {
    EngineSetSystemBackBuffer(source, s->systemColorBuffer, s->systemDepthBuffer);
    finish();
  }
}
BENCHMARK(BM_BackBufferBlit_1136x640To2048x1536)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareBlitFramebuffer_1136x640To2048x1536(benchmark::State& state) {
  VeltoDisplaySurfaceGLES* s = ScaledSurface();
  if (!s) return state.SkipWithError("no scaled main surface");
  ScopedGLContext context(s);
  auto genRenderbuffers = Proc<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
  auto bindRenderbuffer = Proc<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
  auto storage = Proc<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
  auto genFramebuffers = Proc<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
  auto bindFramebuffer = Proc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
  auto attach = Proc<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
  auto blit = Proc<PFNGLBLITFRAMEBUFFERPROC>("glBlitFramebuffer");
  auto finish = Proc<PFNGLFINISHPROC>("glFinish");
  auto deleteFramebuffers = Proc<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
  auto deleteRenderbuffers = Proc<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers");
  GLuint colors[2] = {}, framebuffers[2] = {};
  const GLsizei sizes[2][2] = {{1136, 640}, {2048, 1536}};
  genRenderbuffers(2, colors);
  genFramebuffers(2, framebuffers);
  for (int i = 0; i < 2; ++i) {
    bindRenderbuffer(GL_RENDERBUFFER, colors[i]);
    storage(GL_RENDERBUFFER, GL_RGBA8, sizes[i][0], sizes[i][1]);
    bindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
    attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colors[i]);
  }
  bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
  bindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
  for (auto _ : state) {
    blit(0, 0, 1136, 640, 0, 0, 2048, 1536, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    finish();
  }
  bindFramebuffer(GL_FRAMEBUFFER, 0);
  deleteFramebuffers(2, framebuffers);
  deleteRenderbuffers(2, colors);
  // The engine's cached bindings no longer hold.
  EngineBindFramebuffer(0, s->systemFramebuffer);
}
BENCHMARK(BM_BareBlitFramebuffer_1136x640To2048x1536)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
