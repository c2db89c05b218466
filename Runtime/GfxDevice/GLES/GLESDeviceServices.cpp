/*
 * Implements the base behaviours straight on GL: state changes go through m_Api, and textures
 * through the process's texture-id map. Surfaces wait in m_PendingMips until GeneratePendingMips
 * regenerates their mips and empties the list; it holds bare pointers, so a surface has to leave
 * the list before its record is freed. Methods that write GL state behind the cached records drop
 * those records too, because they would otherwise describe values GL no longer holds.
 */
#include "Runtime/GfxDevice/GLES/GLESDeviceServices.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

void GLESDeviceServices::ClearTarget(uint32_t flags, const float color[4], float depth, int stencil) {
  GLbitfield mask = 0;
  // glClear obeys the write masks, so each buffer's mask is opened first. After ApplyBlitStates
  // has set glDepthMask(GL_FALSE), for example, a depth clear would otherwise change nothing.
  if (flags & kGfxClearColor) {
    m_Api.gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & kGfxClearDepth) {
    m_Api.gl.glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & kGfxClearStencil) {
    m_Api.gl.glStencilMask(0xFF);
    // The stencil mask was just written past the cache in m_Api, so the cached stencil state has
    // to be dropped.
    m_Api.ForgetStencilState();
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  m_Api.ClearTarget(mask, color, depth, stencil);
}

void GLESDeviceServices::AddPendingMipSurface(RenderSurfaceBase* surface) {
  if (!surface) return;
  for (RenderSurfaceBase* pending : m_PendingMips)
    if (pending == surface) return;
  m_PendingMips.push_back(surface);
}

void GLESDeviceServices::RemovePendingMipSurface(RenderSurfaceBase* surface) {
  // AddPendingMipSurface refuses duplicates, so at most one entry matches and the loop can return
  // right after the erase shifts the rest down.
  for (size_t i = 0; i < m_PendingMips.size(); ++i) {
    if (m_PendingMips[i] != surface) continue;
    m_PendingMips.erase(m_PendingMips.begin() + i);
    return;
  }
}

void GLESDeviceServices::GeneratePendingMips() {
  for (RenderSurfaceBase* surface : m_PendingMips) {
    GLuint name = GetTextureGLName(surface->textureID);
    // A surface whose id has no GL name is skipped here, yet it still leaves the list below.
    if (name != 0) GenerateTextureMipmaps(m_Api, name, surface->dim);
  }
  m_PendingMips.clear_dealloc();
}

TextureID GLESDeviceServices::AllocateTextureId() { return AllocateProcessTextureId(); }

void GLESDeviceServices::DeleteTexture(TextureID texture) {
  // Done before the record lookup, so that sparse bookkeeping goes even for an id without a
  // record.
  ForgetSparseTexture(texture);
  TextureGLES* record = FindTextureGLES(texture);
  if (!record) return;
  // The name is copied out before the record is destroyed. The call below needs its :: because
  // this member hides the free function of the same name.
  GLuint name = record->name;
  ::DeleteTexture(m_Api, name);
  DestroyTextureGLES(texture);
}

void GLESDeviceServices::BindTexture(TextureID texture, int dimension) {
  TextureGLES* record = EnsureTextureGLES(texture);
  if (!record) return;
  if (record->name == 0) {
    m_Api.gl.glGenTextures(1, &record->name);
    // The dimension is taken only when the GL texture is created. Later calls bind with the
    // recorded one, since GL ties a texture to the target of its first bind.
    record->dimension = dimension;
  }
  m_Api.BindTextureOnUnit(0, record->name, record->dimension);
}

RenderSurfaceGLES* GLESDeviceServices::AllocateSurfaceRecord(bool colorSurface) {
  RenderSurfaceGLES* surface = NewWithLabel<RenderSurfaceGLES>(kMemGfxDevice);
  // Wipes the base part too, so the non-zero defaults must be set after this line.
  std::memset(static_cast<void*>(surface), 0, sizeof(RenderSurfaceGLES));
  surface->samples = 1;
  surface->volumeDepth = 1;
  surface->dim = kTexDim2D;
  surface->colorSurface = colorSurface ? 1 : 0;
  return surface;
}

void GLESDeviceServices::FreeSurfaceRecord(RenderSurfaceBase* surface) {
  if (surface) DeleteWithLabel(AsGLES(surface), kMemGfxDevice);
}

void GLESDeviceServices::ResetCurrentStates(DeviceStateGLES& state) {
  state.depthState = nullptr;
  state.blendState = nullptr;
  state.stencilState = nullptr;
  state.rasterState = nullptr;
}

void GLESDeviceServices::CreateBlitStates(BlitProgramGLES&) {}

void GLESDeviceServices::ApplyBlitStates(BlitProgramGLES&, DeviceStateGLES& state) {
  m_Api.Disable(kGLCapBlend);
  m_Api.Disable(kGLCapDepthTest);
  m_Api.Disable(kGLCapStencilTest);
  m_Api.gl.glDepthMask(GL_FALSE);
  m_Api.gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  m_Api.SetCullMode(0);
  // The device's own records no longer describe GL.
  state.blendState = nullptr;
  state.depthState = nullptr;
  state.stencilState = nullptr;
  state.rasterState = nullptr;
  m_Api.ForgetStencilState();
}

RectInt GLESDeviceServices::GetViewport() {
  // Stays a zero rectangle if the query writes nothing.
  GLint box[4] = {0, 0, 0, 0};
  m_Api.gl.glGetIntegerv(GL_VIEWPORT, box);
  return RectInt{box[0], box[1], box[2], box[3]};
}

void GLESDeviceServices::SetViewport(const RectInt& rect) {
  m_Api.gl.glViewport(rect.x, rect.y, rect.width, rect.height);
}

bool GLESDeviceServices::IsScissorEnabled() { return m_Api.IsCapabilityEnabled(kGLCapScissorTest); }

RectInt GLESDeviceServices::GetScissorRect() {
  GLint box[4] = {0, 0, 0, 0};
  m_Api.gl.glGetIntegerv(GL_SCISSOR_BOX, box);
  return RectInt{box[0], box[1], box[2], box[3]};
}

void GLESDeviceServices::SetScissorRect(const RectInt& rect) {
  // Setting a rectangle also turns the scissor test on; DisableScissor is the way back.
  m_Api.Enable(kGLCapScissorTest);
  m_Api.gl.glScissor(rect.x, rect.y, rect.width, rect.height);
}

void GLESDeviceServices::DisableScissor() { m_Api.Disable(kGLCapScissorTest); }
