#pragma once
// A frame's GL calls against those of the last drawn frame, so that a frame that would draw the
// same picture again does not draw it: the surface still holds that picture, and the
// rasteriser, the read-back and the window's copy are spared. Once installed, every entry point
// of the table calls through the check; each call is traced (its arguments, and a digest of the
// data it hands over) and, by what it does, either
//  - traced and held while the frame's drawing is held back: state, bindings, uniforms, buffer
//    data, and the draws, clears and discards into the surface, of plain arguments or of data of
//    a size the arguments give;
//  - run at once after what is held, untraced: queries (glGet*, glReadPixels, syncs, glFlush,
//    glFinish), which change nothing drawn; the frame is then drawn;
//  - run at once, untraced: debug groups, markers and labels;
//  - or run after what is held, the frame marked unrepeatable (it is drawn, and no later frame
//    can repeat it): everything else (objects made or deleted, texture images, mapped buffers,
//    copies, blits, mipmaps, compute, transform feedback, vertices in client memory), a draw
//    into a framebuffer other than the surface's, and a frame whose first draw into the surface
//    is not a clear of all its colour (its picture builds on the last one).
// A frame's drawing (BeginDrawing to EndDrawing) is held back once the last two drawn frames
// traced the same calls (the second of them is then "settled"). At its end, when its own calls,
// from the end of the last frame's drawing to the end of its own, trace the same again and
// nothing was drawn before its drawing began, its draws, clears and discards are left out and
// the rest of what was held runs, so that GL and every cache over it stay as the calls left
// them; otherwise everything held runs. Forget starts over: the surfaces were made again, the
// context changed, or the picture is needed again.
//
// Why the picture is the same: every call traced is a plain set (of state, uniforms, buffer
// contents) whose effect its traced arguments give, or it touches only the surface's contents.
// Every frame runs its sets, and sets applied twice leave GL as applied once: the settled frame
// began on a GL that the drawn frame before it had brought to the end of the same sets, as does
// every frame after it, so a left-out frame's draws would meet the states the settled frame's
// met, over a surface both first clear whole.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GLES/GLESIncludes.h"

class FrameRepeatGLES {
 public:
  FrameRepeatGLES() = default;
  FrameRepeatGLES(const FrameRepeatGLES&) = delete;
  FrameRepeatGLES& operator=(const FrameRepeatGLES&) = delete;

  /// Puts the check in front of every filled slot of the table (the table's functions become the
  /// ones the check calls). The table's owner must be the current ApiGLES while its functions
  /// are called (GetCurrentApiGLES).
  void Install(GLESEntryPoints& table);
  /// The table was filled again: the check is no longer in front of it.
  void Detach();
  bool IsInstalled() const { return m_Installed; }

  /// The frame's drawing into the surface's framebuffer (its name and size) begins.
  void BeginDrawing(GLuint surfaceFramebuffer, int32_t width, int32_t height);
  /// The frame's drawing ends: true when its draws were left out (the surface holds the last
  /// drawn picture), false when it was drawn. Whatever was held has run (but for what was left
  /// out).
  bool EndDrawing();
  /// Runs what is held and starts over: this frame and the next are drawn whatever their calls.
  void Forget();

  bool IsHolding() const { return m_Holding; }
  /// Frames whose draws were left out since the check was installed.
  uint64_t GetFramesLeftOut() const { return m_FramesLeftOut; }

  // --- For the entry points' wrappers ------------------------------------------------------------

  /// The check of the current ApiGLES; when none is installed there, one that only passes the
  /// calls on to the last table installed.
  static FrameRepeatGLES& Current();
  const GLESEntryPoints& Real() const { return m_Real; }
  bool IsPassingOn() const { return m_PassingOn; }
  /// Runs the held calls in order (without `surfaceCalls`, all but those that touch the surface's
  /// contents) and holds no more this frame.
  void RunHeld(bool surfaceCalls = true);
  /// The frame is drawn, and no later frame can repeat it.
  void MarkUnrepeatable();
  /// A draw (or, with `clearMask`, a clear) into the bound framebuffer.
  void NoteDraw(GLbitfield clearMask);
  /// Appends bytes (the data's size and digest) to this frame's trace.
  void Trace(const void* bytes, size_t size);
  void TraceData(const void* data, size_t size);
  /// Room for one held call of `size` payload bytes (16-byte aligned) replayed by `replay`; a
  /// surface call (draw, clear, discard) is left out with the frame's draws.
  using Replay = void (*)(const FrameRepeatGLES&, const uint8_t*);
  uint8_t* Hold(Replay replay, size_t size, bool surfaceCall);

  // Bindings and state the wrappers need: what a pointer argument is, whether a clear covers
  // the surface.
  void BoundBuffer(GLenum target, GLuint name);
  void BoundVertexArray(GLuint name) { m_VertexArray = name; }
  void BoundFramebuffer(GLenum target, GLuint name);
  void DeletedBuffers(GLsizei count, const GLuint* names);
  void DeletedVertexArrays(GLsizei count, const GLuint* names);
  void DeletedFramebuffers(GLsizei count, const GLuint* names);
  void SetCapability(GLenum capability, bool enabled) {
    if (capability == GL_SCISSOR_TEST) m_ScissorTest = enabled;
  }
  void SetScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    m_Scissor[0] = x, m_Scissor[1] = y, m_Scissor[2] = width, m_Scissor[3] = height;
  }
  void SetColorMask(bool all) { m_ColorMaskAll = all; }
  bool ArrayBufferBound() const { return m_ArrayBuffer != 0; }
  bool ElementBufferBound() const;
  bool PackBufferBound() const { return m_PackBuffer != 0; }

 private:
  void ResetFrame();

  GLESEntryPoints m_Real;
  bool m_Installed = false;
  bool m_PassingOn = false;

  // This frame's calls.
  std::vector<uint8_t> m_Trace;
  std::vector<uint8_t> m_Held;
  bool m_Drawing = false;         // between BeginDrawing and EndDrawing
  bool m_Holding = false;         // the drawing's calls are held back
  bool m_Repeatable = true;       // every call so far was traced whole, its draws into a cleared surface
  bool m_DrawnOutside = false;    // a draw or clear ran before the drawing began
  bool m_SurfaceTouched = false;  // a draw or clear went into the surface

  // The last drawn frame.
  std::vector<uint8_t> m_LastTrace;
  bool m_LastRepeatable = false;
  bool m_Settled = false;  // it traced the same calls as the drawn frame before it

  // Bindings, and the state that decides whether a clear covers the surface.
  GLuint m_DrawFramebuffer = 0;
  GLuint m_SurfaceFramebuffer = 0;
  int32_t m_SurfaceWidth = 0, m_SurfaceHeight = 0;
  GLuint m_ArrayBuffer = 0;
  GLuint m_PackBuffer = 0;
  GLuint m_VertexArray = 0;
  std::map<GLuint, GLuint> m_ElementBuffers;  // by vertex array
  bool m_ScissorTest = false;
  GLint m_Scissor[4] = {0, 0, 0, 0};
  bool m_ColorMaskAll = true;

  uint64_t m_FramesLeftOut = 0;
};
