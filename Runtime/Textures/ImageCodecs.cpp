/*
 * Moves pictures between encoded PNG or JPEG bytes and pixels. Decoding runs in steps: read the
 * size from the header, fit the texture to it, then let the library write straight into the
 * level-0 view. LoadImageFromMemory picks the decoder from the first byte and paints the
 * placeholder rows when neither succeeds. Encoding converts the image to a plain byte layout if
 * needed, and the library then pushes its output in chunks through AppendCallback into the
 * caller's array.
 */
#include "Runtime/Textures/ImageCodecs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Textures/ImageCodecShim.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"

namespace {

// The placeholder picture: a red question mark on white, 8 x 8 RGB24, row 0 at the bottom.
const char* const kPlaceholderRows[8] = {"WWWRRWWW", "WWWRRWWW", "WWWWWWWW", "WWWRRWWW",
                                         "WWWWRRWW", "WRRWWRRW", "WRRWWRRW", "WWRRRRWW"};

// A null message becomes an empty one, because appending a null pointer to a std::string is
// undefined.
void LogLibraryWarningOnce(const char* message) {
  EmitLogEntryOnce(std::string("libpng warning: ") + (message ? message : ""), kLogModeWarning, 0);
}

// Gives -1 for a format the shim has no layout for; both decoders test for it before they touch
// the texture.
int32_t LayoutOf(int32_t format) {
  switch (format) {
    case kTexFormatRGB24: return kVeltoLayoutRGB;
    case kTexFormatRGBA32: return kVeltoLayoutRGBA;
    case kTexFormatARGB32: return kVeltoLayoutARGB;
    case kTexFormatBGRA32: return kVeltoLayoutBGRA;
    default: return -1;
  }
}

// The cast is unchecked, so user must be the address of a dynamic_array<uint8_t>, as both encoders
// pass it.
void AppendCallback(void* user, const uint8_t* bytes, size_t count) {
  AppendToByteBuffer(*static_cast<dynamic_array<uint8_t>*>(user), bytes, count);
}

// The image in the target format: the image itself, or a converted copy held by `copy`.
ImageView ConvertedForEncode(const ImageView& image, int32_t target, OwnedImage& copy) {
  // After a conversion the returned view points into copy's storage, so the caller must keep copy
  // alive until encoding has finished.
  if (image.GetFormat() == target) return image;
  copy.Reformat(image.GetWidth(), image.GetHeight(), target, true);
  ImageView::CopyConverted(copy, image, kImageFilterCopy);
  return copy;
}

}  // namespace

void AppendToByteBuffer(dynamic_array<uint8_t>& output, const uint8_t* bytes, size_t count) {
  // bytes must not point into output, since the reserve below may move the storage before the
  // copy.
  const size_t needed = output.size() + count;
  // With capacity 4096, size 4000 and 200 new bytes the need is 4200, but 6144 is reserved, so a
  // stream of small chunks does not reallocate each time.
  if (needed > output.capacity()) output.reserve(std::max(needed, output.capacity() + output.capacity() / 2));
  const size_t at = output.size();
  output.resize_uninitialized(needed);
  // An empty chunk may come with a null pointer, which memcpy does not allow even for zero bytes.
  if (count) std::memcpy(output.data() + at, bytes, count);
}

bool PrepareTextureForDecode(Texture2D& texture, int32_t format, int32_t width, int32_t height, ImageView& out) {
  // Read before InitTexture, so that a reinitialised texture keeps its choice of having mipmaps.
  const bool mips = texture.HasMipMap();
  if (texture.GetDataWidth() != width || texture.GetDataHeight() != height || texture.GetTextureFormat() != format ||
      !texture.GetSharedData()) {
    const uint32_t flags = (mips ? uint32_t(kTextureCreateMipMaps) : 0u) | kTextureCreateUninitialized;
    if (!texture.InitTexture(width, height, format, flags, 1, -1, 0)) return false;
  }
  // Runs for a kept texture as well as a new one, before the writable view is taken, so the
  // decoder does not write into shared data.
  texture.UnshareTextureData();
  return texture.GetSharedData() && GetImageReference(*texture.GetSharedData(), 0, 0, out);
}

bool DecodePngIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t length, int32_t format) {
  uint32_t width = 0, height = 0;
  if (VeltoPngReadSize(bytes, length, kMaxDecodedImageSide, &width, &height, &LogLibraryWarningOnce) != kVeltoCodecOK)
    return false;
  // The layout test comes first in the condition, so an unsupported format fails before
  // PrepareTextureForDecode can reinitialise the texture. The size limit already applied also
  // keeps both casts to int32_t in range.
  const int32_t layout = LayoutOf(format);
  ImageView view;
  if (layout < 0 || !PrepareTextureForDecode(texture, format, int32_t(width), int32_t(height), view)) return false;
  return VeltoPngDecode(bytes, length, width, height, layout, view.GetPixels(), size_t(view.GetRowBytes()), 1,
                        &LogLibraryWarningOnce) == kVeltoCodecOK;
}

// Takes the same steps as the PNG path, but without a warning callback.
bool DecodeJpegIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t length, int32_t format) {
  uint32_t width = 0, height = 0;
  if (VeltoJpegReadSize(bytes, length, kMaxDecodedImageSide, &width, &height) != kVeltoCodecOK) return false;
  const int32_t layout = LayoutOf(format);
  ImageView view;
  if (layout < 0 || !PrepareTextureForDecode(texture, format, int32_t(width), int32_t(height), view)) return false;
  return VeltoJpegDecode(bytes, length, width, height, layout, view.GetPixels(), size_t(view.GetRowBytes()), 1) ==
         kVeltoCodecOK;
}

// The result tells whether the bytes were decoded: it is false even when the placeholder was set
// up and uploaded successfully.
bool Texture2D::LoadImageFromMemory(const uint8_t* bytes, size_t length, bool /*compress*/, bool markNonReadable) {
  // A compressed target is not made: the player has no compressor, so the decoded pixels stay
  // uncompressed instead of being dropped.
  UnshareTextureData();
  bool decoded = false;
  if (bytes && length) {
    // A JPEG stream starts with 0xFF and a PNG signature with 0x89, so one byte is enough to
    // choose. JPEG carries no alpha and goes to RGB24, PNG to ARGB32.
    if (bytes[0] == 0xFF) decoded = DecodeJpegIntoTexture(*this, bytes, length, kTexFormatRGB24);
    if (!decoded && bytes[0] == 0x89) decoded = DecodePngIntoTexture(*this, bytes, length, kTexFormatARGB32);
  }
  if (!decoded) {
    // A failed decode may already have resized or partly filled the texture, so it is set up
    // afresh here rather than reused.
    if (!InitTexture(8, 8, kTexFormatRGB24, 0, 1, -1, 0)) return false;
    UnshareTextureData();
    uint8_t* p = m_TexData->pixels.data();
    // p runs through the 8 x 8 x 3 = 192 bytes without a gap. A 'W' gives 255, 255, 255 and any
    // other letter 255, 0, 0.
    for (const char* row : kPlaceholderRows)
      for (int x = 0; x < 8; ++x, p += 3) p[0] = 255, p[1] = p[2] = row[x] == 'W' ? 255 : 0;
    ErrorStringObject(bytes && length ? "LoadImage: the image data could not be decoded (an unknown or damaged "
                                        "file, or sides above 4096); the texture shows the placeholder"
                                      : "LoadImage: no image data; the texture shows the placeholder",
                      GetInstanceID());
  }
  // Applies to the placeholder too, and is set before the rebuild and upload that end the call.
  if (markNonReadable) m_IsReadable = false, m_ChangedByScript = true;
  RebuildMipMapsAndUpload();
  return decoded;
}

bool EncodeImageToPng(const ImageView& image, dynamic_array<uint8_t>& output) {
  if (!image.IsValid()) return false;
  const int32_t target = HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
  OwnedImage copy;
  const ImageView source = ConvertedForEncode(image, target, copy);
  // Headroom for the first chunks; it changes the capacity, not the size measured next.
  output.reserve(output.size() + 4096);
  // The array may already hold data, so success is judged by growth from this mark and not by the
  // size alone.
  const size_t before = output.size();
  VeltoPngEncode(source.GetPixels(), uint32_t(source.GetWidth()), uint32_t(source.GetHeight()),
                 size_t(source.GetRowBytes()), target == kTexFormatRGBA32, &AppendCallback, &output);
  return output.size() > before;
}

// Every source goes through RGB24, so alpha is dropped; the quality is handed to the library as
// given.
bool EncodeImageToJpeg(const ImageView& image, dynamic_array<uint8_t>& output, int32_t quality) {
  if (!image.IsValid()) return false;
  OwnedImage copy;
  const ImageView source = ConvertedForEncode(image, kTexFormatRGB24, copy);
  const size_t before = output.size();
  VeltoJpegEncode(source.GetPixels(), uint32_t(source.GetWidth()), uint32_t(source.GetHeight()),
                  size_t(source.GetRowBytes()), quality, &AppendCallback, &output);
  return output.size() > before;
}
