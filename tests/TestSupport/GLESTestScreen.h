#pragma once
// The headless OpenGL ES device on a square EGL screen that the camera, renderer and render-loop
// tests draw on: the texture hooks, a GLSL clear shader, the temporary render-texture pool and
// the job queue (culling, sorting and sprite batches run on its workers, as in the player).

#include <cstdint>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/ClearShaderGLSL.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TextureDeviceHooks.h"

/// Opens the device on a size x size screen once EGLOpenDisplay has succeeded; null when the
/// device cannot be made (the caller reports the captured log).
inline GfxDeviceGLES* OpenGLESTestScreen(int32_t size, ClearShaderGLSL& clearShader) {
  RegisterEGLPlatformForGLES();
  EGLSetMainScreenSize(size, size);
  CreateTextureIdMap();
  GfxDeviceGLES* device = CreateGfxDeviceGLES(kRendererOpenGLES3);
  if (!device) return nullptr;
  SetMainGfxDevice(device);
  SetRenderThreadGfxDevice(device);
  InstallTextureDeviceHooks();
  SetClearShader(&clearShader);
  CreateTemporaryRenderTexturePool();
  CreateJobQueue();
  return device;
}

/// Closes what OpenGLESTestScreen made, after the caller destroyed the temporary pool and
/// removed the services it installed itself.
template <class Device>
void CloseGLESTestScreen(Device*& device) {
  UninstallRenderTargetServices();
  SetClearShader(nullptr);
  DestroyJobQueue();
  SetRenderThreadGfxDevice(nullptr);
  SetMainGfxDevice(nullptr);
  DeleteWithLabel(device, kMemGfxDevice);
  device = nullptr;
  EGLShutdownMainDisplay();
  DestroyTextureIdMap();
}
