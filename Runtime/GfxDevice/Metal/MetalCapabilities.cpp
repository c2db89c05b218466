#include "Runtime/GfxDevice/Metal/MetalCapabilities.h"

#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

float MetalVideoMemoryMB(int physicalMemoryMB) {
  if (physicalMemoryMB <= 0) return 0.0f;
  uint32_t memory = 1;
  while (memory < uint32_t(physicalMemoryMB)) memory <<= 1;
  return float(memory / 4);
}

void InitMetalDeviceCaps(GpuCapabilities& caps, MTLDevice& system) {
  PrintLog("Initializing Metal device caps: %s\n", system.name().c_str());
  caps.hasTransformFeedback = false;
  caps.shaderLevel = 30;
  caps.defaultVertexChannelMask = 134;
  caps.hasAnisoFilter = true;
  caps.maxMRTs = 4;
  caps.maxAnisotropy = caps.maxTextureUnits = caps.maxTextureImageUnits = caps.maxTextureBindings = 16;
  caps.maxTextureSize = caps.maxCubemapSize = caps.maxRenderbufferSize = 4096;
  // Render textures and shadow maps are sized within it: left at 0, none could be made.
  caps.maxRenderTextureSize = 4096;
  caps.hasTextureLodBias = caps.hasTextureMaxLevel = true;
  caps.hasSeparateAlphaBlend = caps.hasBlendSubtract = caps.hasBlendMinMax = caps.hasBlendSameSideColorFactors = true;
  caps.npotSupport = caps.npotSupportRT = kNPOTFull;
  caps.has3DTextures = true;
  caps.isDesktopContext = caps.isES2 = false;
  caps.depthTextureStencilUsable = caps.hasDepthStencilTextures = caps.hasTwoSidedStencil = caps.hasStencil = true;
  caps.hasHalfFloatVertex = true;
  caps.hasSRGBRenderTargets = true;
  caps.hasViewportClear = false;
  caps.hasTimerQuery = false;
  caps.hasMultisample = true;
  caps.usesLoadStoreActions = true;
  caps.hasRenderToCubemap = true;
  // Hardware depth compare: shadow maps are native, sampled with comparison.
  caps.hasDepthTextures = caps.hasShadowSamplers = caps.hasNativeShadowMaps = true;
  caps.hasRenderTextures = true;
  caps.hasRenderTextureMipmaps = true;
  caps.defaultOpaqueSortOff = true;
  caps.immediateUsesDynamicVBO = true;
  caps.usesFixedVertexInputSlots = true;
  caps.meshColorLayoutFlag = false;
  // The light pre-pass runs as on OpenGL ES: its lighting reads the depth texture with the
  // stencil it carries, and the opaque lists sort as that device's do.
  caps.lightPrePassPrerequisite = caps.hasStencilInDepthTexture = true;
  caps.glesTargetFlag = caps.metalTargetFlag = true;

  caps.rendererString = system.name().c_str();
  caps.vendorString = "Apple";
  caps.driverVersionString = caps.versionString = caps.fullVersionString = "Metal";

  caps.videoMemoryMB = MetalVideoMemoryMB(GetPhysicalMemoryMB());

  auto support = [&](int first, int last, bool value) {
    for (int f = first; f <= last; ++f)
      if (f >= 0 && f < kTextureFormatCount) caps.textureFormatSupport[f] = value;
  };
  support(14, 14, true);   // BGRA
  support(30, 33, true);   // PVRTC
  support(41, 47, true);   // EAC and ETC2
  support(15, 20, true);   // half-float and float formats
  support(9, 9, false);    // 16-bit R
  support(10, 12, false);  // DXT
  for (int f = 0; f < kRenderTextureFormatCount; ++f)
    if (f <= 6 || f == 8 || (f >= 11 && f <= 19)) caps.renderTextureFormatSupport[f] = 1;

  uint32_t samples = 20;  // 2 and 4 samples
  if (system.respondsToSelector("supportsTextureSampleCount:")) {
    samples = 0;
    for (uint32_t n : {2u, 4u, 8u})
      if (system.supportsTextureSampleCount(n)) samples |= 1u << n;
  }
  for (int i = 0; i < kRenderTextureFormatCount; ++i)
    caps.renderTextureSampleCounts[i] = caps.renderTextureSampleCountsSRGB[i] = samples;
  for (uint32_t& entry : caps.depthFormatSampleCounts) entry = samples;
}
