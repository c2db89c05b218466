#pragma once
// What a drawn frame asks of the rasteriser, counted: while counting, every draw into the
// surface's framebuffer also adds one to the stencil of each fragment it makes (wrapping, in
// front of whatever stencil state the engine set, which is put back after the draw), and the
// stencil is read back before and after it, so each draw's fragments are the difference. A
// draw is noted with its blending, depth test, texture (size, format, filtering), vertices and
// the processor time of every thread while it alone runs (finished before and after, with the
// counting's stencil writes); a clear with what it clears. Reading the stencil back needs the
// driver's depth-stencil read (Mesa's GL_NV_read_depth_stencil). Slow: for a counted frame, not
// a timed one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include <EGL/egl.h>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"

class FragmentCounter {
 public:
  struct Draw {
    uint64_t fragments = 0;
    bool blended = false;
    GLint minFilter = 0;          // the texture of unit 0's minifying filter (0: no texture)
    GLint width = 0, height = 0;  // that texture's size
    double cpuMs = 0;             // the processor time of the draw, finished (every thread's)
    GLint vertices = 0;
    GLint format = 0;
    float anisotropy = 1;  // the texture's greatest anisotropy
    bool depthTest = false;
    GLbitfield clearMask = 0;  // a clear rather than a draw: what it clears
    bool scissored = false;
    GLint depthWrite = 0;
  };

  /// Puts the counter in front of the table's draws; `surface` is the framebuffer counted.
  void Install(ApiGLES& api, GLuint surface, int width, int height) {
    s_Counter = this;
    m_Surface = surface;
    m_Width = width;
    m_Height = height;
    m_Gl = api.FrameRepeat().IsInstalled() ? api.FrameRepeat().Real() : api.gl;
    m_Table = &api.gl;
    m_DrawArrays = api.gl.glDrawArrays;
    m_DrawElements = api.gl.glDrawElements;
    m_TexLevelParameter =
        reinterpret_cast<decltype(m_TexLevelParameter)>(eglGetProcAddress("glGetTexLevelParameteriv"));
    m_TexParameterf = reinterpret_cast<decltype(m_TexParameterf)>(eglGetProcAddress("glGetTexParameterfv"));
    m_StencilMaskSeparate =
        reinterpret_cast<decltype(m_StencilMaskSeparate)>(eglGetProcAddress("glStencilMaskSeparate"));
    m_Clear = api.gl.glClear;
    api.gl.glClear = &Clear;
    api.gl.glDrawArrays = &DrawArrays;
    api.gl.glDrawElements = &DrawElements;
  }
  void Uninstall() {
    m_Table->glClear = m_Clear;
    m_Table->glDrawArrays = m_DrawArrays;
    m_Table->glDrawElements = m_DrawElements;
    s_Counter = nullptr;
  }
  void Reset() { m_Draws.clear(), m_Failed = false; }
  bool Failed() const { return m_Failed; }
  const std::vector<Draw>& Draws() const { return m_Draws; }

  uint64_t Fragments() const {
    uint64_t total = 0;
    for (const Draw& d : m_Draws) total += d.fragments;
    return total;
  }
  uint64_t BlendedFragments() const {
    uint64_t total = 0;
    for (const Draw& d : m_Draws) total += d.blended ? d.fragments : 0;
    return total;
  }
  double PerScreenPixel(uint64_t fragments) const { return double(fragments) / (double(m_Width) * m_Height); }

  /// One line per draw and clear (in order), with the frame's totals.
  void Print(const char* what) const {
    std::fprintf(stderr, "%s: %.2f fragments a screen pixel (%.2f blended)\n", what, PerScreenPixel(Fragments()),
                 PerScreenPixel(BlendedFragments()));
    for (const Draw& d : m_Draws) {
      if (d.clearMask) {
        std::fprintf(stderr, "  clear %s%s%s%s\n", d.clearMask & GL_COLOR_BUFFER_BIT ? "colour " : "",
                     d.clearMask & GL_DEPTH_BUFFER_BIT ? "depth " : "",
                     d.clearMask & GL_STENCIL_BUFFER_BIT ? "stencil " : "", d.scissored ? "(scissored)" : "");
        continue;
      }
      std::fprintf(stderr,
                   "  draw: %6.3f of the screen, %s, depth test %d write %d, texture %dx%d format 0x%04x filter "
                   "0x%04x anisotropy %g, %d vertices, %.2f ms\n",
                   PerScreenPixel(d.fragments), d.blended ? "blended" : "opaque", int(d.depthTest), d.depthWrite,
                   d.width, d.height, d.format, d.minFilter, d.anisotropy, d.vertices, d.cpuMs);
    }
  }

 private:
  template <class Call>
  void Count(Call call) {
    GLint framebuffer = 0;
    m_Gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    if (GLuint(framebuffer) != m_Surface) return call();
    Draw draw;
    draw.vertices = m_Vertices;
    draw.blended = m_Gl.glIsEnabled(GL_BLEND);
    draw.depthTest = m_Gl.glIsEnabled(GL_DEPTH_TEST);
    m_Gl.glGetIntegerv(GL_DEPTH_WRITEMASK, &draw.depthWrite);
    GLint active = 0, texture = 0;
    m_Gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    m_Gl.glActiveTexture(GL_TEXTURE0);
    m_Gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    if (texture) {
      m_Gl.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &draw.minFilter);
      GLfloat anisotropy = 1;
      if (m_TexParameterf) m_TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
      draw.anisotropy = anisotropy;
      if (m_TexLevelParameter) {
        m_TexLevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &draw.width);
        m_TexLevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &draw.height);
        m_TexLevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &draw.format);
      }
    }
    m_Gl.glActiveTexture(GLenum(active));
    // The engine's stencil state, kept to be put back.
    const bool test = m_Gl.glIsEnabled(GL_STENCIL_TEST);
    GLint state[14];
    const GLenum names[14] = {GL_STENCIL_FUNC,
                              GL_STENCIL_REF,
                              GL_STENCIL_VALUE_MASK,
                              GL_STENCIL_FAIL,
                              GL_STENCIL_PASS_DEPTH_FAIL,
                              GL_STENCIL_PASS_DEPTH_PASS,
                              GL_STENCIL_WRITEMASK,
                              GL_STENCIL_BACK_FUNC,
                              GL_STENCIL_BACK_REF,
                              GL_STENCIL_BACK_VALUE_MASK,
                              GL_STENCIL_BACK_FAIL,
                              GL_STENCIL_BACK_PASS_DEPTH_FAIL,
                              GL_STENCIL_BACK_PASS_DEPTH_PASS,
                              GL_STENCIL_BACK_WRITEMASK};
    for (int i = 0; i < 14; ++i) m_Gl.glGetIntegerv(names[i], &state[i]);
    Read(m_Before);
    m_Gl.glEnable(GL_STENCIL_TEST);
    m_Gl.glStencilFunc(GL_ALWAYS, 0, 0xff);
    m_Gl.glStencilOp(GL_INCR_WRAP, GL_INCR_WRAP, GL_INCR_WRAP);
    m_Gl.glStencilMask(0xff);
    m_Gl.glFinish();
    timespec t0, t1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
    call();
    m_Gl.glFinish();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
    draw.cpuMs = (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
    Read(m_After);
    for (size_t i = 0; i < m_After.size(); ++i) draw.fragments += uint8_t((m_After[i] & 0xff) - (m_Before[i] & 0xff));
    if (!test) m_Gl.glDisable(GL_STENCIL_TEST);
    m_Gl.glStencilFuncSeparate(GL_FRONT, GLenum(state[0]), state[1], GLuint(state[2]));
    m_Gl.glStencilOpSeparate(GL_FRONT, GLenum(state[3]), GLenum(state[4]), GLenum(state[5]));
    m_StencilMaskSeparate(GL_FRONT, GLuint(state[6]));
    m_Gl.glStencilFuncSeparate(GL_BACK, GLenum(state[7]), state[8], GLuint(state[9]));
    m_Gl.glStencilOpSeparate(GL_BACK, GLenum(state[10]), GLenum(state[11]), GLenum(state[12]));
    m_StencilMaskSeparate(GL_BACK, GLuint(state[13]));
    m_Draws.push_back(draw);
  }

  /// The surface's depth and stencil (the stencil in the low byte).
  void Read(std::vector<uint32_t>& into) {
    into.assign(size_t(m_Width) * m_Height, 0);
    GLint read = 0, pack = 0;
    m_Gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    m_Gl.glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack);
    m_Gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Surface);
    if (pack) m_Gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    while (m_Gl.glGetError() != GL_NO_ERROR) {
    }
    m_Gl.glReadPixels(0, 0, m_Width, m_Height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, into.data());
    if (m_Gl.glGetError() != GL_NO_ERROR) m_Failed = true;
    if (pack) m_Gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack));
    m_Gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
  }

  static void Clear(GLbitfield mask) {
    FragmentCounter& c = *s_Counter;
    GLint framebuffer = 0;
    c.m_Gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    if (GLuint(framebuffer) == c.m_Surface) {
      Draw clear;
      clear.clearMask = mask;
      clear.scissored = c.m_Gl.glIsEnabled(GL_SCISSOR_TEST);
      c.m_Draws.push_back(clear);
    }
    c.m_Clear(mask);
  }
  static void DrawArrays(GLenum mode, GLint first, GLsizei count) {
    FragmentCounter& c = *s_Counter;
    c.m_Vertices = count;
    c.Count([&] { c.m_DrawArrays(mode, first, count); });
  }
  static void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    FragmentCounter& c = *s_Counter;
    c.m_Vertices = count;
    c.Count([&] { c.m_DrawElements(mode, count, type, indices); });
  }

  static inline FragmentCounter* s_Counter = nullptr;
  GLESEntryPoints m_Gl{};
  GLESEntryPoints* m_Table = nullptr;
  decltype(&::glClear) m_Clear = nullptr;
  decltype(&::glDrawArrays) m_DrawArrays = nullptr;
  decltype(&::glDrawElements) m_DrawElements = nullptr;
  void (*m_TexLevelParameter)(GLenum, GLint, GLenum, GLint*) = nullptr;
  void (*m_StencilMaskSeparate)(GLenum, GLuint) = nullptr;
  void (*m_TexParameterf)(GLenum, GLenum, GLfloat*) = nullptr;
  GLint m_Vertices = 0;
  GLuint m_Surface = 0;
  int m_Width = 0, m_Height = 0;
  bool m_Failed = false;
  std::vector<Draw> m_Draws;
  std::vector<uint32_t> m_Before, m_After;
};
