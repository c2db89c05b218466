#pragma once
// The OpenGL ES surface record, and what the framebuffer, surface and texture code asks of
// its device: the device clear, the list of render surfaces whose mip maps wait to be
// regenerated, texture ids and their deletion, texture binding and surface records. The
// base behaviours work on their own over ApiGLES and the process's texture-id map; the
// device overrides them where it keeps its own state.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ApiGLES;
struct BlitProgramGLES;
struct DeviceStateGLES;

/// A render surface of the OpenGL ES device: the common head and three words of its own.
struct RenderSurfaceGLES : RenderSurfaceBase {
  GLuint buffer;         // the colour renderbuffer, or the depth one of a depth surface
  int32_t formatEntry;   // the GL format entry
  GLuint stencilBuffer;  // the separate stencil renderbuffer, or 0
};
static_assert(sizeof(RenderSurfaceGLES) == 44);

inline RenderSurfaceGLES* AsGLES(RenderSurfaceBase* surface) { return static_cast<RenderSurfaceGLES*>(surface); }
inline const RenderSurfaceGLES* AsGLES(const RenderSurfaceBase* surface) {
  return static_cast<const RenderSurfaceGLES*>(surface);
}
inline bool IsPlaceholderSurface(const RenderSurfaceBase* surface) {
  return surface && (surface->flags & kSurfaceNoStorage) != 0;
}

class GLESDeviceServices {
 public:
  explicit GLESDeviceServices(ApiGLES& api) : m_Api(api) {}
  virtual ~GLESDeviceServices() = default;
  GLESDeviceServices(const GLESDeviceServices&) = delete;
  GLESDeviceServices& operator=(const GLESDeviceServices&) = delete;

  ApiGLES& GetApi() const { return m_Api; }

  /// Clears the bound target: flags bit 0 colour, bit 1 depth, bit 2 stencil.
  virtual void ClearTarget(uint32_t flags, const float color[4], float depth, int stencil);

  /// Render surfaces rendered into whose mip maps are regenerated at the next draw setup.
  virtual void AddPendingMipSurface(RenderSurfaceBase* surface);
  virtual void RemovePendingMipSurface(RenderSurfaceBase* surface);
  /// Regenerates the mips of every pending surface and empties the list.
  virtual void GeneratePendingMips();
  size_t GetPendingMipSurfaceCount() const { return m_PendingMips.size(); }

  virtual TextureID AllocateTextureId();
  /// Deletes the GL texture of the id and its record.
  virtual void DeleteTexture(TextureID texture);
  /// Binds the id's texture on unit 0, creating the GL texture (of that dimension) when the
  /// id has none yet.
  virtual void BindTexture(TextureID texture, int dimension);

  /// A zeroed record with one sample, dimension 2 and the colour flag.
  virtual RenderSurfaceGLES* AllocateSurfaceRecord(bool colorSurface);
  virtual void FreeSurfaceRecord(RenderSurfaceBase* surface);

  /// The current depth, blend, stencil and raster states after a state reset. The device
  /// interns its states; the base only forgets the current ones.
  virtual void ResetCurrentStates(DeviceStateGLES& state);

  /// The blit's fixed states (no depth test or write, no stencil, no blending, no culling):
  /// the device creates them as its interned state objects and sets them through its state
  /// setters; the base keeps none and sets GL directly.
  virtual void CreateBlitStates(BlitProgramGLES& blit);
  virtual void ApplyBlitStates(BlitProgramGLES& blit, DeviceStateGLES& state);

  /// The device's viewport and scissor (the base reads and writes GL's).
  virtual RectInt GetViewport();
  virtual void SetViewport(const RectInt& rect);
  virtual bool IsScissorEnabled();
  virtual RectInt GetScissorRect();
  virtual void SetScissorRect(const RectInt& rect);
  virtual void DisableScissor();

 protected:
  ApiGLES& m_Api;
  dynamic_array<RenderSurfaceBase*> m_PendingMips{kMemGfxDevice};
};
