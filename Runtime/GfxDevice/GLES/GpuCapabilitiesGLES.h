#pragma once
// The OpenGL ES section of the capability record: what the GL context offers beyond the
// fields every device fills (GpuCapabilities), the GPU-family flags and the driver
// workarounds they switch on. Filled once per device start, before any resource exists.

#include <cstdint>

class ApiGLES;
struct GpuCapabilities;

/// API levels: 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the extension pack, 5 unused,
/// 6 desktop 3.2 core, 7 desktop 3.3, 8 to 13 desktop 4.0 to 4.5.
enum GLESLevel : int32_t {
  kGLESLevelES2 = 1,
  kGLESLevelES3 = 2,
  kGLESLevelES31 = 3,
  kGLESLevelES31AEP = 4,
  kGLESLevelGL32 = 6,
  kGLESLevelGL33 = 7,
  kGLESLevelGL40 = 8,
  kGLESLevelGL41 = 9,
  kGLESLevelGL42 = 10,
  kGLESLevelGL43 = 11,
  kGLESLevelGL44 = 12,
  kGLESLevelGL45 = 13,
};

constexpr bool IsGLESLevelES3(int level) { return level >= kGLESLevelES3 && level <= kGLESLevelES31AEP; }
constexpr bool IsGLESLevelDesktop(int level) { return level >= kGLESLevelGL32 && level <= kGLESLevelGL45; }
constexpr bool IsGLESLevelGLES(int level) { return level >= kGLESLevelES2 && level <= kGLESLevelES31AEP; }

/// Texture swizzle support: none, BGRA upload formats only, full swizzle.
enum TextureSwizzleKind : int32_t { kSwizzleNone = 0, kSwizzleBGRAOnly = 1, kSwizzleFull = 2 };

struct GpuCapabilitiesGLES {
  bool forceClamped = false;

  // Limits and choices
  bool hasVertexTextures = false;
  int32_t textureSwizzleKind = kSwizzleNone;
  int32_t genericBufferTarget = 1;          // buffer-target index: 1 array, 2 copy write
  uint32_t framebufferTargetForAttach = 0;  // GL target the attachments are made on

  // Features
  bool hasMultiDrawIndirect = false;
  bool hasDirectStateAccess = false;
  bool hasMultisampleRenderToTexture = false;
  bool hasSRGBDecode = false;
  bool hasSRGBDXT = false;
  bool hasPVRTCSRGB = false;
  bool hasS3TC = false;
  bool hasTextureBaseLevel = false;
  bool hasTextureStorage = false;
  bool hasTextureStorageExt = false;
  bool hasTextureMultisample = false;
  bool hasHalfFloatFilter = false;
  bool hasFloatFilter = false;
  bool seamlessCubemaps = false;
  bool hasStencilTexturing = false;
  bool hasSamplerObjects = false;
  bool hasInternalFormatQuery = false;
  bool hasStereo = false;
  bool hasPackedDepthStencil = false;
  bool hasInvalidateFramebuffer = false;
  bool hasBlitFramebuffer = false;
  bool hasMultisampleResolve = false;
  bool hasScaledMultisampleBlit = false;
  bool hasDrawBuffers = false;
  bool needsNoneDrawBufferForDepthOnly = false;
  bool has24BitDepth = false;
  bool hasClearDepthf = false;
  bool hasImplementationColorReadFormat = false;
  bool hasMapBuffer = false;
  bool hasMapBufferRange = false;
  bool hasCopyBuffer = false;
  bool hasVertexArrayObjects = false;
  bool hasSyncObjects = false;
  bool hasProgramPointSize = false;
  bool hasIndirectParameters = false;
  bool hasQueryBufferObject = false;
  bool hasClearBufferObject = false;
  bool hasBufferStorage = false;
  bool hasHighPrecisionFragment = false;
  bool hasShaderTextureLod = false;
  bool hasUniformBuffers = false;
  bool useUniformBuffers = false;
  bool hasBlendAdvancedCoherent = false;
  bool hasDisjointTimerQuery = false;
  bool hasPolygonMode = false;
  bool hasDebugLabel = false;
  bool hasNVDepthNonlinear = false;
  bool hasNVCoverageSample = false;
  bool hasRandomWrite3D = false;
  bool has2101010Textures = false;

  // Debug output and program binaries (off in this configuration)
  bool hasKhrDebug = false;
  bool hasDebugOutput = false;
  bool useProgramBinaryCache = false;
  bool programBinaryRetrievable = false;

  // Workarounds
  bool unbindBuffersAfterUse = false;
  bool wrapBindBuffer = false;
  bool disableSRGBWriteOnLinearTargets = false;
  bool rebindProgramWorkaround = false;
  bool powerVRTextureLodWorkaround = false;
  bool finishBeforeFirstUpload = false;
  bool defaultBlendKeepsDestination = false;
  bool blitWithoutSRGBWrite = false;
  bool noStorageForETC = false;
  bool noProgramBinaryCacheWithGeometry = false;

  // GPU families and the workarounds they switch on
  bool isPowerVR = false;
  bool isMali = false;
  bool isAdreno = false;
  bool isTegra = false;
  bool isIntel = false;
  bool isAMD = false;
  bool isVivante = false;
  bool isNvidia = false;
  bool invalidateUnloadedAttachments = false;
  bool clearUnloadedAttachments = false;
  bool bindBuffersToOwnTarget = false;
  bool amdFramebufferRebindWorkaround = false;
};

/// The process's GLES section (the one the device fills).
GpuCapabilitiesGLES& GetGpuCapabilitiesGLES();

/// The capability setup. The level is in and out: desktop requests are lowered to what the
/// driver offers; the final level is also stored in caps.glesLevel. Points the entry-point
/// layer's capability shortcut at the two records.
void InitGLESCapabilities(ApiGLES& api, GpuCapabilities& caps, GpuCapabilitiesGLES& gles, int& level);
/// Fills the render-texture format bytes; needs the translation tables (it creates textures).
void InitRenderTextureFormatSupport(ApiGLES& api, GpuCapabilities& caps, GpuCapabilitiesGLES& gles);

bool HasRGTextures(ApiGLES& api, int level, bool clamped);
bool HasMultisampledRenderToTexture(ApiGLES& api, bool clamped);
bool HasS3TCTextures(ApiGLES& api, bool clamped);
bool HasTextureStorage(ApiGLES& api, const GpuCapabilities& caps, int level, bool clamped);
bool HasDrawBuffers(ApiGLES& api, int level);
/// Whether a 16 x 16 texture of the render-texture format is framebuffer-complete.
bool TestRenderTextureFormat(ApiGLES& api, int renderTextureFormat);
