/*
 * Forwards the engine's context and back-buffer requests to one process-wide table of platform
 * functions, with a fixed answer for each pointer that is null. The table is plain shared state
 * without a lock, so it has to be installed before other threads use it.
 */
#include "Runtime/GfxDevice/GLES/GLESPlatformServices.h"

namespace {
GLESPlatformInterface s_Platform;
}

void SetGLESPlatformInterface(const GLESPlatformInterface* platform) {
  // Null restores a table of null pointers, which brings the fallback answers back.
  s_Platform = platform ? *platform : GLESPlatformInterface();
}

const GLESPlatformInterface& GetGLESPlatformInterface() { return s_Platform; }

void* EngineGetCurrentGLContext() { return s_Platform.getCurrentContext ? s_Platform.getCurrentContext() : nullptr; }

void EngineMakeMainGLContextCurrent() {
  if (s_Platform.makeMainContextCurrent) s_Platform.makeMainContextCurrent();
}

void EngineClearCurrentGLContext() {
  if (s_Platform.clearCurrentContext) s_Platform.clearCurrentContext();
}

bool InitGLESContextForDevice(int32_t request) {
  return s_Platform.initContextForDevice && s_Platform.initContextForDevice(request);
}

int32_t EngineGetGLESBackBufferInfo(bool* changed) {
  // Cleared first, so the caller reads a defined value even without a platform function; the
  // fallback 1 means usable.
  if (changed) *changed = false;
  return s_Platform.getBackBufferInfo ? s_Platform.getBackBufferInfo(changed) : 1;
}

void EngineReleaseGLESBackBuffer() {
  if (s_Platform.releaseBackBuffer) s_Platform.releaseBackBuffer();
}

bool EngineGetGLESBackBuffer(uint32_t* framebuffer, int32_t* width, int32_t* height) {
  return s_Platform.getBackBuffer && s_Platform.getBackBuffer(framebuffer, width, height);
}

void EnginePresentGLESBackBuffer() {
  if (s_Platform.presentBackBuffer) s_Platform.presentBackBuffer();
}
