#pragma once
// The cube map: six square power-of-two faces, the six images of one CPU pixel record, uploaded
// whole (no skipped levels, no copies) and always sampled with clamp.

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture2D.h"

class Cubemap : public Texture2D {
  VELTO_DECLARE_OBJECT_CLASS(Cubemap, Texture2D)

 public:
  Cubemap(MemoryLabel label, ObjectCreationMode mode);
  ~Cubemap() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  int32_t GetDimension() const override { return kTextureDimensionCube; }
  /// Square power-of-two faces only; always six images.
  bool InitTexture(int32_t width, int32_t height, int32_t format, uint32_t flags, int32_t imageCount, int32_t mipCount,
                   intptr_t nativeTexture) override;
  void UploadTexture(bool forceCreate) override;
  void FillAsyncUploadRequest(AsyncUploadRequest& request) override;
  void RebuildMipMaps() override;

  dynamic_array<PPtr<Texture2D>>& GetSourceTextures() { return m_SourceTextures; }

 private:
  dynamic_array<PPtr<Texture2D>> m_SourceTextures;  // "m_SourceTextures": kept, not used at run time
};
