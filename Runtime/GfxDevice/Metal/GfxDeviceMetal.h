#pragma once
// The graphics device over Metal (renderer type 16), on our Metal stand-in (Platform/Metal).
// Passes open lazily on the first clear, program binding or draw of a bound target; blend,
// depth, stencil and raster states are interned and turned into cached pipeline, depth-stencil
// and sampler states; per-draw program constants go into a ring of four shared buffers rotated
// by frame, and dynamic buffers keep four copies, so the CPU never waits for the GPU.
//
// CreateGfxDeviceMetal is registered for CreatePlatformDevice by RegisterGfxDeviceMetal; the
// platform's Metal functions come through MetalPlatformServices.h, installed by the platform
// layer when it selects Metal. Programs are made from translated source (the program factory for
// types 23 and 24) and write their per-draw constants into the ring in each value type's Metal
// form; texture records come from a pool of 4 KiB pages. A pipeline that cannot be made skips its
// draws (logged once); quads draw as two triangles each; immediate geometry without inputs of the
// caller's feeds the bound vertex program's own (its shader's channel bindings). A colour clear
// once a pass has begun draws a quad over the viewport under the scissor with the stand-in's
// clear kernel (unless a clear-quad handler is installed), and a clear with depth or stencil then
// begins a pass on the same target with clear load actions. Read-backs and copies of the back
// buffer turn its rows over; other targets keep theirs (row 0 is the engine's bottom row). Under
// the device's rasterizer discard (the frames a run does not capture) draws are set up and
// counted but not encoded. Destroying the device releases the texture records it still holds
// and frees the pool's pages.
//
// Sections: Operations; Frame and passes; State caches; Texture records.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class MTLBuffer;
class MTLClass;
class MTLCommandBuffer;
class MTLDepthStencilState;
class MTLDevice;
class MTLFunction;
class MTLRenderCommandEncoder;
class MTLRenderPipelineState;
class MTLSamplerState;
class MTLTexture;

/// The device's surface record: the common head, then the main texture (colour or depth) and the
/// second one (a multisampled colour surface's resolve texture, a depth surface's stencil).
struct RenderSurfaceMetal : RenderSurfaceBase {
  MTLTexture* texture;
  MTLTexture* secondTexture;
};
static_assert(sizeof(RenderSurfaceMetal) == 48);

/// Per texture id: the Metal texture and its sampling settings; the last eight bytes key the
/// sampler cache.
struct MetalTextureRecord {
  MTLTexture* texture = nullptr;
  uint8_t zero[4] = {0, 0, 0, 0};
  uint8_t filter = 0;
  uint8_t wrap = 0;
  uint8_t anisotropy = 0;
  uint8_t flags = 0;  // bit 0: the texture has mip maps
  uint64_t SamplingKey() const {
    uint64_t key;
    std::memcpy(&key, zero, 8);
    return key;
  }
};
static_assert(sizeof(MetalTextureRecord) == 16);

/// The program class of Metal programs.
constexpr int32_t kGpuProgramClassMetal = 2;

/// A Metal program: one function of a library compiled from source (entry "xlatMtlMain"), and
/// the parameter layout its creator filled in (owned by the creator).
class GpuProgramMetal final : public GpuProgram {
 public:
  /// Takes one reference of the function (none: a failed program).
  GpuProgramMetal(int32_t stage, MTLFunction* function);
  ~GpuProgramMetal() override;
  /// Compiles the source on the system device and takes its entry point "xlatMtlMain"; type 23
  /// makes a vertex program, any other a fragment program. False (and marked failed) without
  /// the entry point or with constants Metal cannot be given.
  bool CreateFromGlintformSource(MTLDevice* system, int32_t type, const char* text, size_t length);
  /// Writes the block's constant values into the device's constant ring and binds its textures.
  const uint8_t* PrepareForDraw(const GpuProgramParameters& parameters, const uint8_t* prepared) override;
  MTLFunction* GetFunction() const { return m_Function; }
  const GpuProgramParameters* GetParameters() const { return m_Parameters; }
  void SetParameters(const GpuProgramParameters* parameters) { m_Parameters = parameters; }
  /// The vertex inputs its creator keeps for it (the shader's channel bindings; null: none).
  const VertexInputAssignment* GetInputs() const { return m_Inputs; }
  void SetInputs(const VertexInputAssignment* inputs) { m_Inputs = inputs; }
  int32_t GetStage() const { return m_Stage; }
  const CoreString& GetLabel() const { return m_Label; }
  void SetLabel(const char* label) { m_Label = label ? label : ""; }

 private:
  CoreString m_Label;
  const GpuProgramParameters* m_Parameters = nullptr;
  const VertexInputAssignment* m_Inputs = nullptr;
  MTLFunction* m_Function;
  int32_t m_Stage;
};

/// One copy of a device buffer.
struct MetalBufferSlot {
  MTLBuffer* buffer = nullptr;
  int64_t mappedOffset = -1;
  int64_t mappedSize = -1;
  int32_t frameStamp = 0;
};

/// An index or vertex buffer: one Metal buffer, or four rotated by frame once updated with a
/// usage other than static.
class BufferMetal final : public GfxBuffer {
 public:
  explicit BufferMetal(GfxBufferTarget target) : GfxBuffer(target) {}
  ~BufferMetal() override;
  MetalBufferSlot slots[4];
  int32_t usage = 0;
  int32_t mode = 0;
  bool multiBuffered = false;
  int32_t currentIndex = 0;
  int32_t rotationFrame = 0;
  MTLBuffer* Current() const { return slots[currentIndex].buffer; }
};

class VertexDeclarationMetal final : public VertexDeclaration {
 public:
  using VertexDeclaration::VertexDeclaration;
};

class VertexDeclarationCacheMetal final : public VertexDeclarationCache {
 public:
  ~VertexDeclarationCacheMetal() override { Clear(); }

 protected:
  VertexDeclaration* CreateVertexDecl(const VertexChannelLayout& layout) override;
  void DestroyVertexDecl(VertexDeclaration* declaration) override;
};

/// Per-draw program constants: a ring of four 512 KiB shared buffers, one per frame in flight.
class MetalConstantBufferRing {
 public:
  static constexpr uint32_t kBufferBytes = 524288;
  ~MetalConstantBufferRing() { Reset(); }
  void BeginFrame(MTLDevice* device);
  void Activate(MTLDevice* device);
  void BeginBlock();
  void Reserve(int32_t stage, uint32_t size);
  void Align(MTLDevice* device);
  void CloseBlock(MTLDevice* device);
  void Reset();
  uint8_t* StageMemory(int32_t stage) const { return mapped + blockStart + regionOffsets[stage]; }
  MTLBuffer* CurrentBuffer() const { return buffers[ringIndex]; }

  uint32_t blockStart = 0;
  uint32_t regionOffsets[kShaderStageCount] = {};
  uint32_t blockSize = 0;
  MTLBuffer* buffers[4] = {};
  uint8_t* mapped = nullptr;
  int32_t ringIndex = 0;
  int32_t frameStamps[4] = {};
};

/// Render pipeline key, compared bytewise over its whole length.
struct MetalPipelineKey {
  const GpuProgram* vertexProgram;
  const GpuProgram* fragmentProgram;
  const VertexDeclaration* declaration;
  const DeviceBlendState* blend;
  VertexInputAssignment inputs;
  uint8_t strides[kMaxVertexStreams];
  uint64_t colorFormats[kMaxColorSurfaces];
  uint64_t depthFormat;
  uint64_t stencilFormat;
  uint32_t sampleCount;
  uint8_t depthWrite;
  uint8_t hasStencil;
  uint8_t defaultInput;
  uint8_t zero;
};

struct MetalDepthStencilKey {
  const DeviceDepthState* depth;
  const DeviceStencilState* stencil;
  uint8_t flipY;
  uint8_t hasDepth;
  uint8_t hasStencil;
  uint8_t zero[5];
};

/// Orders keys by their bytes (keys are zero-filled before they are filled in).
template <class Key>
struct BytewiseLess {
  bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) < 0; }
};

/// The 14 descriptor classes the device makes its descriptors from.
enum MetalClassIndex : int32_t {
  kMetalDepthStencilDescriptor,
  kMetalStencilDescriptor,
  kMetalRenderPipelineDescriptor,
  kMetalRenderPipelineColorAttachmentDescriptor,
  kMetalRenderPassDescriptor,
  kMetalRenderPassAttachmentDescriptor,
  kMetalRenderPassColorAttachmentDescriptor,
  kMetalRenderPassDepthAttachmentDescriptor,
  kMetalRenderPassStencilAttachmentDescriptor,
  kMetalSamplerDescriptor,
  kMetalVertexDescriptor,
  kMetalVertexAttributeDescriptor,
  kMetalVertexBufferLayoutDescriptor,
  kMetalTextureDescriptor,
  kMetalClassCount
};

/// Pass states of the current target setup.
enum MetalPassState : int32_t { kMetalPassNone = 0, kMetalPassOpen = 1, kMetalPassEnded = 2 };

class GfxDeviceMetal final : public GfxThreadableDevice {
 public:
  /// Takes one reference of the system device.
  explicit GfxDeviceMetal(MTLDevice* system);
  ~GfxDeviceMetal() override;

  // --- Operations --------------------------------------------------------------------------------
  void ForgetCachedState() override;
  void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
  void SetProjectionFlipY(bool flip) override;
  const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
  const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
  const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
  const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
  void SetBlendState(const DeviceBlendState* state) override { m_Blend = state; }
  void SetRasterState(const DeviceRasterState* state) override;
  void SetDepthState(const DeviceDepthState* state) override;
  void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
  void SetSrgbConversionOnWrite(bool enable) override { m_SrgbWrite = enable; }
  bool GetSrgbConversionOnWrite() const override { return m_SrgbWrite; }
  void SetInvertedWinding(bool inverted) override;
  void SetForcedCullMode(int32_t cullMode) override;
  void SetWireframe(bool wireframe) override;
  bool GetWireframe() const override { return m_Wireframe; }
  void SetWorldMatrix(const Matrix4x4f& matrix) override;
  void SetViewMatrix(const Matrix4x4f& matrix) override;
  void SetProjectionMatrix(const Matrix4x4f& matrix) override;
  const Matrix4x4f& GetWorldViewMatrix() const override;
  const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
  const Matrix4x4f& GetViewMatrix() const override { return m_View; }
  const Matrix4x4f& GetProjectionMatrix() const override { return m_CallerProjection; }
  const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_DeviceProjection; }
  void SetMirroredWinding(bool mirrored) override;
  void SetViewport(const RectInt& rect) override;
  RectInt GetViewport() const override { return m_ViewportAsPassed; }
  void SetScissorRect(const RectInt& rect) override;
  void DisableScissor() override;
  bool IsScissorEnabled() const override { return false; }
  RectInt GetScissorRect() const override { return m_ScissorAsPassed; }
  void BindTextures(int32_t stage, int32_t count, const GfxTextureBinding* bindings) override;
  void SetTextureParams(const GfxTextureParams& params) override;
  void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
  bool IsProgramStageBound(int32_t stage) const override;
  /// Sub-program data belongs to the shader side, which frees it.
  void DestroySubProgram(ShaderSubProgram*) override {}
  void DestroyGpuProgram(GpuProgram* program) override;
  void RegisterConstantBuffer(int32_t, int32_t) override {}
  GfxBuffer* CreateIndexBuffer() override;
  GfxBuffer* CreateVertexBuffer() override;
  void UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, uint32_t byteSize, const void* data,
                    uint32_t flags) override;
  void* BeginBufferWrite(GfxBuffer* buffer, uint32_t byteOffset, uint32_t byteSize) override;
  void CommitBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override;
  void DeleteBuffer(GfxBuffer* buffer) override;
  VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
  /// Without an assignment of the caller's, immediate geometry feeds the bound vertex program's
  /// own inputs: a Metal program reads its channels at the inputs its shader binds them to.
  void BeginImmediateGeometry(int32_t primitiveType, const VertexInputAssignment* assignment = nullptr) override;
  void DrawFromBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                       const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                       const VertexInputAssignment& assignment) override;
  void BindRenderTargets(const RenderTargetSetup& setup) override;
  void ResolveMultisampledColor(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
  void ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase*) override {}
  void MarkSurfaceContentsUnneeded(RenderSurfaceHandle& surface) override;
  RenderSurfaceBase* GetBoundColorSurface(int32_t index) const override;
  RenderSurfaceBase* GetBoundDepthSurface() const override { return m_Setup.depth; }
  int32_t GetBoundColorSurfaceCount() const override { return m_Setup.colorCount; }
  void SetScreenSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) override;
  size_t GetSurfaceRecordSize(bool) const override { return sizeof(RenderSurfaceMetal); }
  bool CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format) override;
  bool CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat) override;
  void DestroySurfaceObject(RenderSurfaceBase* surface) override;
  void CopySurfaceRecord(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
  void SetSurfaceFlags(RenderSurfaceBase*, uint32_t, uint32_t) override {}
  void AdoptExternalTexture(TextureID texture, void* nativeTexture, uint32_t flags) override;
  void ForgetExternalTexture(TextureID texture) override;
  void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width,
                       int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t passThrough,
                       int32_t colorSpace) override;
  void UploadTextureRegion2D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x,
                             int32_t y, int32_t width, int32_t height, int32_t format, int32_t colorSpace) override;
  void UploadTextureCube(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t faceDataSize, int32_t size,
                         int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t colorSpace) override;
  void UploadTexture3D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
                       int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
  void DeleteTexture(TextureID texture) override;
  bool HandlesFrameStatsReset() const override { return true; }
  void BeginFrame() override;
  void EndFrame() override { SetInsideFrame(false); }
  void PresentBackBuffer() override;
  bool CanRenderFrame() const override { return true; }
  void WaitForGpuIdle() override;
  bool ReadScreenPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) override;
  bool ReadTargetIntoImage(ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX,
                           int32_t destY) override;
  void CopyScreenToTexture(RenderSurfaceBase* destination, RenderSurfaceBase* secondSurface, int32_t x, int32_t y,
                           int32_t width, int32_t height) override;
  void ApplyPendingState() override;
  void SetGlobalDepthBias(float bias, float slopeBias) override;
  void SetTextureDebugLabel(TextureID texture, const char* label) override;
  void SetSurfaceDebugLabel(RenderSurfaceBase* surface, const char* label) override;
  void SetBufferDebugLabel(GfxBuffer* buffer, const char* label) override;
  void SetProgramDebugLabel(GpuProgram* program, const char* label) override;
  void RecreateLostResources() override {}
  void* GetNativeDevicePointer() const override;
  void* GetNativeTexturePointer(TextureID texture) const override;
  bool GetExtraDeviceFlag() const override { return false; }
  int32_t SetActiveDisplay(int32_t) override { return 0; }
  DynamicVBO* CreateDynamicVBO() override;
  void SetShaders(GpuProgram* const programs[kShaderStageCount],
                  const ShaderSubProgram* const subPrograms[kShaderStageCount],
                  const uint8_t* const parameterBlocks[kShaderStageCount]) override;

  // --- Frame and passes --------------------------------------------------------------------------
  void EnsureMetalCommandBuffer();
  void SetRenderTargetsMetal(const RenderTargetSetup& setup);
  void EndRenderPassMetal();
  void BeginRenderPassMetal(uint32_t clearFlags, const float color[4], uint32_t stencil, float depth);
  void EnsureRenderPassMetal();
  void ClearMetal(uint32_t clearFlags, const float color[4], uint32_t stencil, float depth);
  /// The clear inside a pass: a quad over the viewport in the clear colour, under the scissor,
  /// drawn with the stand-in's clear kernel (colour only; depth and stencil reopen the pass).
  void DrawClearQuadMetal(uint32_t clearFlags, const float color[4]);
  void DestroyClearQuadMetal();
  void SetViewportMetal(const RectInt& rect);
  void SetScissorMetal(const RectInt& rect);
  /// Reads a rectangle of the surface (bottom-left origin) into a new buffer of `format`'s pixels,
  /// bottom row first; the caller frees it with FreeMemory(kMemGfxDevice). Null when the surface
  /// has no texture.
  uint8_t* ReadbackSurfaceMetal(RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                int32_t* format);
  /// The platform's frame start: frame number, command buffer, screen surfaces bound, ring frame.
  void BeginFrameOnSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth);
  /// Detaches the frame's command buffer for the platform to commit; a completion handler
  /// publishes the frame number as the last completed frame.
  MTLCommandBuffer* TakeCommandBufferForCommit();
  MTLCommandBuffer* GetCurrentCommandBuffer() const { return m_CommandBuffer; }
  MTLRenderCommandEncoder* GetCurrentEncoder() const { return m_Encoder; }
  MetalPassState GetPassState() const { return m_PassState; }
  /// Ends and forgets an open encoder without changing the pass state (the final blit's pass).
  void EndEncoderForBlit();
  /// While on, draws (the clear quad's and the final blit's too) are set up and counted but not
  /// encoded, so nothing is rasterised: the frames a run does not capture (rasterizer discard).
  void SetRasterizerDiscard(bool on) { m_RasterizerDiscard = on; }
  bool GetRasterizerDiscard() const { return m_RasterizerDiscard; }
  const RenderTargetSetup& GetCurrentSetup() const { return m_Setup; }

  // --- State caches ------------------------------------------------------------------------------
  MTLRenderPipelineState* GetOrCreatePipelineStateMetal(const MetalPipelineKey& key);
  MTLDepthStencilState* GetOrCreateDepthStencilStateMetal(const MetalDepthStencilKey& key);
  MTLSamplerState* GetOrCreateSamplerStateMetal(uint64_t samplingKey);
  bool BindTextureAndSamplerMetal(int32_t stage, int32_t textureIndex, int32_t samplerIndex, int32_t textureId);

  // --- Texture records ---------------------------------------------------------------------------
  void RegisterMetalTexture(TextureID id, MTLTexture* texture);
  void ReleaseMetalTexture(TextureID id);
  MetalTextureRecord* FindTextureRecord(TextureID id) const;
  /// Releases every texture record (the device's end): the pool is left without pages.
  void ReleaseTextureRecords();

  MTLDevice* GetSystemDevice() const { return m_System; }
  const MTLClass* GetMetalClass(MetalClassIndex index) const { return m_Classes[index]; }
  size_t GetPipelineStateCount() const { return m_Pipelines.size(); }
  size_t GetDepthStencilStateCount() const { return m_DepthStencils.size(); }
  size_t GetSamplerStateCount() const { return m_Samplers.size(); }
  const MetalConstantBufferRing& GetConstantRing() const { return m_Ring; }
  /// Where the current draw's constants of a stage go; null before the ring has a buffer.
  uint8_t* ConstantMemory(int32_t stage) const { return m_Ring.mapped ? m_Ring.StageMemory(stage) : nullptr; }

  /// The process's frame counter and the last frame whose command buffer completed.
  static int32_t GetFrameNumber();
  static int32_t GetLastCompletedFrame();

 private:
  void LookupMetalClasses();
  void FillPipelineKey(MetalPipelineKey& key, const VertexDeclaration& declaration,
                       const VertexInputAssignment& assignment, const VertexStreamSource* streams, int32_t streamCount,
                       bool hasDepth, bool hasStencil) const;
  void ApplyRasterState();
  void MarkLoadAfterReadback();
  MTLBuffer* QuadIndexBuffer(uint32_t quads);
  void StartNewCommandBufferAfterReadback();
  template <class Desc, class State>
  const State* Intern(std::map<Desc, State*, BytewiseLess<Desc>>& set, const Desc& description);

  MTLDevice* m_System;
  const MTLClass* m_Classes[kMetalClassCount] = {};
  MTLCommandBuffer* m_CommandBuffer = nullptr;   // retained while current
  MTLRenderCommandEncoder* m_Encoder = nullptr;  // retained while open
  MTLCommandBuffer* m_LastCommitted = nullptr;   // retained, for WaitForGpuIdle

  Matrix4x4f m_World, m_View, m_CallerProjection, m_DeviceProjection;
  mutable Matrix4x4f m_WorldView;
  mutable uint32_t m_MatrixDirty = 0;
  MetalConstantBufferRing m_Ring;
  GpuProgram* m_Programs[kShaderStageCount] = {};
  const GpuProgramParameters* m_Layouts[kShaderStageCount] = {};
  std::map<MetalPipelineKey, MTLRenderPipelineState*, BytewiseLess<MetalPipelineKey>> m_Pipelines;
  std::set<MetalPipelineKey, BytewiseLess<MetalPipelineKey>> m_FailedPipelinesLogged;
  std::set<int32_t> m_TextureRecordIds;  // the ids this device registered records under
  std::map<MetalDepthStencilKey, MTLDepthStencilState*, BytewiseLess<MetalDepthStencilKey>> m_DepthStencils;
  std::map<uint64_t, MTLSamplerState*> m_Samplers;
  std::map<GfxBlendState, DeviceBlendState*, BytewiseLess<GfxBlendState>> m_BlendStates;
  std::map<GfxDepthState, DeviceDepthState*, BytewiseLess<GfxDepthState>> m_DepthStates;
  std::map<GfxStencilState, DeviceStencilState*, BytewiseLess<GfxStencilState>> m_StencilStates;
  std::map<GfxRasterState, DeviceRasterState*, BytewiseLess<GfxRasterState>> m_RasterStates;
  const DeviceBlendState* m_Blend = nullptr;
  const DeviceRasterState* m_Raster = nullptr;
  const DeviceDepthState* m_Depth = nullptr;
  const DeviceStencilState* m_Stencil = nullptr;
  bool m_RasterDirty = true;
  bool m_DepthStencilDirty = true;
  int32_t m_StencilRef = -1;
  MTLBuffer* m_BoundBuffers[kMaxVertexStreams] = {};
  int64_t m_BoundOffsets[kMaxVertexStreams] = {-1, -1, -1, -1};
  int32_t m_TextureBindings[kShaderStageCount][32] = {};
  bool m_TexturesDirty = true;
  MTLRenderPipelineState* m_CurrentPipeline = nullptr;
  VertexDeclarationCacheMetal m_Declarations;
  RectInt m_ViewportAsPassed, m_ScissorAsPassed;
  MTLBuffer* m_DefaultVertexData = nullptr;
  ChannelInfo m_DefaultChannel;
  int32_t m_ScreenSurfaceFrame = -1;
  bool m_MirroredWinding = false;
  bool m_Wireframe = false;
  bool m_SrgbWrite = false;
  bool m_RasterizerDiscard = false;
  MTLBuffer* m_QuadIndices = nullptr;
  uint32_t m_QuadIndexCapacity = 0;
  struct ClearQuadState;
  ClearQuadState* m_ClearQuad = nullptr;  // made at the first clear inside a pass

  // Frame and pass state.
  RenderTargetSetup m_Setup;
  MetalPassState m_PassState = kMetalPassNone;
  RectInt m_Viewport, m_Scissor;  // in Metal's orientation
  RenderSurfaceMetal m_ScreenColor;
  RenderSurfaceMetal m_ScreenDepth;
};

/// The program object for the Metal program types (the device installs it as the factory).
GpuProgram* CreateGpuProgramMetal(int32_t programType, const char* source, size_t sourceSize,
                                  CreateGpuProgramOutput& output);
/// Float to half floats by the shared table (mantissas truncated).
void ConvertFloatsToHalf(const float* in, size_t count, uint16_t* out);
/// Bytes a value parameter takes in Metal constants: booleans 1, half floats and 16-bit integers
/// 2, the rest 4 a component; 16 components for a matrix.
uint32_t MetalParameterByteSize(const GpuValueParameter& p);
/// Writes one prepared value (16 or 64 bytes: floats, or 32-bit integers for integer and
/// boolean types) in the parameter's Metal form.
void WriteParameterValueMetal(uint8_t* destination, const GpuValueParameter& p, const uint8_t* prepared);

/// The device that renders (the render thread's when there is one) when it is the Metal device.
GfxDeviceMetal* GetRenderingMetalDevice();

/// Creates the device for renderer type 16, or null without a system Metal device.
GfxDevice* CreateGfxDeviceMetal();

// Platform entry points, on the thread that renders (they act on the device that renders).
void BeginMetalFrameOnSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth);
/// The current command buffer, retained and autoreleased, or null.
MTLCommandBuffer* GetCurrentMetalCommandBuffer();
MTLCommandBuffer* TakeMetalCommandBufferForCommit();
void SetScreenSurfacesMetal(const RenderSurfaceBase* color, const RenderSurfaceBase* depth);

class MTLLibrary;
class MTLVertexDescriptor;

/// Compiles Metal shading-language source on the system device; errors and warnings print the
/// error's texts and then the source line by line. The library as the kit gave it (none on
/// failure).
MTLLibrary* CompileMetalLibraryFromSource(MTLDevice* system, const char* text, size_t length);

/// What the platform's final blit keeps between frames (one record for the life of the process).
struct MetalFinalBlitState {
  MTLFunction* vertexFunction = nullptr;
  MTLFunction* fragmentFunction = nullptr;
  MTLBuffer* vertexBuffer = nullptr;
  MTLBuffer* indexBuffer = nullptr;
  MTLRenderPipelineState* pipeline = nullptr;
  MTLVertexDescriptor* vertexDescriptor = nullptr;
  RenderSurfaceMetal* target = nullptr;
  ~MetalFinalBlitState();
};
/// Builds the blit's functions once and its pipeline for the target's pixel format; answers
/// whether the functions exist.
bool PrepareFinalBlitMetal(MetalFinalBlitState& state, GfxDeviceMetal& device, RenderSurfaceMetal* target);
/// Draws the texture registered under the id over the prepared target.
void DrawFinalBlitMetal(MetalFinalBlitState& state, GfxDeviceMetal& device, TextureID source);
/// The blit's shader source (657 characters and the terminating zero).
extern const char MetalBuiltinShaderSource[658];
