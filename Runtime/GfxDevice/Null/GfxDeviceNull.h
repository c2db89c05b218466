/*
 * Draws nothing: what callers set is kept in ordinary members, and the getters hand it back, so
 * shared code can set and query pipeline state, matrices, viewport and scissor without a GPU.
 * Buffer bytes live in NullGfxBuffer::storage, which gives a draw something real to read.
 * DrawFromBuffers and the private RecordDraw take the same arguments, and recorded draws are kept
 * as NullDrawRecord entries in m_Draws. Recording is off by default, so a test turns it on before
 * drawing, reads the list afterwards and clears it between cases.
 */
#pragma once
// A device that draws nothing: it implements the whole device interface over memory buffers,
// answers the capability queries of a plain device, and, when asked, records each draw's
// vertex stream so that tests can check what the shared device code produced. Start-up
// selects it for headless runs ("-null-gfx-device" or kGfxCreateNullDevice); its renderer
// type is 4.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"

// A forward declaration is enough because InitNullDeviceCaps takes the record by reference; code
// that reads its fields needs the full definition.
struct GpuCapabilities;

/// One recorded DrawFromBuffers call.
struct NullDrawRecord {
  VertexChannelLayout layout;  // of the declaration (zero when none was given)
  VertexInputAssignment assignment;
  // Two indexed ranges of 6 and 3 indices, all within their buffers, give 9 entries in `indices`,
  // 9 vertices in `vertices` and {0, 6} in `rangeFirstVertex`. When `outOfRange` is set, vertices
  // are missing, so the two arrays no longer match one to one.
  dynamic_array<DrawBuffersRange> ranges = dynamic_array<DrawBuffersRange>(kMemGfxDevice);
  bool indexed = false;
  uint32_t streamCount = 0;
  // Also the divisor that turns the byte array into vertices, so it has to describe the same
  // stream whose bytes were copied.
  uint32_t stride = 0;  // of stream 0
  /// The 16-bit indices of all ranges, as read from the index buffer, range after range.
  dynamic_array<uint16_t> indices = dynamic_array<uint16_t>(kMemGfxDevice);
  /// Stream 0's bytes of every vertex drawn, in draw order (one per index of an indexed
  /// range, base vertex applied; one per vertex of a plain range), range after range.
  dynamic_array<uint8_t> vertices = dynamic_array<uint8_t>(kMemGfxDevice);
  /// Where each range's vertices start in `vertices`, counted in vertices.
  dynamic_array<uint32_t> rangeFirstVertex = dynamic_array<uint32_t>(kMemGfxDevice);
  /// A range read past the end of a buffer (those vertices are left out).
  bool outOfRange = false;

  // A stride of 0 would divide by zero, so it answers 0 instead. With a stride of 24, 96 recorded
  // bytes give 4 vertices; an incomplete tail would be rounded away.
  uint32_t GetDrawnVertexCount() const { return stride ? uint32_t(vertices.size() / stride) : 0; }
  // There is no bounds check: `i` must be below GetDrawnVertexCount(). With a stride of 24, vertex
  // 3 starts at byte 72. The cast comes before the multiplication so that, with a 64-bit size_t,
  // large records don't wrap at 32 bits.
  const uint8_t* GetDrawnVertex(uint32_t i) const { return vertices.data() + size_t(i) * stride; }
};

/// The null device's buffer: its bytes live in memory.
class NullGfxBuffer : public GfxBuffer {
 public:
  explicit NullGfxBuffer(GfxBufferTarget target) : GfxBuffer(target) {}
  dynamic_array<uint8_t> storage = dynamic_array<uint8_t>(kMemGfxDevice);
  int32_t usage = 0;
  uint32_t updateCount = 0;
};

class GfxDeviceNull : public GfxThreadableDevice {
 public:
  GfxDeviceNull();
  ~GfxDeviceNull() override;

  // Recording and inspection (for tests and tools).
  void SetRecordDraws(bool record) { m_RecordDraws = record; }
  // Switching recording off changes only this flag; draws already recorded stay in the list.
  bool GetRecordDraws() const { return m_RecordDraws; }
  // Refers to the live list, not a copy. Recording another draw may move the elements and clearing
  // destroys them, so don't hold a pointer to a record across either.
  const dynamic_array<NullDrawRecord>& GetRecordedDraws() const { return m_Draws; }
  // Drops the records only. The recording flag and the clear and present counters keep their
  // values, so a test that counts those should compare before and after.
  void ClearRecordedDraws() { m_Draws.clear(); }
  uint32_t GetClearCount() const { return m_ClearCount; }
  // Counts each PresentBackBuffer call, whether or not it came between BeginFrame and EndFrame.
  uint32_t GetPresentCount() const { return m_PresentCount; }
  uint32_t GetLiveBufferCount() const { return m_LiveBuffers; }
  int32_t GetBoundMipLevel() const { return m_BoundMipLevel; }
  int32_t GetBoundCubemapFace() const { return m_BoundFace; }
  // The stage indexes the array unchecked and must lie in 0 to kShaderStageCount - 1. A stage that
  // has had no program set answers null.
  const GpuProgram* GetBoundProgram(int stage) const { return m_BoundPrograms[stage]; }

  // Required operations.
  void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
  const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
  const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
  const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
  const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
  // Stores the pointer without reading it, as the raster and depth setters do, so null is accepted
  // here and the state object must stay alive while it is current.
  void SetBlendState(const DeviceBlendState* state) override { m_BlendState = state; }
  void SetRasterState(const DeviceRasterState* state) override { m_RasterState = state; }
  void SetDepthState(const DeviceDepthState* state) override { m_DepthState = state; }
  void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
  void SetSrgbConversionOnWrite(bool enable) override { m_SrgbWrite = enable; }
  bool GetSrgbConversionOnWrite() const override { return m_SrgbWrite; }
  // Goes to state held by the base class, whereas SetMirroredWinding writes a member of this
  // class; setting one leaves the other alone.
  void SetInvertedWinding(bool inverted) override { SetUserInvertedWinding(inverted); }
  void SetForcedCullMode(int32_t cullMode) override { StoreForcedCullMode(cullMode); }
  void SetWireframe(bool wireframe) override { m_Wireframe = wireframe; }
  bool GetWireframe() const override { return m_Wireframe; }
  void SetWorldMatrix(const Matrix4x4f& matrix) override;
  void SetViewMatrix(const Matrix4x4f& matrix) override;
  void SetProjectionMatrix(const Matrix4x4f& matrix) override;
  // The matrix getters return references to members, so a later matrix call can change what the
  // caller sees through them. Copy the matrix to keep a snapshot.
  const Matrix4x4f& GetWorldViewMatrix() const override { return m_WorldView; }
  const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
  const Matrix4x4f& GetViewMatrix() const override { return m_View; }
  const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
  // Held apart from the matrix GetProjectionMatrix returns, so don't use one in place of the
  // other; they are equal at the start because both begin as identity.
  const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_DeviceProjection; }
  void SetProjectionFlipY(bool flip) override;
  void SetMirroredWinding(bool mirrored) override { m_MirroredWinding = mirrored; }
  void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
  RectInt GetViewport() const override { return m_Viewport; }
  void SetScissorRect(const RectInt& rect) override;
  // Clears the flag but leaves m_Scissor as it was, so GetScissorRect still answers the last
  // rectangle. Check IsScissorEnabled before relying on it.
  void DisableScissor() override { m_ScissorEnabled = false; }
  bool IsScissorEnabled() const override { return m_ScissorEnabled; }
  RectInt GetScissorRect() const override { return m_Scissor; }
  void BindTextures(int32_t stage, int32_t count, const GfxTextureBinding* bindings) override;
  void SetTextureParams(const GfxTextureParams& params) override;
  void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
  bool IsProgramStageBound(int32_t stage) const override;
  void DestroySubProgram(ShaderSubProgram* subProgram) override;
  void BindRenderTargets(const RenderTargetSetup& setup) override;
  void ResolveMultisampledColor(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
  void MarkSurfaceContentsUnneeded(RenderSurfaceHandle& surface) override;
  RenderSurfaceBase* GetBoundColorSurface(int32_t index) const override;
  RenderSurfaceBase* GetBoundDepthSurface() const override { return m_BoundDepth; }
  int32_t GetBoundColorSurfaceCount() const override { return m_BoundColorCount; }
  size_t GetSurfaceRecordSize(bool colorSurface) const override;
  bool CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format) override;
  bool CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat) override;
  void DestroySurfaceObject(RenderSurfaceBase* surface) override;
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
  void* GetNativeTexturePointer(TextureID texture) const override;
  bool HandlesFrameStatsReset() const override { return false; }
  void BeginFrame() override { SetInsideFrame(true); }
  void EndFrame() override { SetInsideFrame(false); }
  void PresentBackBuffer() override { ++m_PresentCount; }
  bool CanRenderFrame() const override { return true; }
  // No work is queued on a GPU, so there is nothing to wait for and the call returns at once.
  void WaitForGpuIdle() override {}
  bool ReadScreenPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) override;
  bool ReadTargetIntoImage(ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX,
                           int32_t destY) override;
  void CopyScreenToTexture(RenderSurfaceBase* destination, RenderSurfaceBase* secondSurface, int32_t x, int32_t y,
                           int32_t width, int32_t height) override;
  // The inline setters write their members immediately and leave nothing pending to flush here.
  void ApplyPendingState() override {}
  void RecreateLostResources() override {}
  DynamicVBO* CreateDynamicVBO() override;
  // The array parameters decay to pointers, so the compiler doesn't check their length. Each must
  // hold kShaderStageCount entries, with the same index meaning the same stage in all three.
  void SetShaders(GpuProgram* const programs[kShaderStageCount],
                  const ShaderSubProgram* const subPrograms[kShaderStageCount],
                  const uint8_t* const parameterBlocks[kShaderStageCount]) override;

  // Buffers and draws over memory.
  GfxBuffer* CreateIndexBuffer() override;
  GfxBuffer* CreateVertexBuffer() override;
  void UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, uint32_t byteSize, const void* data,
                    uint32_t flags) override;
  // Pairs with CommitBufferWrite on the same buffer: this call hands out the memory for the
  // requested range, and the commit reports how many bytes were written.
  void* BeginBufferWrite(GfxBuffer* buffer, uint32_t byteOffset, uint32_t byteSize) override;
  void CommitBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) override;
  void DeleteBuffer(GfxBuffer* buffer) override;
  VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
  void DrawFromBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                       const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                       const VertexInputAssignment& assignment) override;

 private:
  // Only declared here, so the members below can hold them just by pointer. Code that deletes them
  // must see the full definitions, or their destructors would not run.
  struct States;
  struct TextureRecord;
  class DeclarationCache;

  void RecordDraw(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                  const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                  const VertexInputAssignment& assignment);
  // The list stores pointers to records, so growing it doesn't move a record that a returned
  // reference names.
  TextureRecord& TouchTexture(TextureID texture, int32_t dimension);
  void UpdateViewProjection();

  // This pointer and m_Declarations have no initialiser, unlike the other pointers here, so the
  // constructor has to set both.
  States* m_States;
  DeclarationCache* m_Declarations;
  dynamic_array<TextureRecord*> m_TextureRecords = dynamic_array<TextureRecord*>(kMemGfxDevice);
  dynamic_array<NullDrawRecord> m_Draws = dynamic_array<NullDrawRecord>(kMemGfxDevice);
  bool m_RecordDraws = false;

  const DeviceBlendState* m_BlendState = nullptr;
  const DeviceRasterState* m_RasterState = nullptr;
  const DeviceDepthState* m_DepthState = nullptr;
  const DeviceStencilState* m_StencilState = nullptr;
  int32_t m_StencilRef = 0;
  bool m_SrgbWrite = false;
  bool m_Wireframe = false;
  bool m_MirroredWinding = false;
  bool m_ScissorEnabled = false;
  RectInt m_Viewport;
  RectInt m_Scissor;
  // Identity everywhere keeps the set consistent before the first setter call: identity world
  // times identity view is the identity held in m_WorldView.
  Matrix4x4f m_World{Matrix4x4f::kInitIdentity};
  Matrix4x4f m_View{Matrix4x4f::kInitIdentity};
  Matrix4x4f m_Projection{Matrix4x4f::kInitIdentity};
  Matrix4x4f m_DeviceProjection{Matrix4x4f::kInitIdentity};
  Matrix4x4f m_WorldView{Matrix4x4f::kInitIdentity};

  RenderSurfaceBase* m_BoundColor[kMaxColorSurfaces] = {};
  RenderSurfaceBase* m_BoundDepth = nullptr;
  // Starts at 1 while m_BoundColor[0] is still null, so a count above zero doesn't prove that a
  // surface is bound.
  int32_t m_BoundColorCount = 1;
  int32_t m_BoundMipLevel = 0;
  // Starts at -1 so that face 0 can be told apart from the initial state.
  int32_t m_BoundFace = -1;
  bool m_HasBoundTargets = false;
  GpuProgram* m_BoundPrograms[kShaderStageCount] = {};

  uint32_t m_ClearCount = 0;
  uint32_t m_PresentCount = 0;
  uint32_t m_LiveBuffers = 0;
};

/// Fills the capability record with the values of a plain device. The record owner's
/// choices for immediate geometry, input slots and native quads are left as they are.
void InitNullDeviceCaps(GpuCapabilities& caps);

/// Creates the null device (allocated under GfxDevice) and prints its start-up lines.
GfxDevice* CreateGfxDeviceNull();

// A full-screen read at four bytes per pixel needs 640 * 480 * 4 = 1,228,800 bytes.
constexpr int32_t kNullDeviceScreenWidth = 640;
constexpr int32_t kNullDeviceScreenHeight = 480;
