#pragma once
// The cameras' render-texture side: the CameraServices queries that textures answer. Sizes,
// formats, release and shader binding values of render textures; the temporary pool; the
// active target; filter modes; copies into targets (a texture drawn with the "Hidden/BlitCopy"
// material, the current target copied through the device); and the cubemap reads and upload
// of a cubemap render. InstallRenderTargetServices installs the process-wide instance.

#include "Runtime/Camera/CameraServices.h"

class RenderTargetCameraServices : public CameraServices {
 public:
  void GetRenderTextureSize(Object& texture, int32_t& width, int32_t& height) override;
  void ReleaseRenderTexture(Object& texture) override;
  bool IsRenderTextureFormatSupported(int32_t format) override;
  bool GetShaderTextureSource(Object& texture, ShaderTextureSource& source) override;

  /// From the temporary pool, named after the request (none without a pool).
  Object* AcquireTemporaryRenderTexture(const TemporaryRenderTextureRequest& request) override;
  void ReleaseTemporaryRenderTexture(Object& texture) override;
  void SetActiveRenderTexture(Object* texture, int32_t mip, int32_t face) override;
  Object* GetActiveRenderTexture() override;
  void SetTextureFilterMode(Object& texture, int32_t mode) override;
  void ClearTarget(uint32_t bits, const ColorRGBAf& color, float depth, uint32_t stencil) override;
  /// A source texture is drawn into the destination (a render texture's face, or the screen)
  /// with the blit-copy material; no source copies the current target into the destination.
  void BlitToTarget(Object* source, Object* destination, int32_t face) override;
  void GetRenderTextureInfo(Object& texture, int32_t& dimension, int32_t& format, int32_t& antiAliasing) override;
  void GetCubemapTextureInfo(Object& cubemap, bool& readable, int32_t& format) override;
  void ReadPixelsIntoCubemapFace(Object& cubemap, int32_t face, int32_t size, bool flipped) override;
  void ApplyCubemap(Object& cubemap, int32_t colorSpace) override;

 private:
  int32_t m_BlitMaterial = 0;  // instance id of the blit-copy material, made on first use
};

/// The instance the player installs.
RenderTargetCameraServices& GetRenderTargetCameraServices();
