/*
 * Moves two-dimensional pixel data between serialized data, a reference-counted CPU record and the
 * device. InitTexture and the reading side of Transfer check sizes, then build the record in
 * m_TexData; UploadTexture has PrepareUploadBuffers turn it into a main and a padded buffer and
 * sends one or both. Because an upload can share the record, code that changes pixels calls
 * UnshareTextureData first. m_Uploaded and m_PaddedUploaded tell which of the two device ids hold
 * a texture, and DeleteDeviceTextures relies on them. A texture that is not readable drops its
 * record at the end of an upload, so another upload needs new data first.
 */
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Logging/LogGuards.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace {

// Clearing the lowest set bit leaves zero for a single-bit value: 64 & 63 is 0, while 96 & 95 is
// 64. The sign test runs first, so zero answers false and v - 1 cannot overflow.
bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Bytes of one level in 64 bits, so that the largest sides of wide formats cannot wrap.
uint64_t LevelBytes64(int32_t width, int32_t height, int32_t format) {
  if (IsCompressedTextureFormat(format)) return ImageLevelByteSize(width, height, format);
  // Negative sides count as zero. At 16 bytes a pixel, 16384 x 16384 is 4294967296 bytes, which
  // would wrap to 0 in 32 bits.
  return uint64_t(uint32_t(std::max(width, 0))) * uint64_t(uint32_t(std::max(height, 0))) *
         uint64_t(GetBytesPerPixel(format));
}

// Sides stop at 1 while the chain goes on: 4 x 1 gives 4 x 1, 2 x 1 and 1 x 1, or 7 pixels. The
// level is a shift count, so callers bound it by MipLevelCount.
uint64_t ChainBytes64(int32_t width, int32_t height, int32_t format, int32_t levels) {
  uint64_t total = 0;
  for (int32_t i = 0; i < levels; ++i) total += LevelBytes64(std::max(width >> i, 1), std::max(height >> i, 1), format);
  return total;
}

// The texture's colour space reaches the device only while the active space is linear; otherwise 0
// is sent.
int32_t UploadColorSpace(int32_t colorSpace) { return GetActiveColorSpace() == kLinearColorSpace ? colorSpace : 0; }

// The caller owns the returned reference and must release it. With allocate false the record
// describes the image but its pixels are supplied later.
SharedTextureData* NewTextureData(MemoryLabel pixelLabel, int32_t width, int32_t height, int32_t format,
                                  int32_t imageSize, int32_t imageCount, int32_t mipCount, bool zeroFill,
                                  bool allocate) {
  // Zeroed here in one memset: the array's element-wise fill costs a texture's size in stores
  // that cannot be merged, which a font texture pays on every growth.
  SharedTextureData* data =
      NewSharedGfxData<SharedTextureData>(kMemTexture, pixelLabel, width, height, format, imageSize, imageCount,
                                          mipCount, false, allocate, size_t(GetUncompressedBytesPerPixel(format)));
  // A record made without allocation has no pixels to clear, and memset must not be given a null
  // pointer even for zero bytes.
  if (zeroFill && !data->pixels.empty()) std::memset(data->pixels.data(), 0, data->pixels.size());
  return data;
}

// Drops one reference, not necessarily the record, and nulls the caller's pointer so that a second
// call does nothing.
void ReleaseData(SharedTextureData*& data) {
  if (data) data->Release(kMemTexture);
  data = nullptr;
}

// Fills level `level` of image `image` of the destination from the source: compressed block
// rows unscaled, else through ExtractSharedImage (bilinear for the scaled buffer, copy with
// repeated edges for the padded one).
void CopyLevelForUpload(const SharedTextureData& source, SharedTextureData& destination, int32_t image, int32_t level,
                        bool unscaled) {
  const int32_t w = std::max(destination.width >> level, 1), h = std::max(destination.height >> level, 1);
  // An image starts at its index times imageSize, and a level starts after the larger levels of
  // that image. In a 64 x 32 ARGB32 image level 1 begins at byte 8192.
  uint8_t* base = destination.pixels.data() + size_t(image) * size_t(destination.imageSize) +
                  MipChainByteSize(destination.width, destination.height, destination.format, level);
  // Compressed blocks are copied without decoding, which works only because nothing is rescaled.
  // The scaled buffer does not come this way, since PrepareUploadBuffers makes it RGBA32 for
  // compressed textures.
  if (unscaled && IsCompressedTextureFormat(destination.format)) {
    // The source level is chosen by size, not by index, because the two chains can start from
    // different sides; it is clamped to the levels the source has.
    const int32_t sourceLevel =
        std::min(MipLevelForSize(source.width, source.height, w, h), std::max(source.mipCount - 1, 0));
    const int32_t sw = std::max(source.width >> sourceLevel, 1), sh = std::max(source.height >> sourceLevel, 1);
    const size_t offset = size_t(image) * size_t(source.imageSize) +
                          MipChainByteSize(source.width, source.height, source.format, sourceLevel);
    // A source too short for the level leaves the destination as it was, which is zero for buffers
    // from CreateUploadBuffer.
    if (offset + DecodedBlockBytes(source.format, sw, sh) > source.pixels.size()) return;
    CopyCompressedBlockRows(destination.format, source.pixels.data() + offset, sw, sh, base, w, h, true);
    return;
  }
  // The view only borrows the destination's memory, so the extraction writes straight into the
  // upload buffer.
  const ImageView view(w, h, RowByteCount(w, destination.format), destination.format, base);
  ExtractSharedImage(source, view, unscaled ? kImageFilterCopy : kImageFilterBilinear, true, image);
}

}  // namespace

// --- CPU pixel records ---------------------------------------------------------------------------

bool GetImageReference(const SharedTextureData& data, int32_t image, int32_t level, ImageView& out) {
  // Compressed formats are refused because a view addresses single pixels by row. A mip count of 0
  // is treated as 1, so level 0 stays reachable.
  if (data.pixels.empty() || IsCompressedTextureFormat(data.format) || image < 0 || image >= data.imageCount ||
      level < 0 || level >= std::max(data.mipCount, 1))
    return false;
  const int32_t w = std::max(data.width >> level, 1), h = std::max(data.height >> level, 1);
  const size_t offset =
      size_t(image) * size_t(data.imageSize) + MipChainByteSize(data.width, data.height, data.format, level);
  // The whole level must lie inside the pixels, not just its first byte, since callers walk every
  // row of the view.
  if (offset + size_t(ImageLevelByteSize(w, h, data.format)) > data.pixels.size()) return false;
  // The view points into the record and owns nothing, so it must not outlive the record. It is
  // writable although the record came in const; code that writes through it must first make sure
  // the record is not shared.
  out = ImageView(w, h, RowByteCount(w, data.format), data.format, const_cast<uint8_t*>(data.pixels.data()) + offset);
  return out.IsValid();
}

// Picks one level, decodes it to RGBA32 if it is compressed, then either copies it texel for texel
// and repeats its edges, or stretches it over the whole destination. The source record is not
// changed.
bool ExtractSharedImage(const SharedTextureData& data, const ImageView& destination, int32_t blitMode,
                        bool useMatchingMip, int32_t image) {
  if (!destination.IsValid() || data.pixels.empty() || image < 0 || image >= data.imageCount) return false;
  int32_t level =
      useMatchingMip ? MipLevelForSize(data.width, data.height, destination.GetWidth(), destination.GetHeight()) : 0;
  // A record with a short chain falls back to its last level when the wanted size would need a
  // smaller one.
  level = std::clamp(level, 0, std::max(data.mipCount - 1, 0));
  const int32_t w = std::max(data.width >> level, 1), h = std::max(data.height >> level, 1);
  // Declared outside the branch because source may point into its pixels until the blit is done.
  OwnedImage decoded;
  ImageView source;
  if (IsCompressedTextureFormat(data.format)) {
    const size_t offset =
        size_t(image) * size_t(data.imageSize) + MipChainByteSize(data.width, data.height, data.format, level);
    // Also keeps the remaining byte count passed to the decoder from wrapping below zero.
    if (offset >= data.pixels.size()) return false;
    // Sides are rounded up to whole 4 x 4 blocks, so a 10 x 6 level decodes into 12 x 8.
    decoded.Reformat((w + 3) / 4 * 4, (h + 3) / 4 * 4, kTexFormatRGBA32, true);
    std::memset(decoded.GetPixels(), 0, size_t(decoded.GetRowBytes()) * size_t(decoded.GetHeight()));
    if (!DecompressTextureLevel(data.format, w, h, data.pixels.data() + offset, data.pixels.size() - offset,
                                decoded.GetWidth(), decoded.GetHeight(), decoded.GetPixels()))
      return false;
    // Cuts the block rounding off again, so that texels outside the real level do not reach the
    // destination.
    source = decoded.SubRect(0, 0, w, h);
  } else if (!GetImageReference(data, image, level, source)) {
    return false;
  }
  if (blitMode == kImageFilterCopy) {
    // The level lands at (0, 0) unscaled. For a 100 x 60 level in a 128 x 64 destination, columns
    // 100 to 127 then repeat column 99 and rows 60 to 63 repeat row 59.
    ImageView::Blit(destination.SubRect(0, 0, w, h), source, kImageFilterCopy);
    ReplicateImageEdges(destination, w, h);
  } else {
    ImageView::Blit(destination, source, blitMode);
  }
  return true;
}

void UploadTextureLevelsToDevice(TextureID texture, const uint8_t* bytes, size_t byteCount, int32_t width,
                                 int32_t height, int32_t mipCount, int32_t format, uint32_t uploadFlags,
                                 int32_t usageMode, int32_t colorSpace, int32_t quality, GfxDevice& device) {
  // Quality asks for a number of levels to skip; the loop backs off until both sides are at least
  // 8 or nothing is skipped. A 64 x 16 texture at quality 3 would give 8 x 2, then 16 x 4, and
  // settles on 32 x 8 with one level skipped.
  int32_t skip = std::clamp(quality, 0, std::max(mipCount - 1, 0));
  while (skip >= 1 && (std::max(width >> skip, 1) < 8 || std::max(height >> skip, 1) < 8)) --skip;
  size_t offset = 0;
  // Steps to the next smaller level. The offset must grow before the sides are halved, since it
  // needs the size of the level being left behind.
  auto advance = [&] {
    offset += ImageLevelByteSize(width, height, format);
    width = std::max(width / 2, 1), height = std::max(height / 2, 1);
    --mipCount;
  };
  for (int32_t i = 0; i < skip; ++i) advance();
  const int32_t maximum = GetGpuCapabilities().maxTextureSize;
  // Reads the current sides, which advance changes, so it is asked again after each step. A
  // reported maximum of 0 or less means no limit.
  auto tooLarge = [&] { return maximum > 0 && (width > maximum || height > maximum); };
  while (mipCount > 0 && tooLarge()) advance();
  // Without a usable level or any bytes left, a single pixel is sent so that the id still gets
  // content. The offset test also protects the subtraction in the upload below.
  if (mipCount <= 0 || tooLarge() || offset >= byteCount) {
    static const uint8_t kPlaceholder[4] = {255, 128, 128, 255};
    device.UploadTexture2D(texture, kTexDim2D, kPlaceholder, 4, 1, 1, kTexFormatARGB32, 1, uploadFlags, usageMode,
                           colorSpace);
    return;
  }
  // The device takes a signed 32-bit byte count, so the remaining size is capped before the
  // conversion.
  device.UploadTexture2D(texture, kTexDim2D, bytes + offset, int32_t(std::min<size_t>(byteCount - offset, INT32_MAX)),
                         width, height, format, mipCount, uploadFlags, usageMode, colorSpace);
}

// Works in place: 16-bit formats swap neighbouring bytes, and float formats reverse each group of
// four, so bytes 1 2 3 4 become 4 3 2 1. Other formats are left untouched, and so is an incomplete
// word at the end.
void SwapTexturePixelBytes(uint8_t* pixels, size_t size, int32_t format) {
  if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444) {
    for (size_t i = 0; i + 1 < size; i += 2) std::swap(pixels[i], pixels[i + 1]);
  } else if (format == kTexFormatARGBFloat) {
    for (size_t i = 0; i + 3 < size; i += 4)
      std::swap(pixels[i], pixels[i + 3]), std::swap(pixels[i + 1], pixels[i + 2]);
  }
}

// --- Texture2D -----------------------------------------------------------------------------------

Texture2D::Texture2D(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {
  // The second id is reserved up front, but GetTextureId hands it out only once a padded copy was
  // uploaded.
  m_SecondTextureId = AllocateDeviceTextureId();
}

// After OnBeforeDestroy the upload flags are already false, so the device part does nothing the
// second time.
Texture2D::~Texture2D() {
  DeleteDeviceTextures();
  ReleaseTextureData();
}

void Texture2D::OnBeforeDestroy() {
  // A streamed upload must finish before the device textures and ids it may be using go away.
  WaitForStreamedUpload();
  // Forced, because a texture marked as changed by script would otherwise be kept. It must also
  // run before the second id is released, since deleting the padded texture needs that id.
  UnloadFromDevice(true);
  TextureIdMapErase(m_SecondTextureId);
  ReleaseDeviceTextureId(m_SecondTextureId);
  m_SecondTextureId = TextureID();
  Super::OnBeforeDestroy();
}

void Texture2D::ResetToDefaults() {
  Super::ResetToDefaults();
  m_TextureSettings.Reset();
}

int32_t Texture2D::EffectiveFormat() const { return m_Format == -1 ? int32_t(kTexFormatARGB32) : m_Format; }

int32_t Texture2D::GetImageCount() const { return m_TexData ? m_TexData->imageCount : 1; }

// Reads m_Format through EffectiveFormat, so the format must be assigned before this call.
void Texture2D::SetDeviceSize(int32_t width, int32_t height, bool hasMipMaps) {
  m_DeviceWidth = GetDeviceTextureSize(width, hasMipMaps, EffectiveFormat());
  m_DeviceHeight = GetDeviceTextureSize(height, hasMipMaps, EffectiveFormat());
}

void Texture2D::ReleaseTextureData() { ReleaseData(m_TexData); }

// With a single reference the record is already private and stays. Otherwise this texture moves to
// its own copy while the other holders keep the old pixels. Pointers taken from m_TexData earlier
// must be fetched again afterwards.
void Texture2D::UnshareTextureData() {
  if (!m_TexData || m_TexData->GetRefCount() == 1) return;
  const SharedTextureData& old = *m_TexData;
  // Neither allocated nor zeroed, because the assignment below brings in the pixels.
  SharedTextureData* copy = NewTextureData(old.pixels.get_memory_label(), old.width, old.height, old.format,
                                           old.imageSize, old.imageCount, old.mipCount, false, false);
  copy->pixels = old.pixels;
  // Released only after the copy: old refers into this record, which another holder may let go of
  // at any time.
  ReleaseTextureData();
  m_TexData = copy;
}

bool Texture2D::InitTexture(int32_t width, int32_t height, int32_t format, uint32_t flags, int32_t imageCount,
                            int32_t mipCount, intptr_t nativeTexture) {
  // The unsigned comparison catches negative sides too: -1 becomes 4294967295. Zero passes.
  if (uint32_t(width) > uint32_t(kMaxTextureSide) || uint32_t(height) > uint32_t(kMaxTextureSide)) {
    ErrorStringObject("Texture has out of range width / height", GetInstanceID());
    return false;
  }
  if (ErrorStringObjectIf(!IsValidTextureFormat(format), "TextureFormat is invalid!", GetInstanceID())) return false;
  const bool mips = (flags & kTextureCreateMipMaps) != 0;
  uint64_t imageSize = 0;
  // A mip count of -1 asks for the full chain. The level count follows the device size but the
  // bytes follow the texture's own size: a side of 100 stored as 128 counts 8 levels, while the
  // data holds the 7 from 100 down to 1.
  if (mipCount == -1 && mips) {
    mipCount = MipLevelCount(GetDeviceTextureSize(width, true, format), GetDeviceTextureSize(height, true, format), 1);
    imageSize = ChainBytes64(width, height, format, MipLevelCount(width, height, 1));
  } else if (mipCount == -1) {
    mipCount = 1;
    imageSize = LevelBytes64(width, height, format);
  } else {
    // An explicit level count does not shrink the allocation: with mipmaps on, the full chain is
    // reserved, because RebuildMipMaps writes all of it and gives up on a shorter image.
    imageSize = mips ? ChainBytes64(width, height, format, MipLevelCount(width, height, 1))
                     : LevelBytes64(width, height, format);
  }
  // The whole allocation (and one image, kept in a signed field) must fit.
  const uint64_t total = imageSize * uint64_t(uint32_t(imageCount));
  // One 16384 x 16384 ARGB32 image without mipmaps takes 1073741824 bytes and passes; four of them
  // reach 4294967296 and are refused. The texture is still unchanged at this point.
  if (imageCount < 1 || imageSize > uint64_t(INT32_MAX) ||
      total + uint64_t(GetUncompressedBytesPerPixel(format)) > uint64_t(UINT32_MAX))
    return false;
  if (nativeTexture != 0) {
    if (GfxDevice* device = GetMainGfxDeviceForUploads())
      device->AdoptExternalTexture(m_TextureId, reinterpret_cast<void*>(nativeTexture), kTexDim2D);
    // The native texture is the content, so no CPU record is made and UploadTexture has nothing to
    // send.
    flags |= kTextureCreateNoCPUData;
  }
  InitTextureInternal(width, height, format, int32_t(imageSize), flags, imageCount, mipCount);
  return true;
}

// Replaces whatever the texture held. The order matters: the format is set before SetDeviceSize
// reads it, the device size before the mip count is checked against it, and the mip count before
// the record is made with it.
void Texture2D::InitTextureInternal(int32_t width, int32_t height, int32_t format, int32_t imageSize, uint32_t flags,
                                    int32_t imageCount, int32_t mipCount) {
  ReleaseTextureData();
  if (!(flags & kTextureCreateKeepDeviceTextures)) DeleteDeviceTextures();
  m_CreationFlags = flags;
  m_Dimension = kTextureDimension2D;
  m_Width = width, m_Height = height, m_Format = format;
  SetDeviceSize(width, height, (flags & kTextureCreateMipMaps) != 0);
  m_MipCount = 1;
  // A count the device size cannot have falls back to 1, not to the largest possible: a 64 x 64
  // device size has 7 levels, so a request for 9 yields one.
  if (mipCount >= 1 && MipLevelCount(m_DeviceWidth, m_DeviceHeight, 1) >= mipCount) m_MipCount = mipCount;
  if (!(flags & kTextureCreateNoCPUData)) {
    // Pixels stay under the cache label when the texture itself was allocated there.
    const MemoryLabel label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
    m_TexData = NewTextureData(label, width, height, format, imageSize, imageCount, m_MipCount,
                               !(flags & kTextureCreateUninitialized), true);
  }
  UpdateTexelSize();
  UpdatePowerOfTwoState();
}

// Overrides the wrap mode when a restricted device gets odd sides without mipmaps. It must
// therefore run after the sampling settings were loaded, as it does in Transfer.
void Texture2D::UpdatePowerOfTwoState() {
  m_PowerOfTwo = IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height);
  if (!m_PowerOfTwo && !HasMipMap() && GetGpuCapabilities().npotSupport == kNPOTRestricted)
    m_TextureSettings.wrapMode = 1;
}

// Answers for the device and format, not for the present sides. With restricted support, odd sides
// are kept only without mipmaps, and for compressed formats only if the device does not insist on
// powers of two.
bool Texture2D::CanKeepNonPowerOfTwoSize() const {
  const GpuCapabilities& caps = GetGpuCapabilities();
  if (caps.npotSupport == kNPOTNone) return false;
  if (caps.npotSupport == kNPOTRestricted && caps.compressedTexturesNeedPOT &&
      IsCompressedTextureFormat(EffectiveFormat()))
    return false;
  return HasMipMap() ? caps.npotSupport == kNPOTFull : true;
}

void Texture2D::PushSamplingSettings() {
  Super::PushSamplingSettings();
  // The second id is a device texture of its own and needs the settings applied separately, once
  // it exists.
  if (m_PaddedUploaded)
    m_TextureSettings.Apply(uint32_t(m_SecondTextureId.m_ID), GetDimension(), HasMipMap(),
                            UploadColorSpace(m_ColorSpace), GetShadowSamplingMode());
}

// The byte size is for one image, not for all of them. A device size of 128 x 64 in ARGB32 with
// mipmaps has 8 levels and 43692 bytes.
TextureUploadLayout ComputeUploadLayout(int32_t width, int32_t height, int32_t format, bool hasMipMaps) {
  TextureUploadLayout layout;
  layout.width = GetDeviceTextureSize(width, hasMipMaps, format);
  layout.height = GetDeviceTextureSize(height, hasMipMaps, format);
  layout.mipCount = hasMipMaps ? MipLevelCount(layout.width, layout.height, 1) : 1;
  layout.imageSize = int32_t(hasMipMaps ? FullMipChainByteSize(layout.width, layout.height, format)
                                        : ImageLevelByteSize(layout.width, layout.height, format));
  return layout;
}

void FillUploadCopies(const SharedTextureData& source, SharedTextureData* scaled, SharedTextureData& padded,
                      int32_t levels) {
  for (int32_t image = 0; image < source.imageCount; ++image)
    for (int32_t level = 0; level < levels; ++level) {
      // Each copy is bounded by its own mip count, because the source may count more levels than
      // either of them.
      if (scaled && level < scaled->mipCount) CopyLevelForUpload(source, *scaled, image, level, false);
      if (level < padded.mipCount) CopyLevelForUpload(source, padded, image, level, true);
    }
}

// Zero-filled, since a level that CopyLevelForUpload cannot supply is left unwritten.
SharedTextureData* Texture2D::CreateUploadBuffer(int32_t format) const {
  const TextureUploadLayout layout = ComputeUploadLayout(m_Width, m_Height, format, HasMipMap());
  return NewTextureData(kMemTexture, layout.width, layout.height, format, layout.imageSize, GetImageCount(),
                        layout.mipCount, true, true);
}

// Yields two references that the caller releases independently, whichever path is taken. The
// buffers are either the record itself twice, or a scaled and a padded copy, or, for padded usage,
// the padded copy as main.
void Texture2D::PrepareUploadBuffers(SharedTextureData*& main, SharedTextureData*& padded) {
  if (m_Dimension == 1) m_Dimension = kTextureDimension2D;
  const int32_t format = EffectiveFormat(), block = GetTextureFormatBlockSize(format);
  // The record can go up as it is only if its sides are whole blocks and the device takes them.
  // With 4-texel blocks a 130-texel side leaves 2 over and forces copies.
  if (m_Width % block == 0 && m_Height % block == 0 && (m_PowerOfTwo || CanKeepNonPowerOfTwoSize())) {
    // One reference for main and one for padded, on top of the one m_TexData keeps.
    m_TexData->AddRef();
    m_TexData->AddRef();
    main = padded = m_TexData;
    m_TexelSizeX = 1.0f / float(std::max(m_Width, 1)), m_TexelSizeY = 1.0f / float(std::max(m_Height, 1));
    return;
  }
  const bool padOnly = m_UsageMode == kTextureUsagePadded;
  // Scaling produces plain pixels, so a compressed texture's scaled copy is RGBA32; the padded
  // copy can keep the format because its blocks are copied whole.
  main = padOnly ? nullptr : CreateUploadBuffer(IsCompressedTextureFormat(format) ? int32_t(kTexFormatRGBA32) : format);
  padded = CreateUploadBuffer(format);
  FillUploadCopies(*m_TexData, main, *padded, std::max(m_TexData->mipCount, 1));
  if (padOnly) {
    // The record takes the padded slot with an extra reference, so the caller can release both
    // slots without knowing which case it got.
    main = padded;
    m_TexData->AddRef();
    padded = m_TexData;
  }
}

// Sends the main buffer to the first id and, when the device size differs from the texture's, the
// padded one to the second. Zero sides or a missing device end it quietly before any buffer is
// made.
void Texture2D::UploadTexture(bool forceCreate) {
  if (ErrorStringObjectIf(!m_TexData, "No texture data available to upload", GetInstanceID())) return;
  if (m_Width == 0 || m_Height == 0) return;
  GfxDevice* device = GetMainGfxDeviceForUploads();
  if (!device) return;
  SharedTextureData *main = nullptr, *padded = nullptr;
  PrepareUploadBuffers(main, padded);
  if (m_UsageMode == kTextureUsagePadded) {
    m_DeviceWidth = main->width, m_DeviceHeight = main->height;
    UpdateTexelSize();
  }
  // Never more levels than the buffer holds.
  const int32_t levels = std::min(HasMipMap() ? MipLevelCount(m_DeviceWidth, m_DeviceHeight, 1) : 1, main->mipCount);
  const uint32_t flag4 = (m_CreationFlags & kTextureCreateUploadFlag4) ? 4u : 0u;
  const int32_t colorSpace = UploadColorSpace(m_ColorSpace);
  const int32_t quality = GetGlobalTextureQuality();
  // Sends the first image only, as the byte count is capped at one imageSize. The flags are 3 for
  // a first or forced upload and 1 for a repeat. Sampling settings follow the upload, once the id
  // has content.
  auto upload = [&](TextureID id, SharedTextureData& buffer, bool created, uint32_t extra) {
    const uint32_t flags = ((forceCreate || !created) ? 3u : 1u) | flag4 | extra;
    const size_t bytes = std::min(buffer.pixels.size(), size_t(uint32_t(buffer.imageSize)));
    UploadTextureLevelsToDevice(id, buffer.pixels.data(), bytes, buffer.width, buffer.height,
                                std::min(levels, buffer.mipCount), buffer.format, flags, m_UsageMode, colorSpace,
                                quality, *device);
    TextureIdMapInsert(id, this);
    m_TextureSettings.Apply(uint32_t(id.m_ID), GetDimension(), buffer.mipCount > 1, colorSpace,
                            GetShadowSamplingMode());
  };
  upload(m_TextureId, *main, m_Uploaded, m_IsReadable ? 16u : 0u);
  m_Uploaded = true;
  device->ReleaseSharedTextureData(main);
  // The padded copy matters only if the main one was scaled; otherwise its reference is simply
  // dropped.
  if ((m_Width == m_DeviceWidth && m_Height == m_DeviceHeight) || m_UsageMode == kTextureUsagePadded) {
    ReleaseData(padded);
  } else {
    // Read before the flag is raised, so that the first padded upload still takes the creating
    // flags.
    const bool created = m_PaddedUploaded;
    m_PaddedUploaded = true;
    upload(m_SecondTextureId, *padded, created, 0u);
    device->ReleaseSharedTextureData(padded);
  }
  device->SetTextureDebugLabel(m_TextureId, GetName());
  // Drops only this texture's reference; a buffer still held elsewhere stays alive.
  if (!m_IsReadable) ReleaseTextureData();
}

void Texture2D::RebuildMipMaps() {
  if (!m_TexData || !HasMipMap()) return;
  if (IsCompressedTextureFormat(m_TexData->format)) {
    ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
    return;
  }
  if (m_TexData->imageCount < 1 || m_TexData->pixels.empty()) return;
  // The record may be shared with an upload, and the rebuild writes in place. The reference below
  // is taken afterwards because this call can replace the record.
  UnshareTextureData();
  SharedTextureData& data = *m_TexData;
  // The chain builder writes every level of the data's full chain; an image holding fewer
  // bytes (stored data with a shorter chain) is left as it is.
  if (uint64_t(uint32_t(data.imageSize)) < FullMipChainByteSize(data.width, data.height, data.format)) return;
  for (int32_t image = 0; image < data.imageCount; ++image)
    BuildMipChainInPlace(data.pixels.data() + size_t(image) * size_t(data.imageSize), data.width, data.height, 1,
                         data.format);
}

void Texture2D::DeleteDeviceTextures() {
  GfxDevice* device = GetMainGfxDeviceForUploads();
  if (device && m_Uploaded) device->DeleteTexture(m_TextureId);
  if (device && m_PaddedUploaded) device->DeleteTexture(m_SecondTextureId);
  // Cleared even without a device, so the next UploadTexture creates the textures anew.
  m_Uploaded = m_PaddedUploaded = false;
}

void Texture2D::UnloadFromDevice(bool force) {
  if (m_ChangedByScript && !force) return;
  DeleteDeviceTextures();
}

bool Texture2D::ExtractImage(ImageView& image, int32_t blitMode, bool useMatchingMip, int32_t imageIndex) {
  if (ErrorStringObjectIf(!m_TexData, "Texture is not accessible.", GetInstanceID())) return false;
  return ExtractSharedImage(*m_TexData, image, blitMode, useMatchingMip, imageIndex);
}

// One body serves reading and writing, so the order, names and flags of these calls are the stored
// layout. Sizes and format pass through locals: a writer fills them from the record, and a reader
// checks them before they reach the members.
template <class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  if constexpr (TransferFunction::IsReading()) UnshareTextureData();
  // Fetched after unsharing, which may replace the record. Once a reader releases the record
  // below, this pointer is stale and only the locals may be used.
  const SharedTextureData* data = m_TexData;
  int32_t width = data ? data->width : 0, height = data ? data->height : 0;
  int32_t imageSize = data ? data->imageSize : 0, format = data ? data->format : 0;
  int32_t mipCount = data ? data->mipCount : 1, imageCount = data ? data->imageCount : 0;
  transfer.Transfer(width, "m_Width", 16);
  transfer.Transfer(height, "m_Height", 16);
  transfer.Transfer(imageSize, "m_CompleteImageSize", 16);
  transfer.Transfer(format, "m_TextureFormat", 1);
  transfer.Transfer(mipCount, "m_MipCount", 16);
  transfer.Transfer(m_IsReadable, "m_IsReadable");
  transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", 16);
  transfer.Align();
  transfer.Transfer(imageCount, "m_ImageCount", 16);
  transfer.Transfer(m_Dimension, "m_TextureDimension", 1);
  transfer.Transfer(m_TextureSettings, "m_TextureSettings");
  transfer.Transfer(m_UsageMode, "m_LightmapFormat");
  transfer.Transfer(m_ColorSpace, "m_ColorSpace");

  // Capped at the bytes of all images, the exact amount the reading side demands.
  uint32_t dataSize = data ? uint32_t(std::min<size_t>(data->pixels.size(), size_t(uint32_t(data->imageSize)) *
                                                                                size_t(uint32_t(data->imageCount))))
                           : 0;
  transfer.TransferTypelessDataHeader(dataSize, "image data", 1);
  if constexpr (TransferFunction::IsReading()) {
    // Stored data is untrusted: the format, the sides, the image size against the chain and
    // the byte count against the images must all hold, else the texture stays empty.
    ReleaseTextureData();
    DeleteDeviceTextures();
    const char* problem = nullptr;
    const int32_t effective = format == -1 ? int32_t(kTexFormatARGB32) : format;
    // The order of the tests counts: the format and sides must be known to be in range before the
    // chain is sized from them. For 100 x 100 ARGB32 with a stored count of 8, seven levels are
    // summed and the image needs at least 53260 bytes.
    if (!IsValidTextureFormat(effective))
      problem = "an invalid format";
    else if (uint32_t(width) > uint32_t(kMaxTextureSide) || uint32_t(height) > uint32_t(kMaxTextureSide))
      problem = "out of range width / height";
    // A chain made for the device size may count one level more than the data's own chain
    // (a 100-texel side has 7 levels, its 128-texel device size 8); the levels the data does
    // have must all lie inside the image.
    else if (mipCount < 1 || mipCount > MipLevelCount(width, height, 1) + 1 || imageCount < 1 || imageCount > 6 ||
             imageSize < 0 ||
             uint64_t(imageSize) <
                 ChainBytes64(width, height, effective, std::min(mipCount, MipLevelCount(width, height, 1))))
      problem = "an image size smaller than its mip chain";
    else if (dataSize != 0 && uint64_t(dataSize) != uint64_t(imageSize) * uint64_t(imageCount))
      problem = "image data of the wrong size";
    if (problem) {
      ErrorStringObject(std::string("Texture2D data has ") + problem + "; the texture stays empty", GetInstanceID());
      m_Width = m_Height = 0, m_MipCount = 1;
      m_DeviceWidth = m_DeviceHeight = 0;
      // The body is passed over without a destination, so that the stream record after it is still
      // read from its proper place.
      transfer.TransferTypelessDataBody(dataSize, nullptr);
    } else {
      // m_Format keeps a stored -1, while the record gets the effective format, since its byte
      // layout depends on it.
      m_Width = width, m_Height = height, m_Format = format, m_MipCount = mipCount;
      SetDeviceSize(width, height, mipCount > 1);
      // Stored sizes alone never make an allocation: a few bytes could otherwise ask for
      // gigabytes. Empty data is kept only for pixels streamed beside the file (checked below).
      const bool allocate = dataSize != 0;
      const MemoryLabel label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
      m_TexData = NewTextureData(label, width, height, effective, imageSize, imageCount, mipCount, true, allocate);
      UpdateTexelSize();
      UpdatePowerOfTwoState();
      // No destination is given when there are no bytes or the record's pixels could not hold
      // them.
      transfer.TransferTypelessDataBody(
          dataSize, dataSize && m_TexData->pixels.size() >= dataSize ? m_TexData->pixels.data() : nullptr);
      // Swapping has to wait until the body has been read, and uses the effective format to find
      // the word size.
      if constexpr (TransferFunction::IsSwappedRead())
        if (dataSize) SwapTexturePixelBytes(m_TexData->pixels.data(), dataSize, effective);
    }
  } else {
    transfer.TransferTypelessDataBody(dataSize, data ? const_cast<uint8_t*>(data->pixels.data()) : nullptr);
  }
  transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
  if constexpr (TransferFunction::IsReading()) {
    // Can be decided only now that the stream record is known. Pixels may be absent if a stream
    // path will supply them, or if the image size is 0 and there is nothing to supply.
    if (m_TexData && m_TexData->pixels.empty() && m_StreamData.path.empty() && m_TexData->imageSize != 0) {
      ErrorStringObject("Texture2D data has no image data and no stream; the texture stays empty", GetInstanceID());
      ReleaseTextureData();
      m_Width = m_Height = 0, m_MipCount = 1;
      m_DeviceWidth = m_DeviceHeight = 0;
    }
  }
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(Texture2D)

// The cube map's transfer moves this part first.
template void Texture2D::Transfer(BinaryWriteTransfer&);
// The body of Transfer lives in this source file, so each transfer type used from elsewhere needs
// an instantiation here to link.
template void Texture2D::Transfer(BinaryReadTransfer&);
template void Texture2D::Transfer(SwappedBinaryReadTransfer&);
template void Texture2D::Transfer(PPtrRemapTransfer&);
template void Texture2D::Transfer(TypeTreeBuildTransfer&);
template void Texture2D::Transfer(SafeReadTransfer&);
