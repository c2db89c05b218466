#pragma once
// The abstract base of every sampled image (2D, cube, volume and render textures): the sampling
// settings, the device texture id, colour space and usage value, texel size and mip count, and
// the rules that push sampling state to the device. Also the process-wide texture state: the
// map from texture ids to textures, the global texture quality (top mip levels uploads skip)
// and the anisotropy limits that follow the quality level.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Textures/TextureSettings.h"

class ImageView;

/// Texture dimensions answered by GetDimension.
enum : int32_t { kTextureDimension2D = 2, kTextureDimension3D = 3, kTextureDimensionCube = 4 };
/// Shadow sampling modes: depth comparison on, off, or left as the device has it.
enum : int32_t { kShadowSamplingCompareDepths = 0, kShadowSamplingRawDepth = 1, kShadowSamplingNone = 2 };
/// The procedural texture's class (rebuilt by its procedural material, never reloaded here).
inline constexpr int32_t kProceduralTextureClassID = 186;

class Texture : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS(Texture, NamedObject)

 public:
  Texture(MemoryLabel label, ObjectCreationMode mode);
  ~Texture() override;

  // --- object operations -------------------------------------------------------------------------
  /// Erases the id from the texture map, releases it through the device and zeroes it.
  void OnBeforeDestroy() override;
  /// Clamps the filter mode into 0-2 and the wrap mode into 0-1.
  void CheckConsistency() override;
  /// Usage value and colour space back to 0.
  void ResetToDefaults() override;
  bool SkipInUnusedAssetScan() const override { return true; }

  /// Only the named part; subclasses move their own fields after it.
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  // --- texture operations, in slot order ---------------------------------------------------------
  virtual int32_t GetDimension() const = 0;
  virtual int32_t GetShadowSamplingMode() const { return kShadowSamplingNone; }
  virtual TextureID GetTextureId() const { return m_TextureId; }
  virtual int32_t GetDataWidth() const = 0;
  virtual int32_t GetDataHeight() const = 0;
  virtual bool CanKeepNonPowerOfTwoSize() const { return false; }
  virtual int32_t GetDeviceWidth() const { return GetDataWidth(); }
  virtual int32_t GetDeviceHeight() const { return GetDataHeight(); }
  virtual bool HasMipMap() const { return m_MipCount > 1; }
  virtual int32_t CountMipmaps() const { return m_MipCount; }
  /// Applies the settings to the texture id on the upload device.
  virtual void PushSamplingSettings();
  virtual void UnloadFromDevice(bool force) = 0;
  virtual void UploadToDevice() = 0;
  /// Copies the texture's pixels into a CPU image.
  virtual bool ExtractImage(ImageView& image, int32_t blitMode, bool useMatchingMip, int32_t imageIndex) = 0;

  // --- settings: each setter pushes the sampling state only when the value changes ---------------
  const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
  GLTextureSettings& GetSettings() { return m_TextureSettings; }
  void SetFilterMode(int32_t mode);
  void SetAnisoLevel(int32_t level);
  void SetWrapMode(int32_t mode);
  void SetLightmapFormat(int32_t value);
  void SetColorSpace(int32_t value);
  /// Stores the colour space without pushing settings.
  void SetStoredColorSpace(int32_t value) { m_ColorSpace = value; }
  int32_t GetLightmapFormat() const { return m_UsageMode; }
  int32_t GetColorSpace() const { return m_ColorSpace; }
  float GetTexelSizeX() const { return m_TexelSizeX; }
  float GetTexelSizeY() const { return m_TexelSizeY; }

  // --- process-wide state ------------------------------------------------------------------------
  /// Skips the given number of top mip levels in uploads; with reloadTextures every texture
  /// (but procedural ones) is unloaded and uploaded again. The same level changes nothing.
  static void SetGlobalTextureQuality(int32_t level, bool reloadTextures);
  static int32_t GetGlobalTextureQuality();
  /// Unloads and/or uploads every live texture but procedural ones, when device resources are
  /// recreated.
  static void ReloadAllTextures(bool unload, bool upload);
  /// The quality level's anisotropic mode; when it applies, every texture pushes its settings.
  static void SetAnisotropicFilteringMode(int32_t mode, bool force);
  static void SetGlobalAnisoLimits(int32_t minimum, int32_t maximum);
  static void GetGlobalAnisoLimits(int32_t& minimum, int32_t& maximum);

  // --- the texture map: id to the texture that uses it (main thread, not locked) -----------------
  /// Records (id, texture) unless the id is present; an existing entry stays.
  static void TextureIdMapInsert(TextureID id, Texture* texture);
  static void TextureIdMapErase(TextureID id);
  /// The texture registered under the id, or null.
  static Texture* FindTextureByID(TextureID id);
  static size_t TextureIdMapSize();

  /// Class callbacks: the texture map is made at registration and destroyed at cleanup.
  static void InitializeClass();
  static void CleanupClass();

 protected:
  /// Recomputes the texel size from the device size.
  void UpdateTexelSize();
  /// A new texture id from the render-thread device (or the process counter without one).
  static TextureID AllocateDeviceTextureId();
  /// Releases the id through the render-thread device; nothing for 0.
  static void ReleaseDeviceTextureId(TextureID id);

  GLTextureSettings m_TextureSettings;
  TextureID m_TextureId;
  int32_t m_UsageMode = 0;   // "m_LightmapFormat"; 6 asks uploads to pad instead of scale
  int32_t m_ColorSpace = 0;  // "m_ColorSpace": 1 sRGB-encoded content, 0 linear
  float m_TexelSizeX = 1.0f, m_TexelSizeY = 1.0f;
  int32_t m_MipCount = 1;
};

template <class TransferFunction>
void Texture::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
}

/// What a texture reload asks of subsystems outside this library; installed by them.
struct TextureReloadListeners {
  /// The procedural materials rebuild their textures (with the reload's unload and upload flags).
  void (*rebuildProceduralTextures)(bool unload, bool upload) = nullptr;
  /// Every sprite refreshes its texture coordinates.
  void (*refreshSpriteTextureCoordinates)() = nullptr;
};
void SetTextureReloadListeners(const TextureReloadListeners& listeners);
/// The installed listeners, so that one subsystem can change its own entry.
TextureReloadListeners GetTextureReloadListeners();
