/*
 * Translates engine enums and render states into GL values. The constant tables are indexed
 * directly by engine values, while InitTranslationTables fills a GLESTranslation with whatever
 * depends on the context's level and capabilities, above all the 73 format entries. Entry numbers
 * are the common currency: the engine format maps, the sRGB partner table and
 * GLESFormatFromGLInternal all refer to positions that BuildFormatTable fills, so moving an entry
 * means changing all of them. The format lookups need an initialised GLESTranslation; the blend
 * and stencil translations use the constant tables alone.
 */
#include "Runtime/GfxDevice/GLES/GLESTranslation.h"

#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace GLESTables {

// Index 0 and index 8 both give GL_ALWAYS, so a comparison left at zero passes everything.
// TranslateStencilState uses index 8 for values out of range.
const uint32_t kCompareFunction[9] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

// Indices 3 and 4 stop at the largest value and at zero, while 6 and 7 wrap around.
const uint32_t kStencilOperation[8] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                       GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

// The order is the engine's, not GL's. Usual alpha blending is source 5 (GL_SRC_ALPHA) with
// destination 10 (GL_ONE_MINUS_SRC_ALPHA).
const uint32_t kBlendFactor[11] = {GL_ZERO,
                                   GL_ONE,
                                   GL_DST_COLOR,
                                   GL_SRC_COLOR,
                                   GL_ONE_MINUS_DST_COLOR,
                                   GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_COLOR,
                                   GL_DST_ALPHA,
                                   GL_ONE_MINUS_DST_ALPHA,
                                   GL_SRC_ALPHA_SATURATE,
                                   GL_ONE_MINUS_SRC_ALPHA};

// Sixteen invalid values, filling the gap between the five basic equations and the advanced ones.
#define VELTO_INVALID16                                                                                               \
  kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum,     \
      kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, \
      kGLInvalidEnum, kGLInvalidEnum

// Indices 0 to 4 are the basic equations, 5 to 20 are invalid, and 21 to 35 are the advanced KHR
// equations: 5 + 16 + 15 = 36. GL_MULTIPLY_KHR therefore sits at 21, and a change in the gap would
// shift all the advanced ones.
const uint32_t kBlendEquation[36] = {GL_FUNC_ADD,
                                     GL_FUNC_SUBTRACT,
                                     GL_FUNC_REVERSE_SUBTRACT,
                                     GL_MIN,
                                     GL_MAX,
                                     VELTO_INVALID16,
                                     GL_MULTIPLY_KHR,
                                     GL_SCREEN_KHR,
                                     GL_OVERLAY_KHR,
                                     GL_DARKEN_KHR,
                                     GL_LIGHTEN_KHR,
                                     GL_COLORDODGE_KHR,
                                     GL_COLORBURN_KHR,
                                     GL_HARDLIGHT_KHR,
                                     GL_SOFTLIGHT_KHR,
                                     GL_DIFFERENCE_KHR,
                                     GL_EXCLUSION_KHR,
                                     GL_HSL_HUE_KHR,
                                     GL_HSL_SATURATION_KHR,
                                     GL_HSL_COLOR_KHR,
                                     GL_HSL_LUMINOSITY_KHR};
#undef VELTO_INVALID16

// The position in this table is the engine's stage index; ShaderStageFromGLType searches it for
// the way back.
const uint32_t kShaderStage[kGLStageCount] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                              GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};

// Uses the same order as kShaderStage, so one stage index serves both tables.
const char* const kShaderStageName[kGLStageCount] = {"vertex shader",
                                                     "tessellation control shader",
                                                     "tessellation evaluation shader",
                                                     "geometry evaluation shader",
                                                     "fragment evaluation shader",
                                                     "compute evaluation shader"};

// Index 2 has no GL topology here, so callers have to handle or avoid that primitive type before
// drawing.
const uint32_t kTopology[kPrimitiveTypeCount] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kGLInvalidEnum,
                                                 GL_LINES,     GL_LINE_STRIP,     GL_POINTS};

// Colour attachment n is at index n + 3, so attachment 7 is at index 10, the last one.
const uint32_t kDrawBuffer[11] = {GL_NONE,
                                  kGLInvalidEnum,
                                  GL_BACK,
                                  GL_COLOR_ATTACHMENT0,
                                  GL_COLOR_ATTACHMENT1,
                                  GL_COLOR_ATTACHMENT2,
                                  GL_COLOR_ATTACHMENT3,
                                  GL_COLOR_ATTACHMENT4,
                                  GL_COLOR_ATTACHMENT5,
                                  GL_COLOR_ATTACHMENT6,
                                  GL_COLOR_ATTACHMENT7};

// The first index says whether mip levels are used, the second gives the filter mode. Mode 2
// blends between two mip levels, so it has no meaning without mips and is invalid in the first
// row.
const uint32_t kMinFilter[2][3] = {{GL_NEAREST, GL_LINEAR, kGLInvalidEnum},
                                   {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR}};

// Magnification has no mip variants in GL, so filter mode 2 uses GL_LINEAR like mode 1.
const uint32_t kMagFilter[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};

const uint32_t kWrapMode[2] = {GL_REPEAT, GL_CLAMP_TO_EDGE};

// Index 3 clears colour and depth together; the other three name one buffer each.
const uint32_t kClearMask[4] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};

// Indexed by the kGLCap values, so both orders must change together. An initialiser that is too
// short still compiles and leaves zeros at the end. Some names exist only on desktop or by
// extension, so an entry here does not prove that the context accepts it.
const uint32_t kCapability[kGLCapCount] = {GL_BLEND,
                                           GL_COLOR_LOGIC_OP,
                                           GL_CULL_FACE,
                                           GL_DEBUG_OUTPUT,
                                           GL_DEBUG_OUTPUT_SYNCHRONOUS,
                                           GL_DEPTH_CLAMP,
                                           GL_DEPTH_TEST,
                                           GL_DITHER,
                                           GL_FRAMEBUFFER_SRGB,
                                           GL_LINE_SMOOTH,
                                           GL_MULTISAMPLE,
                                           GL_POLYGON_OFFSET_FILL,
                                           GL_POLYGON_OFFSET_LINE,
                                           GL_POLYGON_OFFSET_POINT,
                                           GL_POLYGON_SMOOTH,
                                           GL_PRIMITIVE_RESTART,
                                           GL_PRIMITIVE_RESTART_FIXED_INDEX,
                                           GL_RASTERIZER_DISCARD,
                                           GL_SAMPLE_ALPHA_TO_COVERAGE,
                                           GL_SAMPLE_ALPHA_TO_ONE,
                                           GL_SAMPLE_COVERAGE,
                                           GL_SAMPLE_SHADING,
                                           GL_SAMPLE_MASK,
                                           GL_SCISSOR_TEST,
                                           GL_STENCIL_TEST,
                                           GL_TEXTURE_CUBE_MAP_SEAMLESS,
                                           GL_PROGRAM_POINT_SIZE};

// These three tables give values for one packed key: the kind takes bits 0 and 1, counts 1 to 4
// take bits 2 and 3, and the type takes bits 4 to 6. Kind 1 with three components and type index 1
// gives 1 + 8 + 16 = 25.
const uint32_t kAttribKindBits[3] = {0, 1, 2};
// Counts 1 to 4 give (count - 1) * 4. Count 0 gives 3 instead, which fills the kind bits with a
// value that no entry of kAttribKindBits has.
const uint32_t kComponentCountBits[5] = {3, 0, 4, 8, 12};
// The values are distinct multiples of 16, but not in rising order: index 2 gives 48 and index 3
// gives 32.
const uint32_t kComponentTypeBits[5] = {0, 16, 48, 32, 64};

// One barrier bit per index, so several barriers can be joined with OR into a single
// glMemoryBarrier call.
const uint32_t kMemoryBarrier[13] = {
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,       GL_UNIFORM_BARRIER_BIT,
    GL_TEXTURE_FETCH_BARRIER_BIT,       GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
    GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT,      GL_BUFFER_UPDATE_BARRIER_BIT,
    GL_FRAMEBUFFER_BARRIER_BIT,         GL_TRANSFORM_FEEDBACK_BARRIER_BIT,  GL_ATOMIC_COUNTER_BARRIER_BIT,
    GL_SHADER_STORAGE_BARRIER_BIT};

// Each format entry's sRGB partner; entries without one map to themselves.
const uint8_t kSRGBFormat[kGLESFormatCount] = {
    0,  2,  2,  4,  4,  6,  6,  8,  8,  10,  // 0-9
    10, 11, 12, 13, 14, 15, 16, 17, 18, 19,  // 10-19
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29,  // 20-29
    30, 31, 32, 34, 34, 36, 36, 38, 38, 40,  // 30-39
    40, 42, 42, 44, 44, 46, 46, 47, 48, 50,  // 40-49
    50, 52, 52, 54, 54, 56, 56, 57, 58, 59,  // 50-59
    60, 62, 62, 64, 64, 66, 66, 68, 68, 70,  // 60-69
    70, 72, 72,                              // 70-72
};

// The swizzle number of a format entry selects a row, which lists the sources for red, green, blue
// and alpha. Row 4 leaves the channels alone, rows 5 and 6 exchange red and blue, and row 7 reads
// alpha from red. Channels that the data lacks read as zero, or as one for alpha in rows 0 to 3
// and 5.
const uint32_t kSwizzle[kGLESSwizzleCount][4] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},   {GL_RED, GL_ZERO, GL_ZERO, GL_ONE},
    {GL_RED, GL_GREEN, GL_ZERO, GL_ONE},   {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
    {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, {GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
    {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA}, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},
    {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE}};

// Maps an engine texture format to its format entry, with 0 where there is none. Format 4, for
// example, gives entry 3 (GL_RGBA8). Formats 48 to 53 and 54 to 59 share the six linear ASTC
// entries 61 to 71, so the entry alone does not tell the two ranges apart.
const int8_t kTextureFormatEntry[kEngineTextureFormatCount] = {0,  13, 18, 1,  3,  9,  25, 15, 5,  14,  // 0-9
                                                               33, 35, 37, 17, 7,  19, 20, 21, 22, 23,  // 10-19
                                                               25, 0,  0,  24, 0,  0,  0,  0,  0,  0,   // 20-29
                                                               39, 43, 41, 45, 49, 47, 48, 0,  0,  0,   // 30-39
                                                               0,  57, 58, 59, 60, 51, 53, 55, 61, 63,  // 40-49
                                                               65, 67, 69, 71, 61, 63, 65, 67, 69, 71,  // 50-59
                                                               0,  0};

// Here -1 and 0 differ: the last format gives -1, which GetRenderTextureFormatEntry passes on,
// while 0 selects the empty entry.
const int8_t kRenderTextureFormatEntry[kEngineRenderTextureFormatCount] = {3,  0,  21, 0,  15, 17, 16, 0,  11, 0, 0,
                                                                           25, 23, 20, 22, 19, 12, 28, 27, 26, 7, -1};

// Entry 29 is 16-bit depth, and entry 30 is the deepest format that BuildFormatTable found for the
// device.
const int8_t kDepthFormatEntry[kEngineDepthFormatCount] = {0, 29, 30};

}  // namespace GLESTables

uint32_t ShaderStageFromGLType(uint32_t glType) {
  // A linear search is enough for so few stages. An unknown type gives kGLInvalidEnum, which must
  // be checked before the result is used as an index.
  for (uint32_t i = 0; i < kGLStageCount; ++i)
    if (GLESTables::kShaderStage[i] == glType) return i;
  return kGLInvalidEnum;
}

namespace {

// The flags tell how a texture may be created and what it holds, and swizzle is a row number of
// kSwizzle, not a GL value. For the plain colour formats the size is bytes per pixel; for DXT, ETC
// and ASTC it is bytes per block.
void SetEntry(GLESFormatEntry& entry, uint32_t internalFormat, uint32_t externalFormat, uint32_t type, uint32_t flags,
              uint32_t swizzle, uint32_t size) {
  entry = {internalFormat, externalFormat, type, flags, swizzle, size};
}

// Fills all 73 entries for one context. Where a format is lacking, its entry often receives a
// close substitute under the same number, so the constant maps need no knowledge of the device.
void BuildFormatTable(GLESFormatEntry* f, const GpuCapabilities& caps, const GpuCapabilitiesGLES& gles, int level) {
  const bool es2 = level == kGLESLevelES2;
  const bool desktop = IsGLESLevelDesktop(level);
  // Joined into the flags of most entries, so that without immutable texture storage the flag
  // disappears from all of them at once.
  const uint32_t S = gles.hasTextureStorage ? uint32_t(kGLESFormatStorage) : 0u;
  // The OES extension and ES 3 give the half-float type different values, and an ES 2 context
  // knows only the OES one.
  const uint32_t HF = es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
  const bool srgb = caps.hasSRGBTextures;
  // An ES 2 context with texture storage counts as well, because glTexStorage2D accepts only sized
  // internal formats.
  const bool es3 = !es2 || gles.hasTextureStorage;
  const int swizzleKind = gles.textureSwizzleKind;
  const uint32_t C = kGLESFormatCompressed | S;
  // On Vivante GPUs the DXT entries do without the storage flag, while other compressed formats
  // keep it.
  const uint32_t D = gles.isVivante ? uint32_t(kGLESFormatCompressed) : C;
  // ETC and EAC entries carry a 4x4 block flag, and noStorageForETC can withdraw immutable storage
  // from them alone.
  const uint32_t E = kGLESFormatCompressed | kGLESFormatBlock4x4 | (gles.noStorageForETC ? 0u : S);

  // Three cases: sized sRGB on ES 3, unsized GL_SRGB_EXT on ES 2, and the linear format where sRGB
  // textures are missing. In the last case the sRGB entry still works as a texture, but sampling
  // does not convert to linear.
  const uint32_t srgbRGB = srgb ? (es3 ? GL_SRGB8 : GL_SRGB_EXT) : (es3 ? GL_RGB8 : GL_RGB);
  // ES 2 requires the external format to equal the unsized internal one, so GL_SRGB_EXT has to
  // appear on both sides. With sized formats the external side stays GL_RGB.
  const uint32_t srgbRGBExternal = srgb && !es3 ? GL_SRGB_EXT : GL_RGB;
  const uint32_t srgbRGBA = srgb ? (es3 ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT) : (es3 ? GL_RGBA8 : GL_RGBA);
  const uint32_t srgbRGBAExternal = srgb && !es3 ? GL_SRGB_ALPHA_EXT : GL_RGBA;

  // The empty entry, which formats without a GL equivalent map to; its zero internal format marks
  // it.
  SetEntry(f[0], 0, 0, 0, 0, 0, 0);
  SetEntry(f[1], GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, S, 3, 3);
  SetEntry(f[2], srgbRGB, srgbRGBExternal, GL_UNSIGNED_BYTE, S, 3, 3);
  SetEntry(f[3], GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, S, 4, 4);
  SetEntry(f[4], srgbRGBA, srgbRGBAExternal, GL_UNSIGNED_BYTE, S, 4, 4);
  // Entries 5 and 6 store the same formats as 1 and 2, but row 5 exchanges red and blue for data
  // in BGR order.
  SetEntry(f[5], GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, S, 5, 3);
  SetEntry(f[6], srgbRGB, srgbRGBExternal, GL_UNSIGNED_BYTE, S, 5, 3);
  if (swizzleKind == kSwizzleBGRAOnly) {
    // Here the external format GL_BGRA_EXT describes the channel order of the data. The internal
    // format differs by context: desktop GL takes GL_RGBA8, texture storage needs the sized
    // GL_BGRA8_EXT, and plain ES uploads need the unsized name to match the external one.
    uint32_t internal7 = desktop ? GL_RGBA8 : (gles.hasTextureStorage ? GL_BGRA8_EXT : GL_BGRA_EXT);
    SetEntry(f[7], internal7, GL_BGRA_EXT, GL_UNSIGNED_BYTE, S, 6, 4);
    SetEntry(f[8], srgbRGBA, GL_BGRA_EXT, GL_UNSIGNED_BYTE, S, 6, 4);
  } else {
    // The bytes are uploaded as if they were RGBA, and row 6 puts red and blue right when the
    // texture is sampled.
    SetEntry(f[7], es3 ? GL_RGBA8 : GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, S, 6, 4);
    SetEntry(f[8], srgbRGBA, GL_RGBA, GL_UNSIGNED_BYTE, S, 6, 4);
  }
  SetEntry(f[9], GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, S, 8, 4);
  SetEntry(f[10], es3 ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT, GL_RGBA, GL_UNSIGNED_BYTE, S, 8, 4);
  SetEntry(f[11], GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, S, 4, 4);
  SetEntry(f[12], GL_R8, GL_RED, GL_UNSIGNED_BYTE, S, 1, 1);
  const bool fullSwizzle = swizzleKind == kSwizzleFull;
  // The 8-bit alpha entry has its own storage rule: it also requires a context above ES 2 and some
  // swizzle support.
  const uint32_t alphaFlags =
      !es2 && gles.hasTextureStorage && swizzleKind != kSwizzleNone ? uint32_t(kGLESFormatStorage) : 0u;
  // With full swizzle the alpha values sit in a red texture, and row 7 returns red as alpha and
  // zero for the colours. Otherwise the old GL_ALPHA format does the same by itself.
  SetEntry(f[13], fullSwizzle ? GL_R8 : GL_ALPHA, fullSwizzle ? GL_RED : GL_ALPHA, GL_UNSIGNED_BYTE, alphaFlags, 7, 1);
  SetEntry(f[14], GL_R16, GL_RED, GL_UNSIGNED_SHORT, S, 7, 2);
  SetEntry(f[15], GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, S, 3, 2);
  SetEntry(f[16], GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, S, 4, 2);
  SetEntry(f[17], GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, S, 4, 2);
  // Same GL format as entry 17; only the swizzle row differs, exchanging red and blue for BGRA
  // data with four bits per channel.
  SetEntry(f[18], GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, S, 6, 2);
  SetEntry(f[19], GL_R16F, GL_RED, HF, S | kGLESFormatFloat16, 1, 2);
  SetEntry(f[20], GL_RG16F, GL_RG, HF, S | kGLESFormatFloat16, 2, 4);
  SetEntry(f[21], GL_RGBA16F, GL_RGBA, HF, S | kGLESFormatFloat16, 4, 8);
  SetEntry(f[22], GL_R32F, GL_RED, GL_FLOAT, S | kGLESFormatFloat32, 1, 4);
  SetEntry(f[23], GL_RG32F, GL_RG, GL_FLOAT, S | kGLESFormatFloat32, 2, 8);
  SetEntry(f[24], GL_RGB32F, GL_RGB, GL_FLOAT, S | kGLESFormatFloat32, 3, 12);
  SetEntry(f[25], GL_RGBA32F, GL_RGBA, GL_FLOAT, S | kGLESFormatFloat32, 4, 16);
  // Integer textures need the _INTEGER external formats; GL rejects the normal ones for them. They
  // also cannot be filtered linearly, which the flag lets other code notice.
  SetEntry(f[26], GL_R32I, GL_RED_INTEGER, GL_INT, S | kGLESFormatInteger, 1, 4);
  SetEntry(f[27], GL_RG32I, GL_RG_INTEGER, GL_INT, S | kGLESFormatInteger, 2, 8);
  SetEntry(f[28], GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, S | kGLESFormatInteger, 4, 16);

  const uint32_t depth16 = gles.hasNVDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
  SetEntry(f[29], depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, S | kGLESFormatDepth, 4, 2);
  // The flag follows the device's general stencil capability, so without stencil support even a
  // packed format is not marked as having it.
  const uint32_t stencilFlag = caps.hasStencil ? uint32_t(kGLESFormatStencil) : 0u;
  // Entry 30 takes the best depth format on offer: packed 24-bit depth with 8-bit stencil, then
  // 24-bit depth alone, then the 16-bit format of entry 29. The entry number stays the same in all
  // three cases.
  if (gles.hasPackedDepthStencil) {
    SetEntry(f[30], GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, S | kGLESFormatDepth | stencilFlag, 4,
             3);
  } else if (gles.has24BitDepth) {
    SetEntry(f[30], GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, S | kGLESFormatDepth | stencilFlag, 4,
             3);
  } else {
    SetEntry(f[30], depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, S | kGLESFormatDepth | stencilFlag, 4, 3);
  }
  // External format and type are zero because this entry describes storage only, with no pixel
  // upload.
  SetEntry(f[31], GL_STENCIL_INDEX8, 0, 0, S | stencilFlag, 4, 1);
  SetEntry(f[32], GL_COVERAGE_COMPONENT4_NV, 0, 0, S, 4, 0);

  // Without the sRGB extension the sRGB entries 34, 36 and 38 repeat their linear neighbours, so
  // the partner table remains usable.
  const bool srgbDXT = gles.hasSRGBDXT;
  // DXT1 packs 4x4 pixels into 8 bytes, DXT3 and DXT5 into 16. A 64x64 DXT1 image has 16 * 16
  // blocks and takes 2048 bytes.
  SetEntry(f[33], GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, D, 3, 8);
  SetEntry(f[34], srgbDXT ? GL_COMPRESSED_SRGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, D, 3, 8);
  SetEntry(f[35], GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, D, 4, 16);
  SetEntry(f[36], srgbDXT ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT : GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, D, 4, 16);
  SetEntry(f[37], GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, D, 4, 16);
  SetEntry(f[38], srgbDXT ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, D, 4, 16);

  // The same fallback as for DXT: the even entries 40 to 46 repeat the linear format when sRGB is
  // missing.
  const bool srgbPVR = gles.hasPVRTCSRGB;
  SetEntry(f[39], GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, C, 3, 32);
  SetEntry(f[40], srgbPVR ? GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT : GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, C, 3, 32);
  SetEntry(f[41], GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, C, 3, 32);
  SetEntry(f[42], srgbPVR ? GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT : GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, C, 3, 32);
  SetEntry(f[43], GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, C, 4, 32);
  SetEntry(f[44], srgbPVR ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT : GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, C, 4,
           32);
  SetEntry(f[45], GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, C, 4, 32);
  SetEntry(f[46], srgbPVR ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT : GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, C, 4,
           32);
  // The two ATC formats have no sRGB versions, so the partner table maps 47 and 48 to themselves.
  SetEntry(f[47], GL_ATC_RGB_AMD, 0, 0, C, 3, 8);
  SetEntry(f[48], GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0, C, 4, 16);

  // ETC1 blocks are 8 bytes, like the ETC2 RGB blocks they are a subset of.
  SetEntry(f[49], es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2, 0, 0, E, 3, 8);
  // On ES 2 both ETC1 entries use the same format, so an sRGB request is not converted there.
  // Later levels can use the ETC2 sRGB format for the same data.
  SetEntry(f[50], es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_SRGB8_ETC2, 0, 0, E, 3, 8);
  SetEntry(f[51], GL_COMPRESSED_RGB8_ETC2, 0, 0, E, 3, 8);
  SetEntry(f[52], GL_COMPRESSED_SRGB8_ETC2, 0, 0, E, 3, 8);
  // One-bit alpha fits into the 8-byte colour block, while full alpha in entries 55 and 56 adds a
  // second 8-byte block.
  SetEntry(f[53], GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, E, 4, 8);
  SetEntry(f[54], GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, E, 4, 8);
  SetEntry(f[55], GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, E, 4, 16);
  SetEntry(f[56], GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0, E, 4, 16);
  // EAC takes 8 bytes for each channel of a block, so the two-channel formats take 16. They hold
  // data rather than colour and have no sRGB partners.
  SetEntry(f[57], GL_COMPRESSED_R11_EAC, 0, 0, E, 1, 8);
  SetEntry(f[58], GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, E, 1, 8);
  SetEntry(f[59], GL_COMPRESSED_RG11_EAC, 0, 0, E, 2, 16);
  SetEntry(f[60], GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, E, 2, 16);

  const uint32_t astc[6][2] = {{GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR},
                               {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR},
                               {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR},
                               {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR},
                               {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR},
                               {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR}};
  // Linear formats go to odd entries and sRGB ones to the even entry after them. For i = 3 (8x8)
  // these are 67 and 68, and the last pair, 71 and 72, ends the table. An ASTC block takes 16
  // bytes whatever its footprint, so larger blocks mean fewer bits per pixel.
  for (int i = 0; i < 6; ++i) {
    SetEntry(f[61 + 2 * i], astc[i][0], 0, 0, C, 4, 16);
    SetEntry(f[62 + 2 * i], astc[i][1], 0, 0, C, 4, 16);
  }
}

}  // namespace

// Has to run for each new context before the format lookups use the table, since the same entry
// can hold different GL formats on another level or GPU.
void InitTranslationTables(GLESTranslation& t, const GpuCapabilities& caps, const GpuCapabilitiesGLES& gles,
                           int level) {
  // Separate draw and read targets exist only with multisample resolve. Without it both indices
  // give GL_FRAMEBUFFER, so binding one of them replaces the other.
  t.framebufferTarget[0] = gles.hasMultisampleResolve ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
  t.framebufferTarget[1] = gles.hasMultisampleResolve ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;

  // Dimensions 0 and 1 name no real texture type and get an invalid target instead of whatever the
  // struct held before.
  t.textureTarget[0] = kGLInvalidEnum;
  t.textureTarget[1] = kGLInvalidEnum;
  t.textureTarget[kTexDim2D] = GL_TEXTURE_2D;
  t.textureTarget[kTexDim3D] = caps.has3DTextures ? GL_TEXTURE_3D : kGLInvalidEnum;
  t.textureTarget[kTexDimCube] = GL_TEXTURE_CUBE_MAP;

  // Rebuilt for every device: a later context of another level must not inherit the first
  // device's half-float enum or label kinds.
  const uint32_t componentTypes[kGLVertexTypeCount] = {
      GL_FLOAT, level == kGLESLevelES2 ? static_cast<uint32_t>(GL_HALF_FLOAT_OES) : GL_HALF_FLOAT, GL_UNSIGNED_BYTE,
      GL_BYTE, GL_UNSIGNED_INT};
  for (int i = 0; i < kGLVertexTypeCount; ++i) t.vertexComponentType[i] = componentTypes[i];

  // The order is the engine's numbering of buffer targets. Targets that the context lacks are
  // listed too, so callers have to check support before binding.
  const uint32_t bufferTargets[kGLBufferTargetCount] = {
      GL_ELEMENT_ARRAY_BUFFER,  GL_ARRAY_BUFFER,         GL_COPY_WRITE_BUFFER,        GL_COPY_READ_BUFFER,
      GL_PIXEL_PACK_BUFFER,     GL_PIXEL_UNPACK_BUFFER,  GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER,
      GL_PARAMETER_BUFFER_ARB,  GL_QUERY_BUFFER,         GL_UNIFORM_BUFFER,           GL_TRANSFORM_FEEDBACK_BUFFER,
      GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER};
  for (int i = 0; i < kGLBufferTargetCount; ++i) t.bufferTarget[i] = bufferTargets[i];

  const uint32_t khrKinds[6] = {GL_BUFFER, GL_SHADER, GL_PROGRAM, GL_VERTEX_ARRAY, GL_QUERY, GL_PROGRAM_PIPELINE};
  const uint32_t extKinds[6] = {GL_BUFFER_OBJECT_EXT,       GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT,
                                GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT,  GL_PROGRAM_PIPELINE_OBJECT_EXT};
  // KHR_debug and EXT_debug_label use different tokens for these six kinds, and a wrong one raises
  // GL_INVALID_ENUM. The kinds set below use the same token in both.
  for (int i = 0; i < 6; ++i) t.objectLabelKind[i] = gles.hasKhrDebug ? khrKinds[i] : extKinds[i];
  t.objectLabelKind[kGLObjectTransformFeedback] = GL_TRANSFORM_FEEDBACK;
  t.objectLabelKind[kGLObjectSampler] = GL_SAMPLER;
  t.objectLabelKind[kGLObjectTexture] = GL_TEXTURE;
  t.objectLabelKind[kGLObjectRenderbuffer] = GL_RENDERBUFFER;
  t.objectLabelKind[kGLObjectFramebuffer] = GL_FRAMEBUFFER;

  BuildFormatTable(t.formats, caps, gles, level);
  // The three engine format maps are copied unchanged; differences between devices lie in the
  // entries they point to.
  for (int i = 0; i < kEngineTextureFormatCount; ++i) t.textureFormatEntry[i] = GLESTables::kTextureFormatEntry[i];
  for (int i = 0; i < kEngineRenderTextureFormatCount; ++i)
    t.renderTextureFormatEntry[i] = GLESTables::kRenderTextureFormatEntry[i];
  for (int i = 0; i < kEngineDepthFormatCount; ++i) t.depthFormatEntry[i] = GLESTables::kDepthFormatEntry[i];
}

// Goes from a GL internal format back to an entry number. Several entries can share one format, as
// 1 and 5 share GL_RGB8, and then the answer is the one with the plain channel order. A swizzle or
// external format chosen at creation therefore cannot be recovered from the result.
int GLESFormatFromGLInternal(uint32_t internalFormat) {
  switch (internalFormat) {
    case GL_RGB8: return 1;
    case GL_SRGB8: return 2;
    case GL_SRGB_ALPHA_EXT:
    case GL_SRGB8_ALPHA8: return 4;
    case GL_BGRA8_EXT: return 7;
    case GL_RGB10_A2: return 11;
    // The sized and unsized names both lead to the 8-bit alpha entry, even though that entry may
    // itself be stored as GL_R8.
    case GL_ALPHA8:
    case GL_ALPHA: return 13;
    case GL_ALPHA16: return 14;
    case GL_RGB565: return 15;
    case GL_RGB5_A1: return 16;
    case GL_RGBA4: return 17;
    case GL_R16:
    case GL_R16F: return 19;
    case GL_RG16F: return 20;
    case GL_RGBA16F: return 21;
    case GL_R32F: return 22;
    case GL_RG32F: return 23;
    case GL_RGB32F: return 24;
    case GL_RGBA32F: return 25;
    // The linear and non-linear 16-bit formats share entry 29, just as BuildFormatTable puts one
    // or the other there.
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT16_NONLINEAR_NV: return 29;
    // Both are possible contents of entry 30, so depth alone and depth with stencil give the same
    // answer.
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH24_STENCIL8: return 30;
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: return 33;
    case GL_COMPRESSED_SRGB_S3TC_DXT1_EXT: return 34;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return 35;
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT: return 36;
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return 37;
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT: return 38;
    case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG: return 39;
    case GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT: return 40;
    case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG: return 41;
    case GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT: return 42;
    case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG: return 43;
    case GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT: return 44;
    case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG: return 45;
    case GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT: return 46;
    case GL_ATC_RGB_AMD: return 47;
    case GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD: return 48;
    case GL_ETC1_RGB8_OES: return 49;
    case GL_COMPRESSED_RGB8_ETC2: return 51;
    case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2: return 53;
    case GL_COMPRESSED_RGBA8_ETC2_EAC: return 55;
    case GL_COMPRESSED_R11_EAC: return 57;
    case GL_COMPRESSED_SIGNED_R11_EAC: return 58;
    case GL_COMPRESSED_RG11_EAC: return 59;
    case GL_COMPRESSED_SIGNED_RG11_EAC: return 60;
    case GL_COMPRESSED_RGBA_ASTC_4x4_KHR: return 61;
    case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR: return 62;
    case GL_COMPRESSED_RGBA_ASTC_5x5_KHR: return 63;
    case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR: return 64;
    case GL_COMPRESSED_RGBA_ASTC_6x6_KHR: return 65;
    case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR: return 66;
    case GL_COMPRESSED_RGBA_ASTC_8x8_KHR: return 67;
    case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR: return 68;
    case GL_COMPRESSED_RGBA_ASTC_10x10_KHR: return 69;
    case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR: return 70;
    case GL_COMPRESSED_RGBA_ASTC_12x12_KHR: return 71;
    case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR: return 72;
    // GL_RGBA8 has no case of its own and arrives here, as does any unlisted format. A result of 3
    // therefore does not prove that the format was recognised.
    default: return 3;
  }
}

int GetTextureFormatEntry(const GLESTranslation& translation, int textureFormat, bool sRGB) {
  // Out-of-range formats give the empty entry 0, so the result can always be used as an index.
  if (textureFormat < 0 || textureFormat >= kEngineTextureFormatCount) return 0;
  int entry = translation.textureFormatEntry[textureFormat];
  // Entry 3 becomes 4 and 33 becomes 34. Entries that are sRGB already or have no partner stay as
  // they are, so asking twice does no harm.
  return sRGB ? GLESTables::kSRGBFormat[entry] : entry;
}

int GetRenderTextureFormatEntry(const GLESTranslation& translation, int renderTextureFormat, bool sRGB) {
  // Unlike GetTextureFormatEntry, failure is -1 here, so callers must test for a negative result
  // before indexing the format table.
  if (renderTextureFormat < 0 || renderTextureFormat >= kEngineRenderTextureFormatCount) return -1;
  int entry = translation.renderTextureFormatEntry[renderTextureFormat];
  // Must come before the sRGB lookup, which would otherwise read in front of its table.
  if (entry < 0) return -1;
  return sRGB ? GLESTables::kSRGBFormat[entry] : entry;
}

// Keeps a copy of the engine state beside the GL values, so the result can be compared with or
// traced back to its source.
DeviceBlendStateGLES TranslateBlendState(const GfxBlendState& state) {
  DeviceBlendStateGLES result;
  result.sourceState = state;
  // An unknown factor becomes GL_ONE, index 1. The GL names in this table fit into 16 bits, so the
  // cast loses nothing: index 5 gives GL_SRC_ALPHA, 0x0302.
  auto factor = [](uint8_t f) { return static_cast<uint16_t>(GLESTables::kBlendFactor[f < 11 ? f : 1]); };
  // Values from 36 up fall back to GL_FUNC_ADD, but indices 5 to 20 are within range and give the
  // invalid value cut to 16 bits.
  auto equation = [](uint8_t e) { return static_cast<uint16_t>(GLESTables::kBlendEquation[e < 36 ? e : 0]); };
  result.srcColor = factor(state.srcBlend);
  result.dstColor = factor(state.dstBlend);
  result.srcAlpha = factor(state.srcBlendAlpha);
  result.dstAlpha = factor(state.dstBlendAlpha);
  result.colorEquation = equation(state.blendOp);
  result.alphaEquation = equation(state.blendOpAlpha);
  auto isMinMax = [](uint8_t op) { return op == kBlendOpMin || op == kBlendOpMax; };
  // Bit 0 marks min or max and bit 1 an advanced equation, in either colour or alpha. Min for
  // colour with add for alpha gives 1; an advanced colour equation with max for alpha gives 3.
  // Basic equations leave it at 0.
  uint32_t kind = 0;
  if (isMinMax(state.blendOp) || isMinMax(state.blendOpAlpha)) kind |= 1;
  if (IsAdvancedBlendOperation(state.blendOp) || IsAdvancedBlendOperation(state.blendOpAlpha)) kind |= 2;
  result.equationKind = kind;
  return result;
}

// Front and back faces are translated separately, and the engine state is kept as in
// TranslateBlendState.
DeviceStencilStateGLES TranslateStencilState(const GfxStencilState& state) {
  DeviceStencilStateGLES result;
  result.sourceState = state;
  // An unknown comparison becomes GL_ALWAYS and an unknown operation GL_KEEP, so a bad value
  // neither rejects pixels nor changes the stencil buffer.
  auto function = [](uint8_t f) { return static_cast<uint16_t>(GLESTables::kCompareFunction[f < 9 ? f : 8]); };
  auto op = [](uint8_t o) { return static_cast<uint16_t>(GLESTables::kStencilOperation[o < 8 ? o : 0]); };
  result.frontFunction = function(state.stencilFuncFront);
  // The fields are set in the order pass, stencil fail, depth fail, while glStencilOpSeparate
  // takes stencil fail, depth fail, pass. Match them by name when passing them on.
  result.frontPass = op(state.stencilPassOpFront);
  result.frontStencilFail = op(state.stencilFailOpFront);
  result.frontDepthFail = op(state.stencilZFailOpFront);
  result.backFunction = function(state.stencilFuncBack);
  result.backPass = op(state.stencilPassOpBack);
  result.backStencilFail = op(state.stencilFailOpBack);
  result.backDepthFail = op(state.stencilZFailOpBack);
  return result;
}
