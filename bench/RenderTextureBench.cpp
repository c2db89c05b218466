// The temporary render-texture pool on the OpenGL ES device over Mesa's headless context: one
// frame acquires 20 temporary targets (a mix of sizes and formats, each bound once) and
// releases them, then ages the pool, against the same 20 render textures created, bound and
// destroyed every frame, in one run. Both sides include the driver's own work for binding.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TextureClasses.h"
#include "Runtime/Textures/TextureDeviceHooks.h"

namespace {

// Sizes the arrays of both benchmarks and is the item count of a frame. With four kinds of request
// it gives five targets of each kind.
constexpr int kTargetsPerFrame = 20;

struct Request {
  int32_t width, height, depthFormat, colorFormat;
};
// Image-effect and shadow-like targets of one frame.
Request RequestAt(int i) {
  static const Request kinds[] = {{256, 256, kDepthFormatStencil, kRTFormatRGBA8},
                                  {128, 128, kDepthFormatNone, kRTFormatRGBA8},
                                  {64, 64, kDepthFormatNone, kRTFormatRGBAHalf},
                                  {512, 256, kDepthFormat16, kRTFormatRGBA8}};
  // The kinds repeat in turn: index 6 gives kinds[2], the 64 x 64 half-float target. Both
  // benchmarks ask through this function and so get the same sequence.
  return kinds[i % 4];
}

// Stays null until Open has created the device, and Close does nothing while it is null.
GfxDeviceGLES* g_Device = nullptr;

// Returns false without a display or device. The device becomes the main one before the texture
// hooks and the pool are set up, and the frame begun at the end is closed by Close.
bool Open() {
  if (!EGLOpenDisplay()) return false;
  RegisterEGLPlatformForGLES();
  EGLSetMainScreenSize(64, 64);
  CreateTextureIdMap();
  g_Device = CreateGfxDeviceGLES(kRendererOpenGLES3);
  if (!g_Device) return false;
  SetMainGfxDevice(g_Device);
  InstallTextureDeviceHooks();
  CreateTemporaryRenderTexturePool();
  g_Device->BeginFrame();
  return true;
}

void Close() {
  if (!g_Device) return;
  // Unbinds the last target before the pool frees its textures. The pool in turn goes before the
  // device, because its textures hold device surfaces.
  RenderTexture::SetActive(nullptr);
  GetTemporaryRenderTexturePool()->ReleaseAll();
  DestroyTemporaryRenderTexturePool();
  g_Device->EndFrame();
  SetMainGfxDevice(nullptr);
  UninstallRenderTargetServices();
  DeleteWithLabel(g_Device, kMemGfxDevice);
  EGLShutdownMainDisplay();
  DestroyTextureIdMap();
}

// All 20 targets are held at once before any is released, so the five equal requests of a kind
// need five separate textures. Later frames repeat the same requests and can be served from what
// was released. There is no warm-up, so the first frame's creations are timed too.
void BM_PoolAcquireReleasePerFrame(benchmark::State& state) {
  TempRenderTexturePool& pool = *GetTemporaryRenderTexturePool();
  RenderTexture* taken[kTargetsPerFrame];
  for (auto _ : state) {
    for (int i = 0; i < kTargetsPerFrame; ++i) {
      const Request r = RequestAt(i);
      taken[i] = pool.Acquire(r.width, r.height, r.depthFormat, r.colorFormat, 0, 0, 1);
      RenderTexture::SetActive(taken[i]);
    }
    // No target may still be active when it goes back to the pool.
    RenderTexture::SetActive(nullptr);
    for (RenderTexture* texture : taken) pool.Release(texture);
    pool.Update(15);
  }
  // Outside the timed loop: GPU work still queued is finished here and does not run into the next
  // benchmark.
  g_Device->WaitForGpuIdle();
  state.SetItemsProcessed(int64_t(state.iterations()) * kTargetsPerFrame);
}

// The same requests with no reuse: each target is a new object with a new surface, and all 20 are
// alive together before they are destroyed.
void BM_CreateDestroyPerFrame(benchmark::State& state) {
  RenderTexture* made[kTargetsPerFrame];
  for (auto _ : state) {
    for (int i = 0; i < kTargetsPerFrame; ++i) {
      const Request r = RequestAt(i);
      made[i] = static_cast<RenderTexture*>(
          CreateObjectFromClassID(kRenderTextureClassID, 0, kMemBaseObject, kCreateObjectDefault));
      // Size and formats are set before Create, which builds the surface from them.
      made[i]->SetWidth(r.width);
      made[i]->SetHeight(r.height);
      made[i]->SetColorFormat(r.colorFormat);
      made[i]->SetDepthFormat(r.depthFormat);
      made[i]->Create();
      RenderTexture::SetActive(made[i]);
    }
    // Unbound first, so the active target is not destroyed while in use.
    RenderTexture::SetActive(nullptr);
    for (RenderTexture* texture : made) DestroyObjectChecked(texture, 0);
  }
  g_Device->WaitForGpuIdle();
  state.SetItemsProcessed(int64_t(state.iterations()) * kTargetsPerFrame);
}

BENCHMARK(BM_PoolAcquireReleasePerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateDestroyPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  RegisterTextureClasses();
  RegisterAllNativeClasses();
  // Needed before the benchmarks, which create render textures by class ID.
  InitializeAllClasses();
  RunClassInitializers();
  benchmark::Initialize(&argc, argv);
  if (!Open()) {
    std::fprintf(stderr, "no EGL display or OpenGL ES device on this machine\n");
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks();
  // Textures, pool and device go while the classes and the runtime are still up; the cleanup calls
  // below take those away.
  Close();
  benchmark::Shutdown();
  CleanupAllClasses();
  CleanupRuntime();
  return 0;
}
