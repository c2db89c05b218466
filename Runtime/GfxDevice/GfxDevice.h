#pragma once
// The one interface through which the engine draws. Every rendering subsystem takes the
// main-thread device (GfxDeviceSetup.h) and calls its virtual operations. Operations fall in
// three kinds: required (pure virtual, every concrete device provides them), optional (a base
// behaviour answering null, false or 0 or doing nothing; callers test results and a device
// never reports a missing optional feature as an error), and shared (the base behaviour is
// what all devices use: dynamic batching, immediate geometry, statistics, surface helpers).
//
// The order of the virtual operations is fixed: the device client records them in that
// order, and the real devices override them in place.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ColorRGBAf;
class DynamicVBO;
class GpuProgram;
class GpuProgramParameters;
class ImageView;
class ShaderPropertySheet;
class ShaderSubProgram;
class SharedMeshData;
class SharedRenderPassData;
class SharedTextureData;
struct ComputeProgramObject;
struct ComputeResources;
struct ComputeKernelResources;
struct ComputeConstantBufferLayouts;
struct ComputeUniforms;
struct ConstantBufferObject;
struct ImmediateModeState;
struct JobCompletionToken;
struct GeometryJobRecord;
struct GeometryJobTable;
struct VertexDataView;

using ComputeProgramHandle = ComputeProgramObject*;
using ConstantBufferHandle = ConstantBufferObject*;

/// A program and its sub-program bound at one stage.
struct GpuProgramBinding {
  GpuProgram* program = nullptr;
  const ShaderSubProgram* subProgram = nullptr;
};

/// What the new program fills in for its caller (who owns both records).
struct CreateGpuProgramOutput {
  GpuProgramParameters* parameters = nullptr;
  VertexInputAssignment* inputAssignment = nullptr;
};

/// Immediate-mode shapes.
enum ImmediateShape : int32_t { kImmediateShapeCube = 0, kImmediateShapeSphere = 1 };

/// Fill flags of merged meshes: required channels the mesh lacks get default values.
enum MergedDrawFillFlags : uint32_t {
  kMergedFillNormal = 1u << kShaderChannelNormal,
  kMergedFillColor = 1u << kShaderChannelColor,
  kMergedFillTangent = 1u << kShaderChannelTangent,
};

/// A native plug-in's render event.
using PluginRenderEventFunc = void (*)(int32_t eventId);
/// A function run after a job fence.
using GfxFenceCallback = void (*)(void* userData);

/// Dynamic batching in progress (one merged draw per device at a time).
struct MergedDrawState {
  uint64_t startTime = 0;
  VertexInputAssignment inputAssignment;
  uint32_t availableChannels = 0;
  uint32_t stride = 0;
  VertexDeclaration* vertexDeclaration = nullptr;
  uint32_t vertexCapacity = 0;
  uint32_t indexCapacity = 0;
  int32_t topology = kPrimitiveTriangles;
  DynamicVBOChunkHandle chunk;
  uint8_t* vertexWrite = nullptr;
  uint16_t* indexWrite = nullptr;
  uint32_t verticesWritten = 0;
  uint32_t indicesWritten = 0;
  uint32_t meshesAdded = 0;
  bool open = false;
};

class GfxDevice {
 public:
  GfxDevice();
  virtual ~GfxDevice();
  GfxDevice(const GfxDevice&) = delete;
  GfxDevice& operator=(const GfxDevice&) = delete;

  // --- Non-virtual helpers of the base -----------------------------------------------------------

  RendererType GetRenderer() const { return m_Renderer; }
  bool IsThreadable() const { return m_IsThreadable; }
  bool IsInsideFrame() const { return m_InsideFrame; }
  void SetInsideFrame(bool inside) { m_InsideFrame = inside; }
  bool IsRecording() const { return m_IsRecording; }
  bool GetProjectionFlipY() const { return m_ProjectionFlipY; }
  bool GetUserInvertedWinding() const { return m_UserInvertedWinding; }
  int32_t GetForcedCullMode() const { return m_ForcedCullMode; }
  int32_t GetDeviceValue() const { return m_DeviceValue; }
  int32_t GetSecondDeviceValue() const { return m_SecondDeviceValue; }
  float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
  float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }
  uint32_t GetGlobalStencilRefBits() const { return m_GlobalStencilRefBits; }

  BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
  const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
  GfxDeviceStats& GetFrameStats() { return m_Stats; }
  const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
  const MergedDrawState& GetMergedDrawState() const { return m_MergedDraw; }

  /// The dynamic vertex buffer, created on first use.
  DynamicVBO& GetDynamicVBO();
  /// Destroys the dynamic vertex buffer (a lost context, shut-down).
  void DeleteDynamicVBO();
  /// Destroys the immediate-mode buffers and the default vertex buffers; the concrete
  /// devices call it from their destructors while their buffers can still be deleted.
  void ReleaseBaseResources();

  /// Links a buffer into the live list its list index selects (moving it when it sits in
  /// the other one) / unlinks it.
  void RegisterBuffer(GfxBuffer* buffer);
  void UnregisterBuffer(GfxBuffer* buffer);
  /// Live buffers of one list, in registration order.
  GfxBuffer* GetFirstBuffer(int list) const { return m_BufferLists[list]; }
  static GfxBuffer* GetNextBuffer(const GfxBuffer* buffer) { return buffer->m_ListNext; }

  /// Converts a rectangle between bottom-left and top-left origin in a target of that height.
  static RectInt FlipRectVertically(const RectInt& rect, int targetHeight);

  /// A vertex buffer of 8-byte records for at least max(vertexCount, 1) vertices that feeds
  /// missing channels: kind 0 opaque white colour; kind 1 normal (0,0,1,0) and tangent (1,0,0,0).
  GfxBuffer* GetDefaultVertexBuffer(int kind, uint32_t vertexCount);

  /// Geometry-job handles: callers take one before scheduling; EndGeometryJob frees it.
  GeometryJobHandle AllocateGeometryJobHandle();
  bool IsGeometryJobHandleValid(GeometryJobHandle handle) const;

  /// The per-object matrix tables bound per stage (the device's empty table when none).
  const ObjectMatrixParam* GetObjectMatrixBinding(int stage) const { return m_ObjectMatrixBindings[stage]; }
  void SetObjectMatrixBinding(int stage, const ObjectMatrixParam* table);

  // --- Virtual operations, in the device's fixed order -------------------------------------------

  virtual void ForgetCachedState();
  virtual void BeforePluginEvent();
  virtual void AfterPluginEvent();
  virtual int32_t GetApiLevel() const;
  virtual void SetDeviceValue(int32_t value);
  virtual void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) = 0;
  virtual void SetProjectionFlipY(bool flip);
  virtual void BlendBarrier();
  virtual const DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
  virtual const DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
  virtual const DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
  virtual const DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
  virtual void SetBlendState(const DeviceBlendState* state) = 0;
  virtual void SetRasterState(const DeviceRasterState* state) = 0;
  virtual void SetDepthState(const DeviceDepthState* state) = 0;
  virtual void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) = 0;
  virtual void SetGlobalStencilRefBits(uint32_t bits);
  virtual void SetSrgbConversionOnWrite(bool enable) = 0;
  virtual bool GetSrgbConversionOnWrite() const = 0;
  virtual void SetInvertedWinding(bool inverted) = 0;
  virtual void SetForcedCullMode(int32_t cullMode) = 0;
  virtual void SetWireframe(bool wireframe) = 0;
  virtual bool GetWireframe() const = 0;
  virtual void SetWorldMatrixWithScaleSign(const Matrix4x4f& matrix, int32_t transformType);
  virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;
  virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;
  virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
  virtual const Matrix4x4f& GetWorldViewMatrix() const = 0;
  virtual const Matrix4x4f& GetWorldMatrix() const = 0;
  virtual const Matrix4x4f& GetViewMatrix() const = 0;
  virtual const Matrix4x4f& GetProjectionMatrix() const = 0;
  virtual const Matrix4x4f& GetDeviceProjectionMatrix() const = 0;
  virtual void AdjustProjectionForDevice(Matrix4x4f& matrix, uint32_t options, bool flip) const;
  virtual void SetLodFadeValue(float value);
  virtual void SetMirroredWinding(bool mirrored) = 0;
  virtual void SetViewport(const RectInt& rect) = 0;
  virtual RectInt GetViewport() const = 0;
  virtual void SetScissorRect(const RectInt& rect) = 0;
  virtual void DisableScissor() = 0;
  virtual bool IsScissorEnabled() const = 0;
  virtual RectInt GetScissorRect() const = 0;
  virtual void BindTextures(int32_t stage, int32_t count, const GfxTextureBinding* bindings) = 0;
  virtual void SetTextureParams(const GfxTextureParams& params) = 0;
  virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) = 0;
  virtual void SetShaderPropertiesShared(const ShaderPropertySheet& properties);
  virtual GpuProgram* CreateGpuProgram(int32_t programType, const char* source, size_t sourceSize, uint32_t options,
                                       CreateGpuProgramOutput& output);
  virtual void SetShadersMainThread(const GpuProgramBinding bindings[kShaderStageCount],
                                    const ShaderPropertySheet* properties, const void* extraData) = 0;
  virtual bool IsProgramStageBound(int32_t stage) const = 0;
  virtual void DestroySubProgram(ShaderSubProgram* subProgram) = 0;
  virtual void DestroyGpuProgram(GpuProgram* program);
  virtual void RegisterConstantBuffer(int32_t nameId, int32_t byteSize);
  virtual GfxBuffer* CreateIndexBuffer();
  virtual GfxBuffer* CreateVertexBuffer();
  virtual void UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, uint32_t byteSize, const void* data,
                            uint32_t flags);
  virtual void* BeginBufferWrite(GfxBuffer* buffer, uint32_t byteOffset, uint32_t byteSize);
  virtual void CommitBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten);
  virtual void DeleteBuffer(GfxBuffer* buffer);
  virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout);
  virtual void DrawFromBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                               const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                               const VertexInputAssignment& assignment);
  virtual void ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* instructions,
                                    uint32_t count);
  virtual void ScheduleDynamicGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* instructions,
                                           uint32_t count, int32_t renderMode, DynamicVBOChunkHandle& chunk);
  virtual void EndGeometryJob(GeometryJobHandle handle);
  virtual void EndAllGeometryJobs();
  /// Maps each request's ranges for writing, stores the addresses in its data and runs the
  /// function on it as one job under the request's fence handle; a request whose handle is not
  /// live is not run. `FinishBufferWriteJob` waits for the job, commits (unmaps) the ranges and
  /// frees the handle.
  virtual void ExecuteBufferWriteJobs(BufferWriteJobFunc function, const BufferWriteJobRequest* requests,
                                      uint32_t count);
  virtual void FinishBufferWriteJob(GeometryJobHandle handle);
  /// Waits for the pending geometry jobs and finishes their buffer writes (end of rendering).
  void FinishPendingGeometryJobs() { EndAllGeometryJobs(); }
  virtual void AddBatchStats(int32_t primitives, int32_t vertices, int32_t subDraws);
  virtual void BeginMergedDraw(const VertexInputAssignment& assignment, uint32_t availableChannels, uint32_t stride,
                               VertexDeclaration* declaration, uint32_t vertexCount, uint32_t indexCount,
                               int32_t topology);
  virtual void AddMeshToMergedDraw(const Matrix4x4f& objectMatrix, const VertexDataView& vertexData,
                                   uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                   uint32_t indexCount, uint32_t fillFlags);
  virtual void EndMergedDraw(int32_t unused);
  virtual void AddDrawCallStats(int32_t primitives, int32_t vertices, int32_t subDraws);
  virtual void IncrementSetPassCalls();
  virtual void ReleaseSharedMeshData(SharedMeshData* data);
  virtual void ReleaseSharedTextureData(SharedTextureData* data);
  virtual void ReleaseRenderPassData(SharedRenderPassData* data);
  virtual BonePoseBuffer* CreateBonePoseBuffer();
  virtual void DeleteBonePoseBuffer(BonePoseBuffer* buffer);
  virtual void UpdateBonePoseBuffer(BonePoseBuffer* buffer, const Matrix4x4f* boneMatrices, int32_t boneCount);
  virtual void SkinVerticesOnGpu(const GpuSkinningArgs& args);
  virtual void BindRenderTargets(const RenderTargetSetup& setup) = 0;
  virtual RenderSurfaceHandle CreateColorSurface(TextureID texture, int32_t width, int32_t height, int32_t samples,
                                                 int32_t volumeDepth, int32_t dimension, int32_t format,
                                                 uint32_t flags);
  virtual RenderSurfaceHandle CreateDepthSurface(TextureID texture, int32_t width, int32_t height, int32_t samples,
                                                 int32_t dimension, int32_t depthFormat, uint32_t flags);
  virtual void DestroySurface(RenderSurfaceHandle& surface);
  virtual void ResolveMultisampledColor(RenderSurfaceBase* source, RenderSurfaceBase* destination) = 0;
  virtual void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination);
  virtual void MarkSurfaceContentsUnneeded(RenderSurfaceHandle& surface) = 0;
  virtual void ResetContentTrackingOnBoundTargets();
  virtual void ResetContentTrackingOnSurface(RenderSurfaceBase* surface);
  /// Sets the bits and keeps those of the mask in a surface's device flags; no device here keeps
  /// such flags (the OpenGL ES device does nothing), so the default does nothing.
  virtual void UpdateSurfaceFlags(RenderSurfaceBase* /*surface*/, uint32_t /*setBits*/, uint32_t /*keepMask*/) {}
  virtual RenderSurfaceBase* GetBoundColorSurface(int32_t index) const = 0;
  virtual RenderSurfaceBase* GetBoundDepthSurface() const = 0;
  virtual int32_t GetBoundColorSurfaceCount() const = 0;
  virtual int32_t GetCurrentTargetWidth() const;
  virtual int32_t GetCurrentTargetHeight() const;
  virtual RenderSurfaceBase* GetScreenColorSurface() const;
  virtual RenderSurfaceBase* GetScreenDepthSurface() const;
  virtual void SetScreenSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth);
  virtual size_t GetSurfaceRecordSize(bool colorSurface) const = 0;
  virtual RenderSurfaceBase* AllocateSurfaceRecord(bool colorSurface);
  virtual void FreeSurfaceRecord(RenderSurfaceBase* surface);
  virtual bool CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format) = 0;
  virtual bool CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat) = 0;
  virtual void DestroySurfaceObject(RenderSurfaceBase* surface) = 0;
  virtual void CopySurfaceRecord(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
  virtual bool IsRenderTargetSizeSupported(int32_t width, int32_t height, int32_t format, uint32_t flags) const;
  virtual void SetSurfaceFlags(RenderSurfaceBase* surface, uint32_t bits, uint32_t mask);
  virtual TextureID AllocateTextureId();
  virtual void ReleaseTextureId(TextureID texture);
  virtual void AdoptExternalTexture(TextureID texture, void* nativeTexture, uint32_t flags);
  virtual void ForgetExternalTexture(TextureID texture);
  virtual void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, int32_t dataSize,
                               int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags,
                               int32_t passThrough, int32_t colorSpace) = 0;
  virtual void UploadTextureRegion2D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t mipLevel,
                                     int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                                     int32_t colorSpace) = 0;
  virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
                                 int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags,
                                 int32_t colorSpace) = 0;
  virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
                               int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) = 0;
  virtual void DeleteTexture(TextureID texture) = 0;
  virtual SparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format,
                                                int32_t mipCount, int32_t colorSpace);
  virtual void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip,
                                       const uint8_t* data, int32_t dataSize, int32_t rowPitch);
  virtual bool HandlesFrameStatsReset() const = 0;
  virtual void BeginFrame() = 0;
  virtual void EndFrame() = 0;
  virtual void PresentBackBuffer() = 0;
  virtual void PresentFrame(const void* presentParams);
  virtual void AdvanceDynamicVBOFrame(uint16_t frameParity);
  virtual bool CanRenderFrame() const = 0;
  virtual bool TryRecoverDevice();
  virtual void RenderThreadHook();
  virtual void WaitForGpuIdle() = 0;
  virtual uint32_t InsertCpuFence();
  virtual uint32_t GetNextCpuFence() const;
  virtual void WaitOnCpuFence(uint32_t fence);
  virtual void TakeContextOnThisThread();
  virtual void ReleaseContextFromThisThread();
  virtual void DrawImmediateShape(int32_t shape, float x, float y, float z, float size);
  virtual void AddImmediateVertex(float x, float y, float z);
  virtual void SetImmediateNormal(float x, float y, float z);
  virtual void SetImmediateColor(float r, float g, float b, float a);
  virtual void SetImmediateTexCoordAllUnits(float x, float y, float z);
  virtual void SetImmediateTexCoord(int32_t unit, float x, float y, float z);
  virtual void BeginImmediateGeometry(int32_t primitiveType, const VertexInputAssignment* assignment = nullptr);
  virtual void EndImmediateGeometry();
  virtual bool ReadScreenPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) = 0;
  virtual bool ReadTargetIntoImage(ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX,
                                   int32_t destY) = 0;
  virtual void CopyScreenToTexture(RenderSurfaceBase* destination, RenderSurfaceBase* secondSurface, int32_t x,
                                   int32_t y, int32_t width, int32_t height) = 0;
  virtual void ApplyPendingState() = 0;
  virtual void ReservedHook();
  virtual void SetActiveContext(void* context);
  virtual void ClearFrameStats();
  /// The player's per-frame reset of the statistics, after the frame was presented and reported.
  void ResetFrameStats() { ClearFrameStats(); }
  virtual void BeginFrameStats();
  virtual void EndFrameStats();
  virtual void SaveStats();
  virtual void RestoreStats();
  virtual void SynchronizeStats();
  virtual void SetGlobalDepthBias(float bias, float slopeBias);
  virtual void SetTextureDebugLabel(TextureID texture, const char* label);
  virtual void SetSurfaceDebugLabel(RenderSurfaceBase* surface, const char* label);
  virtual void SetBufferDebugLabel(GfxBuffer* buffer, const char* label);
  virtual void SetProgramDebugLabel(GpuProgram* program, const char* label);
  virtual void RecreateLostResources() = 0;
  virtual void WakeRenderThread();
  virtual int32_t GetDefaultTargetFormat() const;
  virtual int32_t GetDefaultHdrTargetFormat() const;
  virtual void* GetNativeDevicePointer() const;
  virtual void* GetNativeTexturePointer(TextureID texture) const;
  virtual void BroadcastPluginEvent(int32_t eventId);
  virtual void RunPluginEvent(PluginRenderEventFunc callback, int32_t eventId);
  virtual ComputeBufferID AllocateComputeBufferId();
  virtual void ReleaseComputeBufferId(ComputeBufferID id);
  virtual void SetComputeBufferData(ComputeBufferID id, const void* data, uint32_t byteSize);
  virtual void GetComputeBufferData(ComputeBufferID id, void* destination, uint32_t byteSize);
  virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset);
  virtual void BindUnorderedTexture(int32_t index, TextureID texture);
  virtual void BindUnorderedBuffer(int32_t index, ComputeBufferID buffer);
  virtual void UnbindUnorderedTargets();
  virtual bool HasUnorderedTargets() const;
  virtual ComputeProgramHandle CreateComputeProgram(const uint8_t* code, uint32_t byteSize);
  virtual void DestroyComputeProgram(ComputeProgramHandle& program);
  virtual void QueryComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources* kernels,
                                            ComputeConstantBufferLayouts* constantBuffers, ComputeUniforms* uniforms,
                                            bool update);
  virtual void CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* outHandles);
  virtual void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles);
  virtual void CreateComputeBuffer(ComputeBufferID id, uint32_t count, uint32_t stride, uint32_t flags);
  virtual void DestroyComputeBuffer(ComputeBufferID id);
  virtual void UpdateComputeConstantBuffers(uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask,
                                            uint32_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                            const uint32_t* offsets, const int32_t* bindPoints);
  virtual void BindComputeConstantBuffers(uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask,
                                          uint32_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                          const uint32_t* offsets, const int32_t* bindPoints);
  virtual void SetComputeResources(const ComputeResources& resources);
  virtual void PrepareComputeDispatch(ComputeProgramHandle program);
  virtual void DispatchComputeProgram(ComputeProgramHandle program, uint32_t threadGroupsX, uint32_t threadGroupsY,
                                      uint32_t threadGroupsZ);
  virtual void DrawWithoutBuffers(int32_t topology, uint32_t vertexCount, uint32_t instanceCount);
  virtual void DrawWithoutBuffersIndirect(int32_t topology, ComputeBufferID buffer, uint32_t byteOffset);
  virtual void SelectEyeBuffer(int32_t eye);
  virtual void StereoDeviceOpA(int32_t value);
  virtual void StereoDeviceOpB(int32_t value);
  virtual void StereoDeviceOpC(int32_t value);
  virtual bool GetReadyFlag() const;
  virtual uint64_t GetDeviceIdentifier() const;
  virtual bool GetExtraDeviceFlag() const;
  virtual int32_t SetActiveDisplay(int32_t displayIndex);
  virtual void UpdateAsyncUploads(int32_t timeSliceMs, int32_t bufferSize);
  virtual void WaitForAsyncUpload(TextureID texture, const volatile int32_t* requestState, int32_t pendingState,
                                  int32_t bufferSize);
  virtual void CopyBuiltinParamBlockFrom(const GfxDevice& other);
  virtual void ExecuteAfterJobFence(GfxFenceCallback function, void* userData, JobCompletionToken& fence);
  virtual DynamicVBO* CreateDynamicVBO() = 0;

 protected:
  /// Concrete devices set these during their own initialisation.
  void SetRendererType(RendererType renderer) { m_Renderer = renderer; }
  void SetThreadable(bool threadable) { m_IsThreadable = threadable; }
  void SetRecording(bool recording) { m_IsRecording = recording; }
  void SetSecondDeviceValue(int32_t value) { m_SecondDeviceValue = value; }
  void SetScreenSurfaceRecords(RenderSurfaceBase* color, RenderSurfaceBase* depth) {
    m_ScreenColorSurface = color;
    m_ScreenDepthSurface = depth;
  }
  void SetUserInvertedWinding(bool inverted) { m_UserInvertedWinding = inverted; }
  void StoreForcedCullMode(int32_t mode) { m_ForcedCullMode = mode; }
  ImmediateModeState* GetImmediateModeState() const { return m_Immediate; }

 private:
  void ResetImmediateAttributes();
  void DrawImmediateBatch();
  bool AcquireImmediateWriteArea();
  void EndGeometryJobRecord(uint32_t index);
  /// One job per item whose handle (`handleOf(i)`) is live: `prepare(i, record)` maps the item's
  /// ranges into its record and answers the job's data; the jobs run as one batch under one fence.
  template <class HandleOf, class Prepare>
  void RunMappedJobs(GeometryJobFunc function, uint32_t count, HandleOf handleOf, Prepare prepare);
  /// Maps one range for a job record, remembering it in the slot for the commit at the end.
  void* MapRecordedRange(GeometryJobRecord& record, int32_t slot, const BufferWriteRange& range);

  // 1-2: built-in values and statistics
  BuiltinShaderParamValues m_BuiltinParamValues;
  GfxDeviceStats m_Stats;
  // 3: frame flags
  bool m_InsideFrame = false;
  bool m_IsRecording = false;
  bool m_IsThreadable = false;
  // 4-6
  float m_GlobalDepthBias = 0.0f;
  float m_GlobalSlopeDepthBias = 0.0f;
  uint32_t m_GlobalStencilRefBits = 0;
  bool m_ProjectionFlipY = false;
  bool m_UserInvertedWinding = false;
  int32_t m_ForcedCullMode = kCullUnknown;
  // 7: renderer and device values
  RendererType m_Renderer = kRendererNone;
  int32_t m_DeviceValue = 0;
  int32_t m_SecondDeviceValue = 0;
  // 8: screen surfaces (owned by the concrete device)
  RenderSurfaceBase* m_ScreenColorSurface = nullptr;
  RenderSurfaceBase* m_ScreenDepthSurface = nullptr;
  // 9: immediate geometry
  ImmediateModeState* m_Immediate = nullptr;
  // 10: geometry jobs and their handles
  GeometryJobTable* m_GeometryJobs = nullptr;
  // 11: dynamic vertex buffer
  DynamicVBO* m_DynamicVBO = nullptr;
  // 12: live buffers
  GfxBuffer* m_BufferLists[2] = {nullptr, nullptr};
  GfxBuffer* m_BufferListTails[2] = {nullptr, nullptr};
  // 13: dynamic batching
  MergedDrawState m_MergedDraw;
  // 14: default vertex buffers for missing channels
  GfxBuffer* m_DefaultVertexBuffers[2] = {nullptr, nullptr};
  uint32_t m_DefaultVertexBufferCounts[2] = {0, 0};
  // 15: per-object matrix bindings
  const ObjectMatrixParam* m_ObjectMatrixBindings[kShaderStageCount];
};

/// A real device that can be driven from the render thread.
class GfxThreadableDevice : public GfxDevice {
 public:
  /// Logs "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"
  /// and binds nothing.
  void SetShadersMainThread(const GpuProgramBinding bindings[kShaderStageCount], const ShaderPropertySheet* properties,
                            const void* extraData) override;

  /// Called by the render thread right after it took the context (true), and by the device
  /// creator on the main thread (false).
  virtual void OnRenderThreadAttach(bool onRenderThread);
  /// Binds the six programs with their sub-programs and prepared parameter blocks.
  virtual void SetShaders(GpuProgram* const programs[kShaderStageCount],
                          const ShaderSubProgram* const subPrograms[kShaderStageCount],
                          const uint8_t* const parameterBlocks[kShaderStageCount]) = 0;
};
