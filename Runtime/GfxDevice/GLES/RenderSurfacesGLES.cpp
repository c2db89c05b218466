/*
 * Builds the GL objects behind render surfaces and copies between framebuffers. Creation first
 * fixes a surface's format entry and sample count, then reserves a texture name if the surface
 * carries a texture ID, and last allocates texture storage or, where no texture name exists,
 * renderbuffers. Other entry points wrap GL objects that already exist, or produce placeholder
 * records that own no storage. The framebuffer half checks completeness and blits, resolving
 * multisampled sources on the way. Both of those change framebuffer bindings and put the earlier
 * ones back before returning.
 */
#include "Runtime/GfxDevice/GLES/RenderSurfacesGLES.h"

#include <algorithm>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace {

// Format-table entry used for the separate stencil renderbuffer in CreateSurfaceStorage.
constexpr int kStencilEntry = 31;

// Entry 0 counts as no format, and the range test comes first so that GetFormat is not asked for
// an entry outside the table.
bool EntryHasDepthAndStencil(const ApiGLES& api, int entry) {
  if (entry <= 0 || entry >= kGLESFormatCount) return false;
  const uint32_t flags = api.GetFormat(entry).flags;
  return (flags & kGLESFormatDepth) && (flags & kGLESFormatStencil);
}

// The inner max keeps the clamp range valid when the device reports 0 samples. With maxSamples 4,
// a request for 8 gives 4 and a request for 0 gives 1.
int ClampSamples(const ApiGLES& api, int samples) { return std::clamp(samples, 1, std::max(api.Caps().maxSamples, 1)); }

// Must run before CreateSurfaceStorage, which reads the format entry and sample count set here and
// takes the renderbuffer path if the texture has no GL name yet.
void PrepareSurface(GLESDeviceServices& services, RenderSurfaceGLES* surface, int formatEntry) {
  surface->formatEntry = formatEntry;
  surface->samples = ClampSamples(services.GetApi(), surface->samples);
  if (surface->textureID.IsValid() && surface->buffer == 0) EnsureSurfaceTextureName(services, surface);
}

const char* AttachmentTypeText(GLint type) {
  switch (type) {
    case GL_RENDERBUFFER: return "GL_RENDERBUFFER";
    case GL_TEXTURE: return "GL_TEXTURE";
    default: return "GL_NONE";
  }
}

// Takes just the size and the back-buffer flag from the description; depth and samples become 1
// whatever it asks for. The cleared texture ID and zero GL names mean no GL object hangs on the
// record. Names it held before are overwritten, not deleted.
void MakePlaceholder(RenderSurfaceGLES* surface, bool isColor, const RenderSurfaceBase& description) {
  surface->textureID = TextureID();
  surface->width = description.width;
  surface->height = description.height;
  surface->volumeDepth = 1;
  surface->samples = 1;
  surface->flags = kSurfaceNoStorage;
  surface->dim = kTexDim2D;
  surface->loadAction = 0;
  surface->storeAction = 0;
  surface->colorSurface = isColor ? 1 : 0;
  surface->backBuffer = description.backBuffer;
  surface->buffer = 0;
  surface->formatEntry = 0;
  surface->stencilBuffer = 0;
}

}  // namespace

// Reserves a GL name at most once: a surface with a renderbuffer, or a texture that already has a
// name, is left alone. glGenTextures allocates no storage, so the texture still has to be bound
// and sized afterwards.
void EnsureSurfaceTextureName(GLESDeviceServices& services, RenderSurfaceGLES* surface) {
  if (!surface->textureID.IsValid() || surface->buffer != 0) return;
  TextureGLES* record = EnsureTextureGLES(surface->textureID);
  if (!record || record->name != 0) return;
  ApiGLES& api = services.GetApi();
  api.gl.glGenTextures(1, &record->name);
  record->dimension = surface->dim;
}

// Chooses between texture and renderbuffer by whether the surface's texture has a GL name. Needs
// the format entry and sample count to be final.
void CreateSurfaceStorage(GLESDeviceServices& services, RenderSurfaceGLES* surface, int srgbDecode) {
  ApiGLES& api = services.GetApi();
  const GpuCapabilities& caps = api.Caps();
  GLuint texture = 0;
  if (surface->textureID.IsValid()) {
    services.BindTexture(surface->textureID, surface->dim);
    texture = GetTextureGLName(surface->textureID);
  }

  if (texture == 0) {
    // An existing renderbuffer is kept, so a second call does not replace it and lose its name.
    if (surface->buffer == 0)
      surface->buffer =
          CreateRenderbuffer(api, surface->samples, surface->formatEntry, surface->width, surface->height);
    // Without packed depth-stencil one renderbuffer can't hold both parts, so a format with both
    // gets a second renderbuffer of the same size and sample count for the stencil.
    if (surface->stencilBuffer == 0 && caps.depthTextureStencilUsable && !api.GLES().hasPackedDepthStencil &&
        EntryHasDepthAndStencil(api, surface->formatEntry))
      surface->stencilBuffer =
          CreateRenderbuffer(api, surface->samples, kStencilEntry, surface->width, surface->height);
    return;
  }

  // The display module that could take flagged surfaces first does not exist here, so every
  // texture surface gets ordinary storage.
  const int depth = std::max(surface->volumeDepth, 1);
  // Depth counts towards the mip chain for 3D textures alone, because array slices do not shrink
  // from level to level. A 64 x 64 x 256 volume is sized by 256, a 64 x 64 array of 256 slices by
  // 64.
  const int mips =
      (surface->flags & kSurfaceHasMipMaps)
          ? MipCountForSize(std::max({surface->width, surface->height, surface->dim == kTexDim3D ? depth : 1}))
          : 1;
  AllocateTextureStorage(api, texture, surface->dim, surface->formatEntry, mips, surface->width, surface->height,
                         depth);
  if (surface->dim == kTexDim2D)
    ApplyTextureSamplerState(api, kTexDim2D, kTexFilterBilinear, kTexWrapClamp, 0, false, -1, 0.0f, srgbDecode);
}

// False means a null record. A placeholder succeeds too, with its format entry and samples updated
// but no GL storage.
bool CreateColorSurfaceGLES(GLESDeviceServices& services, RenderSurfaceGLES* surface, int formatEntry, int srgbDecode) {
  if (!surface) return false;
  PrepareSurface(services, surface, formatEntry);
  if (!IsPlaceholderSurface(surface)) CreateSurfaceStorage(services, surface, srgbDecode);
  return true;
}

// Follows the same steps as the colour version, then turns on depth comparison for shadow maps.
bool CreateDepthSurfaceGLES(GLESDeviceServices& services, RenderSurfaceGLES* surface, int formatEntry) {
  if (!surface) return false;
  PrepareSurface(services, surface, formatEntry);
  if (IsPlaceholderSurface(surface)) return true;
  CreateSurfaceStorage(services, surface, -1);
  ApiGLES& api = services.GetApi();
  const GLuint texture = GetTextureGLName(surface->textureID);
  // Comparison is texture state, so a surface that ended up as a renderbuffer skips it. A
  // multisampled one also needs multisample texture support.
  if (texture != 0 && (surface->flags & kSurfaceShadowMap) &&
      (surface->samples <= 1 || api.GLES().hasTextureMultisample)) {
    services.BindTexture(surface->textureID, surface->dim);
    const GLenum target = api.GetTextureTarget(surface->dim);
    // With this mode a shadow sampler returns the result of the comparison, not the stored depth:
    // the reference passes when it is less than or equal to the texel.
    api.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    api.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  }
  return true;
}

RenderSurfaceGLES* CreatePlaceholderSurface(GLESDeviceServices& services, bool isColor,
                                            const RenderSurfaceBase& description) {
  RenderSurfaceGLES* surface = services.AllocateSurfaceRecord(isColor);
  MakePlaceholder(surface, isColor, description);
  return surface;
}

// Wraps a texture or renderbuffer made elsewhere and allocates no storage. A null record is
// replaced by a newly allocated one. GL names still held by a reused record are overwritten, not
// deleted, so their owner must have dealt with them first.
RenderSurfaceGLES* CreateSurfaceOverGL(GLESDeviceServices& services, RenderSurfaceGLES* record, bool isColor,
                                       int dimension, TextureID texture, GLuint renderbuffer, int formatEntry,
                                       uint32_t flags, const RenderSurfaceBase& description) {
  RenderSurfaceGLES* surface = record ? record : services.AllocateSurfaceRecord(isColor);
  // The no-storage flag wins over the texture, renderbuffer and format passed in, all of which are
  // ignored.
  if (flags & kSurfaceNoStorage) {
    MakePlaceholder(surface, isColor, description);
    return surface;
  }
  surface->textureID = texture;
  surface->flags = flags;
  surface->dim = dimension;
  surface->width = description.width;
  surface->height = description.height;
  surface->volumeDepth = description.volumeDepth;
  surface->samples = ClampSamples(services.GetApi(), description.samples);
  surface->colorSurface = isColor ? 1 : 0;
  surface->backBuffer = description.backBuffer;
  surface->buffer = renderbuffer;
  surface->formatEntry = formatEntry;
  surface->stencilBuffer = 0;
  // Has an effect only for a valid texture ID with no renderbuffer, since the function returns
  // early otherwise.
  EnsureSurfaceTextureName(services, surface);
  return surface;
}

RenderSurfaceGLES* CreateSurfaceOverGLInternalFormat(GLESDeviceServices& services, RenderSurfaceGLES* record,
                                                     bool isColor, int dimension, TextureID texture,
                                                     GLuint renderbuffer, GLenum internalFormat, uint32_t flags,
                                                     const RenderSurfaceBase& description) {
  return CreateSurfaceOverGL(services, record, isColor, dimension, texture, renderbuffer,
                             GLESFormatFromGLInternal(internalFormat), flags, description);
}

// Ties a GL texture name supplied by the caller to a texture ID, reusing the record's ID if it has
// one. A new ID is allocated just for a nonzero name; name 0 with no ID yields an invalid ID,
// while name 0 with an existing ID overwrites the stored name with 0.
TextureID RegisterPlatformTexture(GLESDeviceServices& services, RenderSurfaceGLES* record, GLuint name) {
  TextureID texture = record ? record->textureID : TextureID();
  if (!texture.IsValid() && name != 0) {
    texture = services.AllocateTextureId();
    if (record) record->textureID = texture;
  }
  if (!texture.IsValid()) return TextureID();
  TextureGLES* entry = EnsureTextureGLES(texture);
  if (entry) entry->name = name;
  return texture;
}

const char* GetFramebufferStatusText(GLenum status) {
  switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS: return "INCOMPLETE_DIMENSIONS";
    case 0x8CDA /* GL_FRAMEBUFFER_INCOMPLETE_FORMATS */: return "INCOMPLETE_FORMATS";
    case 0x8CDB /* GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER */: return "INCOMPLETE_DRAW_BUFFER";
    case 0x8CDC /* GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER */: return "INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    default: return "unknown error";
  }
}

// The framebuffer has to be bound to be queried, so the previous binding is saved here and
// restored on both the complete and the failing path.
bool CheckFramebufferStatus(ApiGLES& api, GLuint framebuffer, bool report) {
  const GLuint previous = api.GetBoundFramebuffer(0);
  api.BindFramebuffer(0, framebuffer);
  const GLenum status = api.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
  const bool complete = status == GL_FRAMEBUFFER_COMPLETE;
  if (!complete && report) {
    std::string text =
        FormatString("OPENGL ERROR, framebuffer fail: %s\nDetailed description:\n", GetFramebufferStatusText(status));
    // Both outputs are reset first, so an empty attachment point reports name 0 and is left out of
    // the text. The name is queried only when something is attached, as ES 2.0 raises an error for
    // that query on an empty point.
    auto describe = [&](GLenum attachment, GLint* type, GLint* name) {
      *type = GL_NONE;
      *name = 0;
      api.gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                                   type);
      if (*type != GL_NONE)
        api.gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                                     name);
    };
    GLint type = 0, name = 0;
    for (int i = 0; i < api.Caps().maxMRTs; ++i) {
      describe(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), &type, &name);
      if (name != 0)
        text += FormatString("GL_COLOR_ATTACHMENT%d Type:%s Value:%d\n", i, AttachmentTypeText(type), name);
    }
    describe(GL_DEPTH_ATTACHMENT, &type, &name);
    if (name != 0) text += FormatString("GL_DEPTH_ATTACHMENT Type:%s Value:%d\n", AttachmentTypeText(type), name);
    describe(GL_STENCIL_ATTACHMENT, &type, &name);
    if (name != 0) text += FormatString("GL_STENCIL_ATTACHMENT Type:%s Value:%d\n", AttachmentTypeText(type), name);
    ErrorString(text);
  }
  api.BindFramebuffer(0, previous);
  return complete;
}

// Copies a rectangle, scaling if the sizes differ. The intermediate framebuffer is used only for a
// scaled copy from a multisampled source without the scaled-resolve extension; it must then be
// single-sampled and cover the source rectangle at its original position.
void BlitFramebuffer(ApiGLES& api, GLuint source, int readBuffer, GLuint destination, GLuint intermediate,
                     const RectInt& sourceRect, const RectInt& destinationRect, int clearMask) {
  const GpuCapabilities& caps = api.Caps();
  const GpuCapabilitiesGLES& gles = api.GLES();
  if (!api.gl.glBlitFramebuffer) return;
  // Keeps the index inside the entries of kClearMask used below.
  clearMask = std::clamp(clearMask, 0, 3);

  // Is the source multisampled?
  const GLuint previousDraw = api.GetBoundFramebuffer(0);
  const GLuint previousRead = api.GetBoundFramebuffer(1);
  // GL_SAMPLES describes the draw framebuffer, so the source is bound there for the query,
  // although the blit later reads from it.
  api.BindFramebuffer(0, source);
  const bool multisampled = api.GetInteger(GL_SAMPLES) != 0;
  if (gles.amdFramebufferRebindWorkaround) {
    api.BindFramebuffer(1, previousRead);
    api.BindFramebuffer(0, previousDraw);
  }

  // Filter, mask and sRGB writes.
  const bool sameSize = sourceRect.width == destinationRect.width && sourceRect.height == destinationRect.height;
  // The scaled-resolve filter reaches GL only through the single-blit branch, which a scaled
  // multisampled copy enters just when the extension is present. The two-step branch picks its own
  // filters.
  GLenum filter = sameSize ? GL_NEAREST : multisampled ? GL_SCALED_RESOLVE_NICEST_EXT : GL_LINEAR;
  // Depth and stencil blits take no linear filter.
  if (clearMask != 0 && filter != GL_NEAREST) filter = GL_NEAREST;
  const GLbitfield mask = GLESTables::kClearMask[clearMask];
  // Remembers that this call did the disabling, so the end re-enables sRGB writes only if they
  // were on at entry.
  bool srgbDisabled = false;
  if (caps.hasSRGBRenderTargets && gles.blitWithoutSRGBWrite && (clearMask & 1) &&
      api.IsCapabilityEnabled(kGLCapFramebufferSRGB)) {
    api.Disable(kGLCapFramebufferSRGB);
    srgbDisabled = true;
  }

  // The read side.
  const bool setReadBuffer = readBuffer != 1 && api.gl.glReadBuffer;
  // The read buffer belongs to the framebuffer, so this value is read while the previous read
  // framebuffer is still bound and written back after it is bound again.
  const GLint previousReadBuffer = setReadBuffer ? api.GetInteger(GL_READ_BUFFER) : 0;
  api.BindFramebuffer(1, source);
  if (setReadBuffer) {
    // The default framebuffer has no colour attachments to name, so it reads from GL_BACK whatever
    // index was passed. Other sources use the table, with an index of 12 clamped to 10.
    const GLenum buffer = source == 0 ? GL_BACK : GLESTables::kDrawBuffer[std::clamp(readBuffer, 0, 10)];
    api.gl.glReadBuffer(buffer);
  }

  // GL takes corners, not sizes: x 10 with width 100 becomes 10 to 110.
  const GLint sx0 = sourceRect.x, sy0 = sourceRect.y;
  const GLint sx1 = sourceRect.x + sourceRect.width, sy1 = sourceRect.y + sourceRect.height;
  const GLint dx0 = destinationRect.x, dy0 = destinationRect.y;
  const GLint dx1 = destinationRect.x + destinationRect.width, dy1 = destinationRect.y + destinationRect.height;
  if (sameSize || !multisampled || gles.hasScaledMultisampleBlit) {
    // One blit.
    api.BindFramebuffer(0, destination);
    api.gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
  } else {
    // Resolve into the intermediate framebuffer, then scale from it.
    api.BindFramebuffer(0, intermediate);
    // A plain resolve needs matching rectangles, so the first step keeps the source coordinates.
    // For a 1280 x 720 source going to 640 x 360, this writes 1280 x 720 and the second blit does
    // the halving.
    api.gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, sx0, sy0, sx1, sy1, mask, GL_NEAREST);
    api.BindFramebuffer(1, intermediate);
    api.BindFramebuffer(0, destination);
    api.gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, clearMask == 0 ? GL_LINEAR : GL_NEAREST);
  }

  // Restore.
  api.BindFramebuffer(1, previousRead);
  if (setReadBuffer) api.gl.glReadBuffer(static_cast<GLenum>(previousReadBuffer));
  api.BindFramebuffer(0, previousDraw);
  if (srgbDisabled) api.Enable(kGLCapFramebufferSRGB);
}

// Passing 0 as the intermediate is fine because identical rectangles always take the single-blit
// branch, which does not touch it.
void BlitFramebufferSameSize(ApiGLES& api, GLuint source, int readBuffer, GLuint destination, int width, int height,
                             int clearMask) {
  if (!api.GLES().hasBlitFramebuffer) return;
  const RectInt rect{0, 0, width, height};
  BlitFramebuffer(api, source, readBuffer, destination, 0, rect, rect, clearMask);
}
