#pragma once
// The device client: a GfxDevice on the main thread in front of a real device. Threaded, it
// turns every operation that changes GPU state or resources into a command of the render
// command stream, which the worker (GfxDeviceWorker.h) replays on the real device on the
// render thread; non-threaded, it forwards every operation at once. In both modes it keeps on
// the main thread everything callers query (matrices, viewport, scissor, bound targets, state
// objects, flags, statistics), so a query never waits for the render thread, and it hands out
// proxies (ThreadedResources.h) for objects the render thread creates later.
//
// Start-up always creates the real device alone; the client serves callers that ask for it
// with the direct creation flag clear.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/ThreadedResources.h"

class GfxDeviceWorker;
class ThreadedDisplayList;
struct GpuProgramPatchLists;

/// A patchable value of a display list: where it sits in the recorded bytes and which
/// property (or built-in parameter) it takes at each call.
struct DisplayListPatch {
  int32_t cachedOffset = -1;  // value offset inside the recording's sheet; negative: look up by id
  int32_t propertyId = -1;
  uint64_t position = 0;  // byte offset in the recorded bytes
  int32_t binding0 = 0;   // texture patches: the binding's unit and sampler slot
  int32_t binding1 = 0;
  int32_t cachedEntry = -1;  // the sheet entry the cached offset belongs to (checked before use)
};
enum DisplayListPatchKind : int32_t {
  kPatchFloat = 0,
  kPatchVector = 1,
  kPatchMatrix = 2,
  kPatchTexture = 3,
  kPatchBuffer = 4,
  kPatchKindCount = 5,
};

/// Per recording level: the ring it writes into, the display-list patch positions, and the
/// flags a display list keeps.
struct ClientCommandStream {
  ClientCommandStream();
  ~ClientCommandStream();
  ClientCommandStream(const ClientCommandStream&) = delete;
  ClientCommandStream& operator=(const ClientCommandStream&) = delete;
  void ClearFlags();
  /// After a display list took the bytes: everything empty again (storage kept).
  void ResetAfterRecording();

  CommandRingBuffer* ring;
  dynamic_array<DisplayListPatch> patches[kPatchKindCount];
  bool invalid = false;
  bool shadersSet = false;
  bool stageFlags[kShaderStageCount] = {};
  uint32_t stencilRefBits = 0;
  /// Display lists called inside this recording; the new list keeps a reference to each.
  dynamic_array<ThreadedDisplayList*> calledLists;
};

/// The parameter serializer of a bound sub-program, installed by the shader side: writes
/// the stage's prepared parameter block into `out`; while a display list is recorded it
/// also fills `patches` (offsets within `out`). Sets `unpatchable` when a value comes from
/// a source a replay cannot patch.
using GfxParameterSerializer = void (*)(const GpuProgramBinding& binding, const ShaderPropertySheet* sheet,
                                        const void* extraData, dynamic_array<uint8_t>& out,
                                        GpuProgramPatchLists* patches, bool* unpatchable);
void SetGfxParameterSerializer(GfxParameterSerializer serializer);
GfxParameterSerializer GetGfxParameterSerializer();

class GfxDeviceClient : public GfxDevice {
 public:
  static constexpr uint32_t kMainRingSize = 0x800000;
  static constexpr size_t kSurfaceRecordSize = 48;

  GfxDeviceClient(bool threaded, uint32_t flags);
  ~GfxDeviceClient() override;

  /// Takes the real device (null: a client without one): copies its identity, links the
  /// screen records and creates the precreated states on it.
  void AttachRealDevice(GfxDevice* device);
  GfxDevice* GetRealDevice() const { return m_RealDevice; }
  GfxDeviceWorker* GetWorker() const { return m_Worker; }
  bool IsThreaded() const { return m_Threaded; }
  bool IsSerializing() const { return m_Serializing; }
  uint32_t GetCreationFlags() const { return m_Flags; }
  /// The ring that commands go to now (the main ring, or the recording ring).
  CommandRingBuffer& GetCurrentWriter() const { return *m_CurrentWriter; }
  ClientCommandStream& GetCurrentStream() const { return *m_CurrentStream; }
  CommandRingBuffer& GetMainRing() const { return *m_Streams[0].ring; }
  uint32_t GetPresentsIssued() const { return m_PresentsIssued; }
  uint32_t GetSurfaceUsage(const RenderSurfaceBase* surface) const { return AsClientSurface(surface)->usage; }

  /// Display-list recording: between these two, recorded operations go into a growable
  /// stream whose bytes become a ThreadedDisplayList, replayed once at the end.
  bool BeginDisplayListRecording();
  bool EndDisplayListRecording(ThreadedDisplayList*& outList, const ShaderPropertySheet* replaySheet);
  void RestoreStageFlags(const bool flags[kShaderStageCount]);
  /// A data block of any size into the current stream (by pointer, inline or chunked).
  void WriteDataBlock(const void* data, uint32_t size, bool byPointer);
  /// Publishes what the current stream holds.
  void Publish();

  // --- GfxDevice ---------------------------------------------------------------------------------
  void ForgetCachedState() override;
  void BeforePluginEvent() override {}
  void AfterPluginEvent() override {}
  int32_t GetApiLevel() const override;
  void SetDeviceValue(int32_t value) override;
  void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
  void SetProjectionFlipY(bool flip) override;
  void BlendBarrier() override;
  const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
  const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
  const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
  const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
  void SetBlendState(const DeviceBlendState* state) override;
  void SetRasterState(const DeviceRasterState* state) override;
  void SetDepthState(const DeviceDepthState* state) override;
  void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
  void SetGlobalStencilRefBits(uint32_t bits) override;
  void SetSrgbConversionOnWrite(bool enable) override;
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
  const Matrix4x4f& GetViewMatrix() const override;
  const Matrix4x4f& GetProjectionMatrix() const override { return m_UnadjustedProjection; }
  const Matrix4x4f& GetDeviceProjectionMatrix() const override;
  void SetLodFadeValue(float value) override;
  void SetMirroredWinding(bool mirrored) override;
  void SetViewport(const RectInt& rect) override;
  RectInt GetViewport() const override { return m_Viewport; }
  void SetScissorRect(const RectInt& rect) override;
  void DisableScissor() override;
  bool IsScissorEnabled() const override { return m_ScissorState == 1; }
  RectInt GetScissorRect() const override { return m_Scissor; }
  void BindTextures(int32_t stage, int32_t count, const GfxTextureBinding* bindings) override;
  void SetTextureParams(const GfxTextureParams& params) override;
  void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
  void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override;
  GpuProgram* CreateGpuProgram(int32_t programType, const char* source, size_t sourceSize, uint32_t options,
                               CreateGpuProgramOutput& output) override;
  void SetShadersMainThread(const GpuProgramBinding bindings[kShaderStageCount], const ShaderPropertySheet* properties,
                            const void* extraData) override;
  bool IsProgramStageBound(int32_t stage) const override;
  void DestroySubProgram(ShaderSubProgram* subProgram) override;
  void DestroyGpuProgram(GpuProgram* program) override;
  void RegisterConstantBuffer(int32_t nameId, int32_t byteSize) override;
  GfxBuffer* CreateIndexBuffer() override;
  GfxBuffer* CreateVertexBuffer() override;
  void UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, uint32_t byteSize, const void* data,
                    uint32_t flags) override;
  void* BeginBufferWrite(GfxBuffer* buffer, uint32_t byteOffset, uint32_t byteSize) override;
  void CommitBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override;
  void DeleteBuffer(GfxBuffer* buffer) override;
  VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
  void DrawFromBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                       const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                       const VertexInputAssignment& assignment) override;
  void AddBatchStats(int32_t primitives, int32_t vertices, int32_t subDraws) override;
  void BeginMergedDraw(const VertexInputAssignment& assignment, uint32_t availableChannels, uint32_t stride,
                       VertexDeclaration* declaration, uint32_t vertexCount, uint32_t indexCount,
                       int32_t topology) override;
  void AddMeshToMergedDraw(const Matrix4x4f& objectMatrix, const VertexDataView& vertexData, uint32_t firstVertex,
                           uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                           uint32_t fillFlags) override;
  void EndMergedDraw(int32_t unused) override;
  void ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* instructions,
                            uint32_t count) override;
  void ScheduleDynamicGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* instructions, uint32_t count,
                                   int32_t renderMode, DynamicVBOChunkHandle& chunk) override;
  void EndGeometryJob(GeometryJobHandle handle) override;
  void EndAllGeometryJobs() override;
  void ExecuteBufferWriteJobs(BufferWriteJobFunc function, const BufferWriteJobRequest* requests,
                              uint32_t count) override;
  void FinishBufferWriteJob(GeometryJobHandle handle) override;
  void AddDrawCallStats(int32_t primitives, int32_t vertices, int32_t subDraws) override;
  void IncrementSetPassCalls() override;
  void ReleaseSharedMeshData(SharedMeshData* data) override;
  void ReleaseSharedTextureData(SharedTextureData* data) override;
  void ReleaseRenderPassData(SharedRenderPassData* data) override;
  BonePoseBuffer* CreateBonePoseBuffer() override;
  void DeleteBonePoseBuffer(BonePoseBuffer* buffer) override;
  void UpdateBonePoseBuffer(BonePoseBuffer* buffer, const Matrix4x4f* boneMatrices, int32_t boneCount) override;
  void SkinVerticesOnGpu(const GpuSkinningArgs& args) override;
  void BindRenderTargets(const RenderTargetSetup& setup) override;
  void ResolveMultisampledColor(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
  void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
  void MarkSurfaceContentsUnneeded(RenderSurfaceHandle& surface) override;
  void ResetContentTrackingOnBoundTargets() override;
  void ResetContentTrackingOnSurface(RenderSurfaceBase* surface) override;
  RenderSurfaceBase* GetBoundColorSurface(int32_t index) const override;
  RenderSurfaceBase* GetBoundDepthSurface() const override { return m_BoundDepth; }
  int32_t GetBoundColorSurfaceCount() const override { return m_BoundColorCount; }
  int32_t GetCurrentTargetWidth() const override;
  int32_t GetCurrentTargetHeight() const override;
  void SetScreenSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) override;
  size_t GetSurfaceRecordSize(bool) const override { return kSurfaceRecordSize; }
  RenderSurfaceBase* AllocateSurfaceRecord(bool colorSurface) override;
  void FreeSurfaceRecord(RenderSurfaceBase* surface) override;
  bool CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format) override;
  bool CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat) override;
  void DestroySurfaceObject(RenderSurfaceBase* surface) override;
  void CopySurfaceRecord(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
  bool IsRenderTargetSizeSupported(int32_t width, int32_t height, int32_t format, uint32_t flags) const override;
  void SetSurfaceFlags(RenderSurfaceBase* surface, uint32_t bits, uint32_t mask) override;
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
  SparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format,
                                        int32_t mipCount, int32_t colorSpace) override;
  void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
                               int32_t dataSize, int32_t rowPitch) override;
  bool HandlesFrameStatsReset() const override;
  void BeginFrame() override;
  void EndFrame() override;
  void PresentBackBuffer() override { PresentFrame(nullptr); }
  void PresentFrame(const void* presentParams) override;
  void AdvanceDynamicVBOFrame(uint16_t frameParity) override;
  bool CanRenderFrame() const override;
  bool TryRecoverDevice() override;
  void RenderThreadHook() override;
  void WaitForGpuIdle() override;
  uint32_t InsertCpuFence() override;
  uint32_t GetNextCpuFence() const override;
  void WaitOnCpuFence(uint32_t fence) override;
  void TakeContextOnThisThread() override;
  void ReleaseContextFromThisThread() override;
  void AddImmediateVertex(float x, float y, float z) override;
  void SetImmediateNormal(float x, float y, float z) override;
  void SetImmediateColor(float r, float g, float b, float a) override;
  void SetImmediateTexCoordAllUnits(float x, float y, float z) override;
  void SetImmediateTexCoord(int32_t unit, float x, float y, float z) override;
  void BeginImmediateGeometry(int32_t primitiveType, const VertexInputAssignment* assignment = nullptr) override;
  void EndImmediateGeometry() override;
  bool ReadScreenPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) override;
  bool ReadTargetIntoImage(ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX,
                           int32_t destY) override;
  void CopyScreenToTexture(RenderSurfaceBase* destination, RenderSurfaceBase* secondSurface, int32_t x, int32_t y,
                           int32_t width, int32_t height) override;
  void ApplyPendingState() override;
  void SetActiveContext(void* context) override;
  void ClearFrameStats() override;
  void BeginFrameStats() override;
  void EndFrameStats() override;
  void SaveStats() override;
  void RestoreStats() override;
  void SynchronizeStats() override;
  void SetGlobalDepthBias(float bias, float slopeBias) override;
  void SetTextureDebugLabel(TextureID texture, const char* label) override;
  void SetSurfaceDebugLabel(RenderSurfaceBase* surface, const char* label) override;
  void SetBufferDebugLabel(GfxBuffer* buffer, const char* label) override;
  void SetProgramDebugLabel(GpuProgram* program, const char* label) override;
  void RecreateLostResources() override {}
  void WakeRenderThread() override;
  int32_t GetDefaultTargetFormat() const override;
  int32_t GetDefaultHdrTargetFormat() const override;
  void* GetNativeDevicePointer() const override;
  void* GetNativeTexturePointer(TextureID texture) const override;
  void BroadcastPluginEvent(int32_t eventId) override;
  void RunPluginEvent(PluginRenderEventFunc callback, int32_t eventId) override;
  void SetComputeBufferData(ComputeBufferID id, const void* data, uint32_t byteSize) override;
  void GetComputeBufferData(ComputeBufferID id, void* destination, uint32_t byteSize) override;
  void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset) override;
  void BindUnorderedTexture(int32_t index, TextureID texture) override;
  void BindUnorderedBuffer(int32_t index, ComputeBufferID buffer) override;
  void UnbindUnorderedTargets() override;
  bool HasUnorderedTargets() const override;
  ComputeProgramHandle CreateComputeProgram(const uint8_t* code, uint32_t byteSize) override;
  void DestroyComputeProgram(ComputeProgramHandle& program) override;
  void QueryComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources* kernels,
                                    ComputeConstantBufferLayouts* constantBuffers, ComputeUniforms* uniforms,
                                    bool update) override;
  void CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* outHandles) override;
  void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles) override;
  void CreateComputeBuffer(ComputeBufferID id, uint32_t count, uint32_t stride, uint32_t flags) override;
  void DestroyComputeBuffer(ComputeBufferID id) override;
  void BindComputeConstantBuffers(uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask,
                                  uint32_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                  const uint32_t* offsets, const int32_t* bindPoints) override;
  void SetComputeResources(const ComputeResources& resources) override;
  void PrepareComputeDispatch(ComputeProgramHandle program) override;
  void DispatchComputeProgram(ComputeProgramHandle program, uint32_t threadGroupsX, uint32_t threadGroupsY,
                              uint32_t threadGroupsZ) override;
  void DrawWithoutBuffers(int32_t topology, uint32_t vertexCount, uint32_t instanceCount) override;
  void DrawWithoutBuffersIndirect(int32_t topology, ComputeBufferID buffer, uint32_t byteOffset) override;
  void SelectEyeBuffer(int32_t eye) override;
  void StereoDeviceOpA(int32_t value) override;
  void StereoDeviceOpB(int32_t value) override;
  void StereoDeviceOpC(int32_t value) override;
  bool GetReadyFlag() const override;
  uint64_t GetDeviceIdentifier() const override { return m_DeviceIdentifier; }
  int32_t SetActiveDisplay(int32_t displayIndex) override;
  void UpdateAsyncUploads(int32_t timeSliceMs, int32_t bufferSize) override;
  void WaitForAsyncUpload(TextureID texture, const volatile int32_t* requestState, int32_t pendingState,
                          int32_t bufferSize) override;
  void CopyBuiltinParamBlockFrom(const GfxDevice& other) override;
  DynamicVBO* CreateDynamicVBO() override;

 private:
  friend class ThreadedDisplayList;
  friend class ThreadedDynamicVBO;
  void InitStreams();
  /// Writes an id into the current stream.
  void Command(uint32_t id);
  template <class T>
  void Command(uint32_t id, const T& record, bool aligned8) {
    WriteGfxCommandId(*m_CurrentWriter, id);
    WriteGfxRecord(*m_CurrentWriter, record, aligned8);
  }
  void CommandPointer(uint32_t id, const void* pointer);
  void CommandI32(uint32_t id, int32_t value);
  /// A command whose pointer carries a reference that the worker drops when it runs it.
  void CommandDroppingReference(uint32_t id, const void* object);
  /// Publishes, then waits for the worker (not without one, or with the detached flag).
  void PublishAndWait();
  bool CanWait() const;
  void MarkUnboundSurfacesKept(const RenderTargetSetup& setup);
  void CheckTargetDimensions() const;
  void MarkBoundSurfaces(uint32_t usage);
  bool TimingFrame() const { return m_StatsTiming; }
  void MarkInvalid() { m_CurrentStream->invalid = true; }
  void FreeClientSurface(ClientSurfaceRecord* record);
  const Matrix4x4f& BaseView() const;

  ClientBlendState m_PrecreatedBlend[16];
  ClientDepthState m_PrecreatedDepth[2][kFuncCount];
  ClientRasterState m_PrecreatedRaster[3];
  uint32_t m_Flags;
  GfxDeviceWorker* m_Worker = nullptr;
  GfxDevice* m_RealDevice = nullptr;
  bool m_Threaded;
  bool m_Serializing;
  int32_t m_RecordingDepth = 0;
  bool m_PrecreationEnabled = true;
  CommandRingBuffer* m_CurrentWriter = nullptr;
  ClientCommandStream m_Streams[2];
  ClientCommandStream* m_CurrentStream = nullptr;
  ClientStateMap<GfxBlendState, ClientBlendState> m_BlendMap;
  ClientStateMap<GfxDepthState, ClientDepthState> m_DepthMap;
  ClientStateMap<GfxStencilState, ClientStencilState> m_StencilMap;
  ClientStateMap<GfxRasterState, ClientRasterState> m_RasterMap;
  Matrix4x4f m_World;
  Matrix4x4f m_UnadjustedProjection;
  mutable Matrix4x4f m_WorldView;
  mutable uint32_t m_MatrixDirty = 7;
  RectInt m_Viewport;
  RectInt m_Scissor;
  int32_t m_ScissorState = -1;
  RenderSurfaceBase* m_BoundColor[kMaxColorSurfaces] = {};
  RenderSurfaceBase* m_BoundDepth = nullptr;
  int32_t m_BoundColorCount = 1;
  ThreadedVertexDeclarationCache m_Declarations;
  ClientSurfaceRecord* m_ScreenColor = nullptr;
  ClientSurfaceRecord* m_ScreenDepth = nullptr;
  int32_t m_ContextNesting = 0;
  uint32_t m_FencesInserted = 0;
  uint32_t m_DeviceIdentifier = 0;
  uint32_t m_PresentsIssued = 0;
  bool m_PresentOutstanding = false;
  bool m_Wireframe = false;
  bool m_SrgbWrite = false;
  bool m_UnorderedTargetsBound = false;
  bool m_StatsTiming = false;
  dynamic_array<uint8_t> m_ParameterScratch;
};

/// Creates the client with its real device and worker (or the real device alone with the
/// direct flag). Refuses flag combinations that would hang or leave no worker.
GfxDevice* CreateThreadedGfxDeviceClient(RendererType renderer, uint32_t flags);
/// Installs the client as the device creator of start-up's non-direct path.
void RegisterThreadedGfxDeviceClient();
