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
// A frame that changes only part of the picture is drawn in that part alone: while the last drawn
// frame was traced whole, the drawing is held too, and each draw into the surface is noted with
// the place in the trace where it ends and the rectangle it can touch (from the vertices of its
// position attribute, kept from the buffer uploads, through the program's model-view-projection
// matrix, for programs whose vertex stage sets gl_Position by that product alone; a clear by its
// scissor). The draws whose trace up to their end is the last drawn frame's draw the same; the
// union of the rectangles of every later draw of both frames is the part that can change. When
// every one of those rectangles is known, no draw discards the surface, and the part is at most
// half of the surface, the held calls run with the scissor test on and every scissor cut to the
// part (GL's scissor is then set back as the calls left it): outside the part the surface keeps
// the last picture, which there already is what the frame's draws make, and inside it the frame
// is drawn whole, its clear included.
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
#include <string>
#include <unordered_map>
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
  /// Frames drawn (whole or in part) since the check was installed.
  uint64_t GetFramesDrawn() const { return m_FramesDrawn; }
  /// Frames drawn in part since the check was installed.
  uint64_t GetFramesDrawnInPart() const { return m_FramesDrawnInPart; }
  /// Whether the last EndDrawing drew only a part of the surface over the picture kept from the
  /// frame before, and that part (x, y, width, height, from the bottom left).
  bool GetDrawnPart(GLint part[4]) const;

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
  using Replay = void (*)(FrameRepeatGLES&, const uint8_t*);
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
  void SetViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    m_Viewport[0] = x, m_Viewport[1] = y, m_Viewport[2] = width, m_Viewport[3] = height;
  }
  // What the rectangle a draw can touch is worked from: programs, their vertex stage and matrix,
  // the vertex arrays' position attributes and the buffers' contents.
  void UsedProgram(GLuint program) { m_Program = program; }
  void ShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths);
  void AttachedShader(GLuint program, GLuint shader) { m_ProgramShaders[program].push_back(shader); }
  void LinkedProgram(GLuint program);
  void DeletedProgram(GLuint program);
  void UniformMatrix(GLuint program, GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
  void AttributePointer(GLuint index, GLint size, GLenum type, bool floats, GLsizei stride, const void* offset);
  void AttributeEnabled(GLuint index, bool enabled) { m_Attributes[m_VertexArray][index].enabled = enabled; }
  void BufferData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data, bool whole);
  void BufferUnknown(GLenum target) { m_Shadows.erase(BoundTo(target)); }
  void DiscardedSurface() {
    if (m_Drawing) m_SurfaceDiscarded = true;
  }
  /// The draw just traced (RecordDraw) or clear (RecordClear), for the part a frame changes.
  void RecordDraw(GLenum mode, GLint first, GLsizei count, bool indexed, GLenum indexType, uintptr_t indexOffset,
                  bool plain);
  void RecordClear(GLbitfield mask);
  // Replaying a frame drawn in part: the scissor calls are cut to the part.
  bool IsDrawingInPart() const { return m_DrawingInPart; }
  void ReplayScissor(GLint x, GLint y, GLsizei width, GLsizei height);
  void ReplayScissorTest(bool enabled);
  bool ArrayBufferBound() const { return m_ArrayBuffer != 0; }
  bool ElementBufferBound() const;
  bool PackBufferBound() const { return m_PackBuffer != 0; }

 private:
  void ResetFrame();

  // A rectangle of the surface, [x0, x1) by [y0, y1) from the bottom left.
  struct Rect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
  };
  static Rect Union(const Rect& a, const Rect& b);
  static Rect Intersection(const Rect& a, const Rect& b);
  static Rect FromBox(const GLint box[4]) { return Rect{box[0], box[1], box[0] + box[2], box[1] + box[3]}; }
  Rect SurfaceRect() const { return Rect{0, 0, m_SurfaceWidth, m_SurfaceHeight}; }
  // A draw or clear into the surface: where the trace stands after it, and what it can touch.
  struct DrawRecord {
    size_t traceEnd = 0;
    bool known = false;
    Rect bounds;
  };
  struct ProgramGeometry {
    GLint position = -1;  // the position attribute's location
    GLint matrix = -1;    // the model-view-projection matrix's location
    bool plain = false;   // gl_Position is that matrix times the position alone
    bool xyOnly = false;  // the position is a vec2 widened with z 0 and w 1
    bool matrixKnown = false;
    GLfloat value[16] = {};
  };
  struct Attribute {
    GLuint buffer = 0;
    GLint size = 0;
    bool floats = false;  // plain floats, not normalised or integer
    GLsizei stride = 0;
    uintptr_t offset = 0;
    bool enabled = false;
  };
  bool DrawBounds(GLenum mode, GLint first, GLsizei count, bool indexed, GLenum indexType, uintptr_t indexOffset,
                  Rect& bounds) const;
  /// The part the frame changes against the last drawn one, when it can be drawn alone.
  bool ChangedPart(Rect& part) const;
  void RunHeldInPart(const Rect& part);
  void ApplyReplayScissor();
  GLuint BoundTo(GLenum target) const;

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
  uint64_t m_FramesDrawnInPart = 0;
  uint64_t m_FramesDrawn = 0;

  // The part a frame changes: its draws and the last drawn frame's, that frame's surface, the
  // scissor as the drawing began, and the part the last EndDrawing drew.
  std::vector<DrawRecord> m_Draws, m_LastDraws;
  GLuint m_LastSurface[3] = {0, 0, 0};
  bool m_SurfaceDiscarded = false;
  bool m_StartScissorTest = false;
  GLint m_StartScissor[4] = {0, 0, 0, 0};
  GLint m_Viewport[4] = {0, 0, 0, 0};
  bool m_DrawnInPart = false;
  Rect m_Part;
  bool m_DrawingInPart = false;
  bool m_ReplayScissorTest = false;
  GLint m_ReplayScissor[4] = {0, 0, 0, 0};
  GLuint m_Program = 0;
  std::map<GLuint, std::string> m_ShaderSources;
  std::map<GLuint, std::vector<GLuint>> m_ProgramShaders;
  std::map<GLuint, ProgramGeometry> m_Programs;
  std::map<GLuint, std::map<GLuint, Attribute>> m_Attributes;  // by vertex array, by index
  std::map<GLenum, GLuint> m_OtherBuffers;                     // by target, but array and element
  std::unordered_map<GLuint, std::vector<uint8_t>> m_Shadows;  // buffers' contents, by name
};
