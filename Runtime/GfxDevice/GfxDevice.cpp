/*
 * Supplies the behaviour that graphics devices share and the defaults that a concrete device may
 * leave in place. The constructor builds the immediate-mode state and the geometry-job table; the
 * dynamic vertex buffer and the default vertex buffers come into being on first request. Shared
 * paths such as surface creation do the bookkeeping here and call virtual hooks for the
 * API-specific work. Optional operations do nothing or answer null, false, zero or a fixed value.
 * Tear-down has two stages: the concrete destructor calls ReleaseBaseResources while its overrides
 * still work, then the base destructor frees the remaining state.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <time.h>

#include <cmath>
#include <cstring>

#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceInternal.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxTextureServices.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/PluginInterfaces.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace {
// Every stage starts at this table: no per-object matrix is read.
const ObjectMatrixParam kEmptyObjectMatrixTable[kBuiltinObjectMatrixCount] = {};

// Rounds up to a power of two by copying the highest set bit into all lower bits and adding one.
// For 5: 4 is binary 100, the shifts fill it to 111, and adding one gives 8. The initial decrement
// keeps exact powers unchanged, so 8 stays 8. Zero and one both give 1, and the result fits for
// inputs up to 2^31.
uint32_t NextPowerOfTwo(uint32_t v) {
  if (v <= 1) return 1;
  --v;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v + 1;
}
}  // namespace

// Nanoseconds of the monotonic clock, which wall-clock changes do not set back. The starting point
// is arbitrary, so only differences between two readings mean anything.
uint64_t GetGfxTicks() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// The immediate state receives this device while only the base part exists, so a virtual call made
// during that set-up would reach the base version and not a concrete override. The matrix bindings
// have no initialiser in the class, so the loop has to give each stage a valid table.
GfxDevice::GfxDevice() {
  m_Immediate = NewWithLabel<ImmediateModeState>(kMemGfxDevice);
  const GpuCapabilities& caps = GetGpuCapabilities();
  InitImmediateModeState(*m_Immediate, *this, caps.immediateUsesDynamicVBO, caps.usesFixedVertexInputSlots);
  m_GeometryJobs = NewWithLabel<GeometryJobTable>(kMemGfxDevice, kMemDynamicGeometry);
  for (int i = 0; i < kShaderStageCount; ++i) m_ObjectMatrixBindings[i] = kEmptyObjectMatrixTable;
}

GfxDevice::~GfxDevice() {
  // Concrete devices end the jobs and release their buffers first, while their overrides
  // still run; what is left here only needs the base behaviours.
  GfxDevice::EndAllGeometryJobs();
  DeleteDynamicVBO();
  DeleteWithLabel(m_GeometryJobs, kMemGfxDevice);
  DeleteWithLabel(m_Immediate, kMemGfxDevice);
  // Whatever caches this device's objects must not find them at a later device's address.
  AdvanceGfxDeviceGeneration();
}

// --- Helpers -------------------------------------------------------------------------------------

DynamicVBO& GfxDevice::GetDynamicVBO() {
  // Creation goes through a pure virtual, so the first use must come after the concrete device is
  // constructed and before its destructor has finished.
  if (!m_DynamicVBO) m_DynamicVBO = CreateDynamicVBO();
  return *m_DynamicVBO;
}

// Clearing the pointer lets the next GetDynamicVBO build a fresh one. References handed out
// earlier are dead after this call.
void GfxDevice::DeleteDynamicVBO() {
  DeleteWithLabel(m_DynamicVBO, kMemGfxDevice);
  m_DynamicVBO = nullptr;
}

// Has to run before the base destructor: by then DeleteBuffer would resolve to the empty base
// version and the buffers would never reach the device. Every pointer is cleared after deletion,
// so a second call finds nothing to delete.
void GfxDevice::ReleaseBaseResources() {
  if (m_Immediate) {
    if (m_Immediate->vertexBuffer) DeleteBuffer(m_Immediate->vertexBuffer);
    if (m_Immediate->quadIndexBuffer) DeleteBuffer(m_Immediate->quadIndexBuffer);
    m_Immediate->vertexBuffer = nullptr;
    m_Immediate->quadIndexBuffer = nullptr;
    m_Immediate->writePointer = nullptr;
  }
  for (int kind = 0; kind < 2; ++kind) {
    if (m_DefaultVertexBuffers[kind]) DeleteBuffer(m_DefaultVertexBuffers[kind]);
    m_DefaultVertexBuffers[kind] = nullptr;
    m_DefaultVertexBufferCounts[kind] = 0;
  }
}

// Appends at the tail, which keeps registration order. A buffer that is already linked is taken
// out first, so registering it again moves it to the end of the list that its index now selects.
void GfxDevice::RegisterBuffer(GfxBuffer* buffer) {
  if (!buffer) return;
  // Must come before the link fields are overwritten below, because unlinking reads the old
  // neighbours to close the gap.
  if (buffer->m_CurrentList >= 0) UnregisterBuffer(buffer);
  uint32_t list = buffer->m_ListIndex ? 1 : 0;
  buffer->m_ListPrev = m_BufferListTails[list];
  buffer->m_ListNext = nullptr;
  if (m_BufferListTails[list])
    m_BufferListTails[list]->m_ListNext = buffer;
  else
    m_BufferLists[list] = buffer;
  m_BufferListTails[list] = buffer;
  buffer->m_CurrentList = int32_t(list);
  // Any nonzero list index was treated as list 1; storing it back leaves the field as exactly 0 or
  // 1.
  buffer->m_ListIndex = list;
}

// Constant-time removal from a doubly linked list. A missing neighbour means the buffer was the
// head or the tail, so the list's own pointer moves instead. Null and unlinked buffers are
// ignored.
void GfxDevice::UnregisterBuffer(GfxBuffer* buffer) {
  if (!buffer || buffer->m_CurrentList < 0) return;
  // The list it sits in, which its list index may no longer name.
  uint32_t list = uint32_t(buffer->m_CurrentList);
  if (buffer->m_ListPrev)
    buffer->m_ListPrev->m_ListNext = buffer->m_ListNext;
  else
    m_BufferLists[list] = buffer->m_ListNext;
  if (buffer->m_ListNext)
    buffer->m_ListNext->m_ListPrev = buffer->m_ListPrev;
  else
    m_BufferListTails[list] = buffer->m_ListPrev;
  buffer->m_ListPrev = buffer->m_ListNext = nullptr;
  // Minus one is the mark for being in no list; it makes a repeated unregister harmless and tells
  // RegisterBuffer that no unlinking is needed.
  buffer->m_CurrentList = -1;
}

// Mirrors the rectangle's edges about the target height and cuts off what falls below zero. With
// height 100, y 10 and height 20 the edges become 90 and 70, giving y 70, height 20; flipping
// again returns y 10. With y 90 and height 20 the edges are 10 and -10, giving y 0, height 10. The
// upper edge is not clipped.
RectInt GfxDevice::FlipRectVertically(const RectInt& rect, int targetHeight) {
  int top = targetHeight - rect.y;
  int bottom = top - rect.height;
  // Sorting the edges copes with a negative height: y 50 and height -20 in a target of 100 gives
  // edges 50 and 70, so the result is y 50, height 20.
  int lower = bottom < top ? bottom : top;
  int upper = bottom < top ? top : bottom;
  RectInt out = rect;
  out.y = lower > 0 ? lower : 0;
  int height = upper - out.y;
  // A rectangle lying wholly below zero has its upper edge under the clipped y, and ends up with
  // height 0 instead of a negative one.
  out.height = height > 0 ? height : 0;
  return out;
}

// The buffer only grows. A request for 5 vertices fills 8 records (64 bytes), a later one for 7
// reuses them, and one for 9 refills the same buffer object with 16. Returns null for an unknown
// kind or when the device creates no vertex buffers.
GfxBuffer* GfxDevice::GetDefaultVertexBuffer(int kind, uint32_t vertexCount) {
  if (kind < 0 || kind > 1) return nullptr;
  uint32_t needed = vertexCount > 1 ? vertexCount : 1;
  // A reference to the member slot, so a buffer created below is remembered for later calls.
  GfxBuffer*& buffer = m_DefaultVertexBuffers[kind];
  if (!buffer) {
    buffer = CreateVertexBuffer();
    if (!buffer) return nullptr;
    m_DefaultVertexBufferCounts[kind] = 0;
  }
  if (m_DefaultVertexBufferCounts[kind] < needed) {
    // Rounding up keeps slowly rising vertex counts from causing an upload on each draw.
    uint32_t count = NextPowerOfTwo(needed);
    static const uint8_t kRecords[2][8] = {{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00},
                                           {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00}};
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_uninitialized(size_t(count) * 8);
    // Every vertex gets the same record, so the contents do not depend on which vertex a draw
    // starts from, as long as the count covers it.
    for (uint32_t i = 0; i < count; ++i) std::memcpy(data.data() + size_t(i) * 8, kRecords[kind], 8);
    // The source array is temporary and is freed at the end of this block, so the device must have
    // finished with it when UpdateBuffer returns.
    UpdateBuffer(buffer, kGfxBufferUsageStatic, 0, count * 8, data.data(), 0);
    m_DefaultVertexBufferCounts[kind] = count;
  }
  return buffer;
}

GeometryJobHandle GfxDevice::AllocateGeometryJobHandle() { return m_GeometryJobs->handles.Allocate(); }
bool GfxDevice::IsGeometryJobHandleValid(GeometryJobHandle handle) const {
  return m_GeometryJobs->handles.IsValid(handle);
}

// Stores only the pointer, so the table must outlive the binding. Null is replaced by the shared
// empty table, which spares readers of the binding a null test. Stages out of range are ignored.
void GfxDevice::SetObjectMatrixBinding(int stage, const ObjectMatrixParam* table) {
  if (stage < 0 || stage >= kShaderStageCount) return;
  m_ObjectMatrixBindings[stage] = table ? table : kEmptyObjectMatrixTable;
}

// --- State ---------------------------------------------------------------------------------------

void GfxDevice::ForgetCachedState() {
  // Back to the values a new device starts with. The projection flip flag is left alone because
  // the stored projection matrix already carries that flip; clearing the flag alone would make the
  // next request to flip negate the matrix back.
  m_UserInvertedWinding = false;
  m_ForcedCullMode = kCullUnknown;
  ResetImmediateAttributes();
}

// The default hooks forget the cached state on both sides of a plug-in event, since a plug-in may
// change graphics state without the device noticing.
void GfxDevice::BeforePluginEvent() { ForgetCachedState(); }
void GfxDevice::AfterPluginEvent() { ForgetCachedState(); }
int32_t GfxDevice::GetApiLevel() const { return 0; }
void GfxDevice::SetDeviceValue(int32_t value) { m_DeviceValue = value; }

void GfxDevice::SetProjectionFlipY(bool flip) {
  // Negation undoes itself, so the matrix may be touched only when the flag really changes;
  // passing the same value twice would otherwise cancel the flip.
  if (flip == m_ProjectionFlipY) return;
  m_ProjectionFlipY = flip;
  m_BuiltinParamValues.GetWritableVectorParam(kShaderVecProjectionParams).x = flip ? -1.0f : 1.0f;
  Matrix4x4f& projection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
  projection.m_Data[5] = -projection.m_Data[5];
  projection.m_Data[13] = -projection.m_Data[13];
}

void GfxDevice::BlendBarrier() {}
void GfxDevice::SetGlobalStencilRefBits(uint32_t bits) { m_GlobalStencilRefBits = bits; }

// The bit with value 4 in the transform type selects mirrored winding: type 5 turns it on, type 3
// turns it off. It is set on every call, so a mirrored object does not affect the next one.
void GfxDevice::SetWorldMatrixWithScaleSign(const Matrix4x4f& matrix, int32_t transformType) {
  SetWorldMatrix(matrix);
  SetMirroredWinding((transformType & 4) != 0);
}

// Edits the matrix in place, and leaves it untouched when bit 0 of the options is set. The flip
// comes from the argument, not from the device's own flip flag.
void GfxDevice::AdjustProjectionForDevice(Matrix4x4f& matrix, uint32_t options, bool flip) const {
  if (options & 1) return;
  float* m = matrix.m_Data;
  // Storage is column by column, so elements 1, 5, 9 and 13 form the y row; negating all of them
  // negates clip-space y for any input point.
  if (flip) {
    m[1] = -m[1];
    m[5] = -m[5];
    m[9] = -m[9];
    m[13] = -m[13];
  }
  // Replaces the z row by half of z plus half of w, which maps clip depth from the range -w..w to
  // 0..w: z = -w becomes 0, z = 0 becomes w/2 and z = w stays w.
  for (int c = 0; c < 4; ++c) m[4 * c + 2] = 0.5f * m[4 * c + 2] + 0.5f * m[4 * c + 3];
}

void GfxDevice::SetLodFadeValue(float value) {
  float steps = std::floor(16.0f * value);
  float quantised = steps > 15.0f ? 15.0f / 16.0f : steps / 16.0f;
  m_BuiltinParamValues.SetVectorParam(kShaderVecLODFade, Vector4f(value, quantised, 0.0f, 0.0f));
}

// Falls back on copying, so a device that gains nothing from sharing the sheet needs no override.
void GfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& properties) {
  SetShaderPropertiesCopied(properties);
}

// The options are dropped here; a device that needs them has to override this operation.
GpuProgram* GfxDevice::CreateGpuProgram(int32_t programType, const char* source, size_t sourceSize,
                                        uint32_t /*options*/, CreateGpuProgramOutput& output) {
  return CreateGpuProgramOfType(programType, source, sourceSize, output);
}

// The program must have been allocated under the same memory label that is used to delete it. Null
// is accepted.
void GfxDevice::DestroyGpuProgram(GpuProgram* program) {
  if (program) DeleteWithLabel(program, kMemGfxDevice);
}

void GfxDevice::RegisterConstantBuffer(int32_t, int32_t) {}

// --- Buffers -------------------------------------------------------------------------------------

GfxBuffer* GfxDevice::CreateIndexBuffer() { return nullptr; }
GfxBuffer* GfxDevice::CreateVertexBuffer() { return nullptr; }
void GfxDevice::UpdateBuffer(GfxBuffer*, int32_t, int32_t, uint32_t, const void*, uint32_t) {}
void* GfxDevice::BeginBufferWrite(GfxBuffer*, uint32_t, uint32_t) { return nullptr; }
void GfxDevice::CommitBufferWrite(GfxBuffer*, uint32_t) {}
void GfxDevice::DeleteBuffer(GfxBuffer*) {}
VertexDeclaration* GfxDevice::GetVertexDeclaration(const VertexChannelLayout&) { return nullptr; }
void GfxDevice::DrawFromBuffers(GfxBuffer*, const VertexStreamSource*, int32_t, const DrawBuffersRange*, int32_t,
                                VertexDeclaration*, const VertexInputAssignment&) {}

// --- Statistics ----------------------------------------------------------------------------------

void GfxDevice::AddBatchStats(int32_t primitives, int32_t vertices, int32_t subDraws) {
  m_Stats.AddBatch(primitives, vertices, subDraws);
}
void GfxDevice::AddDrawCallStats(int32_t primitives, int32_t vertices, int32_t subDraws) {
  m_Stats.AddDrawCall(primitives, vertices, subDraws);
}
void GfxDevice::IncrementSetPassCalls() { m_Stats.AddSetPassCall(); }
void GfxDevice::ClearFrameStats() { m_Stats.ClearFrame(); }
void GfxDevice::BeginFrameStats() { m_Stats.BeginFrame(GetTimeSinceStartup()); }
void GfxDevice::EndFrameStats() { m_Stats.EndFrame(GetTimeSinceStartup()); }
void GfxDevice::SaveStats() { m_Stats.Save(); }
void GfxDevice::RestoreStats() { m_Stats.Restore(); }
void GfxDevice::SynchronizeStats() {}

// --- Shared data ---------------------------------------------------------------------------------

void GfxDevice::ReleaseSharedMeshData(SharedMeshData* data) {
  if (data) data->Release(kMemVertexData);
}
void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data) {
  if (data) data->Release(kMemTexture);
}
void GfxDevice::ReleaseRenderPassData(SharedRenderPassData* data) {
  if (data) data->Release(kMemMaterial);
}

BonePoseBuffer* GfxDevice::CreateBonePoseBuffer() { return nullptr; }
void GfxDevice::DeleteBonePoseBuffer(BonePoseBuffer*) {}
void GfxDevice::UpdateBonePoseBuffer(BonePoseBuffer*, const Matrix4x4f*, int32_t) {}
void GfxDevice::SkinVerticesOnGpu(const GpuSkinningArgs&) {}

// --- Surfaces ------------------------------------------------------------------------------------

RenderSurfaceHandle GfxDevice::CreateColorSurface(TextureID texture, int32_t width, int32_t height, int32_t samples,
                                                  int32_t volumeDepth, int32_t dimension, int32_t format,
                                                  uint32_t flags) {
  // The record arrives zeroed and sized for the concrete device. The common fields are filled in
  // before the object hook runs, so the hook can read its sizes and flags from them.
  RenderSurfaceBase* surface = AllocateSurfaceRecord(true);
  surface->textureID = texture;
  surface->width = width;
  surface->height = height;
  surface->volumeDepth = volumeDepth;
  surface->samples = samples > 0 ? samples : 1;
  surface->flags = flags;
  surface->dim = dimension;
  surface->backBuffer = 0;
  // A failed creation still returns a live handle. Callers recognise it by this flag, not by a
  // null object, and still have to destroy the surface to free its record.
  if (!CreateColorSurfaceObject(surface, format)) surface->flags |= kSurfaceNoStorage;
  return RenderSurfaceHandle(surface);
}

RenderSurfaceHandle GfxDevice::CreateDepthSurface(TextureID texture, int32_t width, int32_t height, int32_t samples,
                                                  int32_t dimension, int32_t depthFormat, uint32_t flags) {
  RenderSurfaceBase* surface = AllocateSurfaceRecord(false);
  surface->textureID = texture;
  surface->width = width;
  surface->height = height;
  // Depth surfaces take no volume depth from the caller and always have a single slice.
  surface->volumeDepth = 1;
  surface->samples = samples > 0 ? samples : 1;
  surface->flags = flags;
  surface->dim = dimension;
  surface->backBuffer = 0;
  if (!CreateDepthSurfaceObject(surface, depthFormat)) surface->flags |= kSurfaceNoStorage;
  return RenderSurfaceHandle(surface);
}

// Back buffers are refused, since their records belong to the device. The API object goes first
// because its hook still needs the record. Only the handle passed in is cleared; other copies of
// it are left dangling.
void GfxDevice::DestroySurface(RenderSurfaceHandle& surface) {
  if (!surface.object || surface.object->backBuffer) return;
  DestroySurfaceObject(surface.object);
  FreeSurfaceRecord(surface.object);
  surface.object = nullptr;
}

void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase*) {}
void GfxDevice::ResetContentTrackingOnBoundTargets() {}
void GfxDevice::ResetContentTrackingOnSurface(RenderSurfaceBase*) {}

// The size comes from colour target 0; with none bound the answer is 0, even if a depth surface is
// bound.
int32_t GfxDevice::GetCurrentTargetWidth() const {
  RenderSurfaceBase* surface = GetBoundColorSurface(0);
  return surface ? surface->width : 0;
}
int32_t GfxDevice::GetCurrentTargetHeight() const {
  RenderSurfaceBase* surface = GetBoundColorSurface(0);
  return surface ? surface->height : 0;
}
RenderSurfaceBase* GfxDevice::GetScreenColorSurface() const { return m_ScreenColorSurface; }
RenderSurfaceBase* GfxDevice::GetScreenDepthSurface() const { return m_ScreenDepthSurface; }

// Copies into the device's own records instead of replacing the pointers, so code that holds a
// screen surface pointer sees the new contents at the same address. A null argument leaves that
// record as it was.
void GfxDevice::SetScreenSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) {
  if (color && m_ScreenColorSurface) {
    CopySurfaceRecord(m_ScreenColorSurface, color);
    // The copy has just overwritten this mark with the source's value. It has to be set again, or
    // DestroySurface would accept the screen surface.
    m_ScreenColorSurface->backBuffer = 1;
  }
  if (depth && m_ScreenDepthSurface) {
    CopySurfaceRecord(m_ScreenDepthSurface, depth);
    m_ScreenDepthSurface->backBuffer = 1;
  }
}

RenderSurfaceBase* GfxDevice::AllocateSurfaceRecord(bool colorSurface) {
  // A concrete device may append its own fields, so the size is asked for at run time and never
  // falls below the common part.
  size_t size = GetSurfaceRecordSize(colorSurface);
  if (size < sizeof(RenderSurfaceBase)) size = sizeof(RenderSurfaceBase);
  void* block = AllocateMemory(size, kMemGfxDevice, 16, __FILE__, __LINE__);
  // No constructor runs on the record, so all-zero bytes must be a valid start for every field a
  // device appends. Likewise no destructor runs when FreeSurfaceRecord returns the memory.
  std::memset(block, 0, size);
  RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(block);
  surface->samples = 1;
  surface->colorSurface = colorSurface ? 1 : 0;
  return surface;
}

void GfxDevice::FreeSurfaceRecord(RenderSurfaceBase* surface) {
  if (surface) FreeMemory(surface, kMemGfxDevice);
}

// A bytewise copy, so pointers and API names in the record end up shared by both. The size follows
// the source's kind, so the destination must be a record of the same kind, colour or depth.
void GfxDevice::CopySurfaceRecord(RenderSurfaceBase* destination, const RenderSurfaceBase* source) {
  if (!destination || !source || destination == source) return;
  size_t size = GetSurfaceRecordSize(source->colorSurface != 0);
  if (size < sizeof(RenderSurfaceBase)) size = sizeof(RenderSurfaceBase);
  std::memcpy(static_cast<void*>(destination), source, size);
}

// The limit is inclusive and applies to each side separately; format and flags play no part in the
// default answer.
bool GfxDevice::IsRenderTargetSizeSupported(int32_t width, int32_t height, int32_t, uint32_t) const {
  int32_t limit = GetGpuCapabilities().maxRenderTextureSize;
  return width <= limit && height <= limit;
}

void GfxDevice::SetSurfaceFlags(RenderSurfaceBase*, uint32_t, uint32_t) {}

// --- Textures ------------------------------------------------------------------------------------

TextureID GfxDevice::AllocateTextureId() { return AllocateProcessTextureId(); }
void GfxDevice::ReleaseTextureId(TextureID) {}
void GfxDevice::AdoptExternalTexture(TextureID texture, void* nativeTexture, uint32_t) {
  TextureIdMapUpdate(texture, nativeTexture);
}
void GfxDevice::ForgetExternalTexture(TextureID texture) { TextureIdMapRemove(texture); }
SparseTextureInfo GfxDevice::CreateSparseTexture(TextureID, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return SparseTextureInfo();
}
void GfxDevice::UploadSparseTextureTile(TextureID, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t) {}

// --- Frames --------------------------------------------------------------------------------------

void GfxDevice::PresentFrame(const void*) { PresentBackBuffer(); }
// Asking for the dynamic vertex buffer creates it if needed, so this call can be its first use.
void GfxDevice::AdvanceDynamicVBOFrame(uint16_t frameParity) { GetDynamicVBO().NewFrame(frameParity); }
// With no recovery of its own, a device reports success, so callers do not wait for one.
bool GfxDevice::TryRecoverDevice() { return true; }
void GfxDevice::RenderThreadHook() {}
// The default fences are inert: each one is 0 and waiting on it returns at once, so they give no
// ordering guarantee.
uint32_t GfxDevice::InsertCpuFence() { return 0; }
uint32_t GfxDevice::GetNextCpuFence() const { return 0; }
void GfxDevice::WaitOnCpuFence(uint32_t) {}
void GfxDevice::TakeContextOnThisThread() {}
void GfxDevice::ReleaseContextFromThisThread() {}
void GfxDevice::ReservedHook() {}
void GfxDevice::SetActiveContext(void*) {}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias) {
  m_GlobalDepthBias = bias;
  m_GlobalSlopeDepthBias = slopeBias;
}

void GfxDevice::SetTextureDebugLabel(TextureID, const char*) {}
void GfxDevice::SetSurfaceDebugLabel(RenderSurfaceBase*, const char*) {}
void GfxDevice::SetBufferDebugLabel(GfxBuffer*, const char*) {}
void GfxDevice::SetProgramDebugLabel(GpuProgram*, const char*) {}
void GfxDevice::WakeRenderThread() {}
int32_t GfxDevice::GetDefaultTargetFormat() const { return 0; }
int32_t GfxDevice::GetDefaultHdrTargetFormat() const { return 2; }
void* GfxDevice::GetNativeDevicePointer() const { return nullptr; }
void* GfxDevice::GetNativeTexturePointer(TextureID) const { return nullptr; }

// A render event goes to every loaded native plug-in (PluginInterfaces.h).
void GfxDevice::BroadcastPluginEvent(int32_t eventId) { BroadcastPluginRenderEvent(eventId); }

// Both hooks run even when the callback is null. They are virtual, so a device that overrides them
// gets its own handling around each callback.
void GfxDevice::RunPluginEvent(PluginRenderEventFunc callback, int32_t eventId) {
  BeforePluginEvent();
  if (callback) callback(eventId);
  AfterPluginEvent();
}

// --- Compute -------------------------------------------------------------------------------------

ComputeBufferID GfxDevice::AllocateComputeBufferId() { return AllocateProcessComputeBufferId(); }
void GfxDevice::ReleaseComputeBufferId(ComputeBufferID) {}
void GfxDevice::SetComputeBufferData(ComputeBufferID, const void*, uint32_t) {}
// The default writes nothing to the destination, so callers must not read it as a result unless
// the device supports compute buffers.
void GfxDevice::GetComputeBufferData(ComputeBufferID, void*, uint32_t) {}
void GfxDevice::CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, uint32_t) {}
void GfxDevice::BindUnorderedTexture(int32_t, TextureID) {}
void GfxDevice::BindUnorderedBuffer(int32_t, ComputeBufferID) {}
void GfxDevice::UnbindUnorderedTargets() {}
bool GfxDevice::HasUnorderedTargets() const { return false; }
ComputeProgramHandle GfxDevice::CreateComputeProgram(const uint8_t*, uint32_t) { return nullptr; }
void GfxDevice::DestroyComputeProgram(ComputeProgramHandle&) {}
void GfxDevice::QueryComputeProgramResources(ComputeProgramHandle, ComputeKernelResources*,
                                             ComputeConstantBufferLayouts*, ComputeUniforms*, bool) {}
// The handle array is left unwritten here; callers that may meet a device without compute support
// should clear it beforehand.
void GfxDevice::CreateComputeConstantBuffers(uint32_t, const uint32_t*, ConstantBufferHandle*) {}
void GfxDevice::DestroyComputeConstantBuffers(uint32_t, ConstantBufferHandle*) {}
void GfxDevice::CreateComputeBuffer(ComputeBufferID, uint32_t, uint32_t, uint32_t) {}
void GfxDevice::DestroyComputeBuffer(ComputeBufferID) {}
void GfxDevice::UpdateComputeConstantBuffers(uint32_t, const ConstantBufferHandle*, uint32_t, uint32_t, const uint8_t*,
                                             const uint32_t*, const uint32_t*, const int32_t*) {}
void GfxDevice::BindComputeConstantBuffers(uint32_t, const ConstantBufferHandle*, uint32_t, uint32_t, const uint8_t*,
                                           const uint32_t*, const uint32_t*, const int32_t*) {}
void GfxDevice::SetComputeResources(const ComputeResources&) {}
void GfxDevice::PrepareComputeDispatch(ComputeProgramHandle) {}
void GfxDevice::DispatchComputeProgram(ComputeProgramHandle, uint32_t, uint32_t, uint32_t) {}
void GfxDevice::DrawWithoutBuffers(int32_t, uint32_t, uint32_t) {}
void GfxDevice::DrawWithoutBuffersIndirect(int32_t, ComputeBufferID, uint32_t) {}

// --- Displays and uploads ------------------------------------------------------------------------

void GfxDevice::SelectEyeBuffer(int32_t) {}
// No display module registers with this build, so the stereo forwards have no receiver.
void GfxDevice::StereoDeviceOpA(int32_t) {}
void GfxDevice::StereoDeviceOpB(int32_t) {}
void GfxDevice::StereoDeviceOpC(int32_t) {}
bool GfxDevice::GetReadyFlag() const { return true; }
uint64_t GfxDevice::GetDeviceIdentifier() const { return 0; }
bool GfxDevice::GetExtraDeviceFlag() const { return false; }
int32_t GfxDevice::SetActiveDisplay(int32_t) { return 0; }

// Runs a single upload step and ignores whether work remains, unlike WaitForAsyncUpload, which
// uses that answer to decide when to stop.
void GfxDevice::UpdateAsyncUploads(int32_t timeSliceMs, int32_t bufferSize) {
  RunAsyncUploadStep(timeSliceMs, bufferSize);
}

// Drives the uploads from the calling thread in short steps until the request leaves its pending
// state. The state is volatile because it changes outside this loop's own code. Since the wait can
// also end with the request still pending, a caller that needs the texture should look at the
// state again.
void GfxDevice::WaitForAsyncUpload(TextureID, const volatile int32_t* requestState, int32_t pendingState,
                                   int32_t bufferSize) {
  if (!requestState) return;
  // Without an upload manager, or once it has nothing pending, nothing could ever move the
  // request on: return instead of spinning forever.
  while (*requestState == pendingState) {
    if (!RunAsyncUploadStep(2, bufferSize)) return;
  }
}

void GfxDevice::CopyBuiltinParamBlockFrom(const GfxDevice& other) { m_BuiltinParamValues = other.m_BuiltinParamValues; }

// Blocks the calling thread until the jobs are done, then runs the function on that same thread
// before returning. An empty fence skips the wait, and a null function still leaves the wait in
// effect.
void GfxDevice::ExecuteAfterJobFence(GfxFenceCallback function, void* userData, JobCompletionToken& fence) {
  if (!fence.IsEmpty()) WaitForJobCompletion(fence);
  if (function) function(userData);
}

// --- Threadable device ---------------------------------------------------------------------------

void GfxThreadableDevice::SetShadersMainThread(const GpuProgramBinding[kShaderStageCount], const ShaderPropertySheet*,
                                               const void*) {
  ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxThreadableDevice::OnRenderThreadAttach(bool) {}
