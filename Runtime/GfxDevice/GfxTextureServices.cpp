#include "Runtime/GfxDevice/GfxTextureServices.h"

#include <atomic>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace {
std::atomic<AsyncUploadStepFunc> s_AsyncUploadStep{nullptr};
RenderSurfaceMap* s_RenderSurfaceMap = nullptr;
}  // namespace

void SetAsyncUploadStep(AsyncUploadStepFunc step) { s_AsyncUploadStep.store(step); }

bool RunAsyncUploadStep(int32_t timeSliceMs, int32_t bufferSize) {
  AsyncUploadStepFunc step = s_AsyncUploadStep.load();
  if (!step) return false;
  step(timeSliceMs, bufferSize);
  return true;
}

void CreateRenderSurfaceMap() {
  if (s_RenderSurfaceMap) return;
  s_RenderSurfaceMap = NewWithLabel<RenderSurfaceMap>(kMemGfxDevice);
  s_RenderSurfaceMap->Create(0, ~uintptr_t(0), ~uintptr_t(0) - 1);
}

void DestroyRenderSurfaceMap() {
  DeleteWithLabel(s_RenderSurfaceMap, kMemGfxDevice);
  s_RenderSurfaceMap = nullptr;
}

RenderSurfaceMap* GetRenderSurfaceMap() { return s_RenderSurfaceMap; }

void SetBackBufferActive(GfxDevice& device) {
  RenderTargetSetup setup;
  std::memset(&setup, 0, sizeof(setup));
  setup.color[0] = device.GetScreenColorSurface();
  setup.depth = device.GetScreenDepthSurface();
  setup.colorCount = 1;
  setup.mipLevel = 0;
  setup.cubemapFace = -1;
  device.BindRenderTargets(setup);
}
