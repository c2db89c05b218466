#pragma once
// The OpenGL ES device: the abstract device's operations over ApiGLES (entry points and the
// GL state caches), the per-context framebuffer state and the interned render states, for
// OpenGL ES 2.0, 3.x and desktop core contexts. Transform matrices, the bound program and
// its parameters live in the device state with dirty bits and reach GL in ApplyPendingState,
// which every draw runs first.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/ComputeGLES.h"
#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GLES/VertexInputGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"

struct BlitProgramGLES;
class ConstantBufferSetGLES;
class ContextStatesGLES;
class GfxFramebufferGLES;
class GlslGpuProgramGLES;
class StateObjectsGLES;
class DeviceServicesGLES;
class GLESDeviceServices;
struct RenderSurfaceGLES;
struct ComputeUniform;

class GfxDeviceGLES : public GfxThreadableDevice {
 public:
  GfxDeviceGLES();
  ~GfxDeviceGLES() override;

  /// Makes the platform's context for the level current, initialises ApiGLES (entry points,
  /// capabilities, tables; the level may be lowered), and sets the state up. False when the
  /// platform cannot make the context.
  bool Init(int level);

  ApiGLES& GetApi() { return m_Api; }
  DeviceStateGLES& GetDeviceState() { return m_State; }
  GfxFramebufferGLES& GetFramebufferState() const;
  GLESDeviceServices& GetServices();
  int GetLevel() const { return m_Api.GetLevel(); }
  GlslGpuProgramGLES* GetBoundProgram() const { return m_BoundProgram; }

  // --- Device operations -------------------------------------------------------------------------
  void ForgetCachedState() override;
  void BeforePluginEvent() override;
  void AfterPluginEvent() override;
  int32_t GetApiLevel() const override { return m_Api.GetLevel(); }
  void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
  void SetProjectionFlipY(bool) override {}
  void BlendBarrier() override;
  const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
  const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
  const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
  const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
  void SetBlendState(const DeviceBlendState* state) override;
  void SetRasterState(const DeviceRasterState* state) override;
  void SetDepthState(const DeviceDepthState* state) override;
  void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
  void SetSrgbConversionOnWrite(bool enable) override;
  bool GetSrgbConversionOnWrite() const override;
  void SetInvertedWinding(bool inverted) override;
  void SetForcedCullMode(int32_t cullMode) override;
  void SetWireframe(bool) override {}
  bool GetWireframe() const override { return false; }
  void SetWorldMatrix(const Matrix4x4f& matrix) override;
  void SetViewMatrix(const Matrix4x4f& matrix) override;
  void SetProjectionMatrix(const Matrix4x4f& matrix) override;
  const Matrix4x4f& GetWorldViewMatrix() const override;
  const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
  const Matrix4x4f& GetViewMatrix() const override { return m_View; }
  const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
  const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_Projection; }
  void SetMirroredWinding(bool mirrored) override;
  void SetViewport(const RectInt& rect) override;
  RectInt GetViewport() const override { return m_Viewport; }
  void SetScissorRect(const RectInt& rect) override;
  void DisableScissor() override;
  bool IsScissorEnabled() const override { return m_State.scissorEnabled != 0; }
  RectInt GetScissorRect() const override { return m_Scissor; }
  void BindTextures(int32_t stage, int32_t count, const GfxTextureBinding* bindings) override;
  void SetTextureParams(const GfxTextureParams& params) override;
  void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
  bool IsProgramStageBound(int32_t stage) const override;
  void DestroySubProgram(ShaderSubProgram*) override {}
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
  // --- GPU skinning by transform feedback (null pose buffers without transform feedback) ---------
  BonePoseBuffer* CreateBonePoseBuffer() override;
  void DeleteBonePoseBuffer(BonePoseBuffer* buffer) override;
  void UpdateBonePoseBuffer(BonePoseBuffer* buffer, const Matrix4x4f* boneMatrices, int32_t boneCount) override;
  void SkinVerticesOnGpu(const GpuSkinningArgs& args) override;
  void BindRenderTargets(const RenderTargetSetup& setup) override;
  void ResolveMultisampledColor(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
  void MarkSurfaceContentsUnneeded(RenderSurfaceHandle& surface) override;
  RenderSurfaceBase* GetBoundColorSurface(int32_t index) const override;
  RenderSurfaceBase* GetBoundDepthSurface() const override;
  int32_t GetBoundColorSurfaceCount() const override;
  size_t GetSurfaceRecordSize(bool colorSurface) const override;
  bool CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format) override;
  bool CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat) override;
  void DestroySurfaceObject(RenderSurfaceBase* surface) override;
  /// The records become the framebuffer state's default (screen) surfaces.
  void SetScreenSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) override;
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
  /// Tiles of 1 x 1 (and no sparse texture) without the context's sparse-texture support.
  SparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format,
                                        int32_t mipCount, int32_t colorSpace) override;
  void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
                               int32_t dataSize, int32_t rowPitch) override;
  void SetTextureDebugLabel(TextureID texture, const char* label) override;
  void SetSurfaceDebugLabel(RenderSurfaceBase* surface, const char* label) override;
  void SetBufferDebugLabel(GfxBuffer* buffer, const char* label) override;
  void SetProgramDebugLabel(GpuProgram* program, const char* label) override;
  void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
  void SelectEyeBuffer(int32_t eye) override;
  /// nativeTexture holds the GL name (the texture stays owned by its creator).
  void AdoptExternalTexture(TextureID texture, void* nativeTexture, uint32_t flags) override;
  void ForgetExternalTexture(TextureID texture) override;
  void* GetNativeTexturePointer(TextureID texture) const override;
  bool HandlesFrameStatsReset() const override { return true; }
  void BeginFrame() override;
  void EndFrame() override;
  /// Whether the frame that ended last left its draws out: it would have drawn the picture the
  /// surface already holds (FrameRepeatGLES.h), so there is nothing new to present.
  bool WasFrameLeftOut() const { return m_FrameLeftOut; }
  /// Whether the frame that ended last drew only a part of the surface (x, y, width, height from
  /// the bottom left) over the picture kept from the frame before (FrameRepeatGLES.h).
  bool WasFrameDrawnInPart(GLint part[4]) { return m_Api.FrameRepeat().GetDrawnPart(part); }
  void PresentBackBuffer() override;
  int32_t GetDefaultTargetFormat() const override;
  int32_t GetDefaultHdrTargetFormat() const override;
  bool CanRenderFrame() const override { return true; }
  bool TryRecoverDevice() override;
  void WaitForGpuIdle() override;
  void TakeContextOnThisThread() override;
  void ReleaseContextFromThisThread() override;
  bool ReadScreenPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) override;
  bool ReadTargetIntoImage(ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX,
                           int32_t destY) override;
  void CopyScreenToTexture(RenderSurfaceBase* destination, RenderSurfaceBase* secondSurface, int32_t x, int32_t y,
                           int32_t width, int32_t height) override;
  void ApplyPendingState() override;
  void SetActiveContext(void* context) override;
  void RecreateLostResources() override;
  void DrawWithoutBuffers(int32_t topology, uint32_t vertexCount, uint32_t instanceCount) override;

  // --- Compute and random-write targets (GfxDeviceGLESCompute.cpp) -------------------------------
  void SetComputeBufferData(ComputeBufferID id, const void* data, uint32_t byteSize) override;
  void GetComputeBufferData(ComputeBufferID id, void* destination, uint32_t byteSize) override;
  void BindUnorderedTexture(int32_t index, TextureID texture) override;
  void BindUnorderedBuffer(int32_t index, ComputeBufferID buffer) override;
  void UnbindUnorderedTargets() override;
  bool HasUnorderedTargets() const override { return m_RandomWrite.highest != -1; }
  ComputeProgramHandle CreateComputeProgram(const uint8_t* code, uint32_t byteSize) override;
  void DestroyComputeProgram(ComputeProgramHandle& program) override;
  void CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* outHandles) override;
  void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles) override;
  void BindComputeConstantBuffers(uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask,
                                  uint32_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                  const uint32_t* offsets, const int32_t* bindPoints) override;
  void CreateComputeBuffer(ComputeBufferID id, uint32_t count, uint32_t stride, uint32_t flags) override;
  void DestroyComputeBuffer(ComputeBufferID id) override;
  void QueryComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources* kernel,
                                    ComputeConstantBufferLayouts* layouts, ComputeUniforms* uniforms,
                                    bool update) override;
  void SetComputeResources(const ComputeResources& resources) override;
  using GfxDevice::UpdateComputeConstantBuffers;
  /// Sets one uniform of a compute program from byteSize / 4 components: excess data is
  /// discarded with a warning, too little sets nothing and logs an error.
  void UpdateComputeConstantBuffers(ComputeProgramHandle program, const ComputeUniform& uniform, uint32_t byteSize,
                                    const void* data);
  void DispatchComputeProgram(ComputeProgramHandle program, uint32_t threadGroupsX, uint32_t threadGroupsY,
                              uint32_t threadGroupsZ) override;
  void DrawWithoutBuffersIndirect(int32_t topology, ComputeBufferID buffer, uint32_t byteOffset) override;
  void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffset) override;
  const BarrierStateGLES& GetBarrierState() const { return m_Barriers; }
  DynamicVBO* CreateDynamicVBO() override;
  void SetShaders(GpuProgram* const programs[kShaderStageCount],
                  const ShaderSubProgram* const subPrograms[kShaderStageCount],
                  const uint8_t* const parameterBlocks[kShaderStageCount]) override;

  /// Line smoothing on desktop contexts (no effect elsewhere).
  void SetLineSmoothing(bool enabled);

  /// The device clear: flags bit 0 colour, bit 1 depth, bit 2 stencil, with the states that
  /// let each part be written.
  void ClearCurrentTarget(uint32_t flags, const float color[4], float depth, int stencil);

 private:
  friend class DeviceServicesGLES;
  void ApplySrgbRule();
  void BindRandomWriteTargets();
  /// Binds a render texture for shader writes at an image unit (with a warning when its
  /// format cannot be an image).
  void BindRandomWriteTexture(TextureID texture, int unit);
  /// Binds a compute buffer for shader writes, with its counter in the shared slot of the
  /// counter binding and offset (both -1 for none).
  void BindComputeBuffer(ComputeBufferID id, int storageBinding, int counterBinding, int counterOffset,
                         bool resetCounter, bool read, bool written);
  void FreeCounterSlot(ComputeBufferID owner);
  void ReleaseComputeBuffers();
  void ApplyBuiltinMatrices(uint32_t dirty);
  bool BoundColorIsPlaceholder() const;
  bool BoundTargetHasDepth() const;
  // --- Read-back and copies of the current target (GfxDeviceGLESReadBack.cpp) --------------------
  struct TargetReadGLES;
  /// Brings the framebuffer binding up to date and lets shader writes into the bound colour
  /// target land, before the target is read back.
  GfxFramebufferGLES& PrepareTargetForReading();
  /// Binds the current target for reading; its colour surface 0 is the source.
  TargetReadGLES BeginTargetRead();

  /// Whether the source must be resolved before it is read or copied into the destination.
  bool SourceNeedsResolve(const RenderSurfaceGLES& source, const RenderSurfaceGLES* destination);
  /// Resolves the read source into a new single-sampled surface, which becomes the source.
  void ResolveTargetReadIntoTemporary(TargetReadGLES& read, int formatEntry);
  /// Rebinds the previous read framebuffer and destroys the temporary surface.
  void EndTargetRead(TargetReadGLES& read);
  void ResolveColor(GLuint sourceFramebuffer, const RenderSurfaceGLES& source, RenderSurfaceGLES& destination);
  RenderSurfaceGLES* CreateResolveSurface(const RenderSurfaceGLES& source, int formatEntry);
  void CopyTargetThroughMemory(const TargetReadGLES& read, RenderSurfaceGLES& destination, int32_t x, int32_t y,
                               int32_t width, int32_t height);
  void ReleaseCopyBlit();
  /// The drivers' workaround: the first texture upload of a frame waits for the GPU.
  void FinishBeforeFirstUpload();
  void UploadMips(TextureID texture, int dimension, int face, const uint8_t* data, int32_t dataSize, int width,
                  int height, int depth, int format, int mipCount, int colorSpace);

  ApiGLES m_Api;
  DeviceServicesGLES* m_Services = nullptr;
  ContextStatesGLES* m_Contexts = nullptr;
  DeviceStateGLES m_State;
  StateObjectsGLES* m_States = nullptr;
  ConstantBufferSetGLES* m_Constants = nullptr;
  VertexDeclarationCacheGLES m_Declarations;
  GlslGpuProgramGLES* m_BoundProgram = nullptr;
  Matrix4x4f m_World{Matrix4x4f::kInitIdentity};
  Matrix4x4f m_View{Matrix4x4f::kInitIdentity};
  Matrix4x4f m_Projection{Matrix4x4f::kInitIdentity};
  mutable Matrix4x4f m_WorldView{Matrix4x4f::kInitIdentity};
  RectInt m_Viewport;
  RectInt m_Scissor;
  bool m_SrgbRequested = false;
  bool m_MirroredWinding = false;
  bool m_Initialized = false;
  bool m_UploadFinishedThisFrame = false;
  bool m_FrameLeftOut = false;
  BarrierStateGLES m_Barriers;
  RandomWriteTargetsGLES m_RandomWrite;
  ComputeBufferMapGLES m_ComputeBuffers;
  ComputeConstantBufferMapGLES m_ComputeConstantBuffers;
  DataBufferGLES* m_SharedCounters = nullptr;
  ComputeBufferID m_CounterSlots[kSharedCounterSlots] = {};
  BlitProgramGLES* m_CopyBlit = nullptr;  // draws texture sources of copies, built on first use
};

/// The factory of the GLES device for a renderer type (8 ES 2, 11 ES 3, 17 desktop core):
/// the initialised device, or null.
GfxDeviceGLES* CreateGfxDeviceGLES(int32_t rendererType);
