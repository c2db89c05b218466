/*
 * Checks, uploads and mips six-faced square textures on top of the 2D texture's storage. The six
 * faces lie one after another in the shared pixel record, each imageSize bytes long, and both the
 * upload and the mip rebuild depend on that stride. Both test the record's image count and byte
 * size before they touch pixels.
 */
#include "Runtime/Textures/Cubemap.h"

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Textures/ImageView.h"

namespace {
// A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64.
bool IsPowerOfTwoSide(int32_t v) { return (v & (v - 1)) == 0; }
}  // namespace

Cubemap::Cubemap(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode), m_SourceTextures(kMemTexture) {
  m_SourceTextures.resize_initialized(6, PPtr<Texture2D>());
}

Cubemap::~Cubemap() = default;

bool Cubemap::InitTexture(int32_t width, int32_t height, int32_t format, uint32_t flags, int32_t, int32_t mipCount,
                          intptr_t nativeTexture) {
  if (!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height)) {
    ErrorStringObject("Texture has non-power of two size", GetInstanceID());
    return false;
  }
  if (width != height) {
    ErrorStringObject("Cubemap faces must be square", GetInstanceID());
    return false;
  }
  // The caller's image count is ignored and six is passed on.
  return Super::InitTexture(width, width, format, flags, 6, mipCount, nativeTexture);
}

void Cubemap::UploadTexture(bool forceCreate) {
  if (m_DeviceWidth != m_DeviceHeight || !m_TexData || m_TexData->imageCount != 6) {
    // Faces of another size or count would be read past the record: nothing is uploaded.
    ErrorStringObject("GetGLWidth() != GetGLHeight() || GetImageCount() != 6", GetInstanceID());
    return;
  }
  GfxDevice* device = GetMainGfxDeviceForUploads();
  if (!device) return;
  UnshareTextureData();
  SharedTextureData* data = m_TexData;
  // Multiplied in 64 bits so that a large face size cannot wrap and slip past the size test.
  const uint64_t total = uint64_t(uint32_t(data->imageSize)) * 6u;
  if (total > data->pixels.size()) {
    ErrorStringObject("GetGLWidth() != GetGLHeight() || GetImageCount() != 6", GetInstanceID());
    return;
  }
  // This reference keeps the pixel record alive across the upload call; ReleaseSharedTextureData
  // below is its counterpart.
  data->AddRef();
  const uint32_t flags = (forceCreate || !m_Uploaded) ? 3u : 1u;
  const int32_t colorSpace = GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
  device->UploadTextureCube(m_TextureId, data->pixels.data(), int32_t(total), data->imageSize, m_DeviceWidth,
                            data->format, m_MipCount, flags, colorSpace);
  device->ReleaseSharedTextureData(data);
  TextureIdMapInsert(m_TextureId, this);
  // Set before PushSamplingSettings, so whatever wrap mode was stored before is replaced on every
  // upload.
  m_TextureSettings.wrapMode = 1;
  PushSamplingSettings();
  m_Uploaded = true;
  device->SetTextureDebugLabel(m_TextureId, GetName());
  if (!m_IsReadable) ReleaseTextureData();
}

void Cubemap::RebuildMipMaps() {
  if (!HasMipMap()) return;
  if (IsCompressedTextureFormat(EffectiveFormat())) {
    ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
    return;
  }
  if (!m_TexData || m_TexData->imageCount != 6) {
    ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
    return;
  }
  UnshareTextureData();
  SharedTextureData& data = *m_TexData;
  // A face must hold its full mip chain and all six must fit in the record; otherwise the in-place
  // build would write past a face or the buffer.
  if (uint64_t(uint32_t(data.imageSize)) < FullMipChainByteSize(data.width, data.width, data.format) ||
      uint64_t(uint32_t(data.imageSize)) * 6u > data.pixels.size())
    return;
  for (int32_t face = 0; face < 6; ++face)
    BuildMipChainInPlace(data.pixels.data() + size_t(face) * size_t(data.imageSize), data.width, data.width, 1,
                         data.format);
}

template <class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_SourceTextures, "m_SourceTextures");
  transfer.Align();
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(Cubemap)
