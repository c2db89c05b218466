/*
 * Fills an output map's GPU texture from baked bytes, a placeholder or a generated image, and
 * keeps m_Desc in step with it. Loading uploads the baked bytes if there are some, or else the
 * placeholder when nothing is on the GPU; a generated image later replaces either. Each upload
 * sets the has-texture flag and the upload state, and ReleaseGpuTexture clears both, so the state
 * must be written after a release. m_Uploaded describes the last baked or generated upload, while
 * m_BakedData also serves as the CPU copy behind pixel reads.
 */
#include "Runtime/Materials/Procedural/ProceduralTexture.h"

#include <algorithm>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Procedural/ProceduralOperations.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

ProceduralTexture::ProceduralTexture(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

ProceduralTexture::~ProceduralTexture() = default;

ProceduralTexture* ProceduralTexture::CreateInstance(int32_t mode, MemoryLabel label) {
  auto* texture = NewWithLabel<ProceduralTexture>(label, label, kCreateObjectDefault);
  // The id must exist before OnLoadComplete, which copies it into m_Desc.textureId.
  texture->AssignNewInstanceID();
  texture->ResetToDefaults();
  texture->OnLoadComplete(mode);
  return texture;
}

ProceduralTexture* ProceduralTexture::CloneForMaterial(ProceduralTexture& source, int32_t materialID,
                                                       ProceduralMaterialData* owner, const char* ownerName) {
  // The new object has no baked data yet, so its load completion gives it the placeholder until
  // its own image is generated.
  ProceduralTexture* texture = CreateInstance(4, kMemBaseObject);
  texture->m_SubstanceMaterial.SetInstanceID(materialID);
  texture->SetOwnerMaterial(owner, ownerName);
  // Flags and upload state describe the clone's own GPU texture, so they are saved before the
  // source's description overwrites them.
  uint32_t flags = texture->m_Desc.flags, state = texture->m_Desc.uploadState;
  texture->m_Desc = source.m_Desc;
  texture->m_Desc.present = source.GetDataWidth() != 0;
  texture->m_Desc.usageCopy = source.GetLightmapFormat();
  texture->m_Desc.textureId = static_cast<uint32_t>(texture->GetInstanceID());
  texture->m_Desc.uploadState = state;
  // The clone's has-texture bit survives and the replace bit is added: flags 0x2 become 0x6.
  // UploadGeneratedImage acts on the replace bit.
  texture->m_Desc.flags = (flags & ~(kProceduralTextureReplaceSource | 0x8u)) | kProceduralTextureReplaceSource;
  // ReplaceInMaterial looks for this id in the material's sheet to find the properties to switch
  // over.
  texture->m_SourceTextureId = static_cast<uint32_t>(source.GetTextureId().m_ID);
  texture->SetName(source.GetName());
  texture->SetLightmapFormat(source.GetLightmapFormat());
  texture->m_ColorSpace = source.m_ColorSpace;
  return texture;
}

void ProceduralTexture::OnBeforeDestroy() {
  ReleaseGpuTexture();
  Super::OnBeforeDestroy();
}

void ProceduralTexture::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  m_Desc.textureId = static_cast<uint32_t>(GetInstanceID());
  if (!(mode & 0x2)) (void)m_SubstanceMaterial.Dereference();
  if (m_BakedParameters.width != 0 && !m_BakedData.empty()) {
    // Baked bytes may replace nothing or a placeholder, but not a generated image: a reload in
    // state 4 leaves the GPU texture as it is.
    if (m_Desc.uploadState == kProceduralUploadNone || m_Desc.uploadState == kProceduralUploadPlaceholder)
      UploadBakedData();
  } else if (m_Desc.uploadState == kProceduralUploadNone) {
    UploadPlaceholder();
  }
  CompleteLoadedData();
}

// Derives the fields that are not serialised. The swap from format 10 to 12 goes by the usage the
// description held before this call, so previousUsage must be read before the last line overwrites
// it. Usage 3 and 4 are the ones for which ShuffleOutputs fills alpha with the map's own data.
void ProceduralTexture::CompleteLoadedData() {
  int32_t previousUsage = m_Desc.usageCopy;
  m_Desc.requestedFormat = ChooseProceduralOutputFormat(m_Desc.outputFormat);
  if (m_UsageMode == 3) m_UsageMode = 4;
  if ((previousUsage == 3 || previousUsage == 4) && m_Desc.requestedFormat == 10) m_Desc.requestedFormat = 12;
  m_Desc.usageCopy = m_UsageMode;
}

// The stored colour space counts only while linear rendering is active; otherwise uploads and
// sampler settings get 0.
int32_t ProceduralTexture::UploadColorSpace() const {
  return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}

void ProceduralTexture::UploadToDevice() {
  // m_BakedParameters outlives the bytes that UploadBakedData clears. Width 0 therefore means
  // there was no baked copy, while a width with empty data means the copy has to be read again.
  if (m_BakedParameters.width == 0) return;
  if (!m_BakedData.empty()) {
    UploadBakedData();
    return;
  }
  // The baked bytes left with their first upload: the file has them (its load completion
  // uploads them again when nothing is on the GPU).
  if (PersistentManager* files = GetPersistentManager()) files->ReloadFromDisk(*this);
}

void ProceduralTexture::ReplaceInMaterial() {
  // Cleared before the owner is looked up, so the replacement is tried once even if the material
  // is gone.
  m_Desc.flags &= ~kProceduralTextureReplaceSource;
  auto* owner = dynamic_cast<Material*>(InstanceIDToObjectIfLive(m_SubstanceMaterial.GetInstanceID()));
  if (!owner) return;
  // The sheet with its shader defaults; then a private copy of the shared data.
  const ShaderPropertySheet& sheet = owner->GetProperties();
  // Property names are gathered first and set afterwards, so the loop does not walk a sheet that
  // is being changed. One source texture may sit in several properties.
  std::vector<int32_t> properties;
  const int begin = sheet.GetRangeBegin(ShaderPropertySheet::kTexture);
  const int end = sheet.GetRangeBegin(ShaderPropertySheet::kBuffer);
  for (int i = begin; i < end; ++i)
    if (m_SourceTextureId != 0 && uint32_t(sheet.GetTextureAt(i).textureId) == m_SourceTextureId)
      properties.push_back(sheet.GetNameAt(i));
  // Without a private copy, the new texture would also show up in other materials that share this
  // data.
  owner->UnshareMaterialData();
  for (int32_t property : properties) owner->SetTexture(property, GetInstanceID());
}

void ProceduralTexture::UploadGeneratedImage(SubstanceOutputImage& image) {
  // The count is written back into the image, so the byte size, the parameters and the upload
  // below agree on it.
  image.mipCount = static_cast<uint8_t>(ProceduralGeneratedMipCount(image));
  int32_t format = ProceduralGeneratedTextureFormat(image.pixelFormat);
  TextureParameters incoming{image.width, image.height, image.mipCount, format};
  uint32_t flags = 0;
  // An image with the same size, mip count and format is uploaded over the existing texture. Any
  // difference, such as 512x512 becoming 256x256, deletes the old texture first.
  if (!(m_Uploaded == incoming)) {
    ReleaseGpuTexture();
    flags = 2;
  }
  uint32_t bytes = MipChainByteSize(image.width, image.height, format, image.mipCount);
  m_TexelSizeX = 1.0f / static_cast<float>(image.width);
  m_TexelSizeY = 1.0f / static_cast<float>(image.height);
  if (GfxDevice* device = GetMainGfxDeviceForUploads())
    UploadTextureLevelsToDevice(m_TextureId, static_cast<const uint8_t*>(image.buffer), bytes, image.width,
                                image.height, image.mipCount, format, flags, m_UsageMode, UploadColorSpace(),
                                GetGlobalTextureQuality(), *device);
  TextureIdMapInsert(m_TextureId, this);
  m_Desc.flags |= kProceduralTextureHasGpuTexture;
  m_Uploaded = incoming;
  // A readable material keeps level 0 of its RGBA32 outputs on the CPU.
  if (m_Owner && m_Owner->HasFlag(kProceduralFlagReadable) && format == kTexFormatRGBA32) {
    const auto* pixels = static_cast<const uint8_t*>(image.buffer);
    // CopyReadablePixels reads this copy. At 4 bytes a pixel, a 256x256 image takes 262144 bytes.
    m_BakedData.assign(pixels, pixels + size_t(image.width) * image.height * 4);
    m_BakedParameters = incoming;
  }
  // Done after the upload, so the material keeps showing the source texture until this one has its
  // image.
  if (m_Desc.flags & kProceduralTextureReplaceSource) ReplaceInMaterial();
  m_MipCount = image.mipCount;
  m_TextureSettings.Apply(m_TextureId.m_ID, kTextureDimension2D, image.mipCount != 1, UploadColorSpace(), 2);
  m_Desc.uploadState = kProceduralUploadGenerated;
}

// Needs a non-zero baked width, since the texel size divides by it; both callers in these sources
// check that first. The bytes are dropped at the end but their parameters stay, which is how
// UploadToDevice knows to read the file again.
void ProceduralTexture::UploadBakedData() {
  ReleaseGpuTexture();
  m_TexelSizeX = 1.0f / static_cast<float>(m_BakedParameters.width);
  m_TexelSizeY = 1.0f / static_cast<float>(std::max(m_BakedParameters.height, 1));
  if (GfxDevice* device = GetMainGfxDeviceForUploads())
    UploadTextureLevelsToDevice(m_TextureId, m_BakedData.data(), m_BakedData.size(), m_BakedParameters.width,
                                m_BakedParameters.height, m_BakedParameters.mipLevels, m_BakedParameters.textureFormat,
                                2, m_UsageMode, UploadColorSpace(), GetGlobalTextureQuality(), *device);
  TextureIdMapInsert(m_TextureId, this);
  m_Desc.flags |= kProceduralTextureHasGpuTexture;
  m_Desc.uploadState = kProceduralUploadBaked;
  m_TextureSettings.Apply(m_TextureId.m_ID, kTextureDimension2D, m_BakedParameters.mipLevels != 1, UploadColorSpace(),
                          2);
  m_Uploaded = m_BakedParameters;
  m_MipCount = m_Uploaded.mipLevels;
  m_BakedData.clear();
}

// Leaves m_Uploaded alone, so a texture that has only ever had the placeholder still reports width
// 0 and SetOutputDesc marks it as not present.
void ProceduralTexture::UploadPlaceholder() {
  ReleaseGpuTexture();
  static const uint8_t kPixel[4] = {0xFF, 0x00, 0x00, 0xFF};
  if (GfxDevice* device = GetMainGfxDeviceForUploads())
    device->UploadTexture2D(m_TextureId, kTexDim2D, kPixel, 4, 1, 1, kTexFormatARGB32, 1, 1, m_UsageMode, 0);
  TextureIdMapInsert(m_TextureId, this);
  m_Desc.flags |= kProceduralTextureHasGpuTexture;
  m_Desc.uploadState = kProceduralUploadPlaceholder;
  m_TextureSettings.Apply(m_TextureId.m_ID, kTextureDimension2D, false, 0, 2);
}

// Can be called repeatedly: the flag guards the delete, and the state returns to none either way.
// m_Uploaded keeps its old values; ResetUploadedParameters clears those.
void ProceduralTexture::ReleaseGpuTexture() {
  if (m_Desc.flags & kProceduralTextureHasGpuTexture) {
    if (GfxDevice* device = GetMainGfxDeviceForUploads()) device->DeleteTexture(m_TextureId);
    m_Desc.flags &= ~kProceduralTextureHasGpuTexture;
  }
  m_Desc.uploadState = kProceduralUploadNone;
}

// The first non-null owner wins and later calls do nothing. The name is kept as a pointer, not
// copied, so the caller's string must outlive this texture's use of it.
void ProceduralTexture::SetOwnerMaterial(ProceduralMaterialData* owner, const char* ownerName) {
  if (m_Owner) return;
  m_Owner = owner;
  m_OwnerName = ownerName ? ownerName : "";
}

bool ProceduralTexture::CopyReadablePixels(const ImageView& destination) {
  if (m_Desc.outputFormat != 1) {
    WarningString(FormatString("Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.",
                               m_OwnerName));
    return false;
  }
  if (m_Owner && !m_Owner->HasFlag(kProceduralFlagReadable)) {
    WarningString(
        FormatString("The isReadable property of Substance %s should be set to true in order to use GetPixels32 on its "
                     "texture outputs.",
                     m_OwnerName));
    return false;
  }
  // Bytes are empty after a baked upload, so this case fails without a warning of its own;
  // ExtractImage then logs the error.
  if (m_BakedData.empty() ||
      (m_BakedParameters.textureFormat != kTexFormatRGBA32 && m_BakedParameters.textureFormat != kTexFormatARGB32))
    return false;
  // Guards the read below, which takes rows of width * 4 bytes: a 64x64 copy needs at least 16384.
  if (m_BakedData.size() < size_t(m_BakedParameters.width) * m_BakedParameters.height * 4) return false;
  ImageView source(m_BakedParameters.width, m_BakedParameters.height, m_BakedParameters.width * 4,
                   m_BakedParameters.textureFormat, m_BakedData.data());
  ImageView::CopyConverted(destination, source);
  return true;
}

bool ProceduralTexture::ExtractImage(ImageView& image, int32_t blitMode, bool, int32_t) {
  bool ok = false;
  if (image.GetPixels()) {
    if (image.GetFormat() == kTexFormatRGBA32) {
      ok = CopyReadablePixels(image);
    } else {
      // Other formats go through an RGBA32 image of the baked size, and blitMode applies only to
      // the second conversion.
      OwnedImage temporary(m_BakedParameters.width, m_BakedParameters.height, kTexFormatRGBA32);
      ok = CopyReadablePixels(temporary);
      if (ok) ImageView::CopyConverted(image, temporary, blitMode);
    }
  }
  if (!ok) ErrorStringObject("Texture data not accessible.", Object::GetInstanceID());
  return ok;
}

// Flags, upload state and texture id belong to this object's GPU texture and survive the new
// description; presence is worked out again from the last upload.
void ProceduralTexture::SetOutputDesc(const ProceduralOutputDesc& desc) {
  uint32_t flags = m_Desc.flags, state = m_Desc.uploadState, id = m_Desc.textureId;
  m_Desc = desc;
  m_Desc.flags = flags;
  m_Desc.uploadState = state;
  m_Desc.textureId = id;
  m_Desc.present = m_Uploaded.width != 0;
}

// The order of these calls and the alignment points define the serialised layout. Flags, upload
// state and texture id are left out because they only hold for the running object.
template <class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_SubstanceMaterial, "m_SubstanceMaterial");
  transfer.Transfer(m_Desc.outputUID, "m_SubstanceTextureUID");
  transfer.Transfer(m_Desc.usage, "Type");
  transfer.Transfer(m_Desc.alphaSource, "AlphaSource");
  transfer.Transfer(m_Desc.alphaSourceUID, "m_AlphaSourceUID");
  transfer.Transfer(m_Desc.alphaIsGreyscale, "AlphaSourceIsGrayscale");
  transfer.Transfer(m_Desc.alphaInverted, "m_AlphaSourceIsInverted");
  transfer.Align();
  transfer.Transfer(m_Desc.mipCount, "m_Mipmaps");
  transfer.Transfer(m_Desc.outputFormat, "Format");
  // Runs right after the transfer, so CompleteLoadedData chooses from the converted value.
  m_Desc.outputFormat = ReadProceduralOutputFormat(m_Desc.outputFormat);
  transfer.Transfer(m_TextureSettings, "m_TextureSettings");
  transfer.Transfer(m_BakedData, "m_BakedData");
  transfer.Align();
  transfer.Transfer(m_BakedParameters, "m_BakedParameters");
  transfer.Transfer(m_UsageMode, "m_LightmapFormat");
  transfer.Transfer(m_ColorSpace, "m_ColorSpace");
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(ProceduralTexture)
