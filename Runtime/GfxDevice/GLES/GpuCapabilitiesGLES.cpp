// Sections: format ids and extension tests; identification and families; multisampling, blits and
// formats; the steps of the setup; extension checks shared with the device; the setup;
// render-texture formats.

#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/RenderSurfacesGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

// Probes an OpenGL or OpenGL ES context and records what it can do in two records, one for the
// whole engine and one for this GL device. InitGLESCapabilities settles the GL level first, then
// runs one step per feature area; later steps read flags left by earlier ones, so their order
// matters. Most answers combine the level, for what the API version guarantees, with extension
// tests that a command-line option can suppress. InitRenderTextureFormatSupport relies on those
// finished records and creates small textures to learn which formats can really be rendered to.
// The accessor below returns a function-local static, so its callers share one record.
GpuCapabilitiesGLES& GetGpuCapabilitiesGLES() {
  static GpuCapabilitiesGLES gles;
  return gles;
}

// --- format ids and extension tests --------------------------------------------------------------

namespace {

// Engine texture-format ids this setup writes.
enum : int {
  // These values are used directly as indices into caps.textureFormatSupport, so changing one
  // makes SetupTextureFormats write another format's slot.
  kTexARGB4444 = 2,
  kTexARGB32 = 5,
  kTexFormat6 = 6,
  kTexRGB565 = 7,
  kTexFormat8 = 8,
  kTexR16 = 9,
  kTexDXT1 = 10,
  kTexDXT3 = 11,
  kTexDXT5 = 12,
  kTexBGRA32 = 14,
  kTexRHalf = 15,
  kTexRGHalf = 16,
  kTexRGBAHalf = 17,
  kTexRFloat = 18,
  kTexRGFloat = 19,
  kTexRGBAFloat = 20,
  // The First and Last pairs are inclusive ranges filled by loops with <=. PVRTC, for example,
  // covers the four ids 30, 31, 32 and 33, which share one answer.
  kTexPVRTCFirst = 30,
  kTexPVRTCLast = 33,
  kTexETC1 = 34,
  kTexATCRGB = 35,
  kTexATCRGBA = 36,
  kTexETC2First = 41,
  kTexETC2Last = 47,
  kTexASTCFirst = 48,
  kTexASTCLast = 59,
};

// Render-texture format ids.
enum : int {
  // Indices into the render-texture tables for support, random write and sample counts. They are
  // numbered separately from the texture ids above: 4 is RGB565 here, while RGB565 is 7 as a
  // texture format. The ARGB32 and depth ids used with them are not declared in this enum.
  kRTARGBHalf = 2,
  kRTShadowMap = 3,
  kRTRGB565 = 4,
  kRTARGB4444 = 5,
  kRTARGB1555 = 6,
  kRTARGB2101010 = 8,
  kRTARGB64 = 10,
  kRTARGBFloat = 11,
  kRTRGFloat = 12,
  kRTRGHalf = 13,
  kRTRFloat = 14,
  kRTRHalf = 15,
  kRTR8 = 16,
  kRTARGBInt = 17,
  kRTRGInt = 18,
  kRTRInt = 19,
};

// Extension tests of the setup: `Any` is the plain test, `Ext` the one skipped when the
// context is forced clamped.
struct Extensions {
  // Held by reference, so the ApiGLES must outlive this helper; both users build it as a local for
  // the length of one call.
  ApiGLES& api;
  // Copied when the helper is built, so forceClamped has to be final before that. Has and Any
  // ignore this flag; only Ext looks at it.
  bool clamped;
  bool Has(const char* name) const { return api.HasGLExtension(name); }
  // One listed name is enough, which lets vendor variants of a feature share one call. A feature
  // that needs several extensions together has to join separate calls with &&.
  bool Any(std::initializer_list<const char*> names) const {
    for (const char* name : names)
      if (Has(name)) return true;
    return false;
  }
  // When clamped, this answers false without asking the driver. Choosing between Any and Ext
  // therefore decides whether a feature survives the force-clamped option.
  bool Ext(std::initializer_list<const char*> names) const { return !clamped && Any(names); }
};

// --- identification and families -----------------------------------------------------------------

bool Contains(const CoreString& text, const char* fragment) { return std::strstr(text.c_str(), fragment) != nullptr; }

// Rounds up by doubling from 1: 3000 gives 4096, 4096 stays 4096, and zero or negative input gives
// 1. The loop stops at 1 << 30, so the shift can't overflow an int, and larger values also return
// 1 << 30.
int NextPowerOfTwo(int value) {
  int result = 1;
  while (result < value && result < (1 << 30)) result <<= 1;
  return result;
}

// Shader levels don't rise steadily with the GL level: ES 3.1 gives 50, while GL 3.2 to 4.0 give
// 40 and GL 4.1 and 4.2 give 41. The default case takes GL 4.3 and above to 50 and an unknown
// lower level to 30.
int ShaderLevelFor(int level) {
  switch (level) {
    case kGLESLevelES2: return 30;
    case kGLESLevelES3: return 40;
    case kGLESLevelES31:
    case kGLESLevelES31AEP: return 50;
    case kGLESLevelGL32:
    case kGLESLevelGL33:
    case kGLESLevelGL40: return 40;
    case kGLESLevelGL41:
    case kGLESLevelGL42: return 41;
    default: return level >= kGLESLevelGL43 ? 50 : 30;
  }
}

void AppendShaderPlatformName(GpuCapabilities& caps, const char* name) {
  // Once the table is full, further names are dropped silently, which keeps the write inside the
  // array. Duplicates are not looked for.
  if (caps.shaderPlatformNameCount >= kMaxShaderPlatformNames) return;
  caps.shaderPlatformNames[caps.shaderPlatformNameCount++] = name;
}

// Reads the ES version from strings shaped like "OpenGL ES 3.2 <driver text>". The caller sets the
// fallback values beforehand, because a string of another shape leaves glesVersionNumber and
// driverVersionString untouched.
void ParseVersionString(GpuCapabilities& caps) {
  std::vector<std::string> parts;
  SplitStringByDelimiter(caps.versionString.c_str(), ' ', parts, 4);
  if (parts.size() >= 3 && parts[0] == "OpenGL" && parts[1] == "ES") {
    // atoi stops at the dot, so "3.2" is stored as 3 and the minor version is lost here.
    // HasTextureStorage later compares this major number.
    caps.glesVersionNumber = std::atoi(parts[2].c_str());
    if (parts.size() == 4) caps.driverVersionString = parts[3].c_str();
  }
  // Desktop drivers usually start directly with the number, so "4.6.0 ..." becomes "OpenGL 4.6.0
  // ...". A string that already starts with the word OpenGL is kept unchanged.
  if (!parts.empty() && parts[0] == "OpenGL") {
    caps.fullVersionString = caps.versionString;
  } else {
    caps.fullVersionString = "OpenGL ";
    caps.fullVersionString += caps.versionString;
  }
}

// Matches case-sensitive substrings of the driver strings, so SetupIdentification must have filled
// them, and the GL version must already be known for the last flag. Families are not exclusive:
// several flags can be true at once.
void DetectFamilies(const GpuCapabilities& caps, GpuCapabilitiesGLES& gles) {
  const CoreString& renderer = caps.rendererString;
  gles.isPowerVR = Contains(renderer, "PowerVR");
  gles.isMali = Contains(renderer, "Mali");
  gles.isAdreno = Contains(renderer, "Adreno");
  gles.isTegra = Contains(renderer, "Tegra");
  gles.isIntel = Contains(renderer, "Intel");
  gles.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
  gles.isVivante = Contains(caps.vendorString, "Vivante");
  gles.isNvidia = Contains(caps.vendorString, "NVIDIA");
  // The device runs on PowerVR-class tile renderers: their rules hold whatever the
  // renderer string says.
  gles.isPowerVR = true;
  // The flags from here on derive from the family flags, so they must follow the forced isPowerVR
  // above. That value alone makes clearUnloadedAttachments true whatever the renderer string says.
  gles.invalidateUnloadedAttachments = gles.isAdreno;
  gles.clearUnloadedAttachments = gles.isPowerVR || gles.isMali;
  gles.bindBuffersToOwnTarget = gles.isMali;
  // The two version numbers are packed for one comparison: 4.5 becomes 45 and passes, 4.4 becomes
  // 44 and does not.
  gles.amdFramebufferRebindWorkaround = caps.glMajorVersion * 10 + caps.glMinorVersion >= 45 && gles.isAMD;
}

// --- multisampling, blits and formats ------------------------------------------------------------

void SetupMultisampling(ApiGLES& api, const Extensions& ext, GpuCapabilities& caps, GpuCapabilitiesGLES& gles,
                        int level) {
  // Has to be known first, because the ES 2 branches and the early exit below read it. It is false
  // in a clamped context, so a clamped ES 2 context ends up without multisampling.
  gles.hasMultisampleRenderToTexture = HasMultisampledRenderToTexture(api, ext.clamped);
  if (level != kGLESLevelES2) {
    caps.hasMultisample = true;
  } else if (ext.clamped || gles.hasMultisampleRenderToTexture) {
    caps.hasMultisample = gles.hasMultisampleRenderToTexture;
  } else if (ext.Any({"GL_ARB_framebuffer_object", "GL_APPLE_framebuffer_multisample"})) {
    caps.hasMultisample = true;
  } else if (ext.Has("GL_NV_framebuffer_multisample")) {
    // On this path the multisample extension alone is not enough; the blit extension must be
    // listed too, since the samples are resolved by a blit.
    caps.hasMultisample = ext.Has("GL_NV_framebuffer_blit");
  } else {
    caps.hasMultisample = false;
  }
  // Leaves before the sample query, because plain ES 2 has no GL_MAX_SAMPLES. One sample stands
  // for no multisampling, so code that divides by or loops up to maxSamples still gets a usable
  // number.
  if (!caps.hasMultisample && !gles.hasMultisampleRenderToTexture) {
    caps.maxSamples = 1;
    return;
  }
  // The IMG extension has its own enum for the sample limit, so the query follows whichever
  // extension the driver lists.
  caps.maxSamples =
      api.GetInteger(ext.Has("GL_IMG_multisampled_render_to_texture") ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
  // A driver that reports zero samples overrules the extension list: both flags are withdrawn and
  // the count returns to 1, so the flags and the limit stay consistent.
  if (caps.maxSamples == 0) {
    caps.hasMultisample = false;
    gles.hasMultisampleRenderToTexture = false;
    caps.maxSamples = 1;
  }
}

// Keeps two abilities apart: copying between framebuffers, and resolving multisampled ones.
// Blitting implies resolving in each branch, but the APPLE extension gives resolving without a
// general blit.
void SetupBlitAndResolve(const Extensions& ext, GpuCapabilitiesGLES& gles, int level) {
  if (IsGLESLevelDesktop(level)) {
    gles.hasBlitFramebuffer = gles.hasMultisampleResolve = true;
  } else if (IsGLESLevelES3(level) || ext.clamped) {
    // Beyond the desktop case, this branch takes ES 3 levels and clamped ES 2. ES 3 gets both
    // abilities from its core API; clamped ES 2 never blits and can resolve only through the APPLE
    // extension, which is tested despite the clamp.
    gles.hasBlitFramebuffer = IsGLESLevelES3(level);
    gles.hasMultisampleResolve =
        IsGLESLevelES3(level) || (!gles.hasBlitFramebuffer && ext.Has("GL_APPLE_framebuffer_multisample"));
  } else if (ext.Has("GL_NV_framebuffer_blit") && ext.Has("GL_NV_read_buffer")) {
    // Both NV extensions are required together, because a blit also needs a way to select the
    // buffer it reads from.
    gles.hasBlitFramebuffer = gles.hasMultisampleResolve = true;
  } else {
    gles.hasBlitFramebuffer = ext.Has("GL_ARB_framebuffer_blit");
    gles.hasMultisampleResolve = gles.hasBlitFramebuffer || ext.Has("GL_APPLE_framebuffer_multisample");
  }
}

// The first matching rule wins, so the order carries meaning. The Radeon names come first in order
// to override even a level that has swizzling in core; "Radeon HD 2" also matches longer names
// such as "Radeon HD 2600". The clamp is tested only after the level rules, so it can't take away
// what the level grants.
int ChooseTextureSwizzleKind(const Extensions& ext, const GpuCapabilities& caps, int level) {
  const CoreString& renderer = caps.rendererString;
  if (Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") || Contains(renderer, "Radeon HD 4"))
    return kSwizzleNone;
  if (IsGLESLevelES3(level) || (level >= kGLESLevelGL33 && level <= kGLESLevelGL45)) return kSwizzleFull;
  if (level == kGLESLevelGL32) return kSwizzleBGRAOnly;
  if (ext.clamped) return kSwizzleNone;
  if (ext.Any({"GL_ARB_texture_swizzle", "GL_EXT_texture_swizzle"})) return kSwizzleFull;
  if (ext.Any({"GL_APPLE_texture_format_BGRA8888", "GL_EXT_texture_format_BGRA8888", "GL_IMG_texture_format_BGRA8888"}))
    return kSwizzleBGRAOnly;
  return kSwizzleNone;
}

// Needs textureSwizzleKind and the family flags to be final, since R16, BGRA32 and ETC2 depend on
// them. The local flags are worked out once because several formats combine them.
void SetupTextureFormats(const Extensions& ext, GpuCapabilities& caps, const GpuCapabilitiesGLES& gles, int level) {
  const bool desktop = IsGLESLevelDesktop(level);
  const bool es3 = IsGLESLevelES3(level);
  const bool floatTextures = desktop || es3 || ext.Ext({"GL_OES_texture_float", "GL_ARB_texture_float"});
  // GL_ARB_texture_float appears in both lists because that one extension brings 16-bit as well as
  // 32-bit float formats, while the OES extensions are separate.
  const bool halfTextures = desktop || es3 || ext.Ext({"GL_OES_texture_half_float", "GL_ARB_texture_float"});
  const bool rgTextures = HasRGTextures(ext.api, level, ext.clamped);
  const bool norm16 = desktop || ext.Has("GL_EXT_texture_norm16");
  uint8_t* support = caps.textureFormatSupport;

  support[kTexARGB4444] = 0;
  support[kTexARGB32] = 0;
  support[kTexFormat6] = 0;
  support[kTexRGB565] = 1;
  support[kTexFormat8] = desktop;
  // Having the 16-bit normalized format is not sufficient; full swizzling is required as well. A
  // GL 3.2 context, for example, has norm16 but only kSwizzleBGRAOnly or kSwizzleNone, so R16 is
  // refused there.
  support[kTexR16] = norm16 && gles.textureSwizzleKind == kSwizzleFull;
  support[kTexDXT1] = ext.Ext({"GL_EXT_texture_compression_dxt1", "GL_ANGLE_texture_compression_dxt1"});
  support[kTexDXT3] = ext.Ext({"GL_CHROMIUM_texture_compression_dxt3", "GL_ANGLE_texture_compression_dxt3"});
  support[kTexDXT5] = ext.Ext({"GL_CHROMIUM_texture_compression_dxt5", "GL_ANGLE_texture_compression_dxt5"});
  support[kTexBGRA32] = gles.textureSwizzleKind != kSwizzleNone;
  // One- and two-channel float formats need two things at once, the RG layouts and the float
  // component type, whereas the four-channel formats below need only the component type.
  support[kTexRHalf] = support[kTexRGHalf] = rgTextures && halfTextures;
  support[kTexRGBAHalf] = halfTextures;
  support[kTexRFloat] = support[kTexRGFloat] = rgTextures && floatTextures;
  support[kTexRGBAFloat] = floatTextures;
  const bool pvrtc = ext.Ext({"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc"});
  for (int id = kTexPVRTCFirst; id <= kTexPVRTCLast; ++id) support[id] = pvrtc;
  bool etc2;
  // The AMD test stands before the level test on purpose: ETC2 is refused on those GPUs even at GL
  // 4.3 or above, where the API version would otherwise switch it on.
  if (gles.isAMD) {
    etc2 = false;
  } else if (level >= kGLESLevelGL43 || es3) {
    etc2 = true;
  } else {
    etc2 = ext.Ext({"GL_ARB_ES3_compatibility", "WEBGL_compressed_texture_es3"});
  }
  // ETC2 decoders also read ETC1 data, so ETC2 support is enough here even when no ETC1 extension
  // is listed.
  support[kTexETC1] = ext.Ext({"GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1"}) || etc2;
  const bool atc =
      ext.Ext({"GL_AMD_compressed_ATC_texture", "GL_ATI_texture_compression_atitc", "WEBGL_compressed_texture_atc"});
  support[kTexATCRGB] = support[kTexATCRGBA] = atc;
  for (int id = kTexETC2First; id <= kTexETC2Last; ++id) support[id] = etc2;
  // The AEP level keeps ASTC even in a clamped context, which is why this uses Any with its own
  // clamp test instead of Ext.
  const bool astc = (level == kGLESLevelES31AEP || !ext.clamped) &&
                    ext.Any({"GL_KHR_texture_compression_astc_ldr", "WEBGL_compressed_texture_astc_ldr"});
  for (int id = kTexASTCFirst; id <= kTexASTCLast; ++id) support[id] = astc;
}

void SetupRandomWrite(GpuCapabilities& caps, int level) {
  // The table is cleared before the compute test, so a context without compute shaders reports no
  // writable format and no old entries survive.
  std::memset(caps.renderTextureRandomWrite, 0, sizeof(caps.renderTextureRandomWrite));
  if (!caps.hasComputeShaders) return;
  // These formats are writable wherever compute exists. The second list is added only on desktop,
  // since core ES 3.1 accepts a smaller set of image formats.
  for (int id : std::initializer_list<int>{kRTFormatARGB32, kRTARGBHalf, kRTARGBFloat, kRTRFloat, kRTARGBInt, kRTRInt})
    caps.renderTextureRandomWrite[id] = 1;
  if (IsGLESLevelDesktop(level))
    for (int id : std::initializer_list<int>{kRTARGB2101010, kRTRGFloat, kRTRGHalf, kRTRHalf, kRTR8, kRTRGInt})
      caps.renderTextureRandomWrite[id] = 1;
}

// --- the steps of the setup ----------------------------------------------------------------------

// The context's GL version, and the level lowered to what a desktop context really offers.
int ResolveVersionAndLevel(ApiGLES& api, GpuCapabilities& caps, int level) {
  caps.glMajorVersion = caps.glMinorVersion = 0;
  // ES 2 has no GL_MAJOR_VERSION or GL_MINOR_VERSION query, so its version is filled in by hand
  // and the level is returned as requested.
  if (level == kGLESLevelES2) {
    caps.glMajorVersion = 2;
    caps.glMinorVersion = 0;
    return level;
  }
  caps.glMajorVersion = api.GetInteger(GL_MAJOR_VERSION);
  caps.glMinorVersion = api.GetInteger(GL_MINOR_VERSION);
  // The comparison and the sum below use the numeric order of the level constants, so renumbering
  // those breaks this step. A 4.1 context gives 8 + 1 = 9, and a request for 13 then becomes
  // min(13, 9) = 9. A lower request is never raised, and ES levels pass through unchanged.
  if (level > 5) {
    int real;
    if (caps.glMajorVersion == 4) {
      real = 8 + caps.glMinorVersion;
    } else if (caps.glMajorVersion == 3) {
      real = caps.glMinorVersion > 2 ? kGLESLevelGL33 : kGLESLevelGL32;
    } else {
      // A major version other than 3 or 4 gives no usable minor number to add, so the highest
      // level named here serves as the cap.
      real = kGLESLevelGL45;
    }
    level = std::min(level, real);
  }
  return level;
}

// The driver's strings, the shader level and the clamped-context option.
void SetupIdentification(ApiGLES& api, GpuCapabilities& caps, GpuCapabilitiesGLES& gles, int level) {
  caps.defaultVertexChannelMask = 134;
  caps.shaderLevel = ShaderLevelFor(level);
  caps.vendorString = api.GetGLString(0);
  caps.rendererString = api.GetGLString(1);
  caps.versionString = api.GetGLString(2);
  // Must be read before the Extensions helper is built, which copies it. Later steps also read it
  // directly where they call the shared Has... checks.
  gles.forceClamped = HasCommandLineArgument("force-clamped");
  // Fallbacks for version strings that ParseVersionString can't take apart; setting them after the
  // parse would erase its result.
  caps.driverVersionString = "n/a";
  caps.glesVersionNumber = 0;
  ParseVersionString(caps);
}

// What every OpenGL ES and desktop context of the device has, and the context kind.
void SetupFixedValues(ApiGLES& api, GpuCapabilities& caps, int level) {
  const bool es2 = level == kGLESLevelES2;
  const bool desktop = IsGLESLevelDesktop(level);
  const bool glesContext = IsGLESLevelGLES(level);
  caps.hasRenderToMipLevels = true;
  caps.hasTwoSidedStencil = true;
  caps.hasStencil = true;
  caps.hasBlendSubtract = true;
  caps.hasSeparateAlphaBlend = true;
  caps.hasBlendSameSideColorFactors = true;
  caps.hasSRGBRenderTargets = false;
  caps.hasViewportClear = false;
  caps.hasRenderTextures = true;
  caps.hasRenderToCubemap = true;
  caps.usesLoadStoreActions = true;
  caps.hasRenderTextureMipmaps = true;
  caps.defaultOpaqueSortOff = true;
  caps.isES2 = es2;
  caps.isGLESContext = glesContext;
  caps.isDesktopContext = desktop;
  caps.isDesktopGLCore = desktop;
  caps.glesTargetFlag = true;
  caps.lightPrePassPrerequisite = true;
  caps.SetProgramKindName(es2 ? "gles " : desktop ? "glcore " : "gles3 ");
  caps.defaultColorFormatHint = 0;
  // Looks for a default framebuffer with 5, 6 and 5 colour bits; an 8-8-8 one keeps the hint at 0.
  // The context kind is tested first, so desktop contexts skip the bit queries altogether.
  if (glesContext && api.GetInteger(GL_RED_BITS) == 5 && api.GetInteger(GL_GREEN_BITS) == 6 &&
      api.GetInteger(GL_BLUE_BITS) == 5)
    caps.defaultColorFormatHint = 4;
}

void SetupTextureUnitsAndSizes(ApiGLES& api, GpuCapabilities& caps, GpuCapabilitiesGLES& gles) {
  // Capped at 32 for the engine's tables: a driver reporting 96 gives 32, one reporting 16 gives
  // 16. The four fields take the same number and so can't disagree.
  const int units = std::min(api.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
  caps.maxTextureUnits = caps.maxTextureImageUnits = caps.maxTextureBindings = units;
  caps.textureUnitLimit = units;
  // ES 2 allows zero texture units in the vertex stage, so this has to be asked for even though
  // fragment texturing always exists.
  gles.hasVertexTextures = api.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
  caps.maxTextureSize = api.GetInteger(GL_MAX_TEXTURE_SIZE);
  caps.maxCubemapSize = api.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
}

// Compute, indirect and instanced drawing, base vertices, direct state access.
void SetupDrawFeatures(const Extensions& ext, GpuCapabilities& caps, GpuCapabilitiesGLES& gles, int level) {
  const bool es2 = level == kGLESLevelES2;
  const bool desktop = IsGLESLevelDesktop(level);
  // Below the levels with core compute, all three extensions are needed together: kernels alone
  // would have no images or storage buffers to write results to.
  const bool computeExt = ext.Ext({"GL_ARB_compute_shader"}) && ext.Ext({"GL_ARB_shader_image_load_store"}) &&
                          ext.Ext({"GL_ARB_shader_storage_buffer_object"});
  caps.hasComputeShaders =
      level == kGLESLevelES31 || level == kGLESLevelES31AEP || level >= kGLESLevelGL43 ? true : computeExt;
  caps.hasIndirectDraw = level == kGLESLevelES31 || level == kGLESLevelES31AEP || level >= kGLESLevelGL40
                             ? true
                             : ext.Ext({"GL_ARB_draw_indirect"});
  gles.hasMultiDrawIndirect =
      level >= kGLESLevelGL43 ? true : ext.Ext({"GL_EXT_multi_draw_indirect", "GL_ARB_multi_draw_indirect"});
  caps.hasBaseVertex = desktop ? true
                               : ext.Ext({"GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex",
                                          "GL_ARB_draw_elements_base_vertex"});
  // Only ES 2 has to list an extension for instancing; the other levels have it in core.
  caps.hasInstancing = es2 ? ext.Ext({"GL_NV_draw_instanced", "GL_EXT_draw_instanced", "GL_ARB_draw_instanced"}) : true;
  gles.hasDirectStateAccess = level == kGLESLevelGL45 ? true : ext.Ext({"GL_ARB_direct_state_access"});
}

// sRGB and compressed sRGB, level control, storage, multisampled, sparse and 3D textures,
// filtering, cubemap seams, stencil texturing, samplers, format queries, random-write 3D.
void SetupTextureFeatures(const Extensions& ext, GpuCapabilities& caps, GpuCapabilitiesGLES& gles, int level) {
  const bool es2 = level == kGLESLevelES2;
  const bool desktop = IsGLESLevelDesktop(level);
  const bool glesContext = IsGLESLevelGLES(level);
  caps.hasSRGBTextures = es2 ? ext.Ext({"GL_EXT_sRGB", "GL_EXT_texture_sRGB"}) : true;
  gles.hasSRGBDecode = ext.Ext({"GL_EXT_texture_sRGB_decode"});
  gles.hasS3TC = HasS3TCTextures(ext.api, gles.forceClamped);
  // On desktop S3TC support is enough for the sRGB variants, so hasS3TC must be set first. ES
  // contexts need the NV extension explicitly.
  gles.hasSRGBDXT = desktop ? (gles.hasS3TC || ext.Has("GL_NV_sRGB_formats")) : ext.Has("GL_NV_sRGB_formats");
  gles.hasPVRTCSRGB = glesContext && ext.Has("GL_EXT_pvrtc_sRGB");
  caps.hasTextureLodBias = desktop;
  caps.hasTextureMaxLevel = es2 ? ext.Has("GL_APPLE_texture_max_level") : true;
  gles.hasTextureBaseLevel = !es2;
  // Depends on glesVersionNumber, parsed earlier, for one ES 2 case inside the check.
  gles.hasTextureStorage = HasTextureStorage(ext.api, caps, level, gles.forceClamped);
  // On ES 2 storage comes from an extension rather than the core API; this flag records that
  // difference for the device.
  gles.hasTextureStorageExt = es2 && gles.hasTextureStorage;
  gles.hasTextureMultisample =
      level == kGLESLevelES31 || level == kGLESLevelES31AEP || desktop ? true : ext.Ext({"GL_ARB_texture_multisample"});
  caps.hasSparseTextures = ext.Ext({"GL_ARB_sparse_texture", "GL_EXT_sparse_texture"});
  caps.has3DTextures = es2 ? ext.Has("GL_OES_texture_3D") : true;
  gles.hasHalfFloatFilter = es2 ? ext.Any({"GL_OES_texture_half_float_linear", "GL_ARB_texture_float"}) : true;
  gles.hasFloatFilter = desktop ? true : ext.Any({"GL_OES_texture_float_linear", "GL_ARB_texture_float"});
  gles.seamlessCubemaps = desktop ? true : HasCommandLineArgument("force-desktop-glcontext");
  gles.hasStencilTexturing = level == kGLESLevelES31 || level == kGLESLevelES31AEP || level >= kGLESLevelGL43
                                 ? true
                                 : ext.Ext({"GL_ARB_stencil_texturing"});
  gles.hasSamplerObjects =
      IsGLESLevelES3(level) || level >= kGLESLevelGL33 ? true : ext.Ext({"GL_ARB_sampler_objects"});
  gles.hasInternalFormatQuery = level >= kGLESLevelGL43 ? true : ext.Ext({"GL_ARB_internalformat_query2"});
  // Combines has3DTextures, set a few lines above, with hasComputeShaders from SetupDrawFeatures,
  // which therefore has to run earlier.
  gles.hasRandomWrite3D = caps.has3DTextures && caps.hasComputeShaders;
  gles.has2101010Textures = !es2 || ext.Has("GL_EXT_texture_type_2_10_10_10_REV");
}

// Depth and depth-stencil textures, shadow samplers, non-linear depth.
void SetupDepthFeatures(const Extensions& ext, GpuCapabilities& caps, GpuCapabilitiesGLES& gles, int level) {
  const bool es2 = level == kGLESLevelES2;
  caps.hasDepthTextures = es2 ? ext.Any({"GL_OES_depth_texture", "GL_GOOGLE_depth_texture", "WEBGL_depth_texture",
                                         "GL_WEBGL_depth_texture", "GL_ARB_depth_texture"})
                              : true;
  // The condition groups as (es2 && isAdreno) ? test : true. Only Adreno on ES 2 has to list the
  // cube-map depth extension, and every other combination passes.
  caps.depthTextureStencilUsable = es2 && gles.isAdreno ? ext.Has("GL_OES_depth_texture_cube_map") : true;
  gles.hasPackedDepthStencil = es2 ? ext.Any({"GL_OES_packed_depth_stencil", "GL_EXT_packed_depth_stencil"}) : true;
  // A combined flag over three values set just above: losing any one of them, for instance packed
  // depth-stencil on ES 2, rules out depth-stencil textures.
  caps.hasDepthStencilTextures = caps.hasDepthTextures && caps.depthTextureStencilUsable && gles.hasPackedDepthStencil;
  caps.hasShadowSamplers = es2 ? ext.Has("GL_EXT_shadow_samplers") : true;
  caps.hasNativeShadowMaps = caps.hasShadowSamplers;
  caps.hasStencilInDepthTexture = caps.hasDepthTextures && (!es2 || gles.hasPackedDepthStencil);
  gles.has24BitDepth = es2 ? ext.Has("GL_OES_depth24") : true;
  gles.hasNVDepthNonlinear = ext.Ext({"GL_NV_depth_nonlinear"});
}

// Invalidation, blits and resolves, draw buffers, clears, read-back formats, sRGB writes.
void SetupFramebufferFeatures(const Extensions& ext, GpuCapabilities& caps, GpuCapabilitiesGLES& gles, int level) {
  const bool desktop = IsGLESLevelDesktop(level);
  const bool glesContext = IsGLESLevelGLES(level);
  gles.hasInvalidateFramebuffer = IsGLESLevelES3(level) || level >= kGLESLevelGL43
                                      ? true
                                      : ext.Ext({"GL_ARB_invalidate_subdata", "GL_EXT_discard_framebuffer"});
  SetupBlitAndResolve(ext, gles, level);
  gles.hasScaledMultisampleBlit = ext.Ext({"GL_EXT_framebuffer_multisample_blit_scaled"});
  gles.hasDrawBuffers = HasDrawBuffers(ext.api, level);
  // Intel and AMD count as needing the explicit empty draw buffer even when they list the
  // compatibility extension. ES contexts are left out by the first test.
  gles.needsNoneDrawBufferForDepthOnly =
      desktop && (!ext.Has("GL_ARB_ES2_compatibility") || gles.isIntel || gles.isAMD);
  gles.hasClearDepthf = glesContext || level >= kGLESLevelGL41 ? true : ext.Ext({"GL_ARB_ES2_compatibility"});
  gles.hasNVCoverageSample = ext.Ext({"GL_NV_coverage_sample"});
  // ES contexts have this query in core. On desktop it needs GL 4.1 or the ES 2 compatibility
  // extension, and Intel is excluded even then.
  gles.hasImplementationColorReadFormat =
      glesContext ? true : (level >= kGLESLevelGL41 || ext.Ext({"GL_ARB_ES2_compatibility"})) && !gles.isIntel;
  caps.hasSRGBWriteControl = desktop ? true : ext.Ext({"GL_EXT_sRGB_write_control", "GL_ARB_framebuffer_sRGB"});
}

// Mapping, copying, storage and clearing of buffers, vertex arrays, sync objects, queries
// into buffers, the ES 3 compatibility of a desktop context.
void SetupBufferFeatures(const Extensions& ext, GpuCapabilities& caps, GpuCapabilitiesGLES& gles, int level) {
  const bool es2 = level == kGLESLevelES2;
  const bool desktop = IsGLESLevelDesktop(level);
  gles.hasMapBuffer = desktop ? true : ext.Ext({"GL_OES_mapbuffer", "GL_ARB_vertex_buffer_object"});
  gles.hasMapBufferRange = es2 ? ext.Ext({"GL_EXT_map_buffer_range", "GL_ARB_map_buffer_range"}) : true;
  gles.hasCopyBuffer = es2 ? ext.Ext({"GL_ARB_copy_buffer"}) : true;
  caps.hasHalfFloatVertex = es2 ? ext.Ext({"GL_OES_vertex_half_float"}) : true;
  gles.hasVertexArrayObjects = level == kGLESLevelES31 || level == kGLESLevelES31AEP || desktop;
  gles.hasSyncObjects = !es2;
  gles.hasProgramPointSize = !es2;
  gles.hasIndirectParameters = ext.Ext({"GL_ARB_indirect_parameters"});
  gles.hasQueryBufferObject =
      level >= kGLESLevelGL44 ? true : ext.Ext({"GL_ARB_query_buffer_object", "GL_AMD_query_buffer_object"});
  gles.hasClearBufferObject = level >= kGLESLevelGL44 ? true : ext.Ext({"GL_ARB_clear_buffer_object"});
  gles.hasBufferStorage = level >= kGLESLevelGL44 ? true : ext.Ext({"GL_ARB_buffer_storage", "GL_EXT_buffer_storage"});
  // These two describe a desktop context that also accepts ES features, so they stay false on a
  // real ES context, whatever its version.
  caps.hasES3Compatibility = desktop && ext.Has("GL_ARB_ES3_compatibility");
  caps.hasES31Compatibility = desktop && ext.Has("GL_ARB_ES3_1_compatibility");
}

// Fragment precision, texture LOD in shaders, geometry and tessellation stages, uniform buffers.
void SetupShaderFeatures(const Extensions& ext, GpuCapabilities& caps, GpuCapabilitiesGLES& gles, int level) {
  const bool es2 = level == kGLESLevelES2;
  if (es2) {
    // High precision is optional in ES 2 fragment shaders, and a driver without it reports zeros
    // for the range and the precision. The zero start values give the same negative answer when
    // the entry point is missing.
    GLint range[2] = {0, 0};
    GLint precision = 0;
    if (ext.api.gl.glGetShaderPrecisionFormat)
      ext.api.gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
    gles.hasHighPrecisionFragment = range[0] != 0 || range[1] != 0 || precision != 0;
  } else {
    gles.hasHighPrecisionFragment = true;
  }
  gles.hasShaderTextureLod = es2 ? ext.Has("GL_EXT_shader_texture_lod") : true;
  // Differs from the gles flag above on purpose of use: that one is true wherever lookups with
  // explicit LOD exist, this one only where the extension itself is listed, even on ES 3.
  caps.hasShaderTextureLod = ext.Has("GL_EXT_shader_texture_lod");
  // AEP includes these stages, so the clamp does not remove them at that level. ES contexts must
  // still list one of the extensions, AEP included.
  const bool geometryAllowed = level == kGLESLevelES31AEP || !gles.forceClamped;
  caps.hasGeometryShaders =
      IsGLESLevelDesktop(level)
          ? true
          : geometryAllowed && ext.Any({"GL_ARB_geometry_shader4", "GL_OES_geometry_shader", "GL_EXT_geometry_shader"});
  caps.hasTessellationShaders =
      level >= kGLESLevelGL40
          ? true
          : geometryAllowed &&
                ext.Any({"GL_ARB_tessellation_shader", "GL_OES_tessellation_shader", "GL_EXT_tessellation_shader"});
  gles.hasUniformBuffers = es2 ? ext.Ext({"GL_ARB_uniform_buffer_object"}) : true;
  // Having uniform buffers and using them are separate answers: Adreno keeps hasUniformBuffers but
  // has useUniformBuffers switched off.
  gles.useUniformBuffers = gles.hasUniformBuffers && !gles.isAdreno;
}

// Min/max and advanced blending, timer queries, debug labels, polygon mode (wireframe).
void SetupBlendTimerAndDebugFeatures(const Extensions& ext, GpuCapabilities& caps, GpuCapabilitiesGLES& gles,
                                     int level) {
  // Advanced blending is allowed where the geometry stages are.
  const bool geometryAllowed = level == kGLESLevelES31AEP || !gles.forceClamped;
  caps.hasBlendMinMax = level == kGLESLevelES2 ? ext.Has("GL_EXT_blend_minmax") : true;
  caps.hasBlendAdvanced =
      geometryAllowed && ext.Any({"GL_KHR_blend_equation_advanced", "GL_NV_blend_equation_advanced"});
  gles.hasBlendAdvancedCoherent =
      ext.Ext({"GL_KHR_blend_equation_advanced_coherent", "GL_NV_blend_equation_advanced_coherent"});
  caps.hasTimerQuery =
      level >= kGLESLevelGL33
          ? true
          : ext.Ext({"GL_ARB_timer_query", "GL_NV_timer_query", "GL_EXT_disjoint_timer_query", "GL_INTEL_timer_query"});
  gles.hasDisjointTimerQuery = ext.Ext({"GL_EXT_disjoint_timer_query"});
  gles.hasPolygonMode = IsGLESLevelDesktop(level);
  gles.hasDebugLabel = ext.Has("GL_EXT_debug_label");
}

// Workarounds and options that no GPU family of the device switches on.
void ResetWorkarounds(GpuCapabilities& caps, GpuCapabilitiesGLES& gles) {
  // Writes these fields unconditionally and runs after the feature steps, so a value set earlier
  // in the setup would be lost. A rule that enables one of them has to run after this step.
  gles.hasKhrDebug = gles.hasDebugOutput = false;
  gles.useProgramBinaryCache = gles.programBinaryRetrievable = false;
  gles.unbindBuffersAfterUse = gles.wrapBindBuffer = false;
  gles.disableSRGBWriteOnLinearTargets = false;
  gles.rebindProgramWorkaround = false;
  gles.powerVRTextureLodWorkaround = false;
  gles.finishBeforeFirstUpload = false;
  gles.defaultBlendKeepsDestination = false;
  gles.blitWithoutSRGBWrite = false;
  gles.noStorageForETC = false;
  gles.noProgramBinaryCacheWithGeometry = false;
  caps.chunkedDynamicVBO = false;
}

// Sizes, counts and bindings the context reports for the features it has.
void SetupLimits(const Extensions& ext, GpuCapabilities& caps, GpuCapabilitiesGLES& gles, int level) {
  ApiGLES& api = ext.api;
  const bool es2 = level == kGLESLevelES2;
  if (caps.hasRenderTextures) caps.maxRenderbufferSize = api.GetInteger(GL_MAX_RENDERBUFFER_SIZE);
  // The limit is queried only when the extension is present, because its enum is otherwise invalid
  // in these contexts. The fallback of 1 means no anisotropy and makes hasAnisoFilter false.
  caps.maxAnisotropy = ext.Ext({"GL_EXT_texture_filter_anisotropic", "WEBKIT_EXT_texture_filter_anisotropic"})
                           ? api.GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT)
                           : 1;
  caps.hasAnisoFilter = caps.maxAnisotropy > 1;
  // Kept between 1 and 8: a driver reporting 16 attachments gives 8, and a failed query that
  // yields 0 still leaves one target.
  caps.maxMRTs = gles.hasDrawBuffers ? std::clamp(api.GetInteger(GL_MAX_COLOR_ATTACHMENTS), 1, 8) : 1;
  caps.maxVertexAttributes = std::min(api.GetInteger(GL_MAX_VERTEX_ATTRIBS), 11);
  if (gles.hasUniformBuffers) {
    caps.maxUniformBufferBindings = std::min(api.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    caps.maxUniformBlockSize = api.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
  }
  // Three outcomes: none on ES 2, up to 4 separate buffers from GL 4.0 or with the desktop
  // extension, and a single one otherwise. GPU skinning follows from this count, so ES 3 has it
  // and ES 2 does not.
  if (es2) {
    caps.maxTransformFeedbackBuffers = 0;
  } else if (level >= kGLESLevelGL40 || (IsGLESLevelDesktop(level) && ext.Ext({"GL_ARB_transform_feedback3"}))) {
    caps.maxTransformFeedbackBuffers = std::min(api.GetInteger(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 4);
  } else {
    caps.maxTransformFeedbackBuffers = 1;
  }
  caps.hasTransformFeedback = caps.maxTransformFeedbackBuffers > 0;
  // GPU skinning captures the skinned vertices by transform feedback.
  caps.hasGPUSkinning = caps.hasTransformFeedback;
  // These enums exist only together with compute support, so without it the queries are skipped
  // and the two fields keep their previous values.
  if (caps.hasComputeShaders) {
    caps.maxShaderStorageBufferBindings = std::min(api.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
    caps.maxAtomicCounterBufferBindings = std::min(api.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
  }
  // ES 2 reports four-component vectors while the other levels report single components.
  // Multiplying by 4 puts both in one unit: 128 vectors become 512 components.
  caps.maxVertexUniforms =
      es2 ? api.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : api.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
  caps.npotSupport =
      es2 ? (ext.Ext({"GL_OES_texture_npot", "GL_ARB_texture_non_power_of_two"}) ? kNPOTFull : kNPOTRestricted)
          : kNPOTFull;
  caps.npotSupportRT = caps.npotSupport;
}

// The driver's strings and its extension list, into the log.
void LogDriverStrings(ApiGLES& api, const GpuCapabilities& caps) {
  PrintLog("Renderer: %s\n", caps.rendererString.c_str());
  PrintLog("Vendor:   %s\n", caps.vendorString.c_str());
  PrintLog("Version:  %s\n", caps.versionString.c_str());
  PrintLog("GLES:     %d\n", caps.glesVersionNumber);
  CoreString extensions = api.GetGLExtensionsString();
  // An empty list is logged as a failed query, so the log tells it apart from a list that was
  // printed.
  if (extensions.empty()) {
    PrintLog("glGetString(GL_EXTENSIONS) - failure\n");
  } else {
    PrintLinesToConsole(extensions.c_str());
  }
}

}  // namespace

// --- extension checks shared with the device -----------------------------------------------------

bool HasRGTextures(ApiGLES& api, int level, bool clamped) {
  if (IsGLESLevelDesktop(level) || IsGLESLevelES3(level)) return true;
  return !clamped && (api.HasGLExtension("GL_EXT_texture_rg") || api.HasGLExtension("GL_ARB_texture_rg"));
}

bool HasMultisampledRenderToTexture(ApiGLES& api, bool clamped) {
  return !clamped && (api.HasGLExtension("GL_EXT_multisampled_render_to_texture") ||
                      api.HasGLExtension("GL_IMG_multisampled_render_to_texture"));
}

bool HasS3TCTextures(ApiGLES& api, bool clamped) {
  return !clamped && (api.HasGLExtension("GL_EXT_texture_compression_s3tc") ||
                      api.HasGLExtension("WEBGL_compressed_texture_s3tc") ||
                      api.HasGLExtension("WEBKIT_WEBGL_compressed_texture_s3tc"));
}

// Takes its answer from the level first, then the clamp, then the extensions. GL 4.2 and ES 3 have
// immutable storage in core, so clamping does not affect them.
bool HasTextureStorage(ApiGLES& api, const GpuCapabilities& caps, int level, bool clamped) {
  if (level >= kGLESLevelGL42 || IsGLESLevelES3(level)) return true;
  if (clamped) return false;
  if (api.HasGLExtension("GL_ARB_texture_storage")) return true;
  if (api.HasGLExtension("GL_EXT_texture_storage")) {
    // ES 2 without the max-level extension can't limit sampling to part of a mip chain, so the
    // driver must also announce a newer version. "OpenGL ES 3.0" parses to 3 and passes; "OpenGL
    // ES 2.0" parses to 2 and fails.
    if (level == kGLESLevelES2 && !api.HasGLExtension("GL_APPLE_texture_max_level")) return caps.glesVersionNumber > 2;
    return true;
  }
  return false;
}

// The two NV extensions count only as a pair: one selects several draw buffers, the other supplies
// the extra colour attachments. The clamp plays no part in this check.
bool HasDrawBuffers(ApiGLES& api, int level) {
  if (level != kGLESLevelES2) return true;
  return api.HasGLExtension("WEBGL_draw_buffers") ||
         (api.HasGLExtension("GL_NV_draw_buffers") && api.HasGLExtension("GL_NV_fbo_color_attachments"));
}

// --- the setup -----------------------------------------------------------------------------------

void InitGLESCapabilities(ApiGLES& api, GpuCapabilities& caps, GpuCapabilitiesGLES& gles, int& level) {
  api.SetCapabilityRecords(&caps, &gles);
  // level is both input and output: the caller's variable is lowered too, and every later step
  // must work with the resolved value instead of the requested one.
  level = ResolveVersionAndLevel(api, caps, level);
  caps.glesLevel = level;
  api.SetLevel(level);

  SetupIdentification(api, caps, gles, level);
  const Extensions ext{api, gles.forceClamped};
  SetupFixedValues(api, caps, level);

  // GPU families.
  DetectFamilies(caps, gles);
  // An estimate from system memory, not a driver query: 3000 MB rounds up to 4096, and a quarter
  // of that gives 1024. The division is done on integers before the cast.
  caps.videoMemoryMB = static_cast<float>(NextPowerOfTwo(GetPhysicalMemoryMB()) / 4);
  gles.hasStereo = IsGLESLevelDesktop(level) && api.GetInteger(GL_STEREO) == 1;

  // Features.
  SetupTextureUnitsAndSizes(api, caps, gles);
  SetupDrawFeatures(ext, caps, gles, level);
  SetupMultisampling(api, ext, caps, gles, level);
  SetupTextureFeatures(ext, caps, gles, level);
  SetupDepthFeatures(ext, caps, gles, level);
  SetupFramebufferFeatures(ext, caps, gles, level);
  SetupBufferFeatures(ext, caps, gles, level);
  SetupShaderFeatures(ext, caps, gles, level);
  SetupBlendTimerAndDebugFeatures(ext, caps, gles, level);
  ResetWorkarounds(caps, gles);

  // Limits and choices that depend on the features.
  SetupLimits(ext, caps, gles, level);
  // Buffer work that needs no particular binding point uses the copy-write target when it exists,
  // which leaves the array binding alone. This needs hasCopyBuffer from SetupBufferFeatures.
  gles.genericBufferTarget = gles.hasCopyBuffer ? kGLBufferCopyWrite : kGLBufferArray;
  // Must stay ahead of SetupTextureFormats, which reads the swizzle kind to decide on R16 and
  // BGRA32.
  gles.textureSwizzleKind = ChooseTextureSwizzleKind(ext, caps, level);
  gles.framebufferTargetForAttach = gles.hasMultisampleResolve && gles.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
  AppendShaderPlatformName(caps, IsGLESLevelDesktop(level) ? "glcore " : level == kGLESLevelES2 ? "gles " : "gles3 ");

  LogDriverStrings(api, caps);

  // Format support.
  SetupTextureFormats(ext, caps, gles, level);
  SetupRandomWrite(caps, level);
}

// --- render-texture formats ----------------------------------------------------------------------

bool TestRenderTextureFormat(ApiGLES& api, int renderTextureFormat) {
  // Format entries of zero or less mean there is nothing to create, so the test ends before
  // allocating any GL object.
  int entry = GetRenderTextureFormatEntry(api.Translation(), renderTextureFormat, false);
  if (entry <= 0) return false;
  // A 16 by 16 texture with one mip level is enough, because framebuffer completeness depends on
  // the format and not on the size.
  GLuint texture = CreateTexture(api, kTexDim2D, entry, 1, 16, 16, 1);
  GLuint framebuffer = api.GenFramebuffer();
  api.BindFramebuffer(0, framebuffer);
  api.gl.glFramebufferTexture2D(api.GetFramebufferTarget(0), GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  bool complete = CheckFramebufferStatus(api, framebuffer, false);
  // Both objects are unbound before being deleted, and this happens whether or not the check
  // passed. The earlier bindings are not restored: framebuffer target 0 and texture unit 0 are
  // left empty, so call this when nothing depends on them.
  api.BindFramebuffer(0, 0);
  api.BindTextureOnUnit(0, 0, kTexDim2D);
  DeleteTexture(api, texture);
  api.DeleteFramebuffer(framebuffer, 0);
  return complete;
}

void InitRenderTextureFormatSupport(ApiGLES& api, GpuCapabilities& caps, GpuCapabilitiesGLES& gles) {
  // Reads the level, depth, 3D-texture and size answers from the records, so InitGLESCapabilities
  // has to finish first. The context must be current, since the tests create real GL objects.
  const int level = caps.glesLevel;
  const bool es2 = level == kGLESLevelES2;
  const bool clampedES2 = es2 && gles.forceClamped;
  const Extensions ext{api, gles.forceClamped};
  // These flags are only a first filter. Outside ES 2 they are true without an extension, and the
  // framebuffer test below then gives the real answer for each format.
  const bool floatColor =
      !es2 ||
      (!clampedES2 && ext.Any({"GL_EXT_color_buffer_float", "GL_ARB_texture_float", "WEBGL_color_buffer_float"}));
  const bool halfColor = !es2 || (!clampedES2 && ext.Any({"GL_EXT_color_buffer_half_float", "GL_ARB_texture_float"}));
  const bool rg = HasRGTextures(api, level, gles.forceClamped);
  uint8_t* support = caps.renderTextureFormatSupport;
  auto test = [&api](int id) { return TestRenderTextureFormat(api, id); };

  support[kRTFormatARGB32] = 1;
  support[kRTFormatDepth] = caps.hasDepthTextures;
  // The && skips creating the test texture when the filter already says no. Formats with no such
  // filter, like RGB565 below, always go through the test.
  support[kRTARGBHalf] = halfColor && test(kRTARGBHalf);
  support[kRTShadowMap] = caps.hasShadowSamplers;
  support[kRTRGB565] = test(kRTRGB565);
  support[kRTARGB4444] = test(kRTARGB4444);
  support[kRTARGB1555] = test(kRTARGB1555);
  support[kRTARGB2101010] = gles.has2101010Textures && test(kRTARGB2101010);
  support[kRTARGB64] = 0;
  support[kRTARGBFloat] = floatColor && test(kRTARGBFloat);
  support[kRTRGFloat] = rg && floatColor && test(kRTRGFloat);
  support[kRTRFloat] = rg && floatColor && test(kRTRFloat);
  support[kRTRGHalf] = rg && halfColor && test(kRTRGHalf);
  support[kRTRHalf] = rg && halfColor && test(kRTRHalf);
  // Taken from the RG check alone, without creating a test framebuffer, unlike the float and
  // integer formats around it.
  support[kRTR8] = rg;
  support[kRTARGBInt] = !es2 && test(kRTARGBInt);
  support[kRTRGInt] = !es2 && test(kRTRGInt);
  support[kRTRInt] = !es2 && test(kRTRInt);

  // Render-target rules of render textures: the size limit, the sample counts (bit n set: n
  // samples; one sample always), 3D targets and depth sampling, and linear filtering of
  // half, float and depth targets.
  caps.maxRenderTextureSize =
      std::min(caps.maxTextureSize, caps.maxRenderbufferSize > 0 ? caps.maxRenderbufferSize : caps.maxTextureSize);
  // The value 2 is bit 1, the single-sample case. With maxSamples at 4 the loop adds 1 << 2 and 1
  // << 4, giving 2 + 4 + 16 = 22; with 8 it also adds 256, giving 278. A limit of 6 still gives
  // 22, as only powers of two are tried.
  uint32_t sampleMask = 2;
  for (int samples = 2; samples <= 8 && samples <= caps.maxSamples && caps.hasMultisample; samples *= 2)
    sampleMask |= 1u << samples;
  // An unsupported format gets a mask of 0, without even the single-sample bit, so the mask alone
  // shows that it can't be used. Linear and sRGB targets receive the same mask.
  for (int format = 0; format < kRenderTextureFormatCount; ++format) {
    caps.renderTextureSampleCounts[format] = support[format] ? sampleMask : 0;
    caps.renderTextureSampleCountsSRGB[format] = support[format] ? sampleMask : 0;
  }
  for (uint32_t& mask : caps.depthFormatSampleCounts) mask = sampleMask;
  caps.hasRenderTo3D = !es2 && caps.has3DTextures;
  caps.hasSampleableDepthBuffers = caps.hasDepthTextures;
  caps.hasLinearFilterHalfTargets = !es2 || ext.Has("GL_OES_texture_half_float_linear");
  // Filtering 32-bit floats is not guaranteed by ES 3, so those levels need the extension as well,
  // while half floats above are filterable from ES 3 on.
  caps.hasLinearFilterFloatTargets =
      ext.Any({"GL_OES_texture_float_linear", "GL_ARB_texture_float"}) || level >= kGLESLevelGL32;
  caps.hasLinearFilterDepthTargets = false;
}
