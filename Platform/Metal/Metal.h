#pragma once
// Our stand-in for the platform's Metal kit: reference-counted objects with retain, release and
// autorelease (a pool per frame), descriptor classes found by name through the bundle, a device
// that makes buffers, textures (real bytes), libraries and pipeline, depth-stencil and sampler
// states, and command buffers that commit to a GPU thread of the stand-in, which marks them
// completed and runs their completion handlers after a settable delay. Methods are named after
// the kit's selectors. Encoders do their work at once: a clear load action fills the attachment's
// bytes, a blit copies, and a draw runs through our software rasteriser (GL's pixel centres and
// fill rule, the pipeline's blend, the depth-stencil state's tests) with kernels written in C++:
// there is no shader compiler, a library's functions run the kernels their source names.
//
// Every encoder, blit and command-buffer call appends one line to the frame log while recording
// is on (MetalRecording), so tests can compare the calls of scripted frames exactly. Only
// triangles and triangle strips are drawn: points and lines are dropped, and the wireframe fill
// mode and depth bias are recorded but not applied.
//
// Sections: Kit values; Objects; Descriptors; Resources and states; Kernels; Commands; The frame
// log; The system device and the layer.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// --- Kit values ----------------------------------------------------------------------------------

enum MTLPixelFormat : uint64_t {
  MTLPixelFormatInvalid = 0,
  MTLPixelFormatA8Unorm,
  MTLPixelFormatR8Unorm,
  MTLPixelFormatR8Unorm_sRGB,
  MTLPixelFormatR16Unorm,
  MTLPixelFormatR16Float,
  MTLPixelFormatRG16Float,
  MTLPixelFormatB5G6R5Unorm,
  MTLPixelFormatA1BGR5Unorm,
  MTLPixelFormatABGR4Unorm,
  MTLPixelFormatR32Float,
  MTLPixelFormatR32Uint,
  MTLPixelFormatRG32Float,
  MTLPixelFormatRG32Uint,
  MTLPixelFormatRGBA8Unorm,
  MTLPixelFormatRGBA8Unorm_sRGB,
  MTLPixelFormatBGRA8Unorm = 80,  // the values the platform layer names: 80, 81, 252 and 253
  MTLPixelFormatBGRA8Unorm_sRGB = 81,
  MTLPixelFormatRGB10A2Unorm,
  MTLPixelFormatRG11B10Float,
  MTLPixelFormatRGBA16Float,
  MTLPixelFormatRGBA32Float,
  MTLPixelFormatRGBA32Uint,
  MTLPixelFormatPVRTC_RGB_2BPP,
  MTLPixelFormatPVRTC_RGB_2BPP_sRGB,
  MTLPixelFormatPVRTC_RGBA_2BPP,
  MTLPixelFormatPVRTC_RGBA_2BPP_sRGB,
  MTLPixelFormatPVRTC_RGB_4BPP,
  MTLPixelFormatPVRTC_RGB_4BPP_sRGB,
  MTLPixelFormatPVRTC_RGBA_4BPP,
  MTLPixelFormatPVRTC_RGBA_4BPP_sRGB,
  MTLPixelFormatEAC_R11Unorm,
  MTLPixelFormatEAC_R11Snorm,
  MTLPixelFormatEAC_RG11Unorm,
  MTLPixelFormatEAC_RG11Snorm,
  MTLPixelFormatEAC_RGBA8,
  MTLPixelFormatEAC_RGBA8_sRGB,
  MTLPixelFormatETC2_RGB8,
  MTLPixelFormatETC2_RGB8_sRGB,
  MTLPixelFormatETC2_RGB8A1,
  MTLPixelFormatETC2_RGB8A1_sRGB,
  MTLPixelFormatASTC_4x4_LDR,
  MTLPixelFormatASTC_4x4_sRGB,
  MTLPixelFormatASTC_5x5_LDR,
  MTLPixelFormatASTC_5x5_sRGB,
  MTLPixelFormatASTC_6x6_LDR,
  MTLPixelFormatASTC_6x6_sRGB,
  MTLPixelFormatASTC_8x8_LDR,
  MTLPixelFormatASTC_8x8_sRGB,
  MTLPixelFormatASTC_10x10_LDR,
  MTLPixelFormatASTC_10x10_sRGB,
  MTLPixelFormatASTC_12x12_LDR,
  MTLPixelFormatASTC_12x12_sRGB,
  MTLPixelFormatDepth32Float = 252,
  MTLPixelFormatStencil8 = 253,
};
/// The format's name ("BGRA8Unorm", ...), for the frame log.
const char* MTLPixelFormatName(MTLPixelFormat format);
/// Bytes of one pixel of an uncompressed format; 0 for block-compressed and invalid formats.
uint32_t MTLPixelFormatBytesPerPixel(MTLPixelFormat format);

enum MTLLoadAction : uint32_t { MTLLoadActionDontCare = 0, MTLLoadActionLoad = 1, MTLLoadActionClear = 2 };
enum MTLStoreAction : uint32_t {
  MTLStoreActionDontCare = 0,
  MTLStoreActionStore = 1,
  MTLStoreActionMultisampleResolve = 2,
};
enum MTLBlendFactor : uint32_t {
  MTLBlendFactorZero,
  MTLBlendFactorOne,
  MTLBlendFactorSourceColor,
  MTLBlendFactorOneMinusSourceColor,
  MTLBlendFactorSourceAlpha,
  MTLBlendFactorOneMinusSourceAlpha,
  MTLBlendFactorDestinationColor,
  MTLBlendFactorOneMinusDestinationColor,
  MTLBlendFactorDestinationAlpha,
  MTLBlendFactorOneMinusDestinationAlpha,
  MTLBlendFactorSourceAlphaSaturated,
};
enum MTLBlendOperation : uint32_t {
  MTLBlendOperationAdd,
  MTLBlendOperationSubtract,
  MTLBlendOperationReverseSubtract,
  MTLBlendOperationMin,
  MTLBlendOperationMax,
};
enum MTLColorWriteMask : uint32_t { MTLColorWriteMaskNone = 0, MTLColorWriteMaskAll = 15 };
enum MTLCompareFunction : uint32_t {
  MTLCompareFunctionNever,
  MTLCompareFunctionLess,
  MTLCompareFunctionEqual,
  MTLCompareFunctionLessEqual,
  MTLCompareFunctionGreater,
  MTLCompareFunctionNotEqual,
  MTLCompareFunctionGreaterEqual,
  MTLCompareFunctionAlways,
};
enum MTLStencilOperation : uint32_t {
  MTLStencilOperationKeep,
  MTLStencilOperationZero,
  MTLStencilOperationReplace,
  MTLStencilOperationIncrementClamp,
  MTLStencilOperationDecrementClamp,
  MTLStencilOperationInvert,
  MTLStencilOperationIncrementWrap,
  MTLStencilOperationDecrementWrap,
};
enum MTLVertexFormat : uint32_t {
  MTLVertexFormatInvalid,
  MTLVertexFormatUChar2,
  MTLVertexFormatUChar3,
  MTLVertexFormatUChar4,
  MTLVertexFormatUChar4Normalized,
  MTLVertexFormatHalf2,
  MTLVertexFormatHalf3,
  MTLVertexFormatHalf4,
  MTLVertexFormatFloat,
  MTLVertexFormatFloat2,
  MTLVertexFormatFloat3,
  MTLVertexFormatFloat4,
};
enum MTLVertexStepFunction : uint32_t { MTLVertexStepFunctionConstant = 0, MTLVertexStepFunctionPerVertex = 1 };
enum MTLSamplerMinMagFilter : uint32_t { MTLSamplerMinMagFilterNearest = 0, MTLSamplerMinMagFilterLinear = 1 };
enum MTLSamplerMipFilter : uint32_t {
  MTLSamplerMipFilterNotMipmapped = 0,
  MTLSamplerMipFilterNearest = 1,
  MTLSamplerMipFilterLinear = 2,
};
enum MTLSamplerAddressMode : uint32_t { MTLSamplerAddressModeClampToEdge = 0, MTLSamplerAddressModeRepeat = 2 };
enum MTLPrimitiveType : uint32_t {
  MTLPrimitiveTypePoint,
  MTLPrimitiveTypeLine,
  MTLPrimitiveTypeLineStrip,
  MTLPrimitiveTypeTriangle,
  MTLPrimitiveTypeTriangleStrip,
};
enum MTLIndexType : uint32_t { MTLIndexTypeUInt16 = 0, MTLIndexTypeUInt32 = 1 };
enum MTLCullMode : uint32_t { MTLCullModeNone = 0, MTLCullModeFront = 1, MTLCullModeBack = 2 };
enum MTLWinding : uint32_t { MTLWindingClockwise = 0, MTLWindingCounterClockwise = 1 };
enum MTLTriangleFillMode : uint32_t { MTLTriangleFillModeFill = 0, MTLTriangleFillModeLines = 1 };
enum MTLTextureType : uint32_t {
  MTLTextureType2D = 2,
  MTLTextureType2DMultisample = 4,
  MTLTextureTypeCube = 5,
  MTLTextureType3D = 7,
};
enum MTLCommandBufferStatus : uint32_t {
  MTLCommandBufferStatusNotEnqueued = 0,
  MTLCommandBufferStatusCommitted = 2,
  MTLCommandBufferStatusCompleted = 4,
};

struct MTLClearColor {
  double red = 0.0, green = 0.0, blue = 0.0, alpha = 1.0;
};
struct MTLViewport {
  double originX = 0.0, originY = 0.0, width = 0.0, height = 0.0, znear = 0.0, zfar = 1.0;
};
struct MTLScissorRect {
  uint64_t x = 0, y = 0, width = 0, height = 0;
};
struct MTLOrigin {
  uint64_t x = 0, y = 0, z = 0;
};
struct MTLSize {
  uint64_t width = 0, height = 0, depth = 0;
};
struct MTLRegion {
  MTLOrigin origin;
  MTLSize size;
};

// --- Objects -------------------------------------------------------------------------------------

/// Base of every kit object. An object starts with one reference (alloc/new); `release` of the
/// last reference destroys it; `autorelease` hands one reference to the innermost pool of the
/// calling thread (without a pool the reference is kept, as a leak the kit would report).
class MTLObject {
 public:
  MTLObject* retain();
  void release();
  MTLObject* autorelease();
  int32_t retainCount() const { return m_RefCount.load(std::memory_order_relaxed); }
  /// The object's label (empty when none); the frame log names labelled objects by it.
  const std::string& label() const { return m_Label; }
  void setLabel(const std::string& label) { m_Label = label; }
  /// How the frame log names the object: its label, else its kind and number ("Texture3").
  std::string logName() const;
  virtual const char* kindName() const = 0;

 protected:
  MTLObject();
  virtual ~MTLObject();
  MTLObject(const MTLObject&) = delete;
  MTLObject& operator=(const MTLObject&) = delete;

 private:
  std::atomic<int32_t> m_RefCount{1};
  mutable bool m_Numbered = false;  // the log gave it a number (kept beside the objects)
  std::string m_Label;
};

/// Typed retain / release helpers that accept null (the kit's nil).
template <class T>
T* MTLRetain(T* object) {
  if (object) object->retain();
  return object;
}
template <class T>
void MTLRelease(T* object) {
  if (object) object->release();
}
template <class T>
T* MTLAutorelease(T* object) {
  if (object) object->autorelease();
  return object;
}
/// Releases what the slot holds and retains the new object into it.
template <class T>
void MTLAssign(T*& slot, T* object) {
  MTLRetain(object);
  MTLRelease(slot);
  slot = object;
}

/// A pool of autoreleased references; pools nest per thread and release their objects when
/// drained or destroyed.
class MTLAutoreleasePool {
 public:
  MTLAutoreleasePool();
  ~MTLAutoreleasePool();
  MTLAutoreleasePool(const MTLAutoreleasePool&) = delete;
  MTLAutoreleasePool& operator=(const MTLAutoreleasePool&) = delete;
  void drain();
  size_t count() const { return m_Objects.size(); }

 private:
  friend class MTLObject;
  std::vector<MTLObject*> m_Objects;
  MTLAutoreleasePool* m_Outer;
};

/// A class object as `classNamed:` answers it: `alloc` makes a new instance (one reference).
class MTLClass {
 public:
  using Factory = MTLObject* (*)();
  MTLClass(const char* name, Factory factory) : m_Name(name), m_Factory(factory) {}
  const char* name() const { return m_Name; }
  MTLObject* alloc() const { return m_Factory(); }
  /// `alloc` cast to the class's own type; null when `T` is not this class.
  template <class T>
  T* allocAs() const;

 private:
  const char* m_Name;
  Factory m_Factory;
};

/// The loaded kit: its descriptor classes by name.
class MTLBundle {
 public:
  /// The class of that name, or null.
  const MTLClass* classNamed(const char* name) const;
  /// The names `classNamed:` knows, in the kit's order.
  static const char* const* classNames(size_t* count);
};
/// The kit's bundle (one per process).
const MTLBundle& MTLGetBundle();

class MTLTexture;
class MTLBuffer;
class MTLFunction;

/// Failure record of the kit's creation calls.
class MTLError final : public MTLObject {
 public:
  MTLError(std::string description, std::string reason)
      : m_Description(std::move(description)), m_Reason(std::move(reason)) {}
  const std::string& localizedDescription() const { return m_Description; }
  const std::string& localizedFailureReason() const { return m_Reason; }
  const char* kindName() const override { return "Error"; }

 private:
  std::string m_Description;
  std::string m_Reason;
};

// --- Descriptors ---------------------------------------------------------------------------------

#define VELTO_MTL_CLASS(Name)                                  \
  static constexpr const char* kClassName = #Name;             \
  const char* kindName() const override { return kClassName; } \
  static Name* alloc();                                        \
  Name* init() { return this; }                                \
  static Name* newObject() { return alloc()->init(); }

class MTLTextureDescriptor final : public MTLObject {
 public:
  VELTO_MTL_CLASS(MTLTextureDescriptor)
  MTLTextureType textureType = MTLTextureType2D;
  MTLPixelFormat pixelFormat = MTLPixelFormatRGBA8Unorm;
  uint64_t width = 1, height = 1, depth = 1, mipmapLevelCount = 1, sampleCount = 1, arrayLength = 1;
  uint32_t usage = 0;
};

class MTLRenderPassAttachmentDescriptor : public MTLObject {
 public:
  VELTO_MTL_CLASS(MTLRenderPassAttachmentDescriptor)
  ~MTLRenderPassAttachmentDescriptor() override;
  MTLTexture* texture() const { return m_Texture; }
  void setTexture(MTLTexture* texture);
  MTLTexture* resolveTexture() const { return m_ResolveTexture; }
  void setResolveTexture(MTLTexture* texture);
  uint64_t level = 0, slice = 0;
  MTLLoadAction loadAction = MTLLoadActionDontCare;
  MTLStoreAction storeAction = MTLStoreActionDontCare;

 private:
  MTLTexture* m_Texture = nullptr;
  MTLTexture* m_ResolveTexture = nullptr;
};
class MTLRenderPassColorAttachmentDescriptor final : public MTLRenderPassAttachmentDescriptor {
 public:
  VELTO_MTL_CLASS(MTLRenderPassColorAttachmentDescriptor)
  MTLClearColor clearColor{0.0, 0.0, 0.0, 1.0};
};
class MTLRenderPassDepthAttachmentDescriptor final : public MTLRenderPassAttachmentDescriptor {
 public:
  VELTO_MTL_CLASS(MTLRenderPassDepthAttachmentDescriptor)
  double clearDepth = 1.0;
};
class MTLRenderPassStencilAttachmentDescriptor final : public MTLRenderPassAttachmentDescriptor {
 public:
  VELTO_MTL_CLASS(MTLRenderPassStencilAttachmentDescriptor)
  uint32_t clearStencil = 0;
};

constexpr int kMTLMaxColorAttachments = 8;

class MTLRenderPassDescriptor final : public MTLObject {
 public:
  VELTO_MTL_CLASS(MTLRenderPassDescriptor)
  /// The kit's class method: a new autoreleased descriptor.
  static MTLRenderPassDescriptor* renderPassDescriptor() { return MTLAutorelease(newObject()); }
  ~MTLRenderPassDescriptor() override;
  MTLRenderPassColorAttachmentDescriptor* colorAttachment(int index) const { return m_Color[index]; }
  /// colorAttachments[index] := attachment (copied by reference, retained).
  void setColorAttachment(int index, MTLRenderPassColorAttachmentDescriptor* attachment);
  MTLRenderPassDepthAttachmentDescriptor* depthAttachment() const { return m_Depth; }
  void setDepthAttachment(MTLRenderPassDepthAttachmentDescriptor* attachment);
  MTLRenderPassStencilAttachmentDescriptor* stencilAttachment() const { return m_Stencil; }
  void setStencilAttachment(MTLRenderPassStencilAttachmentDescriptor* attachment);

 private:
  MTLRenderPassColorAttachmentDescriptor* m_Color[kMTLMaxColorAttachments] = {};
  MTLRenderPassDepthAttachmentDescriptor* m_Depth = nullptr;
  MTLRenderPassStencilAttachmentDescriptor* m_Stencil = nullptr;
};

class MTLRenderPipelineColorAttachmentDescriptor final : public MTLObject {
 public:
  VELTO_MTL_CLASS(MTLRenderPipelineColorAttachmentDescriptor)
  MTLPixelFormat pixelFormat = MTLPixelFormatInvalid;
  bool blendingEnabled = false;
  MTLBlendOperation rgbBlendOperation = MTLBlendOperationAdd;
  MTLBlendOperation alphaBlendOperation = MTLBlendOperationAdd;
  MTLBlendFactor sourceRGBBlendFactor = MTLBlendFactorOne;
  MTLBlendFactor sourceAlphaBlendFactor = MTLBlendFactorOne;
  MTLBlendFactor destinationRGBBlendFactor = MTLBlendFactorZero;
  MTLBlendFactor destinationAlphaBlendFactor = MTLBlendFactorZero;
  uint32_t writeMask = MTLColorWriteMaskAll;
};

class MTLVertexAttributeDescriptor final : public MTLObject {
 public:
  VELTO_MTL_CLASS(MTLVertexAttributeDescriptor)
  MTLVertexFormat format = MTLVertexFormatInvalid;
  uint64_t offset = 0, bufferIndex = 0;
};
class MTLVertexBufferLayoutDescriptor final : public MTLObject {
 public:
  VELTO_MTL_CLASS(MTLVertexBufferLayoutDescriptor)
  uint64_t stride = 0;
  MTLVertexStepFunction stepFunction = MTLVertexStepFunctionPerVertex;
  uint64_t stepRate = 1;
};

constexpr int kMTLMaxVertexAttributes = 31;
constexpr int kMTLMaxBufferLayouts = 31;

class MTLVertexDescriptor final : public MTLObject {
 public:
  VELTO_MTL_CLASS(MTLVertexDescriptor)
  /// The kit's class method: a new autoreleased descriptor.
  static MTLVertexDescriptor* vertexDescriptor() { return MTLAutorelease(newObject()); }
  ~MTLVertexDescriptor() override;
  MTLVertexAttributeDescriptor* attribute(int index) const { return m_Attributes[index]; }
  void setAttribute(int index, MTLVertexAttributeDescriptor* attribute);
  MTLVertexBufferLayoutDescriptor* layout(int index) const { return m_Layouts[index]; }
  void setLayout(int index, MTLVertexBufferLayoutDescriptor* layout);

 private:
  MTLVertexAttributeDescriptor* m_Attributes[kMTLMaxVertexAttributes] = {};
  MTLVertexBufferLayoutDescriptor* m_Layouts[kMTLMaxBufferLayouts] = {};
};

class MTLRenderPipelineDescriptor final : public MTLObject {
 public:
  VELTO_MTL_CLASS(MTLRenderPipelineDescriptor)
  ~MTLRenderPipelineDescriptor() override;
  MTLPixelFormat depthAttachmentPixelFormat = MTLPixelFormatInvalid;
  MTLPixelFormat stencilAttachmentPixelFormat = MTLPixelFormatInvalid;
  uint64_t sampleCount = 1;
  MTLRenderPipelineColorAttachmentDescriptor* colorAttachment(int index) const { return m_Color[index]; }
  void setColorAttachment(int index, MTLRenderPipelineColorAttachmentDescriptor* attachment);
  MTLFunction* vertexFunction() const { return m_VertexFunction; }
  void setVertexFunction(MTLFunction* function);
  MTLFunction* fragmentFunction() const { return m_FragmentFunction; }
  void setFragmentFunction(MTLFunction* function);
  MTLVertexDescriptor* vertexDescriptor() const { return m_VertexDescriptor; }
  void setVertexDescriptor(MTLVertexDescriptor* descriptor);

 private:
  MTLRenderPipelineColorAttachmentDescriptor* m_Color[kMTLMaxColorAttachments] = {};
  MTLFunction* m_VertexFunction = nullptr;
  MTLFunction* m_FragmentFunction = nullptr;
  MTLVertexDescriptor* m_VertexDescriptor = nullptr;
};

class MTLStencilDescriptor final : public MTLObject {
 public:
  VELTO_MTL_CLASS(MTLStencilDescriptor)
  MTLCompareFunction stencilCompareFunction = MTLCompareFunctionAlways;
  MTLStencilOperation stencilFailureOperation = MTLStencilOperationKeep;
  MTLStencilOperation depthFailureOperation = MTLStencilOperationKeep;
  MTLStencilOperation depthStencilPassOperation = MTLStencilOperationKeep;
  uint32_t readMask = 0xFF, writeMask = 0xFF;
};

class MTLDepthStencilDescriptor final : public MTLObject {
 public:
  VELTO_MTL_CLASS(MTLDepthStencilDescriptor)
  ~MTLDepthStencilDescriptor() override;
  MTLCompareFunction depthCompareFunction = MTLCompareFunctionAlways;
  bool depthWriteEnabled = false;
  MTLStencilDescriptor* frontFaceStencil() const { return m_Front; }
  void setFrontFaceStencil(MTLStencilDescriptor* stencil);
  MTLStencilDescriptor* backFaceStencil() const { return m_Back; }
  void setBackFaceStencil(MTLStencilDescriptor* stencil);

 private:
  MTLStencilDescriptor* m_Front = nullptr;
  MTLStencilDescriptor* m_Back = nullptr;
};

class MTLSamplerDescriptor final : public MTLObject {
 public:
  VELTO_MTL_CLASS(MTLSamplerDescriptor)
  MTLSamplerMinMagFilter minFilter = MTLSamplerMinMagFilterNearest;
  MTLSamplerMinMagFilter magFilter = MTLSamplerMinMagFilterNearest;
  MTLSamplerMipFilter mipFilter = MTLSamplerMipFilterNotMipmapped;
  uint64_t maxAnisotropy = 1;
  MTLSamplerAddressMode sAddressMode = MTLSamplerAddressModeClampToEdge;
  MTLSamplerAddressMode tAddressMode = MTLSamplerAddressModeClampToEdge;
  MTLSamplerAddressMode rAddressMode = MTLSamplerAddressModeClampToEdge;
};

#undef VELTO_MTL_CLASS

template <class T>
T* MTLClass::allocAs() const {
  if (std::string(m_Name) != T::kClassName) return nullptr;
  return static_cast<T*>(alloc());
}

// --- Resources and states ------------------------------------------------------------------------

/// Shared-storage memory the CPU writes and the GPU reads.
class MTLBuffer final : public MTLObject {
 public:
  explicit MTLBuffer(size_t length, const void* bytes);
  void* contents() { return m_Bytes.data(); }
  uint64_t length() const { return m_Bytes.size(); }
  const char* kindName() const override { return "Buffer"; }

 private:
  std::vector<uint8_t> m_Bytes;
};

/// A texture whose levels hold real bytes (uncompressed formats; compressed ones keep their
/// blocks as given).
class MTLTexture final : public MTLObject {
 public:
  explicit MTLTexture(const MTLTextureDescriptor& descriptor);
  /// A one-level texture over memory the caller keeps alive (rows of width pixels, no gaps).
  MTLTexture(const MTLTextureDescriptor& descriptor, uint8_t* externalBytes);
  MTLPixelFormat pixelFormat() const { return m_Format; }
  MTLTextureType textureType() const { return m_Type; }
  uint64_t width() const { return m_Width; }
  uint64_t height() const { return m_Height; }
  uint64_t depth() const { return m_Depth; }
  uint64_t mipmapLevelCount() const { return m_Levels; }
  uint64_t sampleCount() const { return m_Samples; }
  uint64_t arrayLength() const { return m_Slices; }
  /// Writes rows into a level and slice; bytes per image is the slice pitch of 3D regions.
  void replaceRegion(const MTLRegion& region, uint64_t level, uint64_t slice, const void* bytes, uint64_t bytesPerRow,
                     uint64_t bytesPerImage);
  void replaceRegion(const MTLRegion& region, uint64_t level, const void* bytes, uint64_t bytesPerRow) {
    replaceRegion(region, level, 0, bytes, bytesPerRow, 0);
  }
  /// Reads rows of level `level` (slice 0); the region is clipped to the level.
  void getBytes(void* bytes, uint64_t bytesPerRow, const MTLRegion& region, uint64_t level) const;
  /// The bytes of one level and slice (rows top to bottom).
  uint8_t* levelBytes(uint64_t level, uint64_t slice);
  const uint8_t* levelBytes(uint64_t level, uint64_t slice) const;
  uint64_t levelWidth(uint64_t level) const;
  uint64_t levelHeight(uint64_t level) const;
  const char* kindName() const override { return "Texture"; }

 private:
  size_t LevelOffset(uint64_t level, uint64_t slice) const;
  MTLPixelFormat m_Format;
  MTLTextureType m_Type;
  uint64_t m_Width, m_Height, m_Depth, m_Levels, m_Samples, m_Slices;
  std::vector<uint8_t> m_Bytes;
  uint8_t* m_External = nullptr;  // the bytes when the texture wraps memory it does not own
};

struct MTLKernel;

/// A function of a library: its name, and the registered kernel it runs (none for a function
/// made by hand, which draws nothing).
class MTLFunction final : public MTLObject {
 public:
  explicit MTLFunction(std::string name, const MTLKernel* kernel = nullptr)
      : m_Name(std::move(name)), m_Kernel(kernel) {}
  const std::string& name() const { return m_Name; }
  const MTLKernel* kernel() const { return m_Kernel; }
  const char* kindName() const override { return "Function"; }

 private:
  std::string m_Name;
  const MTLKernel* m_Kernel;
};

/// A library made from source: its functions are the names the source declares with the kit's
/// function qualifiers ("vertex", "fragment", "kernel"), each bound to a registered kernel.
class MTLLibrary final : public MTLObject {
 public:
  MTLLibrary(std::vector<std::string> functionNames, std::vector<const MTLKernel*> kernels)
      : m_Names(std::move(functionNames)), m_Kernels(std::move(kernels)) {}
  /// A new function (one reference), or null when the library has none of that name.
  MTLFunction* newFunctionWithName(const std::string& name) const;
  const std::vector<std::string>& functionNames() const { return m_Names; }
  const char* kindName() const override { return "Library"; }

 private:
  std::vector<std::string> m_Names;
  std::vector<const MTLKernel*> m_Kernels;
};

// --- Kernels -------------------------------------------------------------------------------------

/// Attributes a vertex kernel reads and values it hands to the fragment kernel.
constexpr int kMTLKernelAttributes = 16;
constexpr int kMTLKernelVaryings = 4;
constexpr int kMTLKernelTextures = 16;

class MTLSamplerState;

/// What a kernel's stage reads: its constant buffer (index 0 of the stage; null when none is
/// bound) and, for fragments, the bound textures and samplers, and what the rasteriser sets for
/// each fragment: its window position (the pixel centre's x and y, its depth, 1/w), and for a
/// kernel that takes derivatives the varyings of the other pixel of its 2 x 2 quad in the row and
/// in the column, with the step to each (+1 or -1), from which it derives as the quad does.
struct MTLKernelResources {
  const uint8_t* constants = nullptr;
  size_t constantBytes = 0;
  MTLTexture* const* textures = nullptr;
  MTLSamplerState* const* samplers = nullptr;
  float position[4] = {};
  const float (*quadRow)[kMTLKernelVaryings][4] = nullptr;
  const float (*quadColumn)[kMTLKernelVaryings][4] = nullptr;
  float rowStep = 1.0f, columnStep = 1.0f;
  /// The variant flags of the kernel that runs (MTLKernel::variant).
  uint32_t variant = 0;
};
struct MTLKernelVertex {
  float position[4];
  float varyings[kMTLKernelVaryings][4];
};
/// A vertex kernel: the vertex's attributes (missing components 0, 0, 0, 1) to its clip-space
/// position and varyings.
using MTLVertexKernel = void (*)(const float (&attributes)[kMTLKernelAttributes][4], const MTLKernelResources&,
                                 MTLKernelVertex& out);
/// A fragment kernel: interpolated varyings to a colour; false discards the fragment.
using MTLFragmentKernel = bool (*)(const float (&varyings)[kMTLKernelVaryings][4], const MTLKernelResources&,
                                   float (&color)[4]);

/// A kernel registered in C++ under the name a source's marker line gives ("// kernel: name"),
/// or the name of the function itself for sources without a marker.
struct MTLKernel {
  std::string name;
  MTLVertexKernel vertex = nullptr;
  MTLFragmentKernel fragment = nullptr;
  /// The fragment kernel takes derivatives: the rasteriser hands it its quad's neighbours.
  bool derivatives = false;
  /// Flags its functions read from their resources: which of a shader's variants they run.
  uint32_t variant = 0;
};
/// Registers (or replaces) a kernel; the stand-in registers "vprog", "fshader", "flat_color",
/// "vertex_color", "textured" and "clear" itself.
void MTLRegisterKernel(const MTLKernel& kernel);
/// The kernel of that name, or null.
const MTLKernel* MTLFindKernel(const std::string& name);

/// How a texture is read: nearest or bilinear (pixel centres at half texels), clamped or
/// repeated per axis; magnified from level 0 at a level of detail of 0 and below, minified above
/// it by the minification filter from the mipmap levels as the mip filter picks them (level 0
/// without one).
struct MTLSampling {
  bool linear = false;  // the magnification filter
  bool repeatS = false, repeatT = false;
  bool minLinear = false;
  MTLSamplerMipFilter mipFilter = MTLSamplerMipFilterNotMipmapped;
  /// The log2 of the level-0 texels a pixel spans.
  float lod = 0.0f;
};
MTLSampling MTLSamplingOf(const MTLSamplerState* sampler);
/// The level of detail of a sample whose coordinates change by (dudx, dvdx) from pixel to pixel
/// along x and by (dudy, dvdy) along y: the log2 of the longer step in level-0 texels.
float MTLLevelOfDetail(const MTLTexture* texture, float dudx, float dvdx, float dudy, float dvdy);
/// Reads the texture at (u, v) (0, 0 is the first texel row) as RGBA floats; formats the
/// stand-in cannot read give (0, 0, 0, 1).
void MTLSampleTexture(const MTLTexture* texture, const MTLSampling& sampling, float u, float v, float (&out)[4]);
/// A comparison sample: each texel's first channel compared with `reference` (as the reference
/// `function` the texel), 1 where it passes, the nearest texel's result or the bilinear mix of
/// the four nearest as the sampling says. Depth textures read their stored depth.
float MTLSampleCompare(const MTLTexture* texture, const MTLSampling& sampling, float u, float v, float reference,
                       MTLCompareFunction function);
/// A cube texture's texel towards the direction (x, y, z) from its centre, faces in the kit's
/// order (+x, -x, +y, -y, +z, -z), nearest or bilinear within the face.
void MTLSampleCube(const MTLTexture* texture, const MTLSampling& sampling, const float (&direction)[3],
                   float (&out)[4]);
/// One pixel of an uncompressed format as RGBA floats, and back (unorm values clamped).
bool MTLDecodePixel(MTLPixelFormat format, const uint8_t* pixel, float (&out)[4]);
bool MTLEncodePixel(MTLPixelFormat format, const float (&value)[4], uint8_t* pixel);
/// `count` pixels of an uncompressed format as RGBA8Unorm bytes, as MTLDecodePixel and then
/// MTLEncodePixel would write them; the 8-bit formats are moved byte by byte. `in` and `out` may
/// be the same memory for a format of 4 bytes a pixel. False (nothing written) for a format the
/// stand-in cannot read.
bool MTLPixelsToRGBA8(MTLPixelFormat format, const uint8_t* in, size_t count, uint8_t* out);

/// The immutable states keep a copy of what they were made from, for tests and the log.
class MTLRenderPipelineState final : public MTLObject {
 public:
  explicit MTLRenderPipelineState(const MTLRenderPipelineDescriptor& descriptor);
  struct Attachment {
    MTLPixelFormat pixelFormat;
    bool blendingEnabled;
    MTLBlendOperation rgbBlendOperation, alphaBlendOperation;
    MTLBlendFactor sourceRGBBlendFactor, sourceAlphaBlendFactor, destinationRGBBlendFactor, destinationAlphaBlendFactor;
    uint32_t writeMask;
  };
  struct Attribute {
    int index;
    MTLVertexFormat format;
    uint64_t offset, bufferIndex;
  };
  struct Layout {
    int index;
    uint64_t stride;
    MTLVertexStepFunction stepFunction;
    uint64_t stepRate;
  };
  std::vector<Attachment> colorAttachments;  // index = attachment; invalid format when unset
  std::vector<Attribute> attributes;
  std::vector<Layout> layouts;
  MTLPixelFormat depthAttachmentPixelFormat, stencilAttachmentPixelFormat;
  uint64_t sampleCount;
  std::string vertexFunctionName, fragmentFunctionName;
  const MTLKernel* vertexKernel;    // what draws run; null: nothing is drawn
  const MTLKernel* fragmentKernel;  // null: fragments keep the attachments' colour
  const char* kindName() const override { return "RenderPipelineState"; }
};

class MTLDepthStencilState final : public MTLObject {
 public:
  explicit MTLDepthStencilState(const MTLDepthStencilDescriptor& descriptor);
  struct Face {
    bool present;
    MTLCompareFunction compare;
    MTLStencilOperation fail, depthFail, pass;
    uint32_t readMask, writeMask;
  };
  MTLCompareFunction depthCompareFunction;
  bool depthWriteEnabled;
  Face front, back;
  const char* kindName() const override { return "DepthStencilState"; }
};

class MTLSamplerState final : public MTLObject {
 public:
  explicit MTLSamplerState(const MTLSamplerDescriptor& descriptor);
  MTLSamplerMinMagFilter minFilter, magFilter;
  MTLSamplerMipFilter mipFilter;
  uint64_t maxAnisotropy;
  MTLSamplerAddressMode sAddressMode, tAddressMode, rAddressMode;
  const char* kindName() const override { return "SamplerState"; }
};

// --- Commands ------------------------------------------------------------------------------------

class MTLCommandBuffer;
class MTLRenderPipelineState;

class MTLCommandEncoder : public MTLObject {
 public:
  virtual void endEncoding();
  bool isEnded() const { return m_Ended; }

 protected:
  explicit MTLCommandEncoder(MTLCommandBuffer& owner) : m_Owner(&owner) {}
  /// Appends "<encoder> <text>" to the frame log while recording.
  void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  MTLCommandBuffer* m_Owner;
  bool m_Ended = false;
};

class MTLRenderCommandEncoder final : public MTLCommandEncoder {
 public:
  MTLRenderCommandEncoder(MTLCommandBuffer& owner, const MTLRenderPassDescriptor& pass);
  ~MTLRenderCommandEncoder() override;
  void setRenderPipelineState(MTLRenderPipelineState* state);
  void setDepthStencilState(MTLDepthStencilState* state);
  void setStencilReferenceValue(uint32_t value);
  void setCullMode(MTLCullMode mode);
  void setFrontFacingWinding(MTLWinding winding);
  void setDepthBias(float bias, float slopeScale, float clamp);
  void setTriangleFillMode(MTLTriangleFillMode mode);
  void setViewport(const MTLViewport& viewport);
  void setScissorRect(const MTLScissorRect& rect);
  void setVertexBuffer(MTLBuffer* buffer, uint64_t offset, uint64_t index);
  void setFragmentBuffer(MTLBuffer* buffer, uint64_t offset, uint64_t index);
  void setVertexTexture(MTLTexture* texture, uint64_t index);
  void setFragmentTexture(MTLTexture* texture, uint64_t index);
  void setVertexSamplerState(MTLSamplerState* sampler, uint64_t index);
  void setFragmentSamplerState(MTLSamplerState* sampler, uint64_t index);
  void drawPrimitives(MTLPrimitiveType type, uint64_t vertexStart, uint64_t vertexCount);
  void drawIndexedPrimitives(MTLPrimitiveType type, uint64_t indexCount, MTLIndexType indexType, MTLBuffer* indexBuffer,
                             uint64_t indexBufferOffset);
  /// Ends the pass: colour attachments with a resolve texture are copied into it.
  void endEncoding() override;
  const char* kindName() const override { return "RenderEncoder"; }

  /// What the encoder holds now, for tests.
  MTLRenderPipelineState* currentPipelineState() const { return m_Pipeline; }
  uint64_t drawCount() const { return m_Draws; }
  /// Triangles the rasteriser drew (after culling and clipping), for tests.
  uint64_t rasterizedTriangleCount() const;

  struct DrawState;

 private:
  void Draw(MTLPrimitiveType type, uint64_t count, const void* indices, MTLIndexType indexType, uint64_t first);
  MTLRenderPipelineState* m_Pipeline = nullptr;
  uint64_t m_Draws = 0;
  DrawState* m_State;  // attachments and bound resources the rasteriser reads
};

class MTLBlitCommandEncoder final : public MTLCommandEncoder {
 public:
  explicit MTLBlitCommandEncoder(MTLCommandBuffer& owner);
  void generateMipmapsForTexture(MTLTexture* texture);
  void copyFromTexture(MTLTexture* source, uint64_t sourceSlice, uint64_t sourceLevel, MTLOrigin sourceOrigin,
                       MTLSize sourceSize, MTLTexture* destination, uint64_t destinationSlice,
                       uint64_t destinationLevel, MTLOrigin destinationOrigin);
  const char* kindName() const override { return "BlitEncoder"; }
};

class MTLCommandQueue;

/// A drawable of the platform's layer: its texture, presented by a command buffer.
class MTLDrawable final : public MTLObject {
 public:
  explicit MTLDrawable(MTLTexture* texture);
  ~MTLDrawable() override;
  MTLTexture* texture() const { return m_Texture; }
  bool presented() const { return m_Presented.load(std::memory_order_acquire); }
  const char* kindName() const override { return "Drawable"; }

 private:
  friend class MTLCommandBuffer;
  MTLTexture* m_Texture;
  std::atomic<bool> m_Presented{false};
};

class MTLCommandBuffer final : public MTLObject {
 public:
  using Handler = std::function<void(MTLCommandBuffer*)>;
  explicit MTLCommandBuffer(MTLCommandQueue& queue);
  ~MTLCommandBuffer() override;
  /// A new encoder for the pass (autoreleased), after the pass's clear load actions filled the
  /// attachments.
  MTLRenderCommandEncoder* renderCommandEncoderWithDescriptor(const MTLRenderPassDescriptor* pass);
  MTLBlitCommandEncoder* blitCommandEncoder();
  void addCompletedHandler(Handler handler);
  void presentDrawable(MTLDrawable* drawable);
  /// Hands the buffer to the GPU thread; it completes after the device's GPU delay.
  void commit();
  void waitUntilCompleted();
  MTLCommandBufferStatus status() const { return m_Status.load(std::memory_order_acquire); }
  const char* kindName() const override { return "CommandBuffer"; }

 private:
  friend class MTLGpuThread;
  friend class MTLCommandEncoder;
  void Complete();
  MTLCommandQueue* m_Queue;
  std::vector<Handler> m_Handlers;
  std::vector<MTLDrawable*> m_Drawables;
  std::atomic<MTLCommandBufferStatus> m_Status{MTLCommandBufferStatusNotEnqueued};
};

class MTLDevice;

class MTLCommandQueue final : public MTLObject {
 public:
  explicit MTLCommandQueue(MTLDevice& device);
  ~MTLCommandQueue() override;
  /// A new command buffer (autoreleased).
  MTLCommandBuffer* commandBuffer();
  MTLDevice& device() const { return *m_Device; }
  const char* kindName() const override { return "CommandQueue"; }

 private:
  MTLDevice* m_Device;
};

/// How a stand-in device answers; tests set these before they create one.
struct MTLDeviceSettings {
  std::string name = "Velto Metal Stand-in";
  /// Whether the device answers `respondsToSelector:` for "supportsTextureSampleCount:".
  bool answersSampleCountQuery = true;
  /// Sample counts `supportsTextureSampleCount:` accepts (1 always).
  std::vector<uint64_t> supportedSampleCounts = {1, 2, 4, 8};
  /// When set, every render pipeline creation fails with an error object.
  bool failPipelineCreation = false;
  /// How long the GPU thread takes for a committed command buffer, in microseconds.
  uint32_t gpuDelayMicroseconds = 0;
};

class MTLDevice final : public MTLObject {
 public:
  explicit MTLDevice(MTLDeviceSettings settings = MTLDeviceSettings());
  ~MTLDevice() override;
  const std::string& name() const { return m_Settings.name; }
  bool respondsToSelector(const char* selector) const;
  bool supportsTextureSampleCount(uint64_t count) const;
  MTLDeviceSettings& settings() { return m_Settings; }

  // Creation calls answer new objects (one reference each).
  MTLCommandQueue* newCommandQueue();
  MTLBuffer* newBufferWithLength(uint64_t length, uint32_t options);
  MTLBuffer* newBufferWithBytes(const void* bytes, uint64_t length, uint32_t options);
  MTLTexture* newTextureWithDescriptor(const MTLTextureDescriptor* descriptor);
  /// Null and an autoreleased error when the descriptor cannot make a pipeline (no vertex
  /// function, or creation made to fail).
  MTLRenderPipelineState* newRenderPipelineStateWithDescriptor(const MTLRenderPipelineDescriptor* descriptor,
                                                               MTLError** error);
  MTLDepthStencilState* newDepthStencilStateWithDescriptor(const MTLDepthStencilDescriptor* descriptor);
  MTLSamplerState* newSamplerStateWithDescriptor(const MTLSamplerDescriptor* descriptor);
  /// Binds the source's function declarations to the kernel its marker line names (or the
  /// kernels of the functions' own names); null and an error for a source that declares none,
  /// whose braces do not balance, or that names no registered kernel.
  MTLLibrary* newLibraryWithSource(const std::string& source, const void* options, MTLError** error);
  const char* kindName() const override { return "Device"; }

 private:
  MTLDeviceSettings m_Settings;
};

// --- The frame log -------------------------------------------------------------------------------

namespace MetalRecording {
/// Starts or stops appending lines.
void SetEnabled(bool enabled);
bool IsEnabled();
/// Appends one line (used by the device side for its own markers too).
void Append(std::string line);
/// The lines since the last Take, which empties the log.
std::vector<std::string> Take();
/// Restarts the object numbers of the log's names ("Texture1" again), for scripted frames.
void ResetObjectNumbers();
}  // namespace MetalRecording

/// Waits until the GPU thread has completed every committed command buffer.
void MTLWaitForGpuIdle();

// --- The system device and the layer -------------------------------------------------------------

/// The system's default device (one reference); the stand-in always has one.
MTLDevice* MTLCreateSystemDefaultDevice();

/// The platform's Metal layer: `nextDrawable` hands out drawables over three textures of the
/// drawable size (the layer's pixel size) in turn, in the layer's pixel format.
class CAMetalLayer final : public MTLObject {
 public:
  CAMetalLayer() = default;
  ~CAMetalLayer() override;
  void setDevice(MTLDevice* device) { MTLAssign(m_Device, device); }
  MTLDevice* device() const { return m_Device; }
  void setPixelFormat(MTLPixelFormat format);
  MTLPixelFormat pixelFormat() const { return m_Format; }
  void setFramebufferOnly(bool only) { framebufferOnly = only; }
  void setPresentsWithTransaction(bool with) { presentsWithTransaction = with; }
  void setDrawsAsynchronously(bool async) { drawsAsynchronously = async; }
  void setBackgroundColor(double r, double g, double b, double a) { backgroundColor = {r, g, b, a}; }
  void setDrawableSize(uint64_t width, uint64_t height);
  uint64_t drawableWidth() const { return m_Width; }
  uint64_t drawableHeight() const { return m_Height; }
  /// The next drawable (autoreleased); null without a device or a size.
  MTLDrawable* nextDrawable();
  const char* kindName() const override { return "MetalLayer"; }

  bool framebufferOnly = true;
  bool presentsWithTransaction = false;
  bool drawsAsynchronously = false;
  MTLClearColor backgroundColor{0, 0, 0, 0};

 private:
  void DropTextures();
  MTLDevice* m_Device = nullptr;
  MTLPixelFormat m_Format = MTLPixelFormatBGRA8Unorm;
  uint64_t m_Width = 0, m_Height = 0;
  MTLTexture* m_Textures[3] = {};
  uint32_t m_Next = 0;
};
