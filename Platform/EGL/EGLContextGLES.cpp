/*
 * Opens one EGL display for the process, without a window, and creates OpenGL ES or desktop core
 * contexts on it. The display state is shared behind a function-local static, while the current
 * context is tracked per thread. Creating a context opens the display on demand; a context then
 * has to be made current on a thread before core entry points are looked up for its API. Closing
 * the display ends EGL's side of the contexts, yet their wrapper objects still have to be
 * destroyed to free their memory.
 */
#include "Platform/EGL/EGLContextGLES.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <new>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace {

struct DisplayState {
  std::mutex mutex;
  // Set by the first attempt, whether it succeeded or not, so a machine without a display is
  // probed and logged once until EGLCloseDisplay resets it.
  bool tried = false;
  bool open = false;
  bool surfaceless = false;
  EGLDisplay display = EGL_NO_DISPLAY;
  // Filled in only on the pbuffer path; a surfaceless display creates its contexts without a
  // config.
  EGLConfig pbufferConfig = nullptr;
};

DisplayState& Display() {
  static DisplayState state;
  return state;
}

thread_local EGLGraphicsContext* t_Current = nullptr;

// Matches whole space-separated names, since one extension name can be the prefix of another.
// Looking for "EGL_A" in "EGL_AB EGL_A", the hit at 0 is followed by 'B' and skipped; the hit at 7
// ends the string and counts. A null list, which eglQueryString returns on failure, holds nothing.
bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    bool startOk = p == list || p[-1] == ' ';
    bool endOk = p[length] == ' ' || p[length] == '\0';
    if (startOk && endOk) return true;
  }
  return false;
}

// Runs with the state's mutex held by EGLOpenDisplay. The state's display is stored only on
// success, and a display that was initialized but doesn't qualify is terminated again before the
// next candidate is tried.
bool TryOpen(DisplayState& state, EGLDisplay display, bool surfaceless) {
  if (display == EGL_NO_DISPLAY) return false;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) return false;
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  // Both are needed: contexts are made current with no surface and created with EGL_NO_CONFIG_KHR.
  if (surfaceless && !(HasExtension(extensions, "EGL_KHR_surfaceless_context") &&
                       HasExtension(extensions, "EGL_KHR_no_config_context"))) {
    eglTerminate(display);
    return false;
  }
  if (!surfaceless) {
    const EGLint attributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &state.pbufferConfig, 1, &count) || count < 1) {
      eglTerminate(display);
      return false;
    }
  }
  state.display = display;
  state.surfaceless = surfaceless;
  return true;
}

// RTLD_LOCAL keeps the two GL libraries, which export many of the same names, from resolving each
// other's symbols.
void* OpenLibrary(const char* name) { return dlopen(name, RTLD_LAZY | RTLD_LOCAL); }

void* GLLibrary(EGLClientAPI api) {
  static void* es = OpenLibrary("libGLESv2.so.2");
  static void* desktop = OpenLibrary("libOpenGL.so.0");
  return api == EGLClientAPI::kOpenGLES ? es : desktop;
}

EGLenum BindingFor(EGLClientAPI api) { return api == EGLClientAPI::kOpenGLES ? EGL_OPENGL_ES_API : EGL_OPENGL_API; }

}  // namespace

bool EGLOpenDisplay() {
  DisplayState& state = Display();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.tried) return state.open;
  state.tried = true;
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay && HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    state.open = TryOpen(state, getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr), true);
  }
  // The default display is the fallback, both when the surfaceless platform isn't offered and when
  // opening it failed.
  if (!state.open) state.open = TryOpen(state, eglGetDisplay(EGL_DEFAULT_DISPLAY), false);
  if (!state.open) ErrorString("EGL: no display can be created on this machine");
  return state.open;
}

void EGLCloseDisplay() {
  DisplayState& state = Display();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.open) {
    // Released before terminating, because EGL keeps a context alive for as long as it is current
    // on a thread.
    eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(state.display);
    eglReleaseThread();
  }
  state.display = EGL_NO_DISPLAY;
  state.open = false;
  state.tried = false;
  t_Current = nullptr;
}

bool EGLIsSurfaceless() { return Display().open && Display().surfaceless; }

EGLGraphicsContext* EGLGraphicsContext::Create(EGLClientAPI api, int major, int minor, EGLGraphicsContext* share) {
  if (!EGLOpenDisplay()) return nullptr;
  DisplayState& state = Display();
  if (share && share->m_API != api) {
    ErrorString("EGL: a context can only share objects with a context of the same API");
    return nullptr;
  }
  if (!eglBindAPI(BindingFor(api))) {
    ErrorString(FormatString("EGL: the client API cannot be bound (0x%x)", eglGetError()));
    return nullptr;
  }
  // At most 7 entries are used: two version pairs, the profile pair for desktop GL, and the
  // terminator.
  EGLint attributes[16];
  int n = 0;
  attributes[n++] = EGL_CONTEXT_MAJOR_VERSION;
  attributes[n++] = major;
  attributes[n++] = EGL_CONTEXT_MINOR_VERSION;
  attributes[n++] = minor;
  if (api == EGLClientAPI::kOpenGLDesktop) {
    attributes[n++] = EGL_CONTEXT_OPENGL_PROFILE_MASK;
    attributes[n++] = EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT;
  }
  attributes[n++] = EGL_NONE;
  EGLConfig config = state.surfaceless ? EGL_NO_CONFIG_KHR : state.pbufferConfig;
  EGLContext context = eglCreateContext(state.display, config, share ? share->m_Context : EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    ErrorString(FormatString("EGL: cannot create an %s %d.%d context (0x%x)",
                             api == EGLClientAPI::kOpenGLES ? "OpenGL ES" : "OpenGL core", major, minor,
                             eglGetError()));
    return nullptr;
  }
  EGLSurface surface = EGL_NO_SURFACE;
  if (!state.surfaceless) {
    // The contents are never shown; the small surface only gives eglMakeCurrent something to bind.
    const EGLint pbuffer[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    surface = eglCreatePbufferSurface(state.display, state.pbufferConfig, pbuffer);
    if (surface == EGL_NO_SURFACE) {
      ErrorString(FormatString("EGL: cannot create a pbuffer (0x%x)", eglGetError()));
      eglDestroyContext(state.display, context);
      return nullptr;
    }
  }
  void* memory =
      AllocateMemory(sizeof(EGLGraphicsContext), kMemGfxDevice, alignof(EGLGraphicsContext), __FILE__, __LINE__);
  EGLGraphicsContext* result = new (memory) EGLGraphicsContext();
  result->m_API = api;
  result->m_Context = context;
  result->m_Surface = surface;
  return result;
}

void EGLGraphicsContext::Destroy(EGLGraphicsContext* context) {
  if (!context) return;
  context->~EGLGraphicsContext();
  FreeMemory(context, kMemGfxDevice);
}

// Once the display is closed, eglTerminate has already disposed of the handles, so no EGL call is
// made on them.
EGLGraphicsContext::~EGLGraphicsContext() {
  DisplayState& state = Display();
  if (t_Current == this) ClearCurrent();
  if (!state.open) return;
  if (m_Surface) eglDestroySurface(state.display, m_Surface);
  eglDestroyContext(state.display, m_Context);
}

bool EGLGraphicsContext::MakeCurrent() {
  if (t_Current == this) return true;
  DisplayState& state = Display();
  // Releasing acts on the bound API's context, so the old one goes while its own API can still be
  // bound. If the switch then fails, the thread is left with no current context.
  if (t_Current && t_Current->m_API != m_API) ClearCurrent();
  eglBindAPI(BindingFor(m_API));
  if (!eglMakeCurrent(state.display, m_Surface, m_Surface, m_Context)) {
    ErrorString(FormatString("EGL: cannot make the context current (0x%x)", eglGetError()));
    return false;
  }
  t_Current = this;
  return true;
}

bool EGLGraphicsContext::IsCurrent() const { return t_Current == this; }

void EGLGraphicsContext::ClearCurrent() {
  DisplayState& state = Display();
  if (t_Current && state.open) {
    eglBindAPI(BindingFor(t_Current->m_API));
    eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  t_Current = nullptr;
}

EGLGraphicsContext* EGLGraphicsContext::GetCurrent() { return t_Current; }

// Looks in the library of the current context's API, or the OpenGL ES one when the thread has
// none. Null means the library didn't load or lacks the name.
void* EGLGetCoreProcAddress(const char* name) {
  if (!name) return nullptr;
  EGLClientAPI api = t_Current ? t_Current->GetAPI() : EGLClientAPI::kOpenGLES;
  void* library = GLLibrary(api);
  return library ? dlsym(library, name) : nullptr;
}

// A non-null result doesn't prove support, as eglGetProcAddress may return a stub for unknown
// names; check the extension string first.
void* EGLGetExtensionProcAddress(const char* name) {
  if (!name) return nullptr;
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}
