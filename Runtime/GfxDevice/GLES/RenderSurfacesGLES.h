#pragma once
// GL storage behind render surfaces (a texture or a renderbuffer, plus a separate stencil
// renderbuffer where the formats require it), surfaces over GL objects the platform made,
// the framebuffer completeness test with its report, and framebuffer blits that resolve
// multisampled sources.

#include <cstdint>

#include "Runtime/GfxDevice/GLES/GLESDeviceServices.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ApiGLES;

/// Stores the format entry, clamps the samples, names the texture and (unless it is a
/// placeholder) creates the storage. `srgbDecode` is passed to the sampling setup (-1 leaves
/// it alone).
bool CreateColorSurfaceGLES(GLESDeviceServices& services, RenderSurfaceGLES* surface, int formatEntry,
                            int srgbDecode = -1);
/// The same for a depth surface; shadow-map textures (flag 0x08) then compare on sampling.
bool CreateDepthSurfaceGLES(GLESDeviceServices& services, RenderSurfaceGLES* surface, int formatEntry);
void CreateSurfaceStorage(GLESDeviceServices& services, RenderSurfaceGLES* surface, int srgbDecode = -1);
/// A surface with a texture id and no renderbuffer gets its texture record and GL texture.
void EnsureSurfaceTextureName(GLESDeviceServices& services, RenderSurfaceGLES* surface);

/// A surface record without storage (flag 0x40), sized like the description.
RenderSurfaceGLES* CreatePlaceholderSurface(GLESDeviceServices& services, bool isColor,
                                            const RenderSurfaceBase& description);
/// A surface over GL objects the platform created; `record` null allocates one.
RenderSurfaceGLES* CreateSurfaceOverGL(GLESDeviceServices& services, RenderSurfaceGLES* record, bool isColor,
                                       int dimension, TextureID texture, GLuint renderbuffer, int formatEntry,
                                       uint32_t flags, const RenderSurfaceBase& description);
/// The same with the GL internal format (unknown formats count as RGBA8).
RenderSurfaceGLES* CreateSurfaceOverGLInternalFormat(GLESDeviceServices& services, RenderSurfaceGLES* record,
                                                     bool isColor, int dimension, TextureID texture,
                                                     GLuint renderbuffer, GLenum internalFormat, uint32_t flags,
                                                     const RenderSurfaceBase& description);
/// Stores a platform GL texture under the record's texture id (or a new one); answers the id,
/// 0 when there is neither an id nor a GL name.
TextureID RegisterPlatformTexture(GLESDeviceServices& services, RenderSurfaceGLES* record, GLuint name);

/// Whether the framebuffer is complete; with report an incomplete one is logged with its
/// attachments.
bool CheckFramebufferStatus(ApiGLES& api, GLuint framebuffer, bool report);
/// The status text of a framebuffer status.
const char* GetFramebufferStatusText(GLenum status);

/// Copies between framebuffers. `readBuffer` is a draw-buffer table index (1 keeps the
/// source's read buffer), `clearMask` a clear-mask table index (0 colour, 1 depth, 2 stencil,
/// 3 colour and depth). A scaled blit of a multisampled source without scaled-resolve support
/// resolves into `intermediate` first.
void BlitFramebuffer(ApiGLES& api, GLuint source, int readBuffer, GLuint destination, GLuint intermediate,
                     const RectInt& sourceRect, const RectInt& destinationRect, int clearMask);
void BlitFramebufferSameSize(ApiGLES& api, GLuint source, int readBuffer, GLuint destination, int width, int height,
                             int clearMask);
