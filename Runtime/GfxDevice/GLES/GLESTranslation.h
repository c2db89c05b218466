#pragma once
// Translation from the engine's enumerations to GL values: the fixed tables (the same for
// every context) and the per-device record that depends on the context's capabilities,
// including the texture-format tables. Also the GL-level forms of the blend and stencil
// state objects.

#include <cstdint>

#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ApiGLES;
struct GpuCapabilities;
struct GpuCapabilitiesGLES;

/// Marks a value that GL cannot express; callers never pass such an index on a context that
/// lacks the feature.
constexpr uint32_t kGLInvalidEnum = 0xBEEFBEEF;

/// Capabilities of glEnable / glDisable, indices into the enable table.
enum GLESCapability : int32_t {
  kGLCapBlend = 0,
  kGLCapColorLogicOp,
  kGLCapCullFace,
  kGLCapDebugOutput,
  kGLCapDebugOutputSynchronous,
  kGLCapDepthClamp,
  kGLCapDepthTest,
  kGLCapDither,
  kGLCapFramebufferSRGB,
  kGLCapLineSmooth,
  kGLCapMultisample,
  kGLCapPolygonOffsetFill,
  kGLCapPolygonOffsetLine,
  kGLCapPolygonOffsetPoint,
  kGLCapPolygonSmooth,
  kGLCapPrimitiveRestart,
  kGLCapPrimitiveRestartFixedIndex,
  kGLCapRasterizerDiscard,
  kGLCapSampleAlphaToCoverage,
  kGLCapSampleAlphaToOne,
  kGLCapSampleCoverage,
  kGLCapSampleShading,
  kGLCapSampleMask,
  kGLCapScissorTest,
  kGLCapStencilTest,
  kGLCapTextureCubeMapSeamless,
  kGLCapProgramPointSize,
  kGLCapCount,
};

/// Buffer binding targets, indices into the buffer-target table.
enum GLESBufferTarget : int32_t {
  kGLBufferElementArray = 0,
  kGLBufferArray = 1,
  kGLBufferCopyWrite = 2,
  kGLBufferCopyRead = 3,
  kGLBufferPixelPack = 4,
  kGLBufferPixelUnpack = 5,
  kGLBufferDispatchIndirect = 6,
  kGLBufferDrawIndirect = 7,
  kGLBufferParameter = 8,
  kGLBufferQuery = 9,
  kGLBufferUniform = 10,
  kGLBufferTransformFeedback = 11,
  kGLBufferShaderStorage = 12,
  kGLBufferAtomicCounter = 13,
  kGLBufferTargetCount = 14,
};

/// Object kinds of debug labels.
enum GLESObjectKind : int32_t {
  kGLObjectBuffer = 0,
  kGLObjectShader,
  kGLObjectProgram,
  kGLObjectVertexArray,
  kGLObjectQuery,
  kGLObjectProgramPipeline,
  kGLObjectTransformFeedback,
  kGLObjectSampler,
  kGLObjectTexture,
  kGLObjectRenderbuffer,
  kGLObjectFramebuffer,
  kGLObjectKindCount,
};

/// Program stages as GL knows them (not the engine's stage numbers).
enum GLESShaderStage : int32_t {
  kGLStageVertex = 0,
  kGLStageTessControl,
  kGLStageTessEvaluation,
  kGLStageGeometry,
  kGLStageFragment,
  kGLStageCompute,
  kGLStageCount,
};

/// Vertex component types of attribute pointers.
enum GLESVertexComponentType : int32_t {
  kGLVertexFloat = 0,
  kGLVertexHalf = 1,
  kGLVertexUByte = 2,
  kGLVertexByte = 3,
  kGLVertexUInt = 4,
  kGLVertexTypeCount = 5,
};

/// Attribute kinds: float, normalised integer, integer.
enum GLESVertexAttributeKind : int32_t { kGLAttribFloat = 0, kGLAttribNormalized = 1, kGLAttribInteger = 2 };

/// Flags word of a format entry.
enum GLESFormatFlags : uint32_t {
  kGLESFormatCompressed = 1u << 0,
  kGLESFormatBlock4x4 = 1u << 1,  // block-compressed with a 4 x 4 smallest mip
  kGLESFormatStorage = 1u << 2,   // allocated with immutable storage
  kGLESFormatDepth = 1u << 3,
  kGLESFormatStencil = 1u << 4,
  kGLESFormatFloat32 = 1u << 5,
  kGLESFormatFloat16 = 1u << 6,
  kGLESFormatInteger = 1u << 7,
};

/// One GL texture format.
struct GLESFormatEntry {
  uint32_t internalFormat;  // glTexStorage*, glRenderbufferStorage*, glCompressed*
  uint32_t externalFormat;  // glTexImage*; on ES 2.0 also their internal format; 0 compressed
  uint32_t type;            // component type; 0 compressed
  uint32_t flags;
  uint32_t swizzle;  // index into the swizzle table
  uint32_t size;     // bytes per pixel, or per block for compressed entries
};

constexpr int kGLESFormatCount = 73;
constexpr int kEngineTextureFormatCount = 62;
constexpr int kEngineRenderTextureFormatCount = 22;
constexpr int kEngineDepthFormatCount = 3;
constexpr int kGLESSwizzleCount = 9;

/// The per-device part of the translation.
struct GLESTranslation {
  uint32_t framebufferTarget[2];  // draw, read
  uint32_t textureTarget[5];      // by texture dimension (2, 3, 4 used)
  uint32_t vertexComponentType[kGLVertexTypeCount];
  uint32_t bufferTarget[kGLBufferTargetCount];
  uint32_t objectLabelKind[kGLObjectKindCount];
  GLESFormatEntry formats[kGLESFormatCount];
  int32_t textureFormatEntry[kEngineTextureFormatCount];
  int32_t renderTextureFormatEntry[kEngineRenderTextureFormatCount];  // -1: none
  int32_t depthFormatEntry[kEngineDepthFormatCount];
};

/// Builds the per-device record from the capabilities and the level.
void InitTranslationTables(GLESTranslation& translation, const GpuCapabilities& caps, const GpuCapabilitiesGLES& gles,
                           int level);

namespace GLESTables {
extern const uint32_t kCompareFunction[9];
extern const uint32_t kStencilOperation[8];
extern const uint32_t kBlendFactor[11];
extern const uint32_t kBlendEquation[36];
extern const uint32_t kShaderStage[kGLStageCount];
extern const char* const kShaderStageName[kGLStageCount];
extern const uint32_t kTopology[kPrimitiveTypeCount];
extern const uint32_t kDrawBuffer[11];
extern const uint32_t kMinFilter[2][3];  // [has mips][filter]
extern const uint32_t kMagFilter[3];
extern const uint32_t kWrapMode[2];
extern const uint32_t kClearMask[4];
extern const uint32_t kCapability[kGLCapCount];
extern const uint32_t kAttribKindBits[3];
extern const uint32_t kComponentCountBits[5];
extern const uint32_t kComponentTypeBits[5];
extern const uint32_t kMemoryBarrier[13];
extern const uint8_t kSRGBFormat[kGLESFormatCount];
extern const uint32_t kSwizzle[kGLESSwizzleCount][4];
extern const int8_t kTextureFormatEntry[kEngineTextureFormatCount];
extern const int8_t kRenderTextureFormatEntry[kEngineRenderTextureFormatCount];
extern const int8_t kDepthFormatEntry[kEngineDepthFormatCount];
}  // namespace GLESTables

/// The stage index of a GL shader type, or kGLInvalidEnum.
uint32_t ShaderStageFromGLType(uint32_t glType);

/// The format entry of a GL internal format, for textures the platform created (unknown
/// formats count as RGBA8).
int GLESFormatFromGLInternal(uint32_t internalFormat);

/// The entry to use for an engine texture format, through the sRGB partner when asked.
int GetTextureFormatEntry(const GLESTranslation& translation, int textureFormat, bool sRGB);
/// The entry of a render-texture format, or -1; through the sRGB partner when asked.
int GetRenderTextureFormatEntry(const GLESTranslation& translation, int renderTextureFormat, bool sRGB);

/// The GL form of a blend state object: the description, the factors and equations as GL
/// values and the equation kind (bit 0 min/max, bit 1 advanced).
struct DeviceBlendStateGLES : DeviceBlendState {
  uint16_t srcColor = GL_ONE;
  uint16_t dstColor = GL_ZERO;
  uint16_t srcAlpha = GL_ONE;
  uint16_t dstAlpha = GL_ZERO;
  uint16_t colorEquation = GL_FUNC_ADD;
  uint16_t alphaEquation = GL_FUNC_ADD;
  uint32_t equationKind = 0;
};

/// The GL form of a stencil state object.
struct DeviceStencilStateGLES : DeviceStencilState {
  uint16_t frontFunction = GL_ALWAYS;
  uint16_t frontPass = GL_KEEP;
  uint16_t frontStencilFail = GL_KEEP;
  uint16_t frontDepthFail = GL_KEEP;
  uint16_t backFunction = GL_ALWAYS;
  uint16_t backPass = GL_KEEP;
  uint16_t backStencilFail = GL_KEEP;
  uint16_t backDepthFail = GL_KEEP;
};

DeviceBlendStateGLES TranslateBlendState(const GfxBlendState& state);
DeviceStencilStateGLES TranslateStencilState(const GfxStencilState& state);
