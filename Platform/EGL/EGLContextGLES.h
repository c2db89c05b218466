#pragma once
// GL contexts over EGL, standing in for the platform's rendering contexts. Runs headless: it
// opens Mesa's surfaceless platform (a configless context current without any surface), or,
// where that platform is missing, the default display with a small pbuffer. OpenGL ES
// contexts serve the ES levels, desktop core contexts the desktop levels. The screen is an
// offscreen framebuffer (EGLScreenTarget.h).

#include <cstdint>

enum class EGLClientAPI : int32_t { kOpenGLES = 0, kOpenGLDesktop = 1 };

/// Opens the process's EGL display once; false (with one logged error) when no display can
/// be created on this machine. Later calls answer the first result.
bool EGLOpenDisplay();
/// Terminates the display; every context must be destroyed first.
void EGLCloseDisplay();
/// True when the surfaceless platform is in use (else the pbuffer fallback).
bool EGLIsSurfaceless();

class EGLGraphicsContext {
 public:
  /// An ES context of at least major.minor, or a desktop core-profile context of exactly that
  /// version or newer. `share` shares objects with another context of the same API. Null
  /// (with a logged error) when the display or the context cannot be created.
  static EGLGraphicsContext* Create(EGLClientAPI api, int major, int minor, EGLGraphicsContext* share = nullptr);
  /// Destroys the context (made not current first when it is current here); null is ignored.
  static void Destroy(EGLGraphicsContext* context);
  EGLGraphicsContext(const EGLGraphicsContext&) = delete;
  EGLGraphicsContext& operator=(const EGLGraphicsContext&) = delete;

  /// Makes this context current on the calling thread (releasing whatever was current there).
  bool MakeCurrent();
  bool IsCurrent() const;
  /// Makes no context current on the calling thread.
  static void ClearCurrent();
  /// The context current on the calling thread through this layer, or null.
  static EGLGraphicsContext* GetCurrent();

  EGLClientAPI GetAPI() const { return m_API; }
  /// The EGLContext handle, the identity the GL device keys its per-context state by.
  void* GetNativeHandle() const { return m_Context; }

 private:
  EGLGraphicsContext() = default;
  ~EGLGraphicsContext();
  EGLClientAPI m_API = EGLClientAPI::kOpenGLES;
  void* m_Context = nullptr;
  void* m_Surface = nullptr;  // the pbuffer of the fallback path
};

/// A core function of the current context's API, looked up in its GL library (the ES library
/// for ES contexts, the desktop library for desktop ones); null when the library lacks it.
void* EGLGetCoreProcAddress(const char* name);
/// eglGetProcAddress: answers a non-null stub even for unknown names, so callers ask only for
/// functions whose extension the context advertises.
void* EGLGetExtensionProcAddress(const char* name);
