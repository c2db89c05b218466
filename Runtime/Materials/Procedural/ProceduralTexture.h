#pragma once
// One output map of a procedural material (class 186): it holds no pixels of its own but
// optionally a baked copy; its GPU texture is filled by a generated image, by its baked bytes,
// or by a one-pixel placeholder until one of those arrives. It carries the serialised
// description of its output, which the material copies into its block.
//
// Outside the generated class list: registered with the procedural material's class
// (RegisterProceduralClasses).

#include <cstdint>
#include <vector>

#include "Runtime/Materials/Procedural/ProceduralMaterialData.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

inline constexpr int32_t kProceduralTextureFormatNone = 62;
inline constexpr int32_t kProceduralMaterialClassIDValue = 185;
inline constexpr char kProceduralMaterialPPtrTypeName[] = "PPtr<ProceduralMaterial>";
using ProceduralMaterialReference = PPtrByClassID<kProceduralMaterialClassIDValue, kProceduralMaterialPPtrTypeName>;

struct TextureParameters {
  int32_t width = 0;
  int32_t height = 0;
  int32_t mipLevels = 0;
  int32_t textureFormat = kProceduralTextureFormatNone;
  static const char* GetTypeString() { return "TextureParameters"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(width, "width");
    transfer.Transfer(height, "height");
    transfer.Transfer(mipLevels, "mipLevels");
    transfer.Transfer(textureFormat, "textureFormat");
  }
  bool operator==(const TextureParameters&) const = default;
};

/// Upload states of the description.
enum : uint32_t {
  kProceduralUploadNone = 0,
  kProceduralUploadPlaceholder = 1,
  kProceduralUploadBaked = 3,
  kProceduralUploadGenerated = 4
};
/// Description flag bits the texture keeps.
enum : uint32_t { kProceduralTextureHasGpuTexture = 0x2, kProceduralTextureReplaceSource = 0x4 };

class ProceduralTexture : public Texture {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(ProceduralTexture, Texture, kProceduralTextureClassID)

 public:
  ProceduralTexture(MemoryLabel label, ObjectCreationMode mode);
  ~ProceduralTexture() override;
  /// Allocated, given an instance id, reset and woken with the mode.
  static ProceduralTexture* CreateInstance(int32_t mode, MemoryLabel label);
  /// A copy of the source's description for a cloned material (flag 0x4: it replaces the
  /// source in the material after its first generated upload).
  static ProceduralTexture* CloneForMaterial(ProceduralTexture& source, int32_t materialID,
                                             ProceduralMaterialData* owner, const char* ownerName);
  uint32_t GetSourceTextureId() const { return m_SourceTextureId; }

  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  /// Chooses the requested format from the output format.
  void CompleteLoadedData() override;
  bool SkipInUnusedAssetScan() const override { return false; }

  int32_t GetDimension() const override { return kTextureDimension2D; }
  int32_t GetDataWidth() const override { return m_Uploaded.width; }
  int32_t GetDataHeight() const override { return m_Uploaded.height; }
  bool HasMipMap() const override { return m_Uploaded.mipLevels != 1; }
  int32_t CountMipmaps() const override { return m_Uploaded.mipLevels; }
  void UnloadFromDevice(bool) override { ReleaseGpuTexture(); }
  /// Uploads the baked data when there is some; baked data already uploaded (and so emptied)
  /// is read again from the texture's file.
  void UploadToDevice() override;
  /// GetPixels32 support: the readable copy of a RAW output, converted into the image.
  bool ExtractImage(ImageView& image, int32_t blitMode, bool useMatchingMip, int32_t imageIndex) override;
  /// The readable RGBA32 copy into destination pixels (baked width x height); false (warned)
  /// when the output is not RAW or its material not readable.
  bool CopyReadablePixels(const ImageView& destination);
  /// The generating material; set once (never owning).
  void SetOwnerMaterial(ProceduralMaterialData* owner, const char* ownerName);

  void UploadGeneratedImage(SubstanceOutputImage& image);
  void UploadBakedData();
  void UploadPlaceholder();
  void ReleaseGpuTexture();
  /// Puts this texture in place of its source texture in the owner material's texture
  /// properties (a texture cloned for a cloned material, after its first generated upload).
  void ReplaceInMaterial();
  void ResetUploadedParameters() { m_Uploaded = TextureParameters(); }
  /// A material's description, keeping the texture's own flags and upload state.
  void SetOutputDesc(const ProceduralOutputDesc& desc);

  const ProceduralOutputDesc& GetOutputDesc() const { return m_Desc; }
  ProceduralOutputDesc& GetOutputDesc() { return m_Desc; }
  const TextureParameters& GetUploadedParameters() const { return m_Uploaded; }
  std::vector<uint8_t>& GetBakedData() { return m_BakedData; }
  TextureParameters& GetBakedParameters() { return m_BakedParameters; }
  int32_t GetSubstanceMaterialID() const { return m_SubstanceMaterial.GetInstanceID(); }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 private:
  int32_t UploadColorSpace() const;

  ProceduralMaterialReference m_SubstanceMaterial;
  TextureParameters m_Uploaded;
  std::vector<uint8_t> m_BakedData;
  TextureParameters m_BakedParameters;
  uint32_t m_SourceTextureId = 0;
  ProceduralMaterialData* m_Owner = nullptr;
  const char* m_OwnerName = "";
  ProceduralOutputDesc m_Desc;
};
