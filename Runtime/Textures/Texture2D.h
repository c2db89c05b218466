#pragma once
// The two-dimensional texture asset: its CPU pixels in a SharedTextureData record shared with
// uploads (copy on write), read from serialized data, and uploaded at the size the device
// stores: as they are when the device takes their size, else as a scaled copy plus a padded
// copy of the unscaled pixels for the second texture id. The CPU copy outlives the upload only
// when the texture is readable.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Textures/Texture.h"

class SharedTextureData;
struct AsyncUploadRequest;
struct AsyncUploadHandle;

/// Creation flags of Texture2D::InitTexture.
enum : uint32_t {
  kTextureCreateMipMaps = 1u << 0,
  kTextureCreateUploadFlag4 = 1u << 3,         // handed to the device as upload flag 4
  kTextureCreateUninitialized = 1u << 4,       // new pixels are not zeroed
  kTextureCreateKeepDeviceTextures = 1u << 5,  // re-creation drops only the CPU data
  kTextureCreateNoCPUData = 1u << 6,           // wraps a native device texture
};

/// The usage value that asks uploads to pad instead of scale.
inline constexpr int32_t kTextureUsagePadded = 6;
/// Sides above this are refused.
inline constexpr int32_t kMaxTextureSide = 16384;

class Texture2D : public Texture {
  VELTO_DECLARE_OBJECT_CLASS(Texture2D, Texture)

 public:
  Texture2D(MemoryLabel label, ObjectCreationMode mode);
  ~Texture2D() override;

  // --- object operations -------------------------------------------------------------------------
  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  /// Queues the upload of streamed pixels (QueueStreamedUpload).
  void CompleteLoadedData() override;
  void ResetToDefaults() override;
  size_t EstimateMemoryUsage() const override { return 192; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  // --- texture operations ------------------------------------------------------------------------
  int32_t GetDimension() const override { return m_Dimension; }
  TextureID GetTextureId() const override { return m_PaddedUploaded ? m_SecondTextureId : m_TextureId; }
  int32_t GetDataWidth() const override { return m_Width; }
  int32_t GetDataHeight() const override { return m_Height; }
  bool CanKeepNonPowerOfTwoSize() const override;
  int32_t GetDeviceWidth() const override { return m_DeviceWidth; }
  int32_t GetDeviceHeight() const override { return m_DeviceHeight; }
  void PushSamplingSettings() override;
  void UnloadFromDevice(bool force) override;
  void UploadToDevice() override;
  bool ExtractImage(ImageView& image, int32_t blitMode, bool useMatchingMip, int32_t imageIndex) override;

  // --- Texture2D operations ----------------------------------------------------------------------
  virtual void UploadTexture(bool forceCreate);
  /// Adds the upload layout (as is, or scaled and padded copies at the device size) to a
  /// request that CompleteLoadedData filled with the texture's own values.
  virtual void FillAsyncUploadRequest(AsyncUploadRequest& request);
  /// The streamed upload queued while loading (empty when none).
  AsyncUploadHandle GetAsyncUploadHandle() const;
  /// The stored format (-1, not set, reads as ARGB32).
  virtual int32_t GetTextureFormat() const { return m_Format; }
  /// Checks the size (sides up to 16384) and format, sizes the chain and makes the pixels.
  virtual bool InitTexture(int32_t width, int32_t height, int32_t format, uint32_t flags, int32_t imageCount,
                           int32_t mipCount, intptr_t nativeTexture);
  virtual void UploadChanges() { UploadTexture(false); }
  /// Rebuilds levels 1 and up of every image from level 0 (uncompressed formats).
  virtual void RebuildMipMaps();
  void RebuildMipMapsAndUpload() {
    RebuildMipMaps();
    UploadTexture(false);
  }

  // --- pixel access on the CPU copy (main thread); every failure logs and changes nothing --------
  /// Logs once why pixels cannot be accessed: degenerate, no data, or not readable.
  bool CheckReadable() const;
  void SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& color);
  /// White after any failure.
  ColorRGBAf GetPixelBilinear(int32_t image, float u, float v) const;
  void SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int64_t colorCount,
                 const ColorRGBAf* colors, int32_t mipLevel, int32_t image);
  bool GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mipLevel, ColorRGBAf* out,
                 int32_t image) const;
  bool GetPixelsB(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mipLevel, ColorRGBA32* out,
                  int32_t image) const;
  /// The whole level as RGBA32 (compressed levels decoded); capacity in pixels.
  bool GetPixels32(int32_t mipLevel, ColorRGBA32* out, int64_t capacity) const;
  /// Replaces the level when count is exactly its pixel count; else nothing.
  void SetPixels32(int32_t mipLevel, const ColorRGBA32* colors, int64_t count);
  void ApplyFromScript(bool updateMipMaps, bool makeNoLongerReadable);
  /// Reads the current render target's rectangle into level 0 of the image at (dx, dy), clipped.
  void ReadPixels(int32_t image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t dx, int32_t dy,
                  bool flipRows, bool rebuildMipMaps);
  /// PNG (kind 0) or JPEG (kind 1) bytes of level 0.
  bool EncodeTo(dynamic_array<uint8_t>& buffer, int32_t kind, int32_t quality) const;
  int32_t CountMipLevelsForScripts() const;

  /// Fills the texture from PNG or JPEG bytes (sniffed by the first byte) and uploads it; an
  /// image that cannot be decoded leaves the 8 x 8 placeholder, logs why and answers false.
  bool LoadImageFromMemory(const uint8_t* bytes, size_t length, bool compress, bool markNonReadable);

  /// The CPU pixels (null when they are not kept).
  SharedTextureData* GetSharedData() const { return m_TexData; }
  /// Before pixels change: a record shared with the device is copied first.
  void UnshareTextureData();
  void DeleteDeviceTextures();
  bool IsReadable() const { return m_IsReadable; }
  void SetReadable(bool readable) { m_IsReadable = readable; }
  bool IsUploaded() const { return m_Uploaded; }
  /// The mark a script's apply sets when it makes the texture no longer readable: the device
  /// copy is the content, kept through unloads (dynamic font textures).
  void MarkChangedByScript() { m_ChangedByScript = true; }
  bool IsPaddedCopyUploaded() const { return m_PaddedUploaded; }
  TextureID GetMainTextureId() const { return m_TextureId; }
  TextureID GetSecondTextureId() const { return m_SecondTextureId; }
  uint32_t GetCreationFlags() const { return m_CreationFlags; }
  int32_t GetImageCount() const;
  const StreamingInfo& GetStreamData() const { return m_StreamData; }

 protected:
  void InitTextureInternal(int32_t width, int32_t height, int32_t format, int32_t imageSize, uint32_t flags,
                           int32_t imageCount, int32_t mipCount);
  void UpdatePowerOfTwoState();
  /// The main and padded buffers of an upload (each a reference the caller releases).
  void PrepareUploadBuffers(SharedTextureData*& main, SharedTextureData*& padded);
  SharedTextureData* CreateUploadBuffer(int32_t format) const;
  /// Builds and queues the asynchronous upload of the pixels that "m_StreamData" points at,
  /// once their size was checked against the stream record and the file.
  void QueueStreamedUpload();
  /// Reads the texture again from its file, keeping the run-time sampling settings.
  bool ReloadFromFile();
  /// Returns once the streamed upload (if any) has finished.
  void WaitForStreamedUpload();
  void ReleaseTextureData();
  void SetDeviceSize(int32_t width, int32_t height, bool hasMipMaps);
  int32_t EffectiveFormat() const;

  SharedTextureData* m_TexData = nullptr;
  int32_t m_Dimension = 0;
  int32_t m_Width = 0, m_Height = 0;
  int32_t m_Format = -1;
  int32_t m_DeviceWidth = 0, m_DeviceHeight = 0;
  uint32_t m_CreationFlags = 0;
  bool m_PowerOfTwo = true;
  bool m_Uploaded = false;
  bool m_PaddedUploaded = false;
  bool m_IsReadable = true;
  bool m_ReadAllowed = true;
  bool m_ChangedByScript = false;
  TextureID m_SecondTextureId;
  StreamingInfo m_StreamData;
  AsyncUploadRequest* m_UploadRequest = nullptr;  // with the completion value when queued
  int32_t m_UploadCompletion = 0;
};

/// The image view of one level of one image of the record; false for an empty record or a
/// compressed format.
bool GetImageReference(const SharedTextureData& data, int32_t image, int32_t level, ImageView& out);
/// Copies a level of the record into the destination (decoding compressed levels); blit mode 0
/// repeats the copied level's last column and row into the rest of the destination.
bool ExtractSharedImage(const SharedTextureData& data, const ImageView& destination, int32_t blitMode,
                        bool useMatchingMip, int32_t image);
/// The copy a device of another size stores: sides, bytes per image and levels in a format.
struct TextureUploadLayout {
  int32_t width = 0, height = 0;
  int32_t imageSize = 0;
  int32_t mipCount = 1;
};
TextureUploadLayout ComputeUploadLayout(int32_t width, int32_t height, int32_t format, bool hasMipMaps);
/// Fills `levels` levels of every image of the scaled copy (bilinear; null when there is
/// none) and of the padded copy (unscaled, edges repeated) from the source.
void FillUploadCopies(const SharedTextureData& source, SharedTextureData* scaled, SharedTextureData& padded,
                      int32_t levels);
/// Uploads a chain to the device, skipping the top `quality` levels (never below 8 texels a
/// side) and any level larger than the device takes; a chain too large at every level uploads
/// one ARGB32 pixel (255, 128, 128, 255).
void UploadTextureLevelsToDevice(TextureID texture, const uint8_t* bytes, size_t byteCount, int32_t width,
                                 int32_t height, int32_t mipCount, int32_t format, uint32_t uploadFlags,
                                 int32_t usageMode, int32_t colorSpace, int32_t quality, GfxDevice& device);
/// Swaps the pixel bytes of formats with multi-byte words, for data of the other byte order.
void SwapTexturePixelBytes(uint8_t* pixels, size_t size, int32_t format);
