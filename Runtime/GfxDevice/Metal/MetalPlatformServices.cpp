/*
 * Keeps a copy of the platform's function table and forwards the Metal device's calls through it,
 * testing each pointer first so that a missing entry gives null or does nothing. Next to it stand
 * an atomic clear-quad handler and an atomic call counter. The table itself is a plain object, so
 * it has to be installed before other threads read it.
 */
#include "Runtime/GfxDevice/Metal/MetalPlatformServices.h"

#include <atomic>

namespace {
MetalPlatformInterface s_Platform;
std::atomic<MetalClearQuadHandler> s_ClearQuad{nullptr};
std::atomic<uint64_t> s_ClearQuadCount{0};
}  // namespace

void SetMetalPlatformInterface(const MetalPlatformInterface* platform) {
  s_Platform = platform ? *platform : MetalPlatformInterface();
}
const MetalPlatformInterface& GetMetalPlatformInterface() { return s_Platform; }

namespace MetalPlatform {
const MTLBundle* GetMetalBundle() { return s_Platform.getMetalBundle ? s_Platform.getMetalBundle() : nullptr; }
MTLDevice* GetMetalDevice() { return s_Platform.getMetalDevice ? s_Platform.getMetalDevice() : nullptr; }
MTLCommandQueue* GetMainDisplayCommandQueue() {
  return s_Platform.getMainDisplayCommandQueue ? s_Platform.getMainDisplayCommandQueue() : nullptr;
}
void InitMainDisplayRendering() {
  if (s_Platform.initMainDisplayRendering) s_Platform.initMainDisplayRendering();
}
void StartMainFrameRendering() {
  if (s_Platform.startMainFrameRendering) s_Platform.startMainFrameRendering();
}
const RenderSurfaceBase* GetMainDisplayColorBuffer() {
  return s_Platform.getMainDisplayColorBuffer ? s_Platform.getMainDisplayColorBuffer() : nullptr;
}
const RenderSurfaceBase* GetMainDisplayDepthBuffer() {
  return s_Platform.getMainDisplayDepthBuffer ? s_Platform.getMainDisplayDepthBuffer() : nullptr;
}
}  // namespace MetalPlatform

void SetMetalClearQuadHandler(MetalClearQuadHandler handler) { s_ClearQuad.store(handler); }
bool DrawClearQuad(uint32_t clearFlags, const float color[4]) {
  s_ClearQuadCount.fetch_add(1, std::memory_order_relaxed);
  // Loaded once into a local, so the call and the returned value agree even when another thread
  // swaps the handler in between.
  MetalClearQuadHandler handler = s_ClearQuad.load();
  if (handler) handler(clearFlags, color);
  return handler != nullptr;
}
uint64_t GetDrawClearQuadCount() { return s_ClearQuadCount.load(std::memory_order_relaxed); }
