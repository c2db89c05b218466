#pragma once
// What the OpenGL ES device asks of the platform layer that owns the GL contexts: the
// current context, the main context, the back buffer and the GL entry points. The platform
// registers one table of functions before the device starts (the EGL layer on this machine);
// until then every query answers none.

#include <cstdint>

/// Context requests of InitGLESContextForDevice.
enum GLESContextRequest : int32_t {
  kGLESContextES2 = 2,
  kGLESContextES3 = 3,
  kGLESContextDesktopCore = 17,  // desktop core profile, for the desktop levels
};

struct GLESPlatformInterface {
  /// The platform context current on the calling thread, or null.
  void* (*getCurrentContext)() = nullptr;
  /// Makes the main display's context current on the calling thread.
  void (*makeMainContextCurrent)() = nullptr;
  /// Makes no context current.
  void (*clearCurrentContext)() = nullptr;
  /// Records the start-up context request, creates the main display's rendering surface and
  /// makes the main context current. False when no such context can be made.
  bool (*initContextForDevice)(int32_t request) = nullptr;
  /// Clears *changed and answers 1 while the back buffer is usable, 0 when it is lost.
  int32_t (*getBackBufferInfo)(bool* changed) = nullptr;
  /// Releases the platform's back-buffer record.
  void (*releaseBackBuffer)() = nullptr;
  /// A core GL function of the current context's API from the GL libraries, or null.
  void* (*getCoreProcAddress)(const char* name) = nullptr;
  /// An extension function. Only asked for names whose extension the context advertises,
  /// because the platform may answer a non-null stub for any name.
  void* (*getExtensionProcAddress)(const char* name) = nullptr;
  /// The main display's back buffer as the current context sees it: its framebuffer name
  /// (0 for the context's own) and size. False when there is none.
  bool (*getBackBuffer)(uint32_t* framebuffer, int32_t* width, int32_t* height) = nullptr;
  /// Shows the finished frame of the main display.
  void (*presentBackBuffer)() = nullptr;
};

/// Installs the platform's table (copied); null removes it.
void SetGLESPlatformInterface(const GLESPlatformInterface* platform);
const GLESPlatformInterface& GetGLESPlatformInterface();

void* EngineGetCurrentGLContext();
void EngineMakeMainGLContextCurrent();
void EngineClearCurrentGLContext();
bool InitGLESContextForDevice(int32_t request);
int32_t EngineGetGLESBackBufferInfo(bool* changed);
void EngineReleaseGLESBackBuffer();
bool EngineGetGLESBackBuffer(uint32_t* framebuffer, int32_t* width, int32_t* height);
void EnginePresentGLESBackBuffer();
