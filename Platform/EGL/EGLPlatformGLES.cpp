/*
 * Keeps one process-wide main display, a GL context plus an offscreen screen, and serves it to the
 * GLES device through a table of callbacks. RegisterEGLPlatformForGLES only fills that table; the
 * context and screen appear when the device's init callback, or the host, reaches
 * EGLInitMainDisplay. The callbacks and public functions share the single record behind Main(),
 * which takes no lock. The screen belongs to the context, so teardown makes the context current,
 * deletes the screen's GL objects and then destroys the context.
 */
#include "Platform/EGL/EGLPlatformGLES.h"

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLScreenTarget.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GLES/GLESPlatformServices.h"

namespace {

struct MainDisplay {
  EGLGraphicsContext* context = nullptr;
  EGLScreenTarget* screen = nullptr;
  // The request the context was made for, compared on the next init to decide between reuse and
  // replacement; 0 while there is no context.
  int request = 0;
  int width = 640;
  int height = 480;
  EGLPresentObserver observer = nullptr;
};

MainDisplay& Main() {
  static MainDisplay main;
  return main;
}

void* CurrentContext() {
  EGLGraphicsContext* current = EGLGraphicsContext::GetCurrent();
  return current ? current->GetNativeHandle() : nullptr;
}

void MakeMainCurrent() {
  if (Main().context) Main().context->MakeCurrent();
}

void ClearCurrent() { EGLGraphicsContext::ClearCurrent(); }

bool InitForDevice(int32_t request) { return EGLInitMainDisplay(request); }

int32_t BackBufferInfo(bool* changed) {
  if (changed) *changed = false;
  return Main().screen ? 1 : 0;
}

// GL names mean something only in the context that made them. If another context is current,
// deleting by name could hit its objects, so only the record is freed then.
void ReleaseBackBuffer() {
  MainDisplay& main = Main();
  if (!main.screen) return;
  if (main.context && main.context->IsCurrent()) {
    EGLScreenTarget::Destroy(main.screen);
  } else {
    EGLScreenTarget::Abandon(main.screen);
  }
  main.screen = nullptr;
}

bool BackBuffer(uint32_t* framebuffer, int32_t* width, int32_t* height) {
  const EGLScreenTarget* screen = Main().screen;
  if (!screen) return false;
  if (framebuffer) *framebuffer = screen->GetFramebuffer();
  if (width) *width = screen->GetWidth();
  if (height) *height = screen->GetHeight();
  return true;
}

void Present() {
  MainDisplay& main = Main();
  if (!main.screen) return;
  // The observer runs before Present, so a capture it requests is written for this same frame.
  if (main.observer) main.observer(*main.screen);
  main.screen->Present();
}

}  // namespace

void RegisterEGLPlatformForGLES() {
  GLESPlatformInterface platform;
  platform.getCurrentContext = &CurrentContext;
  platform.makeMainContextCurrent = &MakeMainCurrent;
  platform.clearCurrentContext = &ClearCurrent;
  platform.initContextForDevice = &InitForDevice;
  platform.getBackBufferInfo = &BackBufferInfo;
  platform.releaseBackBuffer = &ReleaseBackBuffer;
  platform.getCoreProcAddress = &EGLGetCoreProcAddress;
  platform.getExtensionProcAddress = &EGLGetExtensionProcAddress;
  platform.getBackBuffer = &BackBuffer;
  platform.presentBackBuffer = &Present;
  SetGLESPlatformInterface(&platform);
}

// Only screens created later use the size; an existing screen keeps its own.
void EGLSetMainScreenSize(int width, int height) {
  Main().width = width;
  Main().height = height;
}

bool EGLInitMainDisplay(int request) {
  MainDisplay& main = Main();
  // A matching request keeps the context and recreates the screen only if ReleaseBackBuffer had
  // dropped it.
  if (main.context && main.request == request) {
    if (!main.context->MakeCurrent()) return false;
    if (!main.screen) main.screen = EGLScreenTarget::Create(main.width, main.height);
    return main.screen != nullptr;
  }
  // The old display goes before the new one is tried, so an unknown request or a failed creation
  // leaves no main display at all.
  EGLShutdownMainDisplay();
  EGLGraphicsContext* context = nullptr;
  switch (request) {
    case kGLESContextES2: context = EGLGraphicsContext::Create(EGLClientAPI::kOpenGLES, 2, 0); break;
    case kGLESContextES3: context = EGLGraphicsContext::Create(EGLClientAPI::kOpenGLES, 3, 0); break;
    case kGLESContextDesktopCore: context = EGLGraphicsContext::Create(EGLClientAPI::kOpenGLDesktop, 3, 2); break;
    default: ErrorString(FormatString("EGL: unknown context request %d", request)); return false;
  }
  if (!context) return false;
  if (!context->MakeCurrent()) {
    EGLGraphicsContext::Destroy(context);
    return false;
  }
  // Stored before the screen is made, so that EGLShutdownMainDisplay can undo the context if the
  // screen fails.
  main.context = context;
  main.request = request;
  main.screen = EGLScreenTarget::Create(main.width, main.height);
  if (!main.screen) {
    EGLShutdownMainDisplay();
    return false;
  }
  return true;
}

void EGLShutdownMainDisplay() {
  MainDisplay& main = Main();
  // Made current so that ReleaseBackBuffer takes its deleting path. The screen size and observer
  // survive a shutdown.
  if (main.context) main.context->MakeCurrent();
  ReleaseBackBuffer();
  EGLGraphicsContext::Destroy(main.context);
  main.context = nullptr;
  main.request = 0;
}

void EGLSetPresentObserver(EGLPresentObserver observer) { Main().observer = observer; }

EGLGraphicsContext* EGLGetMainContext() { return Main().context; }
EGLScreenTarget* EGLGetMainScreen() { return Main().screen; }
