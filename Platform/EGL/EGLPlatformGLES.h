#pragma once
// The main display of a headless run: one main GL context and the screen framebuffer that
// stands in for its back buffer, and the registration of this layer as the OpenGL ES
// device's platform (Runtime/GfxDevice/GLES/GLESPlatformServices.h).

class EGLGraphicsContext;
class EGLScreenTarget;

/// Installs the EGL functions as the GLES device's platform services.
void RegisterEGLPlatformForGLES();

/// The size of the screen framebuffer the next main display gets (default 640 x 480).
void EGLSetMainScreenSize(int width, int height);

/// Creates the main display for a context request (2 ES 2, 3 ES 3, 17 desktop core; see
/// GLESContextRequest): a context of that kind, made current, and its screen. A main display
/// of another kind is replaced; one of the same kind is kept and made current. False with a
/// logged error when no context can be made.
bool EGLInitMainDisplay(int request);
/// Destroys the main display's screen and context.
void EGLShutdownMainDisplay();

/// Called with the main screen at every present, before the frame is finished: the place to
/// request a capture of this frame or to copy it elsewhere (a window). Null removes it.
using EGLPresentObserver = void (*)(EGLScreenTarget& screen);
void EGLSetPresentObserver(EGLPresentObserver observer);

EGLGraphicsContext* EGLGetMainContext();
EGLScreenTarget* EGLGetMainScreen();
