/*
 * Keeps one shared set of device capabilities, derives rendering path support from it and checks
 * the OpenGL version. The derivation reads other capability fields, so those must be set before
 * FinalizeGpuCapabilities runs.
 */
#include "Runtime/ShaderValues/GpuCapabilities.h"

#include "Runtime/Core/Strings/FormatString.h"

namespace {
// The device's renderer numbers (GfxDeviceTypes.h, above this library).
constexpr int32_t kRendererGLES2 = 8, kRendererGLES3 = 11, kRendererGLCore = 17;
}  // namespace

GpuCapabilities::GpuCapabilities() = default;

GpuCapabilities& GetGpuCapabilities() {
  static GpuCapabilities caps;
  return caps;
}

void GpuCapabilities::InitRenderingPathSupport(int physicalMemoryMB) {
  // A size of 0 counts as enough: 449 fails, while 450 and 0 pass.
  bool enoughMemory = physicalMemoryMB >= 450 || physicalMemoryMB == 0;
  allowsLightPrePass = shaderLevel >= 30 && hasRenderTextures && renderTextureFormatSupport[kRTFormatDepth] != 0 &&
                       hasDepthTextures && lightPrePassPrerequisite && enoughMemory;
  allowsDeferredShading = false;
}

void GpuCapabilities::SetProgramKindName(const char* name) {
  // Only the pointer is stored, so the string must outlive its use here. A null name leaves the
  // slots null and the count 0.
  for (const char*& kind : programKindNames) kind = nullptr;
  programKindNames[0] = name;
  programKindNameCount = name ? 1 : 0;
}

void FinalizeGpuCapabilities(GpuCapabilities& caps, int physicalMemoryMB) {
  caps.InitRenderingPathSupport(physicalMemoryMB);
}

CoreString CheckRequiredGraphicsApiVersion(const GpuCapabilities& caps, int32_t rendererType) {
  const int major = caps.glMajorVersion, minor = caps.glMinorVersion;
  // Folds the version into one number to compare: 3.1 becomes 31, so "> 29" below accepts 3.0 and
  // up.
  const int version = major * 10 + minor;
  const char* renderer = caps.rendererString.c_str();
  auto tooOld = [&](const char* required, const char* api) {
    return CoreString(FormatString("%s is required. Your GPU (%s) or %s drivers only supports OpenGL %i.%i", required,
                                   renderer, api, major, minor)
                          .c_str());
  };
  if (rendererType == kRendererGLCore) return version > 30 ? CoreString() : tooOld("OpenGL 3.2", "OpenGL");
  // Other renderers have no OpenGL version to check; a default CoreString means no complaint.
  if (rendererType != kRendererGLES2 && rendererType != kRendererGLES3) return CoreString();
  switch (caps.glesLevel) {
    case 1: return version > 19 ? CoreString() : tooOld("OpenGL ES 2.0", "OpenGL ES");
    case 2:
      // With major and minor both 0 there is no version to print, so this message leaves it out.
      if (version == 0)
        return CoreString(FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", renderer).c_str());
      return version > 29 ? CoreString() : tooOld("OpenGL ES 3.0", "OpenGL ES");
    case 3:
    case 4: return version > 30 ? CoreString() : tooOld("OpenGL ES 3.1", "OpenGL ES");
    default: return CoreString();
  }
}
