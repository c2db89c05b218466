// Texture2D pixel access on the CPU copy, Apply, ReadPixels and encoding: the checks every
// operation makes, in their order and with their messages, before the per-format routines.

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/PixelAccess.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace {

// SetPixel and EncodeTo both report this text when the texture's format is compressed.
constexpr char kUnsupportedFormat[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

// Used only for the range shown in messages: 6 images give 5, and a missing record gives -1.
int32_t LastImage(const SharedTextureData* data) { return data ? data->imageCount - 1 : -1; }

// A null record counts as out of range, so callers may dereference the data once this returns
// true. ReadPixels relies on that, since it never calls CheckReadable.
bool ImageInRange(const SharedTextureData* data, int32_t image) {
  return data && image >= 0 && image < data->imageCount;
}

}  // namespace

// The count comes from the texture's own width and height with a depth of 1, not from the mipCount
// stored in the CPU copy.
int32_t Texture2D::CountMipLevelsForScripts() const { return HasMipMap() ? MipLevelCount(m_Width, m_Height, 1) : 1; }

// A true result means m_TexData exists and neither of its sides is 0, which is why callers
// dereference it right afterwards. Without data the answer is always false; m_IsReadable then only
// selects which message is logged.
bool Texture2D::CheckReadable() const {
  std::string problem;
  if (m_TexData && (m_TexData->width == 0 || m_TexData->height == 0))
    problem =
        FormatString("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_TexData->width, m_TexData->height);
  else if (!m_TexData && m_IsReadable)
    problem = FormatString("Texture '%s' has no data", GetName());
  else if (!m_TexData)
    problem = FormatString(
        "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can "
        "make the texture readable in the Texture Import Settings.",
        GetName());
  if (problem.empty()) return true;
  EmitLogEntryOnce(problem, 256, GetInstanceID());
  return false;
}

// Writes one pixel into level 0 of the chosen image in the CPU copy. The smaller levels are not
// touched and nothing is uploaded here; ApplyFromScript does both.
void Texture2D::SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& color) {
  if (!CheckReadable()) return;
  if (!ImageInRange(m_TexData, image)) {
    ErrorStringObject(
        FormatString("SetPixel called on an undefined image (valid values are 0 - %d", LastImage(m_TexData)),
        GetInstanceID());
    return;
  }
  // Runs after the checks, so a rejected call leaves sharing alone, and before the view is taken,
  // so the view is built on the record that m_TexData holds from here on.
  UnshareTextureData();
  ImageView view;
  if (!GetImageReference(*m_TexData, image, 0, view)) {
    ErrorStringObject(
        IsCompressedTextureFormat(m_TexData->format) ? kUnsupportedFormat : "Unable to retrieve image reference",
        GetInstanceID());
    return;
  }
  SetImagePixel(view, x, y, m_TextureSettings.wrapMode != 0, color);
}

// Each failed check returns opaque white, so the result alone does not tell a caller whether the
// sample succeeded.
ColorRGBAf Texture2D::GetPixelBilinear(int32_t image, float u, float v) const {
  const ColorRGBAf white = {1, 1, 1, 1};
  if (!CheckReadable()) return white;
  if (!ImageInRange(m_TexData, image)) {
    ErrorStringObject(
        FormatString("GetPixelBilinear called on an undefined image (valid values are 0 - %d", LastImage(m_TexData)),
        GetInstanceID());
    return white;
  }
  // Images lie back to back, imageSize bytes apart: with an imageSize of 1000, image 2 starts at
  // byte 2000. No level offset is added, so sampling reads level 0. The product is taken in size_t
  // to keep it out of 32-bit arithmetic.
  const size_t offset = size_t(image) * size_t(m_TexData->imageSize);
  if (offset >= m_TexData->pixels.size()) return white;
  return SampleImageBilinear(m_TexData->pixels.data() + offset, m_TexData->width, m_TexData->height, m_TexData->format,
                             m_TextureSettings.wrapMode != 0, u, v);
}

namespace {
// The level's start, or null when the record does not hold the whole level.
const uint8_t* LevelStart(const SharedTextureData& data, int32_t image, int32_t level, int32_t& w, int32_t& h) {
  // Sides halve per level but stop at 1: an 8x2 texture at level 2 is 2x1, because 2 >> 2 would be
  // 0. Both outputs are set even when null is returned.
  w = std::max(data.width >> level, 1), h = std::max(data.height >> level, 1);
  // Skips the earlier images, then the levels before this one. For an 8x8 RGBA32 texture, level 1
  // of image 0 starts at 8 * 8 * 4 = 256.
  const size_t offset =
      size_t(image) * size_t(data.imageSize) + MipChainByteSize(data.width, data.height, data.format, level);
  if (offset + ImageLevelByteSize(w, h, data.format) > data.pixels.size()) return nullptr;
  return data.pixels.data() + offset;
}
}  // namespace

// An empty block returns before any check, so it logs nothing even on an unreadable texture. The
// other arguments are checked in the order readable, level, image, and only the first failure is
// reported.
void Texture2D::SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int64_t colorCount,
                          const ColorRGBAf* colors, int32_t mipLevel, int32_t image) {
  if (blockWidth == 0 || blockHeight == 0) return;
  if (!CheckReadable()) return;
  if (mipLevel < 0 || mipLevel >= m_TexData->mipCount) {
    ErrorStringObject("Invalid mip level", GetInstanceID());
    return;
  }
  if (!ImageInRange(m_TexData, image)) {
    ErrorStringObject(
        FormatString("SetPixels called on an undefined image (valid values are 0 - %d", LastImage(m_TexData)),
        GetInstanceID());
    return;
  }
  // LevelStart returns a pointer into the pixel storage, so unsharing has to come first or the
  // write could land in a record that other textures use.
  UnshareTextureData();
  int32_t w = 0, h = 0;
  // LevelStart also serves the read paths and therefore returns a const pointer; the cast is made
  // only after unsharing. A level that is not wholly held gives null, and then nothing is written
  // or logged here.
  if (const uint8_t* level = LevelStart(*m_TexData, image, mipLevel, w, h))
    SetImagePixelsRect(const_cast<uint8_t*>(level), w, h, m_TexData->format, x, y, blockWidth, blockHeight, colorCount,
                       colors);
}

namespace {
// The checks of the rectangle reads, in order (readable, mip level, image); the level's start
// and size when they pass.
const uint8_t* LevelForRead(const Texture2D& texture, int32_t mipLevel, int32_t image, int32_t& w, int32_t& h) {
  // Must stay first: the next line dereferences the shared data, which CheckReadable has just
  // shown to exist.
  if (!texture.CheckReadable()) return nullptr;
  const SharedTextureData& data = *texture.GetSharedData();
  if (mipLevel < 0 || mipLevel >= data.mipCount) {
    ErrorStringObject("Invalid mip level", texture.GetInstanceID());
    return nullptr;
  }
  if (!ImageInRange(&data, image)) {
    ErrorStringObject(FormatString("GetPixels called on an undefined image (valid values are 0 - %d", LastImage(&data)),
                      texture.GetInstanceID());
    return nullptr;
  }
  return LevelStart(data, image, mipLevel, w, h);
}
}  // namespace

// An empty block counts as success and leaves out untouched, whatever state the texture is in.
bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mipLevel,
                          ColorRGBAf* out, int32_t image) const {
  if (blockWidth == 0 || blockHeight == 0) return true;
  int32_t w = 0, h = 0;
  const uint8_t* level = LevelForRead(*this, mipLevel, image, w, h);
  // A null level ends the expression early, so m_TexData is dereferenced only after LevelForRead
  // has passed its checks.
  return level && GetImagePixelsRect(level, w, h, m_TexData->format, x, y, blockWidth, blockHeight, out) != 0;
}

// Same steps and messages as GetPixels, but the output has four bytes per pixel instead of floats.
bool Texture2D::GetPixelsB(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mipLevel,
                           ColorRGBA32* out, int32_t image) const {
  if (blockWidth == 0 || blockHeight == 0) return true;
  int32_t w = 0, h = 0;
  const uint8_t* level = LevelForRead(*this, mipLevel, image, w, h);
  return level && GetImagePixels32Rect(level, w, h, m_TexData->format, x, y, blockWidth, blockHeight, out) != 0;
}

// Reads a whole level of image 0. Formats that give an image view are converted by a blit;
// compressed ones are decoded below. Missing data returns false without a log entry, as
// CheckReadable is not used here.
bool Texture2D::GetPixels32(int32_t mipLevel, ColorRGBA32* out, int64_t capacity) const {
  if (!m_TexData) return false;
  const SharedTextureData& data = *m_TexData;
  if (data.width == 0 || data.height == 0) {
    ErrorStringObject(
        FormatString("GetPixels32 called on a degenerate image (dimensions %dx%d)", data.width, data.height),
        GetInstanceID());
    return false;
  }
  // Capacity counts pixels, not bytes, and is compared in 64 bits. True means the buffer is too
  // small and the error has already been logged.
  auto tooSmall = [&](int32_t w, int32_t h) {
    if (capacity >= int64_t(w) * h) return false;
    ErrorStringObject(FormatString("GetPixels32 failed: insufficent pixel buffer size (%lld), must be at least %d x %d",
                                   static_cast<long long>(capacity), w, h),
                      GetInstanceID());
    return true;
  };
  ImageView view;
  if (GetImageReference(data, 0, mipLevel, view)) {
    if (tooSmall(view.GetWidth(), view.GetHeight())) return false;
    // The caller's buffer is wrapped as a tightly packed RGBA32 image, so the blit converts the
    // format straight into it.
    ImageView::Blit(ImageView(view.GetWidth(), view.GetHeight(), view.GetWidth() * 4, kTexFormatRGBA32, out), view,
                    kImageFilterCopy);
    return true;
  }
  // The level must be checked before the shifts below, since shifting by a negative count is
  // undefined.
  if (!IsCompressedTextureFormat(data.format) || mipLevel < 0 || mipLevel >= data.mipCount) return false;
  const int32_t m = std::max(GetTextureFormatMinimumSize(data.format), 1);
  // The output is never smaller than the format's minimum side. With m = 4, level 3 of a 16x16
  // texture is 2x2 but comes out as 4x4, so capacity must be at least 16.
  const int32_t w = std::max(data.width >> mipLevel, m), h = std::max(data.height >> mipLevel, m);
  if (tooSmall(w, h)) return false;
  const size_t offset = MipChainByteSize(data.width, data.height, data.format, mipLevel);
  if (offset >= data.pixels.size()) return false;
  const uint8_t* blocks = data.pixels.data() + offset;
  const size_t held = data.pixels.size() - offset;
  // The level's true size without the minimum, 2x2 in the case above; the decoder gets both sizes.
  const int32_t lw = std::max(data.width >> mipLevel, 1), lh = std::max(data.height >> mipLevel, 1);
  if (w % m == 0 && h % m == 0)
    return DecompressTextureLevel(data.format, lw, lh, blocks, held, w, h, reinterpret_cast<uint8_t*>(out));
  // A side that is not a multiple of m cannot be decoded in place. With m = 4, a width of 10
  // rounds up to (10 + 3) / 4 * 4 = 12, so the level is decoded into a 12-wide image first.
  OwnedImage decoded((w + m - 1) / m * m, (h + m - 1) / m * m, kTexFormatRGBA32);
  std::memset(decoded.GetPixels(), 0, size_t(decoded.GetRowBytes()) * size_t(decoded.GetHeight()));
  if (!DecompressTextureLevel(data.format, lw, lh, blocks, held, decoded.GetWidth(), decoded.GetHeight(),
                              decoded.GetPixels()))
    return false;
  // Copied row by row because the decoded rows are longer than the caller's; the padding columns
  // and rows are dropped.
  for (int32_t y = 0; y < h; ++y) std::memcpy(out + size_t(y) * size_t(w), decoded.GetRow(y), size_t(w) * 4);
  return true;
}

// Replaces a whole level of image 0. The count must match the level exactly: level 1 of an 8x8
// texture takes 16 colours, neither more nor fewer. Every mismatch returns without a log entry.
void Texture2D::SetPixels32(int32_t mipLevel, const ColorRGBA32* colors, int64_t count) {
  if (!m_TexData || !colors) return;
  UnshareTextureData();
  ImageView view;
  if (!GetImageReference(*m_TexData, 0, mipLevel, view) || count != int64_t(view.GetWidth()) * view.GetHeight()) return;
  ImageView::Blit(view,
                  ImageView(view.GetWidth(), view.GetHeight(), view.GetWidth() * 4, kTexFormatRGBA32,
                            const_cast<ColorRGBA32*>(colors)),
                  kImageFilterCopy);
}

// The flags change before the upload, so the upload code already sees them. Afterwards
// m_ChangedByScript makes UploadToDevice return at once. Compressed formats skip the mip rebuild
// even when it was asked for.
void Texture2D::ApplyFromScript(bool updateMipMaps, bool makeNoLongerReadable) {
  if (makeNoLongerReadable) m_IsReadable = false, m_ChangedByScript = true;
  if (IsCompressedTextureFormat(EffectiveFormat()) || !updateMipMaps)
    UploadChanges();
  else
    RebuildMipMapsAndUpload();
}

// Copies a rectangle of the current render target into level 0 of one image in the CPU copy.
void Texture2D::ReadPixels(int32_t image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t dx, int32_t dy,
                           bool flipRows, bool rebuildMipMaps) {
  const int32_t id = GetInstanceID();
  // Only the destination corner has to lie inside the texture; a rectangle that runs past the far
  // edges is clipped further down.
  if (dx < 0 || dy < 0 || dx >= m_Width || dy >= m_Height) {
    ErrorStringObject("Trying to read pixels out of bounds", id);
    return;
  }
  if (width < 0 || height < 0) {
    ErrorStringObject("Negative read pixels rectangle width|height", id);
    return;
  }
  GfxDevice* device = GetMainGfxDevice();
  // This case is only logged; the read still goes ahead.
  if (device && !device->IsInsideFrame()) {
    const RenderSurfaceBase* surface = device->GetBoundColorSurface(0);
    if (surface && surface->backBuffer)
      ErrorStringObject(
          "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.", id);
  }
  if (!ImageInRange(m_TexData, image)) {
    ErrorStringObject(
        FormatString("ReadPixels called on undefined image %d (valid values are 0 - %d", image, LastImage(m_TexData)),
        id);
    return;
  }
  const int32_t format = m_TexData->format;
  const int32_t renderer = device ? int32_t(device->GetRenderer()) : 0;
  // Alpha8 is accepted on these three renderers only.
  const bool alphaOk = format == kTexFormatAlpha8 &&
                       (renderer == kRendererOpenGLES2 || renderer == kRendererOpenGLES3 || renderer == kRendererMetal);
  if (format != kTexFormatRGB24 && format != kTexFormatARGB32 && format != kTexFormatARGBFloat &&
      format != kTexFormatRGBAHalf && format != kTexFormatRGBAFloat && !alphaOk) {
    ErrorStringObject("Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf",
                      id);
    return;
  }
  UnshareTextureData();
  ImageView view;
  if (!GetImageReference(*m_TexData, image, 0, view)) {
    ErrorStringObject("Unable to retrieve image reference", id);
    return;
  }
  // The size must take up the negative offset before the offset is zeroed: x = -3 with width 10
  // becomes x = 0 with width 7. The destination corner does not move.
  if (x < 0) width += x, x = 0;
  if (y < 0) height += y, y = 0;
  // The sum is 64-bit so that a huge width cannot overflow. With dx = 60, width 10 and a 64-wide
  // texture, the width becomes 4.
  if (int64_t(dx) + width > m_Width) width = m_Width - dx;
  if (int64_t(dy) + height > m_Height) height = m_Height - dy;
  if (device) device->ReadTargetIntoImage(view, x, y, width, height, dx, dy);
  // Clipping can leave a size of zero or less, such as x = -20 with width 10, hence the test. Only
  // the rectangle just read is flipped.
  if (flipRows && width > 0 && height > 0) ImageView::FlipY(view.SubRect(dx, dy, width, height));
  if (rebuildMipMaps && HasMipMap()) RebuildMipMaps();
}

// Encodes level 0 of image 0. Kind 0 is PNG and kind 1 is JPEG, the only one that uses quality;
// other kinds fail.
bool Texture2D::EncodeTo(dynamic_array<uint8_t>& buffer, int32_t kind, int32_t quality) const {
  const int32_t id = GetInstanceID();
  if (IsCompressedTextureFormat(EffectiveFormat())) {
    ErrorStringObject(kUnsupportedFormat, id);
    return false;
  }
  ImageView view;
  if (!m_TexData || !GetImageReference(*m_TexData, 0, 0, view)) {
    ErrorStringObject("Unable to retrieve image reference", id);
    return false;
  }
  const bool done = kind == 0 ? EncodeImageToPng(view, buffer) : kind == 1 && EncodeImageToJpeg(view, buffer, quality);
  if (!done) ErrorStringObject(FormatString("Failed to encode to %s", kind == 0 ? "PNG" : "JPG"), id);
  return done;
}
