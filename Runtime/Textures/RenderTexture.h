#pragma once
// The texture the GPU draws into: a colour surface, an optional multisample resolve surface and
// a depth surface made on the device from the texture's settings, and the notion of the active
// render target (binding colour and depth surfaces or the back buffer with the viewport and
// projection flip that go with them). Only the settings are serialized. Main thread.

#include <cstdint>

#include "Runtime/Objects/ObjectListNode.h"
#include "Runtime/Textures/Texture.h"

class Object;
struct RenderSurfaceBase;
class ShaderPropertySheet;
struct ShaderTextureSource;

/// Colour formats of render textures (values above 21 are invalid).
enum RenderTextureFormat : int32_t {
  kRTFormatRGBA8 = 0,
  kRTFormatDepthOnly = 1,
  kRTFormatRGBAHalf = 2,
  kRTFormatShadowMapOnly = 3,
  kRTFormatRGB565 = 4,
  kRTFormatRGBA4444 = 5,
  kRTFormatRGBA5551 = 6,
  kRTFormatDefault = 7,
  kRTFormatRGB10A2 = 8,
  kRTFormatDefaultHDR = 9,
  kRTFormat10 = 10,
  kRTFormatRGBAFloat = 11,
  kRTFormatRGFloat = 12,
  kRTFormatRGHalf = 13,
  kRTFormatRFloat = 14,
  kRTFormatRHalf = 15,
  kRTFormatR8 = 16,
  kRTFormatRGBAInt = 17,
  kRTFormatRGInt = 18,
  kRTFormatRInt = 19,
  kRTFormatBGRA8 = 20,
  kRTFormat21 = 21,
  kRTFormatLast = 21,
};

/// Depth buffer formats (valid values 0 to 2).
enum DepthBufferFormat : int32_t { kDepthFormatNone = 0, kDepthFormat16 = 1, kDepthFormatStencil = 2 };

/// Flags of SetActive and SetActiveSurfaces.
enum RenderTextureActiveFlags : uint32_t {
  kActiveKeepViewport = 1,  // the viewport is left as it is
  kActiveForceResolve = 2,  // bound multisampled textures are resolved even when they stay bound
  kActiveDiscardColor = 4,  // previous colour contents are not needed
  kActiveDiscardDepth = 8,  // previous depth contents are not needed
  kActiveForceRebind = 16,  // rebind even when nothing changed
};

/// Bytes per texel of a colour format in the memory estimate (0 for invalid values).
int32_t GetRenderTextureFormatBytes(int32_t format);
bool IsDepthRenderTextureFormat(int32_t format);
/// The memory estimate of one sample of a render texture, in 64 bits so that large
/// floating-point multisampled targets do not wrap.
int64_t GetRenderTextureMemorySize(int32_t width, int32_t height, int32_t volumeDepth, int32_t colorFormat,
                                   int32_t depthFormat, int32_t dimension, bool mipMap);

class RenderTexture : public Texture {
  VELTO_DECLARE_OBJECT_CLASS(RenderTexture, Texture)

 public:
  RenderTexture(MemoryLabel label, ObjectCreationMode mode);
  ~RenderTexture() override;

  // --- object operations -------------------------------------------------------------------------
  void OnBeforeDestroy() override;
  /// Clamps sizes and samples, fixes depth-format and cubemap settings, enters the global list.
  void OnLoadComplete(int32_t mode) override;
  /// antiAliasing times the estimate of one sample (saturated to the size type).
  size_t EstimateMemoryUsage() const override;
  int64_t EstimateMemoryUsage64() const;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  // --- texture operations ------------------------------------------------------------------------
  int32_t GetDimension() const override { return m_Dimension; }
  int32_t GetShadowSamplingMode() const override { return m_ShadowCompareMode; }
  int32_t GetDataWidth() const override { return m_Width; }
  int32_t GetDataHeight() const override { return m_Height; }
  void PushSamplingSettings() override;
  void UnloadFromDevice(bool) override {}
  void UploadToDevice() override {}
  bool ExtractImage(ImageView&, int32_t, bool, int32_t) override { return false; }

  // --- surfaces ----------------------------------------------------------------------------------
  /// Creates the surfaces unless created (true when created afterwards).
  bool Create();
  /// Destroys the surfaces; the texture keeps its settings.
  void Release();
  bool IsCreated() const { return m_ColorSurface || m_DepthSurface; }
  /// None for none or without render-texture support; else the texture once created.
  static RenderTexture* CreateIfNeeded(RenderTexture* texture);
  /// Makes the back buffer active, then releases every loaded render texture.
  static void ReleaseAll();

  /// Binds the texture (created on demand) or, for none, the back buffer.
  static bool SetActive(RenderTexture* texture, int32_t mipLevel = 0, int32_t cubeFace = -1, uint32_t flags = 0);
  static bool SetActiveSurfaces(int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                RenderTexture* const* textures, int32_t mipLevel, int32_t cubeFace, uint32_t flags);
  /// The render texture that owns the colour surface bound at the index (or the bound depth
  /// surface when no colour surface is bound there); none for the back buffer's.
  static RenderTexture* GetActive(int32_t index = 0);
  /// Copies the current target's rectangle, clipped to this texture, into it (created first
  /// when it has no surfaces); false when nothing could be copied.
  bool CopyFromCurrentTarget(int32_t x, int32_t y, int32_t width, int32_t height);

  void ResolveAntiAliasing();
  static void DiscardContents(RenderTexture* texture, bool color, bool depth);
  void DiscardContentsIfCreated(bool color, bool depth);
  void DiscardAllContents() { DiscardContentsIfCreated(true, true); }
  void CopyFromScreen(int32_t x, int32_t y, int32_t width, int32_t height);
  void SetTexelSizeFlip(bool flipped);
  void SetShadowCompareMode(int32_t mode);

  // --- settings (refused once created) -----------------------------------------------------------
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);
  void SetAntiAliasing(int32_t samples);
  void SetDepthFormat(int32_t format);
  void SetColorFormat(int32_t format);
  void SetDimension(int32_t dimension);
  void SetMipMap(bool mipMap);
  void SetAutoMipGeneration(bool generate);
  void SetSrgbReadWrite(bool sRGB);
  void SetDepthOption(bool value) { m_DepthOption = value; }
  void SetDiscardOnAcquire(bool value) { m_DiscardOnAcquire = value; }
  void SetFlipProjection(bool value) { m_FlipProjection = value; }

  int32_t GetWidth() const { return m_Width; }
  int32_t GetHeight() const { return m_Height; }
  int32_t GetAntiAliasing() const { return m_AntiAliasing; }
  int32_t GetVolumeDepth() const { return m_VolumeDepth; }
  int32_t GetColorFormat() const { return m_ColorFormat; }
  int32_t GetDepthFormat() const { return m_DepthFormat; }
  bool GetMipMap() const { return m_MipMap; }
  bool GetAutoMipGeneration() const { return m_GenerateMips; }
  bool GetSrgbReadWrite() const { return m_SRGB; }
  bool GetDepthOption() const { return m_DepthOption; }
  bool GetDiscardOnAcquire() const { return m_DiscardOnAcquire; }
  bool GetFlipProjection() const { return m_FlipProjection; }
  bool HasDepthTexture() const { return m_HasDepthTexture; }
  TextureID GetDepthTextureId() const { return m_DepthTextureId; }
  RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
  RenderSurfaceBase* GetResolvedSurface() const { return m_ResolvedSurface; }
  RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }
  /// Bytes this texture added to the device's render-texture memory total.
  int64_t GetRegisteredMemory() const { return m_RegisteredMemory; }

  /// The surface map is made at class registration and destroyed at cleanup.
  static void InitializeClass();
  static void CleanupClass();

 private:
  void DestroySurfaces(bool notifyCameras);
  void UpdateTexelSizeAndMips(bool useMips);
  bool IsDepthOnly() const;
  bool MipsAllowed(bool mipMap) const;
  bool RefuseWhenCreated(const char* message) const;

  int32_t m_Width = 256;
  int32_t m_Height = 256;
  int32_t m_AntiAliasing = 1;
  int32_t m_VolumeDepth = 1;
  int32_t m_ColorFormat = kRTFormatRGBA8;
  int32_t m_DepthFormat = kDepthFormatStencil;
  int32_t m_Dimension = kTextureDimension2D;
  int32_t m_ShadowCompareMode = kShadowSamplingNone;
  bool m_MipMap = false;
  bool m_GenerateMips = true;
  bool m_SRGB = false;
  bool m_ColorOptionA = false;
  bool m_ColorOptionB = false;
  bool m_DiscardOnAcquire = false;
  bool m_DepthOption = false;
  bool m_FlipProjection = true;
  TextureID m_DepthTextureId;
  RenderSurfaceBase* m_ColorSurface = nullptr;
  RenderSurfaceBase* m_ResolvedSurface = nullptr;
  RenderSurfaceBase* m_DepthSurface = nullptr;
  int64_t m_RegisteredMemory = 0;
  ObjectListNode<RenderTexture> m_ListNode;
  bool m_HasDepthTexture = false;
};

/// Sets a texture property with scale (1, 1) and offset (0, 0); how render textures reach shaders.
void SetTextureWithDefaultScaleOffset(Texture& texture, int32_t propertyName, ShaderPropertySheet& sheet);
/// What a shader sheet binds for a texture object (false for other objects).
bool FillShaderTextureSource(Object& texture, ShaderTextureSource& source);

/// Installs the texture side as the owner of the render-surface map and of the back-buffer
/// binding, and the cameras' render-texture queries. Part of the start-up hooks.
void InstallRenderTargetServices();
void UninstallRenderTargetServices();
