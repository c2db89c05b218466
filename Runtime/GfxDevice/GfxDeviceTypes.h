#pragma once
// Records and enumerations that cross the graphics device interface. The device client
// copies most of them byte for byte into its command stream, so sizes and field orders are
// part of that format too (checked by the static asserts below).
//
// Sections: Renderer and creation; Enumerations; Texture ids; State descriptions; Render surfaces;
// Vertex channels; Buffers and draws; Geometry jobs; Buffer-write jobs; Integer rectangle.

#include <cstddef>
#include <cstdint>
#include <cstring>

// --- Renderer and creation -----------------------------------------------------------------------

/// The renderer code every device carries.
enum RendererType : int32_t {
  kRendererNone = 0,  // not set yet; a client created without a real device
  kRendererNull = 4,  // the null device; also what an unrecognised API code maps to
  kRendererOpenGLES2 = 8,
  kRendererOpenGLES3 = 11,  // 3.0, 3.1 and 3.1 with the extension pack
  kRendererMetal = 16,
  kRendererOpenGLCore = 17,  // desktop OpenGL 3.2 to 4.5
};

/// The rendering-API codes the platform layer selects.
enum RenderingAPI : int32_t {
  kRenderingAPIUnselected = 0,
  kRenderingAPIOpenGLES2 = 2,
  kRenderingAPIOpenGLES3 = 3,
  kRenderingAPIMetal = 4,
};

/// Device creation flags.
enum GfxCreationFlags : uint32_t {
  kGfxCreateThreaded = 0x01,      // the client records commands for a render thread
  kGfxCreatePlatformFlag = 0x02,  // handed on to the real device's creator
  kGfxCreateDirect = 0x04,        // the real device alone, no client
  kGfxCreateClientOnly = 0x08,    // a client without real device and without worker
  kGfxCreateInlineWorker = 0x10,  // the worker runs without a thread of its own
  kGfxCreateDetached = 0x20,      // not made the main-thread device; no worker to wait for
  kGfxCreateNullDevice = 0x40,    // the null device instead of a platform device
};

// --- Enumerations --------------------------------------------------------------------------------

enum CompareFunction : uint8_t {
  kFuncDisabled = 0,
  kFuncNever = 1,
  kFuncLess = 2,
  kFuncEqual = 3,
  kFuncLEqual = 4,
  kFuncGreater = 5,
  kFuncNotEqual = 6,
  kFuncGEqual = 7,
  kFuncAlways = 8,
  kFuncCount = 9,
};

enum StencilOperation : uint8_t {
  kStencilOpKeep = 0,
  kStencilOpZero = 1,
  kStencilOpReplace = 2,
  kStencilOpIncrSat = 3,
  kStencilOpDecrSat = 4,
  kStencilOpInvert = 5,
  kStencilOpIncrWrap = 6,
  kStencilOpDecrWrap = 7,
};

enum BlendFactor : uint8_t {
  kBlendZero = 0,
  kBlendOne = 1,
  kBlendDstColor = 2,
  kBlendSrcColor = 3,
  kBlendOneMinusDstColor = 4,
  kBlendSrcAlpha = 5,
  kBlendOneMinusSrcColor = 6,
  kBlendDstAlpha = 7,
  kBlendOneMinusDstAlpha = 8,
  kBlendSrcAlphaSaturate = 9,
  kBlendOneMinusSrcAlpha = 10,
};

enum BlendOperation : uint8_t {
  kBlendOpAdd = 0,
  kBlendOpSub = 1,
  kBlendOpRevSub = 2,
  kBlendOpMin = 3,
  kBlendOpMax = 4,
  kBlendOpLogicalFirst = 5,
  kBlendOpLogicalLast = 20,
  kBlendOpMultiply = 21,
  kBlendOpScreen = 22,
  kBlendOpOverlay = 23,
  kBlendOpDarken = 24,
  kBlendOpLighten = 25,
  kBlendOpColorDodge = 26,
  kBlendOpColorBurn = 27,
  kBlendOpHardLight = 28,
  kBlendOpSoftLight = 29,
  kBlendOpDifference = 30,
  kBlendOpExclusion = 31,
  kBlendOpHSLHue = 32,
  kBlendOpHSLSaturation = 33,
  kBlendOpHSLColor = 34,
  kBlendOpHSLLuminosity = 35,
};

/// Advanced blend equations need `BlendBarrier` between overlapping draws.
constexpr bool IsAdvancedBlendOperation(uint8_t op) { return op >= kBlendOpMultiply && op <= kBlendOpHSLLuminosity; }

enum CullMode : int32_t {
  kCullUnknown = -1,  // as a forced cull mode: none is forced
  kCullOff = 0,
  kCullFront = 1,
  kCullBack = 2,
};

enum GfxPrimitiveType : int32_t {
  kPrimitiveTriangles = 0,
  kPrimitiveTriangleStrip = 1,
  kPrimitiveQuads = 2,
  kPrimitiveLines = 3,
  kPrimitiveLineStrip = 4,
  kPrimitivePoints = 5,
  kPrimitiveTypeCount = 6,
};

/// Primitives that `elementCount` vertices or indices make.
constexpr uint32_t GetPrimitiveCount(int32_t topology, uint32_t elementCount) {
  switch (topology) {
    case kPrimitiveTriangles: return elementCount / 3;
    case kPrimitiveTriangleStrip: return elementCount > 2 ? elementCount - 2 : 0;
    case kPrimitiveQuads: return (elementCount / 4) * 2;
    case kPrimitiveLines: return elementCount / 2;
    case kPrimitiveLineStrip: return elementCount > 1 ? elementCount - 1 : 0;
    case kPrimitivePoints: return elementCount;
    default: return 0;
  }
}

enum GfxClearFlags : uint32_t {
  kGfxClearColor = 1,
  kGfxClearDepth = 2,
  kGfxClearStencil = 4,
  kGfxClearAll = 7,
};

enum TextureFilterMode : int32_t { kTexFilterNearest = 0, kTexFilterBilinear = 1, kTexFilterTrilinear = 2 };
enum TextureWrapMode : int32_t { kTexWrapRepeat = 0, kTexWrapClamp = 1 };

enum TextureDimension : int32_t {
  kTexDimNone = 0,
  kTexDim2D = 2,
  kTexDim3D = 3,
  kTexDimCube = 4,
  kTexDimAny = 5,  // in lookups: any dimension matches
};

/// Program stages; stage tables have one entry per stage.
enum ShaderStage : int32_t {
  kShaderStageNone = 0,
  kShaderStageVertex = 1,
  kShaderStageFragment = 2,
  kShaderStageHull = 3,
  kShaderStageDomain = 4,
  kShaderStageGeometry = 5,
  kShaderStageCount = 6,
};

// --- Texture ids ---------------------------------------------------------------------------------

/// Process-wide texture number from an atomic counter; 0 means none.
struct TextureID {
  int32_t m_ID = 0;
  constexpr TextureID() = default;
  constexpr explicit TextureID(int32_t id) : m_ID(id) {}
  constexpr bool IsValid() const { return m_ID != 0; }
  friend constexpr bool operator==(TextureID a, TextureID b) { return a.m_ID == b.m_ID; }
  friend constexpr bool operator!=(TextureID a, TextureID b) { return a.m_ID != b.m_ID; }
};

using ComputeBufferID = uint32_t;

// --- State descriptions --------------------------------------------------------------------------

/// Blend description: 12 bytes.
struct GfxBlendState {
  uint8_t renderTargetWriteMask = 15;  // bit 3 red, 2 green, 1 blue, 0 alpha
  uint8_t reserved0[3] = {0, 0, 0};
  uint8_t srcBlend = kBlendOne;
  uint8_t dstBlend = kBlendZero;
  uint8_t srcBlendAlpha = kBlendOne;
  uint8_t dstBlendAlpha = kBlendZero;
  uint8_t blendOp = kBlendOpAdd;
  uint8_t blendOpAlpha = kBlendOpAdd;
  uint8_t alphaToMask = 0;
  uint8_t reserved1 = 0;
};

/// Depth description: 16-bit, low byte depth write, high byte compare function.
struct GfxDepthState {
  uint8_t depthWrite = 1;
  uint8_t depthFunc = kFuncLess;
};

/// Stencil description: 12 bytes.
struct GfxStencilState {
  uint8_t stencilEnable = 0;
  uint8_t readMask = 255;
  uint8_t writeMask = 255;
  uint8_t reserved = 0;
  uint8_t stencilFuncFront = kFuncAlways;
  uint8_t stencilPassOpFront = kStencilOpKeep;
  uint8_t stencilFailOpFront = kStencilOpKeep;
  uint8_t stencilZFailOpFront = kStencilOpKeep;
  uint8_t stencilFuncBack = kFuncAlways;
  uint8_t stencilPassOpBack = kStencilOpKeep;
  uint8_t stencilFailOpBack = kStencilOpKeep;
  uint8_t stencilZFailOpBack = kStencilOpKeep;
};

/// Raster description: 12 bytes.
struct GfxRasterState {
  int32_t cullMode = kCullBack;
  int32_t depthBias = 0;
  float slopeScaledDepthBias = 0.0f;
};

static_assert(sizeof(GfxBlendState) == 12);
static_assert(sizeof(GfxDepthState) == 2);
static_assert(sizeof(GfxStencilState) == 12);
static_assert(sizeof(GfxRasterState) == 12);

/// Interned state objects: one per distinct description, alive as long as the device, so
/// states compare by pointer. Devices may derive to keep their translated form.
struct DeviceBlendState {
  GfxBlendState sourceState;
};
struct DeviceDepthState {
  GfxDepthState sourceState;
};
struct DeviceStencilState {
  GfxStencilState sourceState;
};
struct DeviceRasterState {
  GfxRasterState sourceState;
};

// --- Render surfaces -----------------------------------------------------------------------------

enum SurfaceFlags : uint32_t {
  kSurfaceHasMipMaps = 0x02,
  kSurfaceSRGB = 0x04,
  kSurfaceShadowMap = 0x08,
  kSurfaceOption10 = 0x10,
  kSurfaceOption20 = 0x20,
  kSurfaceNoStorage = 0x40,  // no GPU storage: asked for, or set when creation failed
  kSurfaceAutoMipMaps = 0x80,
  kSurfaceResolveCopy = 0x200,
  kSurfaceOption400 = 0x400,
};

enum SurfaceLoadAction : uint8_t { kSurfaceLoadKeep = 0, kSurfaceLoadDontCare = 2 };
enum SurfaceStoreAction : uint8_t { kSurfaceStoreKeep = 0, kSurfaceStoreDiscard = 1 };

/// The device-independent head of every surface record (32 bytes); each device appends
/// its own fields, so a whole record is `GfxDevice::GetSurfaceRecordSize` bytes.
struct RenderSurfaceBase {
  TextureID textureID;
  int32_t width;
  int32_t height;
  int32_t volumeDepth;
  int32_t samples;
  uint32_t flags;
  int32_t dim;
  uint8_t loadAction;
  uint8_t storeAction;
  uint8_t colorSurface;
  uint8_t backBuffer;
};
static_assert(sizeof(RenderSurfaceBase) == 32);

/// Holder of a surface record; destroying a surface clears it.
struct RenderSurfaceHandle {
  RenderSurfaceBase* object = nullptr;
  RenderSurfaceHandle() = default;
  explicit RenderSurfaceHandle(RenderSurfaceBase* surface) : object(surface) {}
  bool IsValid() const { return object != nullptr; }
};

constexpr int kMaxColorSurfaces = 8;

enum RenderTargetSetupFlags : uint32_t {
  kRTSetupClearColor = 1,
  kRTSetupClearDepth = 2,
  kRTSetupCallerBit1 = 8,
  kRTSetupForceBind = 16,
};

/// What `BindRenderTargets` binds: 112 bytes.
struct RenderTargetSetup {
  RenderSurfaceBase* color[kMaxColorSurfaces];
  RenderSurfaceBase* depth;
  int32_t colorCount;
  int32_t mipLevel;
  int32_t cubemapFace;  // -1 for none
  int32_t reserved0;
  uint32_t flags;
  uint8_t colorLoadAction[kMaxColorSurfaces];
  uint8_t colorStoreAction[kMaxColorSurfaces];
  uint8_t depthLoadAction;
  uint8_t depthStoreAction;
  uint8_t reserved1[2];
};
static_assert(sizeof(RenderTargetSetup) == 112);
static_assert(offsetof(RenderTargetSetup, colorCount) == 72);
static_assert(offsetof(RenderTargetSetup, flags) == 88);
static_assert(offsetof(RenderTargetSetup, colorLoadAction) == 92);
static_assert(offsetof(RenderTargetSetup, depthLoadAction) == 108);

// --- Vertex channels -----------------------------------------------------------------------------

enum ShaderChannel : int32_t {
  kShaderChannelNone = -1,
  kShaderChannelVertex = 0,
  kShaderChannelNormal = 1,
  kShaderChannelColor = 2,
  kShaderChannelTexCoord0 = 3,
  kShaderChannelTexCoord1 = 4,
  kShaderChannelTexCoord2 = 5,
  kShaderChannelTexCoord3 = 6,
  kShaderChannelTangent = 7,
  kShaderChannelCount = 8,
};

enum ShaderChannelMask : uint32_t {
  kShaderChannelMaskVertex = 1u << kShaderChannelVertex,
  kShaderChannelMaskNormal = 1u << kShaderChannelNormal,
  kShaderChannelMaskColor = 1u << kShaderChannelColor,
  kShaderChannelMaskTexCoord0 = 1u << kShaderChannelTexCoord0,
  kShaderChannelMaskTexCoord1 = 1u << kShaderChannelTexCoord1,
  kShaderChannelMaskTexCoord2 = 1u << kShaderChannelTexCoord2,
  kShaderChannelMaskTexCoord3 = 1u << kShaderChannelTexCoord3,
  kShaderChannelMaskTangent = 1u << kShaderChannelTangent,
  kShaderChannelMaskAll = 0xFF,
};

enum VertexChannelFormat : uint8_t {
  kChannelFormatFloat = 0,
  kChannelFormatFloat16 = 1,
  kChannelFormatColor = 2,  // four normalised unsigned bytes, always four components
  kChannelFormatByte = 3,
  kChannelFormatUInt32 = 4,
  kChannelFormatCount = 5,
};

/// Bytes one component of a channel format takes (a colour channel: 4 for all four).
constexpr uint32_t GetChannelFormatSize(uint8_t format) {
  switch (format) {
    case kChannelFormatFloat: return 4;
    case kChannelFormatFloat16: return 2;
    case kChannelFormatColor: return 1;
    case kChannelFormatByte: return 1;
    case kChannelFormatUInt32: return 4;
    default: return 0;
  }
}

struct ChannelInfo {
  uint8_t stream = 0;
  uint8_t offset = 0;
  uint8_t format = 0;
  uint8_t dimension = 0;  // 0: the channel is absent
  bool IsValid() const { return dimension != 0; }
  /// Bytes the channel takes in a vertex.
  uint32_t GetSize() const { return format == kChannelFormatColor ? 4u : GetChannelFormatSize(format) * dimension; }
  friend bool operator==(const ChannelInfo& a, const ChannelInfo& b) {
    return a.stream == b.stream && a.offset == b.offset && a.format == b.format && a.dimension == b.dimension;
  }
};

/// Vertex channel layout: one descriptor per channel, 32 bytes.
struct VertexChannelLayout {
  ChannelInfo channels[kShaderChannelCount];
  uint32_t GetChannelMask() const {
    uint32_t mask = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
      if (channels[i].IsValid()) mask |= 1u << i;
    return mask;
  }
  friend bool operator==(const VertexChannelLayout& a, const VertexChannelLayout& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
  }
  friend bool operator<(const VertexChannelLayout& a, const VertexChannelLayout& b) {
    return std::memcmp(&a, &b, sizeof(a)) < 0;
  }
};
static_assert(sizeof(VertexChannelLayout) == 32);

/// The semantic name of a channel ("VERTEX", "NORMAL", ...).
const char* GetVertexChannelName(int channel);
/// Upper-cases the name and answers its channel, or -1 for any other name.
int GetVertexChannelByName(const char* name);

constexpr int kVertexInputCount = 28;

/// Program vertex inputs.
enum VertexInput : int32_t {
  kVertexInputPosition = 0,
  kVertexInputColor = 1,
  kVertexInputNormal = 2,
  kVertexInputTexCoord = 3,  // a texture coordinate without index
  kVertexInputTexCoord0 = 4,
  kVertexInputGeneric0 = 12,
};

/// Which vertex channel feeds each input of a vertex program: 36 bytes.
struct VertexInputAssignment {
  uint32_t inputMask = 0;
  uint32_t channelMask = 0;
  uint8_t inputChannels[kVertexInputCount];

  VertexInputAssignment() { std::memset(inputChannels, 0xFF, sizeof(inputChannels)); }
  /// Channel `channel` feeds input `input`; input -1 only marks the channel as read.
  void Assign(int input, int channel) {
    if (input >= 0 && input < kVertexInputCount) {
      inputChannels[input] = static_cast<uint8_t>(channel);
      inputMask |= 1u << input;
    }
    if (channel >= 0 && channel < kShaderChannelCount) channelMask |= 1u << channel;
  }
  int GetChannel(int input) const {
    return inputChannels[input] == 0xFF ? kShaderChannelNone : static_cast<int>(inputChannels[input]);
  }
  friend bool operator==(const VertexInputAssignment& a, const VertexInputAssignment& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
  }
};
static_assert(sizeof(VertexInputAssignment) == 36);

// --- Buffers and draws ---------------------------------------------------------------------------

class GfxBuffer;
class GfxDevice;

enum GfxBufferTarget : int32_t { kGfxBufferTargetIndex = 0, kGfxBufferTargetVertex = 1 };
enum GfxBufferUsage : int32_t { kGfxBufferUsageStatic = 0, kGfxBufferUsageDynamic = 1, kGfxBufferUsageStream = 2 };
/// `UpdateBuffer` flag bit 0: the data stays valid until the update ran (passed by pointer).
constexpr uint32_t kGfxBufferUpdateDataByPointer = 1;

/// Base of every index and vertex buffer; each device derives its own.
class GfxBuffer {
 public:
  explicit GfxBuffer(GfxBufferTarget target) : m_Target(target) {}
  virtual ~GfxBuffer() = default;
  GfxBuffer(const GfxBuffer&) = delete;
  GfxBuffer& operator=(const GfxBuffer&) = delete;

  GfxBufferTarget GetTarget() const { return m_Target; }
  uint32_t GetBufferSize() const { return m_Size; }
  void SetBufferSize(uint32_t size) { m_Size = size; }
  uint32_t GetListIndex() const { return m_ListIndex; }
  void SetListIndex(uint32_t index) { m_ListIndex = index; }

 private:
  friend class GfxDevice;
  GfxBuffer* m_ListPrev = nullptr;
  GfxBuffer* m_ListNext = nullptr;
  int32_t m_CurrentList = -1;  // the live list it sits in, -1 for none
  uint32_t m_ListIndex = 1;
  uint32_t m_Size = 0;
  GfxBufferTarget m_Target;
};

/// One vertex stream of a draw: 16 bytes.
struct VertexStreamSource {
  GfxBuffer* buffer = nullptr;
  uint32_t stride = 0;
  uint32_t reserved = 0;
};
static_assert(sizeof(VertexStreamSource) == 16);

constexpr int kMaxVertexStreams = 4;

/// A skinned object's bone matrices as a device keeps them for skinning on the GPU; made
/// by GfxDevice::CreateBonePoseBuffer and destroyed by DeleteBonePoseBuffer.
class BonePoseBuffer {
 public:
  virtual ~BonePoseBuffer() = default;
  /// How many bones the buffer holds (the device may round the last update's count up).
  virtual uint32_t GetBoneCount() const = 0;

 protected:
  BonePoseBuffer() = default;
  BonePoseBuffer(const BonePoseBuffer&) = delete;
  BonePoseBuffer& operator=(const BonePoseBuffer&) = delete;
};

/// Channels a GPU skinning pass writes: bit 0 the position, bit 1 normals, bit 7 tangents.
enum GpuSkinningChannels : int32_t {
  kGpuSkinPosition = 1 << 0,
  kGpuSkinNormal = 1 << 1,
  kGpuSkinTangent = 1 << 7,
};

/// One GPU skinning pass: 56 bytes. The source stream holds the position (3 floats), then the
/// normal (3 floats) and the tangent (4 floats) when the channels say so; the influence buffer
/// holds per vertex the bone indices (1 bone: one 32-bit index, stride 4) or the weights then
/// the indices (2 bones: stride 16; 4 bones: stride 32). The destination receives the skinned
/// channels interleaved.
struct GpuSkinningArgs {
  VertexStreamSource source;
  GfxBuffer* boneInfluences = nullptr;
  BonePoseBuffer* pose = nullptr;
  GfxBuffer* destination = nullptr;
  int32_t vertexCount = 0;
  int32_t bonesPerVertex = 1;  // 1, 2 or 4
  int32_t channels = kGpuSkinPosition;
  bool runNow = false;  // run every queued pass now
};
static_assert(sizeof(GpuSkinningArgs) == 56);

/// One draw range: seven 32-bit fields. Indices are 16-bit; the first index is a byte
/// offset into the index buffer.
struct DrawBuffersRange {
  int32_t topology = kPrimitiveTriangles;
  uint32_t firstIndexByte = 0;
  uint32_t indexCount = 0;
  uint32_t baseVertex = 0;
  uint32_t firstVertex = 0;
  uint32_t vertexCount = 0;
  uint32_t instanceCount = 0;
};
static_assert(sizeof(DrawBuffersRange) == 28);

/// An interned vertex declaration; devices derive and add their native form.
class VertexDeclaration {
 public:
  explicit VertexDeclaration(const VertexChannelLayout& layout) : m_Layout(layout) {}
  virtual ~VertexDeclaration() = default;
  const VertexChannelLayout& GetLayout() const { return m_Layout; }

 private:
  VertexChannelLayout m_Layout;
};

/// Texture binding: 12 bytes.
struct GfxTextureBinding {
  int32_t textureUnit = 0;
  int32_t samplerSlot = 0;
  TextureID texture;
};
static_assert(sizeof(GfxTextureBinding) == 12);

/// Sampling settings handed to `SetTextureParams` (the client's 36-byte payload).
struct GfxTextureParams {
  TextureID texture;
  int32_t dimension = kTexDim2D;
  int32_t filter = kTexFilterBilinear;
  int32_t wrap = kTexWrapRepeat;
  int32_t anisoLevel = 1;
  float mipBias = 0.0f;
  int32_t hasMipMap = 0;
  int32_t compareMode = 0;
  int32_t srgbDecode = 0;
};
static_assert(sizeof(GfxTextureParams) == 36);

/// Upload flag bit 0: the data stays valid until the upload has run.
constexpr uint32_t kUploadTextureDataByPointer = 1;

/// Tile size answered by `CreateSparseTexture`.
struct SparseTextureInfo {
  int32_t tileWidth = 1;
  int32_t tileHeight = 1;
};

// --- Geometry jobs -------------------------------------------------------------------------------

/// 24-bit index and 8-bit generation; 0 is never valid.
using GeometryJobHandle = uint32_t;

/// What a geometry job receives (and writes into): its user data and the memory assigned.
struct GeometryJobData {
  void* userData = nullptr;
  void* vertexData = nullptr;
  void* indexData = nullptr;
  uint32_t vertexSize = 0;   // bytes mapped for vertices
  uint32_t indexSize = 0;    // bytes mapped for indices
  uint32_t vertexCount = 0;  // dynamic-VBO jobs: vertices assigned
  uint32_t indexCount = 0;   // dynamic-VBO jobs: indices assigned
};

/// A geometry job: called with its `GeometryJobData` on a job worker.
using GeometryJobFunc = void (*)(void* jobData);

/// One job of `ScheduleGeometryJobs` (buffer ranges) or `ScheduleDynamicGeometryJobs`
/// (stride and counts in one shared dynamic-VBO chunk).
struct GeometryJobInstruction {
  GeometryJobHandle handle = 0;
  GeometryJobData* data = nullptr;
  void* userData = nullptr;
  GfxBuffer* vertexBuffer = nullptr;
  uint32_t vertexOffset = 0;
  uint32_t vertexSize = 0;
  GfxBuffer* indexBuffer = nullptr;
  uint32_t indexOffset = 0;
  uint32_t indexSize = 0;
  uint32_t vertexStride = 0;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
};

// --- Buffer-write jobs ---------------------------------------------------------------------------

/// The most byte ranges one buffer-write job writes.
constexpr int32_t kMaxBufferWriteRanges = 4;

/// One byte range of a buffer that a buffer-write job writes.
struct BufferWriteRange {
  GfxBuffer* buffer = nullptr;
  uint32_t byteOffset = 0;
  uint32_t byteSize = 0;
};

/// What a buffer-write job receives: its user data and, per requested range, the mapped address
/// and size (null and 0 where the range could not be mapped).
struct BufferWriteJobData {
  void* userData = nullptr;
  void* mapped[kMaxBufferWriteRanges] = {};
  uint32_t mappedSize[kMaxBufferWriteRanges] = {};
  int32_t rangeCount = 0;
};

/// A buffer-write job: called with its `BufferWriteJobData` on a job worker.
using BufferWriteJobFunc = void (*)(void* jobData);

/// One job of `ExecuteBufferWriteJobs`: the fence handle (from `AllocateGeometryJobHandle`) that
/// `FinishBufferWriteJob` ends, the caller's data record (it must outlive the job) and the ranges.
struct BufferWriteJobRequest {
  GeometryJobHandle handle = 0;
  BufferWriteJobData* data = nullptr;
  void* userData = nullptr;
  BufferWriteRange ranges[kMaxBufferWriteRanges];
  int32_t rangeCount = 0;
};

/// A dynamic-VBO chunk record: addresses of the writable memory, chunk number (-1: none)
/// and the frame tag.
struct DynamicVBOChunkHandle {
  void* vbPtr = nullptr;
  void* ibPtr = nullptr;
  int32_t chunkNumber = -1;
  uint32_t frameTag = 0;
};
static_assert(sizeof(DynamicVBOChunkHandle) == 24);

/// A draw inside a released chunk: five 32-bit fields.
struct DynamicVBOSubDraw {
  uint32_t stride = 0;
  uint32_t firstVertexByte = 0;
  uint32_t vertexCount = 0;
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};
static_assert(sizeof(DynamicVBOSubDraw) == 20);

// --- Integer rectangle ---------------------------------------------------------------------------

struct RectInt {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const RectInt& a, const RectInt& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }
};
