#pragma once
// The volume texture: power-of-two width, height and depth (at most 2048) of the plain
// uncompressed formats, all mip levels in one pixel block kept on the CPU for its lifetime.

#include <cstdint>

#include "Runtime/Textures/Texture.h"

class Texture3D : public Texture {
  VELTO_DECLARE_OBJECT_CLASS(Texture3D, Texture)

 public:
  Texture3D(MemoryLabel label, ObjectCreationMode mode);
  ~Texture3D() override;

  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  void ResetToDefaults() override;
  size_t EstimateMemoryUsage() const override { return m_DataSize; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  int32_t GetDimension() const override { return kTextureDimension3D; }
  int32_t GetDataWidth() const override { return m_Width; }
  int32_t GetDataHeight() const override { return m_Height; }
  int32_t GetDepth() const { return m_Depth; }
  int32_t GetFormat() const { return m_Format; }
  void UnloadFromDevice(bool force) override;
  void UploadToDevice() override { Upload(true); }
  /// Blits the first slice of level 0 into the image.
  bool ExtractImage(ImageView& image, int32_t blitMode, bool useMatchingMip, int32_t imageIndex) override;

  /// Checks the sizes and format, then a new block filled with 205.
  bool InitTexture(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipMaps);
  void Apply(bool updateMipMaps);
  void Upload(bool force);
  void RebuildMipMaps();

  uint8_t* GetPixels() { return m_Pixels; }
  uint32_t GetDataSize() const { return m_DataSize; }

 private:
  void FreePixels();
  void DeleteDeviceTexture();

  int32_t m_Width = 0, m_Height = 0, m_Depth = 0;
  int32_t m_Format = 5;  // ARGB32
  uint8_t* m_Pixels = nullptr;
  uint32_t m_DataSize = 0;
  bool m_Uploaded = false;
};
