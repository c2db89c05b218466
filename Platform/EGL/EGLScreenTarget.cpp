/*
 * Creates an offscreen framebuffer, reads it back and writes requested frames as PNG files. Each
 * operation that touches GL looks its functions up afresh for the current context, so a context
 * must be current for creating and reading. A capture runs from RequestCapture, which stores a
 * path, through Present to CaptureToPNG, ReadPixels and the PNG writer. Create and ReadPixels put
 * back the bindings they change, so they can run between a renderer's own calls.
 */
#include "Platform/EGL/EGLScreenTarget.h"

// Must precede the GL header: with 0 it declares the function pointer types but no prototypes, and
// calls go through the looked-up pointers.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <cstring>
#include <new>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/PNGWriter.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Logging/LogGuards.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace {

// The few GL functions the screen needs, looked up for the current context.
struct ScreenGL {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  PFNGLGETINTEGERVPROC getIntegerv = nullptr;
  PFNGLPIXELSTOREIPROC pixelStorei = nullptr;
  PFNGLREADPIXELSPROC readPixels = nullptr;
  PFNGLBINDBUFFERPROC bindBuffer = nullptr;

  // The pointers come from the library of the current context's API, so a table loaded under an ES
  // context is not meant for a desktop one. One missing function fails the whole load, which lets
  // callers use the pointers unchecked.
  bool Load() {
    auto get = [](const char* name) { return EGLGetCoreProcAddress(name); };
    genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
    deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
    bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
    genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
    deleteRenderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
    bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
    renderbufferStorage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(get("glRenderbufferStorage"));
    framebufferRenderbuffer = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
    checkFramebufferStatus = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
    getIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(get("glGetIntegerv"));
    pixelStorei = reinterpret_cast<PFNGLPIXELSTOREIPROC>(get("glPixelStorei"));
    readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(get("glReadPixels"));
    bindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(get("glBindBuffer"));
    return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers && deleteRenderbuffers &&
           bindRenderbuffer && renderbufferStorage && framebufferRenderbuffer && checkFramebufferStatus &&
           getIntegerv && pixelStorei && readPixels && bindBuffer;
  }
};

// The context is checked first because the lookup depends on which API is current.
bool LoadScreenGL(ScreenGL& gl) {
  if (ErrorStringIf(!EGLGraphicsContext::GetCurrent(), "EGL screen: no GL context is current")) return false;
  if (ErrorStringIf(!gl.Load(), "EGL screen: the GL library lacks framebuffer functions")) return false;
  return true;
}

}  // namespace

EGLScreenTarget* EGLScreenTarget::Create(int width, int height) {
  if (width <= 0 || height <= 0) {
    ErrorString(FormatString("EGL screen: invalid size %dx%d", width, height));
    return nullptr;
  }
  ScreenGL gl;
  if (!LoadScreenGL(gl)) return nullptr;

  // Creation disturbs only the draw framebuffer and renderbuffer bindings, so these two are saved.
  GLint previousFramebuffer = 0, previousRenderbuffer = 0;
  gl.getIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
  gl.getIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);

  GLuint framebuffer = 0, renderbuffers[2] = {0, 0};
  gl.genFramebuffers(1, &framebuffer);
  gl.genRenderbuffers(2, renderbuffers);
  gl.bindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
  gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  gl.bindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
  gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  gl.framebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
  // One packed renderbuffer serves both depth and stencil, hence the same name at both attachment
  // points.
  gl.framebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
  gl.framebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
  GLenum status = gl.checkFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  // The bindings are restored before the status is judged, so the failure path leaves them as they
  // were too.
  gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
  gl.bindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    gl.deleteFramebuffers(1, &framebuffer);
    gl.deleteRenderbuffers(2, renderbuffers);
    ErrorString(FormatString("EGL screen: the %dx%d framebuffer is incomplete (0x%x)", width, height, status));
    return nullptr;
  }

  // Placement new on engine memory; Abandon is the counterpart, with an explicit destructor call
  // and FreeMemory under the same label.
  void* memory = AllocateMemory(sizeof(EGLScreenTarget), kMemGfxDevice, alignof(EGLScreenTarget), __FILE__, __LINE__);
  EGLScreenTarget* target = new (memory) EGLScreenTarget();
  target->m_Framebuffer = framebuffer;
  target->m_Color = renderbuffers[0];
  target->m_DepthStencil = renderbuffers[1];
  target->m_Width = width;
  target->m_Height = height;
  return target;
}

// Without a current context or its functions the GL deletes are skipped, yet the record is still
// freed. The target pointer is invalid afterwards either way.
void EGLScreenTarget::Destroy(EGLScreenTarget* target) {
  if (!target) return;
  ScreenGL gl;
  if (EGLGraphicsContext::GetCurrent() && gl.Load()) {
    GLuint renderbuffers[2] = {target->m_Color, target->m_DepthStencil};
    gl.deleteFramebuffers(1, &target->m_Framebuffer);
    gl.deleteRenderbuffers(2, renderbuffers);
  }
  Abandon(target);
}

void EGLScreenTarget::Abandon(EGLScreenTarget* target) {
  if (!target) return;
  target->~EGLScreenTarget();
  FreeMemory(target, kMemGfxDevice);
}

// The buffer must hold width * height * 4 bytes; its size cannot be checked here.
bool EGLScreenTarget::ReadPixels(uint8_t* rgba) const {
  if (!rgba) return false;
  ScreenGL gl;
  if (!LoadScreenGL(gl)) return false;
  GLint readFramebuffer = 0, packBuffer = 0, packAlignment = 4, packRowLength = 0;
  gl.getIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  gl.getIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  gl.getIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  gl.getIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
  gl.bindFramebuffer(GL_READ_FRAMEBUFFER, m_Framebuffer);
  // With a pixel pack buffer bound, glReadPixels would take the pointer as an offset into that
  // buffer instead of writing to memory.
  gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // Alignment 1 and row length 0 give tightly packed rows. With an inherited alignment of 8, a 3
  // pixel wide row of 12 bytes would be padded to 16 and overrun the caller's buffer.
  gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.pixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl.readPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  gl.pixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
  gl.pixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  gl.bindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
  gl.bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  return true;
}

bool EGLScreenTarget::CaptureToPNG(const char* path) const {
  // Widened to size_t before multiplying, so large sizes do not overflow int; 640 x 480 needs
  // 1228800 bytes.
  size_t size = static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height) * 4;
  uint8_t* pixels = static_cast<uint8_t*>(AllocateMemory(size, kMemGfxDevice, 16, __FILE__, __LINE__));
  // The file is attempted only after a successful read. The rows are tight, so the stride is width
  // * 4, and the final true flips GL's bottom-first order. The pixels are freed on success and
  // failure alike.
  bool written = ReadPixels(pixels) && WriteRGBA8PNG(path, m_Width, m_Height, pixels, m_Width * 4, true);
  FreeMemory(pixels, kMemGfxDevice);
  return written;
}

// A new request replaces the pending one. The old path is cleared first, so a null or overlong
// path leaves no request; at most 1023 characters fit beside the terminator.
void EGLScreenTarget::RequestCapture(const char* path) {
  m_CapturePath[0] = '\0';
  if (!path) return;
  size_t length = std::strlen(path);
  if (ErrorStringIf(length >= sizeof(m_CapturePath), "EGL screen: the capture path is too long")) return;
  std::memcpy(m_CapturePath, path, length + 1);
}

bool EGLScreenTarget::Present() {
  if (!HasCaptureRequest()) return true;
  bool written = CaptureToPNG(m_CapturePath);
  // Cleared even when the capture failed, so a bad path is tried once and not again every frame.
  m_CapturePath[0] = '\0';
  return written;
}
