/*
 * Keeps a volume texture's pixels in one CPU block, holding all mip levels, and mirrors them to
 * the graphics device. The block is created either by InitTexture or by reading serialized data in
 * Transfer, and both apply the same limits on sides, format and total size. Creating it drops the
 * old device texture, so the pixels reach the device only with the next Upload, through Apply or
 * OnLoadComplete. m_Uploaded records whether a device texture exists and decides both its deletion
 * and the upload flags.
 */
#include "Runtime/Textures/Texture3D.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Textures/ImageView.h"

namespace {

// A power of two has a single bit set, so v & (v - 1) is 0: 8 & 7 is 0, while 6 & 5 is 4. Zero and
// negative sides are refused by the first test.
bool IsPowerOfTwoSide(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Bytes of all levels, in 64 bits.
uint64_t VolumeBytes(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t levels) {
  // A 4x4x4 volume with 4 bytes per pixel and 3 levels takes 256 + 32 + 4 = 292 bytes. The largest
  // allowed sides would overflow 32 bits, so callers compare the 64-bit total with their limit
  // before narrowing it.
  uint64_t total = 0;
  for (int32_t m = 0; m < levels; ++m)
    total += uint64_t(GetBytesPerPixel(format)) * uint64_t(std::max(width >> m, 1)) *
             uint64_t(std::max(height >> m, 1)) * uint64_t(std::max(depth >> m, 1));
  return total;
}

// Reserves one pixel beyond dataSize; m_DataSize never includes it. The block is released by
// FreePixels under the same memory label.
uint8_t* AllocatePixels(uint32_t dataSize, int32_t format) {
  return static_cast<uint8_t*>(
      AllocateMemory(size_t(dataSize) + size_t(GetBytesPerPixel(format)), kMemTexture, 32, "", __LINE__));
}

}  // namespace

Texture3D::Texture3D(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

Texture3D::~Texture3D() {
  DeleteDeviceTexture();
  FreePixels();
}

// Clearing the pointer makes a second call harmless. m_DataSize keeps its old value, so callers
// that go on using the object must set it.
void Texture3D::FreePixels() {
  if (m_Pixels) FreeMemory(m_Pixels, kMemTexture);
  m_Pixels = nullptr;
}

// Leaves the CPU pixels alone, so a later Upload can create the texture again. The flag is cleared
// even when there is no device.
void Texture3D::DeleteDeviceTexture() {
  if (m_Uploaded)
    if (GfxDevice* device = GetMainGfxDevice()) device->DeleteTexture(m_TextureId);
  m_Uploaded = false;
}

void Texture3D::OnBeforeDestroy() {
  DeleteDeviceTexture();
  Super::OnBeforeDestroy();
}

void Texture3D::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // Upload repeats the pixel test, so other modes may also arrive there without pixels.
  if ((mode & ~4) == 0 && !m_Pixels) return;
  Upload(false);
}

void Texture3D::ResetToDefaults() {
  Super::ResetToDefaults();
  m_TextureSettings.Reset();
}

void Texture3D::UnloadFromDevice(bool) { DeleteDeviceTexture(); }

// The view covers one width by height slice at the start of the block, so the image shows the
// first depth slice of level 0.
bool Texture3D::ExtractImage(ImageView& image, int32_t blitMode, bool, int32_t) {
  if (!m_Pixels) return false;
  ImageView::Blit(image, ImageView(m_Width, m_Height, m_Width * GetBytesPerPixel(m_Format), m_Format, m_Pixels),
                  blitMode);
  return true;
}

// All checks come before the first member changes, so a refused call leaves the existing texture
// as it was.
bool Texture3D::InitTexture(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipMaps) {
  const int32_t id = GetInstanceID();
  if (!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height) || !IsPowerOfTwoSide(depth)) {
    ErrorStringObject("Texture3D has non-power of two size", id);
    return false;
  }
  if (format > 9 || !IsValidTextureFormat(format)) {
    ErrorStringObject("Invalid texture format for Texture3D", id);
    return false;
  }
  if (width > 2048 || height > 2048 || depth > 2048) {
    ErrorStringObject("Texture3D has out of range width / height / depth", id);
    return false;
  }
  const int32_t levels = mipMaps ? MipLevelCount(width, height, depth) : 1;
  const uint64_t size = VolumeBytes(width, height, depth, format, levels);
  // Sides within range can still be too large together: 2048 cubed at one byte per pixel is 2^33
  // bytes. Staying below 2^31 also lets Upload pass m_DataSize as an int32_t.
  if (size >= (uint64_t(1) << 31)) {
    ErrorStringObject("Texture3D is too large", id);
    return false;
  }
  m_Width = width, m_Height = height, m_Depth = depth, m_Format = format, m_MipCount = levels;
  uint8_t* pixels = AllocatePixels(uint32_t(size), format);
  // Gives every byte, the spare pixel included, a fixed value until real pixels are written.
  std::memset(pixels, 205, size_t(size) + size_t(GetBytesPerPixel(format)));
  FreePixels();
  // Also clears m_Uploaded, so the next Upload sends the new size with flag 2.
  DeleteDeviceTexture();
  m_Pixels = pixels;
  m_DataSize = uint32_t(size);
  m_TexelSizeX = 1.0f / float(width), m_TexelSizeY = 1.0f / float(height);
  return true;
}

void Texture3D::RebuildMipMaps() {
  if (m_MipCount != 1 && m_Pixels) BuildMipChainInPlace(m_Pixels, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::Apply(bool updateMipMaps) {
  if (updateMipMaps) RebuildMipMaps();
  Upload(false);
}

void Texture3D::Upload(bool force) {
  if (!GetGpuCapabilities().has3DTextures || !m_Pixels) return;
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  // Flag 2 is sent when the caller forces it or when no device texture exists yet.
  const uint32_t flags = (force || !m_Uploaded) ? 2u : 0u;
  device->UploadTexture3D(m_TextureId, m_Pixels, int32_t(m_DataSize), m_Width, m_Height, m_Depth, m_Format, m_MipCount,
                          flags);
  TextureIdMapInsert(m_TextureId, this);
  PushSamplingSettings();
  device->SetTextureDebugLabel(m_TextureId, GetName());
  m_Uploaded = true;
}

template <class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  // Reading goes into locals, so unchecked values never reach the members.
  int32_t width = m_Width, height = m_Height, depth = m_Depth, format = m_Format, mipCount = m_MipCount;
  uint32_t dataSize = m_DataSize;
  transfer.Transfer(width, "m_Width", 16);
  transfer.Transfer(height, "m_Height", 16);
  transfer.Transfer(depth, "m_Depth", 16);
  transfer.Transfer(format, "m_Format");
  transfer.Transfer(mipCount, "m_MipCount", 16);
  transfer.Align();
  transfer.Transfer(dataSize, "m_DataSize", 16);
  transfer.Transfer(m_TextureSettings, "m_TextureSettings");
  uint32_t bytes = m_Pixels ? m_DataSize : 0;
  transfer.TransferTypelessDataHeader(bytes, "image data", 1);
  if constexpr (TransferFunction::IsReading()) {
    // Stored data is untrusted: the sizes, the format and the byte count must agree with the
    // levels they describe, else the texture stays empty.
    FreePixels();
    // FreePixels does not reset the size, and a rejected read must not leave the old one behind.
    m_DataSize = 0;
    DeleteDeviceTexture();
    const bool sidesOk = IsPowerOfTwoSide(width) && IsPowerOfTwoSide(height) && IsPowerOfTwoSide(depth) &&
                         width <= 2048 && height <= 2048 && depth <= 2048;
    const bool formatOk = format <= 9 && IsValidTextureFormat(format);
    // The sides are tested first, so the level count is computed only from valid ones.
    const bool levelsOk = sidesOk && mipCount >= 1 && mipCount <= MipLevelCount(width, height, depth);
    const uint64_t expected = levelsOk && formatOk ? VolumeBytes(width, height, depth, format, mipCount) : 0;
    // The stored size and the header's byte count must both equal the computed total, 292 for the
    // 4x4x4 example above.
    if (!levelsOk || !formatOk || expected >= (uint64_t(1) << 31) || dataSize != expected || bytes != dataSize) {
      ErrorStringObject("Texture3D data has sizes, a format or a byte count that do not agree; the texture stays empty",
                        GetInstanceID());
      m_Width = m_Height = m_Depth = 0, m_MipCount = 1;
      transfer.TransferTypelessDataBody(bytes, nullptr);
      return;
    }
    m_Width = width, m_Height = height, m_Depth = depth, m_Format = format, m_MipCount = mipCount;
    m_Pixels = AllocatePixels(dataSize, format);
    m_DataSize = dataSize;
    // Texel sizes are not serialized, so they are derived again here as in InitTexture.
    m_TexelSizeX = 1.0f / float(width), m_TexelSizeY = 1.0f / float(height);
    transfer.TransferTypelessDataBody(bytes, m_Pixels);
  } else {
    transfer.TransferTypelessDataBody(bytes, m_Pixels);
  }
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(Texture3D)
