#pragma once
// The process-wide record of what the graphics device offers. It is built with conservative
// defaults before main, a device fills it while it starts (before any resource exists),
// InitRenderingPathSupport derives the rendering-path flags, and all graphics code reads it
// afterwards. One instance, never moved.
//
// Several fields carry older names the device and texture code use: rendererString (the
// renderer name), glesLevel (the API level: 1 ES 2.0, 2 ES 3.0, 3 and 4 ES 3.1, 6..13 desktop
// core), glMajorVersion and glMinorVersion (the API version), npotSupportRT (npot render
// textures), allowsLightPrePass and allowsDeferredShading (the rendering-path flags).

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
  // Sub-program platform words the device accepts (each with its trailing space).
  CoreString shaderPlatformNames[kMaxShaderPlatformNames];
  int32_t shaderPlatformNameCount = 0;
  // The program kinds GPU-program selection asks for by name: one per API level ("gles ",
  // "gles3 " or "glcore "). Project shaders head their sub-programs "gles3 glcore ", so this
  // and the platform words above pick the same programs.
  const char* programKindNames[kMaxShaderPlatformNames] = {};
  int32_t programKindNameCount = 0;

  // Levels
  int32_t glesLevel = 0;  // 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1+AEP, 6..13 desktop 3.2..4.5
  int32_t glMajorVersion = 0;
  int32_t glMinorVersion = 0;
  int32_t glesVersionNumber = 0;
  int32_t shaderLevel = 20;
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
  int32_t maxTextureImageUnits = 8;
  // Texture units the forward path may use (the image-unit limit on the devices here).
  int32_t textureUnitLimit = 1;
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
  // Meshes can be skinned on the GPU (the device's skinning entry and bone pose buffers).
  bool hasGPUSkinning = false;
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
  // Depth textures with packed depth and stencil the deferred paths can read.
  bool hasStencilInDepthTexture = false;
  bool hasShaderTextureLod = false;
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
  // Render-target rules the render textures follow.
  bool hasRenderTo3D = false;
  bool noCubeRenderTextureMips = false;
  bool no3DRenderTextureMips = false;
  bool msaaResolvesImplicitly = false;
  bool hasSampleableDepthBuffers = false;
  bool depthBufferSamplingBroken = false;
  bool noRenderTargetFlipNeeded = false;
  bool hasLinearFilterHalfTargets = true;
  bool hasLinearFilterFloatTargets = true;
  bool hasLinearFilterDepthTargets = true;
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

  // Target flags the render paths test
  bool glesTargetFlag = false;
  bool metalTargetFlag = false;
  bool isDesktopGLCore = true;
  // The device meets the light pre-pass's own needs (stencil and depth handling).
  bool lightPrePassPrerequisite = false;

  // Rendering-path permissions (derived by InitRenderingPathSupport)
  bool allowsLightPrePass = false;
  bool allowsDeferredShading = false;

  /// Light pre-pass: shader level 30, render textures, depth render textures, depth
  /// textures, the device's prerequisite and 450 MB of physical memory (0: unknown, allowed).
  /// Deferred shading is never allowed.
  void InitRenderingPathSupport(int physicalMemoryMB);
  /// Replaces the program kind names with one.
  void SetProgramKindName(const char* name);
};

/// The one capability record.
GpuCapabilities& GetGpuCapabilities();

/// caps.InitRenderingPathSupport(physicalMemoryMB).
void FinalizeGpuCapabilities(GpuCapabilities& caps, int physicalMemoryMB);

/// Empty when the device's API version is good enough for the renderer, else the reason.
/// `rendererType` is the device's renderer number (8 OpenGL ES 2, 11 OpenGL ES 3, 17 desktop
/// OpenGL core; others pass).
CoreString CheckRequiredGraphicsApiVersion(const GpuCapabilities& caps, int32_t rendererType);
