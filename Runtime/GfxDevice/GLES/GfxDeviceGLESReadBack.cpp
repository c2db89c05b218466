// The OpenGL ES device's read-back and copies of the current target: multisample resolves
// (into the destination or a temporary single-sampled surface), reading into memory and
// images (straight in where the driver reads the image's own format, else through a
// converted temporary buffer), and copies into textures, preferring glCopyTexSubImage2D,
// then a framebuffer blit or the blit program, with a CPU read-back as the last resort.

#include <algorithm>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GLES/BlitProgramGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceServices.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GLES/RenderSurfacesGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/GfxTextureServices.h"
#include "Runtime/Textures/ImageView.h"

namespace {

constexpr int kRGBA8Entry = 3;
constexpr int kReadColorAttachment0 = 3;  // draw-buffer table index of GL_COLOR_ATTACHMENT0

bool IsFloatEntry(const GLESFormatEntry& entry) {
  return (entry.flags & (kGLESFormatFloat32 | kGLESFormatFloat16)) != 0;
}
bool IsIntegerEntry(const GLESFormatEntry& entry) { return (entry.flags & kGLESFormatInteger) != 0; }
bool IsHalfType(GLenum type) { return type == GL_HALF_FLOAT || type == GL_HALF_FLOAT_OES; }

// Colour and alpha channels of a format entry, for deciding whether GL copies between two.
struct ChannelCounts {
  bool known = false;
  int color = 0;
  bool alpha = false;
};

ChannelCounts CountChannels(const GLESFormatEntry& entry) {
  if (entry.flags & kGLESFormatDepth) return {true, 0, false};
  switch (entry.externalFormat) {
    case GL_RGB:
    case GL_RGB_INTEGER: return {true, 3, false};
    case GL_RGBA:
    case GL_RGBA_INTEGER: return {true, 3, true};
    case GL_RG:
    case GL_RG_INTEGER: return {true, 2, false};
    case GL_RED:
    case GL_RED_INTEGER: return {true, 1, false};
    case GL_ALPHA: return {true, 0, true};
    default: return {};
  }
}

// Whether the source holds every channel the destination has (both with at least one).
bool ChannelsCover(const GLESFormatEntry& source, const GLESFormatEntry& destination) {
  const ChannelCounts s = CountChannels(source), d = CountChannels(destination);
  if (!s.known || !d.known) return false;
  if ((s.color == 0 && !s.alpha) || (d.color == 0 && !d.alpha)) return false;
  return s.color >= d.color && (s.alpha || !d.alpha);
}

// The GL format a read of the image format is expected to come back in (0 for none).
GLenum ExpectedReadFormat(int32_t imageFormat) {
  switch (imageFormat) {
    case kTexFormatAlpha8: return GL_ALPHA;
    case kTexFormatRGB24: return GL_RGB;
    case kTexFormatRGBA32:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat: return GL_RGBA;
    default: return 0;
  }
}

bool IsFloatImageFormat(int32_t imageFormat) {
  return imageFormat == kTexFormatARGBFloat || imageFormat == kTexFormatRGBAHalf || imageFormat == kTexFormatRGBAFloat;
}

// Reads a rectangle of the bound read framebuffer as RGBA floats or bytes into `target`:
// straight in when the target has that format with packed rows, else through a temporary
// buffer converted into it.
void ReadRGBAPixels(ApiGLES& api, int32_t x, int32_t y, int32_t width, int32_t height, bool floats,
                    const ImageView& target) {
  const int32_t readAs = floats ? kTexFormatRGBAFloat : kTexFormatRGBA32;
  const GLenum type = floats ? GL_FLOAT : GL_UNSIGNED_BYTE;
  const int32_t rowBytes = width * GetBytesPerPixel(readAs);
  if (target.GetFormat() == readAs && target.GetRowBytes() == rowBytes) {
    api.gl.glReadPixels(x, y, width, height, GL_RGBA, type, target.GetPixels());
    return;
  }
  dynamic_array<uint8_t> rows(kMemTempAlloc);
  rows.resize_uninitialized(size_t(rowBytes) * size_t(height));
  api.gl.glReadPixels(x, y, width, height, GL_RGBA, type, rows.data());
  DeviceConvertImage(target, ImageView(width, height, rowBytes, readAs, rows.data()));
}

}  // namespace

// The current target as a read source: bound for reading, resolved first when multisampled.
struct GfxDeviceGLES::TargetReadGLES {
  RenderSurfaceGLES* source = nullptr;     // colour surface 0, or the temporary resolve surface
  RenderSurfaceGLES* temporary = nullptr;  // destroyed when the read ends
  GLuint framebuffer = 0;                  // bound for reading
  GLuint previousRead = 0;
};

GfxFramebufferGLES& GfxDeviceGLES::PrepareTargetForReading() {
  GfxFramebufferGLES& framebuffers = GetFramebufferState();
  framebuffers.PrepareForDraw();
  // Shader writes into the target must land before it is read.
  if (const RenderSurfaceBase* color = GetBoundColorSurface(0))
    if (const TextureGLES* record = FindTextureGLES(color->textureID))
      m_Barriers.Ensure(m_Api, kBarrierFramebuffer, record->barrierSequence);
  return framebuffers;
}

bool GfxDeviceGLES::SourceNeedsResolve(const RenderSurfaceGLES& source, const RenderSurfaceGLES* destination) {
  if (!m_Api.Caps().hasMultisample || m_Api.GLES().hasMultisampleRenderToTexture) return false;
  if (destination && m_Api.GLES().hasBlitFramebuffer && source.formatEntry > 0 && destination->formatEntry > 0 &&
      IsFloatEntry(m_Api.GetFormat(source.formatEntry)) != IsFloatEntry(m_Api.GetFormat(destination->formatEntry)))
    return true;
  // The back buffer tells through the bound framebuffer; surfaces by their sample count.
  if (source.backBuffer) return m_Api.GetInteger(GL_SAMPLES) > 0;
  return source.samples > 1;
}

void GfxDeviceGLES::ResolveColor(GLuint sourceFramebuffer, const RenderSurfaceGLES& source,
                                 RenderSurfaceGLES& destination) {
  if (!m_Api.Caps().hasMultisample || m_Api.GLES().hasMultisampleRenderToTexture) return;
  GfxFramebufferGLES& framebuffers = GetFramebufferState();
  const RenderTargetSetup& active = framebuffers.GetActiveSetup();
  if (active.depth && active.depth->storeAction == kSurfaceStoreDiscard) {
    framebuffers.InvalidateAttachments(0, true);
    active.depth->storeAction = kSurfaceStoreKeep;
  }
  const GLuint target = framebuffers.GetFramebufferForColor(&destination);
  const int width = std::min(source.width, destination.width), height = std::min(source.height, destination.height);
  if (m_Api.GetLevel() == kGLESLevelES2 && m_Api.gl.glResolveMultisampleFramebufferAPPLE) {
    const GLuint previousRead = m_Api.GetBoundFramebuffer(1), previousDraw = m_Api.GetBoundFramebuffer(0);
    m_Api.BindFramebuffer(1, sourceFramebuffer);
    m_Api.BindFramebuffer(0, target);
    m_Api.gl.glResolveMultisampleFramebufferAPPLE();
    m_Api.BindFramebuffer(1, previousRead);
    m_Api.BindFramebuffer(0, previousDraw);
  } else {
    BlitFramebufferSameSize(m_Api, sourceFramebuffer, kReadColorAttachment0, target, width, height, 0);
  }
  // Attachments of the active target whose contents are not needed afterwards.
  uint32_t discard = 0;
  for (int i = 0; i < std::clamp(active.colorCount, 0, kMaxColorSurfaces); ++i)
    if (active.color[i] && active.color[i]->storeAction == kSurfaceStoreDiscard) {
      discard |= 1u << i;
      active.color[i]->storeAction = kSurfaceStoreKeep;
    }
  const bool discardDepth = active.depth && active.depth->storeAction == kSurfaceStoreDiscard;
  if (discardDepth) active.depth->storeAction = kSurfaceStoreKeep;
  if (discard || discardDepth) framebuffers.InvalidateAttachments(discard, discardDepth);
}

void GfxDeviceGLES::ResolveMultisampledColor(RenderSurfaceBase* source, RenderSurfaceBase* destination) {
  if (!source || !destination || !source->colorSurface || !destination->colorSurface) {
    WarningString("RenderTexture: Resolving non-color surfaces.");
    return;
  }
  const TextureGLES* target = FindTextureGLES(destination->textureID);
  if (!target || target->name == 0 || AsGLES(source)->buffer == 0) {
    WarningString("RenderTexture: Resolving NULL buffers.");
    return;
  }
  m_Barriers.Ensure(m_Api, kBarrierFramebuffer, target->barrierSequence);
  GfxFramebufferGLES& framebuffers = GetFramebufferState();
  framebuffers.PrepareForDraw();
  ResolveColor(framebuffers.GetFramebufferForColor(source), *AsGLES(source), *AsGLES(destination));
}

RenderSurfaceGLES* GfxDeviceGLES::CreateResolveSurface(const RenderSurfaceGLES& source, int formatEntry) {
  RenderSurfaceGLES* surface = GetServices().AllocateSurfaceRecord(true);
  surface->textureID = AllocateTextureId();
  surface->width = source.width;
  surface->height = source.height;
  surface->volumeDepth = 1;
  surface->samples = 1;
  surface->dim = kTexDim2D;
  CreateColorSurfaceGLES(GetServices(), surface, formatEntry);
  return surface;
}

GfxDeviceGLES::TargetReadGLES GfxDeviceGLES::BeginTargetRead() {
  GfxFramebufferGLES& framebuffers = PrepareTargetForReading();
  TargetReadGLES read;
  RenderSurfaceBase* color = GetBoundColorSurface(0);
  read.source = AsGLES(color ? color : framebuffers.GetDefaultColorSurface());
  if (read.source->formatEntry <= 0) read.source->formatEntry = kRGBA8Entry;
  read.framebuffer = framebuffers.GetPendingFramebuffer();
  read.previousRead = m_Api.GetBoundFramebuffer(1);
  m_Api.BindFramebuffer(1, read.framebuffer);
  return read;
}

void GfxDeviceGLES::ResolveTargetReadIntoTemporary(TargetReadGLES& read, int formatEntry) {
  read.temporary = CreateResolveSurface(*read.source, formatEntry);
  ResolveColor(read.framebuffer, *read.source, *read.temporary);
  read.source = read.temporary;
  read.framebuffer = GetFramebufferState().GetFramebufferForColor(read.temporary);
  m_Api.BindFramebuffer(1, read.framebuffer);
}

void GfxDeviceGLES::EndTargetRead(TargetReadGLES& read) {
  m_Api.BindFramebuffer(1, read.previousRead);
  if (read.temporary) {
    DestroySurfaceObject(read.temporary);
    GetServices().FreeSurfaceRecord(read.temporary);
    read.temporary = nullptr;
  }
}

bool GfxDeviceGLES::ReadScreenPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) {
  // RGBA bytes are read straight in from byte targets; float targets and multisampled ones
  // go the image read's way.
  ImageView image(width, height, width * 4, kTexFormatRGBA32, rgba32);
  return image.IsValid() && ReadTargetIntoImage(image, x, y, width, height, 0, 0);
}

bool GfxDeviceGLES::ReadTargetIntoImage(ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height,
                                        int32_t destX, int32_t destY) {
  // The rectangle of the image written; empty for formats the image view does not know.
  // The rectangle must lie inside the image: a clipped one would take fewer rows than GL writes.
  const ImageView target = image.SubRect(destX, destY, width, height);
  if (!target.IsValid() || destX < 0 || destY < 0 || target.GetWidth() != width || target.GetHeight() != height) {
    if (image.IsValid() && width > 0 && height > 0)
      ErrorString(FormatString("ReadTargetIntoImage: a %dx%d rectangle at (%d, %d) does not fit a %dx%d image", width,
                               height, destX, destY, image.GetWidth(), image.GetHeight()));
    return false;
  }
  TargetReadGLES read = BeginTargetRead();
  // Integer targets read as integers only, which no image format holds.
  if (IsIntegerEntry(m_Api.GetFormat(read.source->formatEntry))) {
    EndTargetRead(read);
    return false;
  }
  if (SourceNeedsResolve(*read.source, nullptr)) ResolveTargetReadIntoTemporary(read, read.source->formatEntry);

  // What the driver reads this target as.
  const int32_t format = target.GetFormat();
  const bool floatImage = IsFloatImageFormat(format);
  GLint readFormat = GL_RGBA;
  GLint readType = floatImage ? GLint(m_Api.GetLevel() == kGLESLevelES2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT)
                              : GLint(GL_UNSIGNED_BYTE);
  if (m_Api.GLES().hasImplementationColorReadFormat) {
    m_Api.gl.glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
    m_Api.gl.glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
  }
  const GLESFormatEntry& entry = m_Api.GetFormat(GetTextureFormatEntry(m_Api.Translation(), format, false));
  const GLenum expected = ExpectedReadFormat(format);
  const bool floatRead = readType == GL_FLOAT || IsHalfType(GLenum(readType));

  // Straight into the image when GL writes the rows exactly as the image lays them out.
  const bool packedRows = target.GetRowBytes() == width * GetBytesPerPixel(format);
  const bool direct =
      packedRows && ((expected != 0 && GLenum(readFormat) == expected && entry.externalFormat == expected &&
                      GLenum(readType) == entry.type) ||
                     (format == kTexFormatRGBAFloat && IsHalfType(GLenum(readType))) ||
                     (format == kTexFormatRGBAHalf && IsGLESLevelDesktop(m_Api.GetLevel()) && readType == GL_FLOAT));
  if (direct) {
    m_Api.gl.glReadPixels(x, y, width, height, entry.externalFormat, entry.type, target.GetPixels());
  } else {
    // A target that reads as floats is read as floats (ES reads float targets no other way).
    ReadRGBAPixels(m_Api, x, y, width, height, floatRead, target);
  }
  EndTargetRead(read);
  return true;
}

void GfxDeviceGLES::CopyScreenToTexture(RenderSurfaceBase* destinationSurface, RenderSurfaceBase*, int32_t x, int32_t y,
                                        int32_t width, int32_t height) {
  if (!destinationSurface || destinationSurface->backBuffer || width <= 0 || height <= 0) return;
  RenderSurfaceGLES& destination = *AsGLES(destinationSurface);
  TextureGLES* target = FindTextureGLES(destination.textureID);
  if (!target || target->name == 0 || destination.formatEntry <= 0) return;
  // GL copies nothing into a texture when the rectangle overhangs it.
  width = std::min(width, destination.width);
  height = std::min(height, destination.height);
  TargetReadGLES read = BeginTargetRead();
  const GLuint previousDraw = m_Api.GetBoundFramebuffer(0);  // the target, bound by the read

  // A multisampled source: resolved straight into the destination when the copy is the
  // whole source and GL may copy between the two formats, else into a temporary surface. ES
  // resolves only between equal formats, so there the temporary surface takes the source's.
  if (SourceNeedsResolve(*read.source, &destination)) {
    m_Barriers.Ensure(m_Api, kBarrierFramebuffer, target->barrierSequence);
    const GLESFormatEntry& s = m_Api.GetFormat(read.source->formatEntry);
    const GLESFormatEntry& d = m_Api.GetFormat(destination.formatEntry);
    const bool equalFormatsOnly = IsGLESLevelGLES(m_Api.GetLevel());
    const bool whole = x == 0 && y == 0 && width == read.source->width && height == read.source->height;
    if (whole && (read.source->formatEntry == destination.formatEntry || (!equalFormatsOnly && ChannelsCover(s, d)))) {
      ResolveColor(read.framebuffer, *read.source, destination);
      EndTargetRead(read);
      return;
    }
    ResolveTargetReadIntoTemporary(read, equalFormatsOnly ? read.source->formatEntry : destination.formatEntry);
  }

  // The destination on unit 0, its pending uploads landed.
  GfxTextureBinding binding;
  binding.texture = destination.textureID;
  BindTextures(kShaderStageFragment, 1, &binding);
  m_Barriers.Ensure(m_Api, kBarrierTextureUpdate, target->barrierSequence);

  const GLESFormatEntry& s = m_Api.GetFormat(read.source->formatEntry);
  const GLESFormatEntry& d = m_Api.GetFormat(destination.formatEntry);
  const bool sameKind = IsIntegerEntry(s) == IsIntegerEntry(d);
  const bool sourceIsTexture = read.source->textureID.IsValid() && !read.source->backBuffer;
  if (!sourceIsTexture || IsIntegerEntry(s)) {
    const bool copyable = read.source->formatEntry == destination.formatEntry ||
                          (sameKind && IsGLESLevelDesktop(m_Api.GetLevel())) ||
                          (sameKind && !IsFloatEntry(s) && !IsFloatEntry(d) && ChannelsCover(s, d));
    if (copyable) {
      // 3a. GL copies straight from the read framebuffer.
      m_Api.gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    } else if (m_Api.GLES().hasBlitFramebuffer && sameKind) {
      // 3b. A framebuffer blit converts between the formats.
      BlitFramebuffer(m_Api, read.framebuffer, kReadColorAttachment0,
                      GetFramebufferState().GetFramebufferForColor(&destination), 0, RectInt{x, y, width, height},
                      RectInt{0, 0, width, height}, 0);
    } else {
      // 3c. Read back, convert, upload.
      CopyTargetThroughMemory(read, destination, x, y, width, height);
    }
  } else {
    // A texture source is drawn into the destination with the blit program.
    if (!m_CopyBlit) m_CopyBlit = NewWithLabel<BlitProgramGLES>(kMemGfxDevice);
    if (BuildBlitProgram(m_Api, GetServices(), *m_CopyBlit, kBlitKeepAlpha, false)) {
      const GLuint framebuffer = GetFramebufferState().GetFramebufferForColor(&destination);
      m_Api.BindFramebuffer(0, framebuffer);
      m_Api.BindFramebuffer(1, framebuffer);
      BlitRegion(*m_CopyBlit, GetServices(), m_State, read.source->width, read.source->height, read.source->textureID,
                 x, y, width, height, RectInt{0, 0, width, height});
      m_Api.BindFramebuffer(0, previousDraw);
    }
  }
  EndTargetRead(read);
}

void GfxDeviceGLES::CopyTargetThroughMemory(const TargetReadGLES& read, RenderSurfaceGLES& destination, int32_t x,
                                            int32_t y, int32_t width, int32_t height) {
  m_Barriers.Ensure(m_Api, kBarrierPixelBuffer, 0);
  // Only RGBA bytes are uploaded, and integer sources do not read as anything else.
  const int unsupported = destination.formatEntry != kRGBA8Entry                      ? destination.formatEntry
                          : IsIntegerEntry(m_Api.GetFormat(read.source->formatEntry)) ? read.source->formatEntry
                                                                                      : 0;
  if (unsupported != 0) {
    ErrorString(FormatString("Unsupported render texture format :%d", unsupported));
    return;
  }
  // Float sources are read as floats (ES reads them no other way) and converted to bytes.
  dynamic_array<uint8_t> pixels(kMemTempAlloc);
  pixels.resize_uninitialized(size_t(width) * size_t(height) * 4u);
  ReadRGBAPixels(m_Api, x, y, width, height, IsFloatEntry(m_Api.GetFormat(read.source->formatEntry)),
                 ImageView(width, height, width * 4, kTexFormatRGBA32, pixels.data()));
  const TextureGLES* texture = FindTextureGLES(destination.textureID);
  UploadTextureRegion(m_Api, texture->name, kTexDim2D, kRGBA8Entry, 0, 0, 0, 0, width, height, 1, pixels.data());
}

void GfxDeviceGLES::ReleaseCopyBlit() {
  if (!m_CopyBlit) return;
  ReleaseBlitProgram(m_Api, *m_CopyBlit);
  DeleteWithLabel(m_CopyBlit, kMemGfxDevice);
  m_CopyBlit = nullptr;
}
