/*
 * Holds the process's single capability record, built on first use, and derives from its filled-in
 * fields which rendering paths are allowed.
 */
#include "Runtime/GfxDevice/GpuCapabilities.h"

#include "Runtime/GfxDevice/GfxPlatformServices.h"

GpuCapabilities::GpuCapabilities() = default;

GpuCapabilities& GetGpuCapabilities() {
  static GpuCapabilities caps;
  return caps;
}

void FinalizeGpuCapabilities(GpuCapabilities& caps, int physicalMemoryMB) {
  // Zero means the memory size is unknown and counts as enough: 449 fails, 450 and 0 pass.
  bool enoughMemory = physicalMemoryMB >= 450 || physicalMemoryMB == 0;
  caps.allowsLightPrePass = caps.shaderLevel >= 30 && caps.hasRenderTextures &&
                            caps.renderTextureFormatSupport[kRTFormatDepth] != 0 &&
                            caps.depthTextureStencilUsable && caps.hasTwoSidedStencil && enoughMemory;
  caps.allowsDeferredShading = false;
}

void FinalizeGpuCapabilities(GpuCapabilities& caps) { FinalizeGpuCapabilities(caps, GetPhysicalMemoryMB()); }
