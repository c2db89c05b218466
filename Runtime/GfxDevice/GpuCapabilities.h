#pragma once
// The process-wide record of what the graphics device offers. A device fills it while it
// starts (before any resource exists); all graphics code reads it afterwards. One instance,
// never moved.

#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"

constexpr int kTextureFormatCount = 62;
constexpr int kRenderTextureFormatCount = 22;
constexpr int kDepthFormatCount = 3;
constexpr int kMaxShaderPlatformNames = 10;

enum NPOTSupport : int32_t { kNPOTNone = 0, kNPOTRestricted = 1, kNPOTFull = 2 };

/// Render-texture formats the device layer refers to by number.
enum RenderTextureFormatId : int32_t {
  kRTFormatARGB32 = 0,
  kRTFormatDepth = 1,
  kRTFormatARGBHalf = 2,
  kRTFormatShadowMap = 3,
};

struct GpuCapabilities {
  GpuCapabilities();

  // Identification
  CoreString rendererString;
  CoreString vendorString;
  CoreString versionString;
  CoreString fullVersionString;
  CoreString driverVersionString;
  CoreString shaderPlatformNames[kMaxShaderPlatformNames];
  int32_t shaderPlatformNameCount = 0;

  // Levels
  int32_t glesLevel = 0;  // 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1+AEP, 6..13 desktop 3.2..4.5
  int32_t glMajorVersion = 0;
  int32_t glMinorVersion = 0;
  int32_t glesVersionNumber = 0;
  int32_t shaderLevel = 0;
  float videoMemoryMB = 0.0f;

  // Vertex input
  uint32_t defaultVertexChannelMask = 4;  // colour only until a device says otherwise
  int32_t maxVertexAttributes = 0;
  bool immediateUsesDynamicVBO = true;
  bool usesFixedVertexInputSlots = false;
  bool meshColorLayoutFlag = false;
  bool hasNativeQuads = false;
  bool hasHalfFloatVertex = false;
  bool hasBaseVertex = false;
  bool hasInstancing = false;

  // Limits
  int32_t maxTextureUnits = 0;
  int32_t maxTextureImageUnits = 0;
  int32_t maxTextureBindings = 0;
  int32_t maxTextureSize = 0;
  int32_t maxCubemapSize = 0;
  int32_t maxRenderbufferSize = 0;
  int32_t maxRenderTextureSize = 0;
  int32_t maxAnisotropy = 1;
  int32_t maxMRTs = 1;
  int32_t maxSamples = 1;
  int32_t maxUniformBufferBindings = 0;
  int32_t maxUniformBlockSize = 0;
  int32_t maxTransformFeedbackBuffers = 0;
  int32_t maxShaderStorageBufferBindings = 0;
  int32_t maxAtomicCounterBufferBindings = 0;
  int32_t maxVertexUniforms = 0;
  int32_t npotSupport = kNPOTNone;
  int32_t npotSupportRT = kNPOTNone;
  // Compressed textures need power-of-two sizes on devices with restricted npot support (no
  // device sets it).
  bool compressedTexturesNeedPOT = false;
  int32_t defaultColorFormatHint = 0;

  // Features
  bool hasAnisoFilter = false;
  bool hasComputeShaders = false;
  bool hasGeometryShaders = false;
  bool hasTessellationShaders = false;
  bool hasTransformFeedback = false;
  bool hasIndirectDraw = false;
  bool hasMultisample = false;
  bool hasSRGBTextures = false;
  bool hasSRGBRenderTargets = false;
  bool hasSRGBWriteControl = false;
  bool has3DTextures = false;
  bool hasTextureLodBias = false;
  bool hasTextureMaxLevel = false;
  bool hasSparseTextures = false;
  bool hasDepthTextures = false;
  bool depthTextureStencilUsable = false;
  bool hasDepthStencilTextures = false;
  bool hasShadowSamplers = false;
  bool hasNativeShadowMaps = false;
  bool hasStencil = false;
  bool hasTwoSidedStencil = false;
  bool hasRenderTextures = false;
  bool hasRenderToCubemap = false;
  bool hasRenderToMipLevels = false;
  bool hasRenderTextureMipmaps = false;
  bool hasBlendSubtract = false;
  bool hasBlendMinMax = false;
  bool hasSeparateAlphaBlend = false;
  bool hasBlendSameSideColorFactors = false;
  bool hasBlendAdvanced = false;
  bool hasViewportClear = false;
  bool hasTimerQuery = false;
  bool hasES3Compatibility = false;
  bool hasES31Compatibility = false;
  bool usesLoadStoreActions = false;
  bool defaultOpaqueSortOff = false;
  bool chunkedDynamicVBO = false;
  bool isES2 = false;
  bool isGLESContext = false;
  bool isDesktopContext = false;
  /// Pixel projections are shifted by half a texel (no device of this build asks for it).
  bool needsHalfTexelOffset = false;

  // Support bytes
  uint8_t textureFormatSupport[kTextureFormatCount] = {};
  uint8_t renderTextureFormatSupport[kRenderTextureFormatCount] = {};
  uint8_t renderTextureRandomWrite[kRenderTextureFormatCount] = {};
  uint32_t renderTextureSampleCounts[kRenderTextureFormatCount] = {};
  uint32_t renderTextureSampleCountsSRGB[kRenderTextureFormatCount] = {};
  uint32_t depthFormatSampleCounts[kDepthFormatCount] = {};

  // Rendering-path permissions (derived by FinalizeGpuCapabilities)
  bool allowsLightPrePass = false;
  bool allowsDeferredShading = false;
};

/// The one capability record.
GpuCapabilities& GetGpuCapabilities();

/// Derives the rendering-path permissions: light pre-pass needs shader level 30, render
/// textures, depth render textures, a usable depth-stencil texture, two-sided stencil and
/// 450 MB of physical memory (or an unknown amount); deferred shading is never allowed.
void FinalizeGpuCapabilities(GpuCapabilities& caps);
/// The same with the physical memory given (0: unknown).
void FinalizeGpuCapabilities(GpuCapabilities& caps, int physicalMemoryMB);
