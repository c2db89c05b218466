// Sections: Streams; Construction; Writing; State, matrices and viewport; Textures and programs;
// Frame, statistics and context; Queries answered by the real device; Creation.

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/CommandRingBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceClientCreator.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"

namespace {

// Shared by all clients in the process. SetShadersMainThread copies it to a local once per call;
// while it is null, parameter blocks are written with size 0.
GfxParameterSerializer s_ParameterSerializer = nullptr;

// Empties one of the intern maps and frees the records InternState allocated under the same label.
// The precreated records live in the client's own tables and are not in these maps.
template <class Record>
void FreeStateMap(Record& map) {
  for (auto& entry : map) DeleteWithLabel(entry.second, kMemGfxDevice);
  map.clear();
}

}  // namespace

// The caller owns the record and frees it under kMemGfxDevice, as the client's destructor does for
// the screen pair. The head starts as a one-sample 2D surface; a screen record gets its real
// surface later, in AttachRealDevice.
ClientSurfaceRecord* NewClientSurfaceRecord(bool color, bool screen) {
  ClientSurfaceRecord* record = NewWithLabel<ClientSurfaceRecord>(kMemGfxDevice);
  record->head = RenderSurfaceBase{};
  record->head.samples = 1;
  record->head.dim = kTexDim2D;
  record->head.colorSurface = color ? 1 : 0;
  record->head.backBuffer = screen ? 1 : 0;
  return record;
}

void SetGfxParameterSerializer(GfxParameterSerializer serializer) { s_ParameterSerializer = serializer; }
GfxParameterSerializer GetGfxParameterSerializer() { return s_ParameterSerializer; }

// The label must match the one in DestroyVertexDecl, which gives the declaration back to
// kMemGfxThread.
VertexDeclaration* ThreadedVertexDeclarationCache::CreateVertexDecl(const VertexChannelLayout& layout) {
  return NewWithLabel<ThreadedVertexDeclaration>(kMemGfxThread, layout);
}
void ThreadedVertexDeclarationCache::DestroyVertexDecl(VertexDeclaration* declaration) {
  DeleteWithLabel(declaration, kMemGfxThread);
}

// --- Streams -------------------------------------------------------------------------------------

ClientCommandStream::ClientCommandStream()
    : ring(NewWithLabel<CommandRingBuffer>(kMemGfxThread)), calledLists(kMemDynamicArray) {
  // Array members cannot take a label in the initializer list, so each one is replaced by an empty
  // array that carries it.
  for (auto& array : patches) array = dynamic_array<DisplayListPatch>(kMemDynamicArray);
}
ClientCommandStream::~ClientCommandStream() { DeleteWithLabel(ring, kMemGfxThread); }

// Resets the per-stream state but leaves the ring bytes, patches and called lists alone, so
// InitStreams can use it on a ring it has just created.
void ClientCommandStream::ClearFlags() {
  invalid = shadersSet = false;
  for (bool& flag : stageFlags) flag = false;
  stencilRefBits = 0;
}

// The patches hold absolute ring positions. Once the write position goes back to the start they
// would point into the next recording's bytes, so ring, patches and called lists are reset
// together.
void ClientCommandStream::ResetAfterRecording() {
  ClearFlags();
  ring->ResetWritePosition();
  for (auto& array : patches) array.clear();
  calledLists.clear();
}

// --- Construction --------------------------------------------------------------------------------

GfxDeviceClient::GfxDeviceClient(bool threaded, uint32_t flags)
    : m_Flags(flags), m_Threaded(threaded), m_Serializing(threaded), m_ParameterScratch(kMemGfxDevice) {
  // The table index is the write mask itself, 0 to 15, with the other blend fields at their
  // defaults. CreateBlendState relies on this when it indexes the table by mask.
  for (int mask = 0; mask < 16; ++mask)
    m_PrecreatedBlend[mask].sourceState.sourceState.renderTargetWriteMask = uint8_t(mask);
  // Indexed by [depthWrite][depthFunc], the same pair CreateDepthState looks up; with two write
  // values this makes 2 * kFuncCount records.
  for (int write = 0; write < 2; ++write)
    for (int func = 0; func < kFuncCount; ++func) {
      m_PrecreatedDepth[write][func].sourceState.sourceState.depthWrite = uint8_t(write);
      m_PrecreatedDepth[write][func].sourceState.sourceState.depthFunc = uint8_t(func);
    }
  // One record for each cull mode 0, 1 and 2, with the other fields as a value-initialized
  // GfxRasterState leaves them. CreateRasterState uses these for states without depth bias.
  for (int cull = 0; cull < 3; ++cull) {
    m_PrecreatedRaster[cull].sourceState.sourceState = GfxRasterState{};
    m_PrecreatedRaster[cull].sourceState.sourceState.cullMode = cull;
  }
  // Must come before the worker is made, because the worker is handed the ring of stream 0, and
  // that ring has to be set up by then.
  InitStreams();
  m_World = m_UnadjustedProjection = m_WorldView = Matrix4x4f::identity;
  BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
  builtins.SetMatrixParam(kShaderMatView, Matrix4x4f::identity);
  builtins.SetMatrixParam(kShaderMatProj, Matrix4x4f::identity);
  builtins.SetMatrixParam(kShaderMatViewProj, Matrix4x4f::identity);
  // An unthreaded client gets a worker too, since CreateThreadedGfxDeviceClient asks the worker
  // for the real device. Client-only and detached clients have none, so other code tests m_Worker
  // before using it.
  if (!(flags & (kGfxCreateClientOnly | kGfxCreateDetached)))
    m_Worker = NewWithLabel<GfxDeviceWorker>(kMemGfxThread, 4, m_Streams[0].ring);
  // The base class receives pointers to the heads only; the records stay owned by this client, and
  // the destructor unregisters them before freeing them.
  m_ScreenColor = NewClientSurfaceRecord(true, true);
  m_ScreenDepth = NewClientSurfaceRecord(false, true);
  SetScreenSurfaceRecords(&m_ScreenColor->head, &m_ScreenDepth->head);
}

// Stream 0 is the main stream that the worker reads; stream 1 collects display list recordings and
// grows as needed. The main ring is created only for a threaded client. The current stream and
// current writer must change together, as they do here, because flags and patches are kept per
// stream.
void GfxDeviceClient::InitStreams() {
  if (m_Threaded) {
    m_Streams[0].ring->Create(CommandRingBuffer::kModeThreaded, kMainRingSize);
    // Touch every page once now, so the first lap of recording does not take a page fault
    // every 4 KiB on the main thread.
    std::memset(m_Streams[0].ring->GetBuffer(), 0, kMainRingSize);
    m_Streams[0].ClearFlags();
  }
  m_Streams[1].ring->Create(CommandRingBuffer::kModeGrowable, 0);
  m_CurrentStream = &m_Streams[0];
  m_CurrentWriter = m_Streams[0].ring;
}

// Shuts down in dependency order: the base resources go while the stream and worker still exist,
// then the worker, and only then the records that queued commands may point to.
GfxDeviceClient::~GfxDeviceClient() {
  ReleaseBaseResources();
  if (m_Threaded && m_RealDevice) {
    // The shutdown command must reach the worker even if a recording is open or this thread holds
    // the context, so the main stream and serializing mode are put back first.
    m_CurrentStream = &m_Streams[0];
    m_CurrentWriter = m_Streams[0].ring;
    m_Serializing = true;
    Command(kGfxCmdShutdown);
    // Waits where a worker thread exists, so the commands queued ahead of the shutdown have run
    // before anything below is torn down.
    PublishAndWait();
  }
  m_Declarations.Clear();
  m_CurrentWriter = nullptr;
  m_CurrentStream = nullptr;
  // The worker joins its thread and destroys the real device before the rings go.
  if (m_Worker) DeleteWithLabel(m_Worker, kMemGfxThread);
  m_Worker = nullptr;
  // Create and set commands carry raw pointers to these records, so they may be freed only after
  // the worker is gone and nothing can read the stream any more.
  FreeStateMap(m_BlendMap);
  FreeStateMap(m_DepthMap);
  FreeStateMap(m_StencilMap);
  FreeStateMap(m_RasterMap);
  // The base class still points at the two heads; clearing that first keeps it from holding freed
  // memory.
  SetScreenSurfaceRecords(nullptr, nullptr);
  DeleteWithLabel(m_ScreenColor, kMemGfxDevice);
  DeleteWithLabel(m_ScreenDepth, kMemGfxDevice);
}

// Links the client to its real device, or to none. With null the client reports kRendererNone and
// device value 1, and its calls then change just its own cached state unless it is serializing.
void GfxDeviceClient::AttachRealDevice(GfxDevice* device) {
  if (!device) {
    m_RealDevice = nullptr;
    SetRendererType(kRendererNone);
    // The qualified call stores the value in the base class alone. The client's own override would
    // also forward it to the real device or write it to the stream.
    GfxDevice::SetDeviceValue(1);
    m_DeviceIdentifier = 0;
    return;
  }
  // Set before the context is taken, because TakeContextOnThisThread passes the request on to
  // m_RealDevice when there is one.
  m_RealDevice = device;
  SetRendererType(device->GetRenderer());
  GfxDevice::SetDeviceValue(device->GetDeviceValue());
  SetSecondDeviceValue(device->GetSecondDeviceValue());
  m_DeviceIdentifier = uint32_t(device->GetDeviceIdentifier());
  m_ScreenColor->real = device->GetScreenColorSurface();
  m_ScreenDepth->real = device->GetScreenDepthSurface();
  // The state objects below are created by direct calls from this thread, so the worker has to
  // give up the context first. On an unthreaded client this does nothing.
  TakeContextOnThisThread();
  // The three precreated tables are filled here, once. The Create functions later return these
  // records without writing a create command, so a record skipped here would be handed out with no
  // real state behind it.
  for (ClientRasterState& record : m_PrecreatedRaster)
    record.realState = device->CreateRasterState(record.sourceState.sourceState);
  for (auto& row : m_PrecreatedDepth)
    for (ClientDepthState& record : row) record.realState = device->CreateDepthState(record.sourceState.sourceState);
  for (ClientBlendState& record : m_PrecreatedBlend)
    record.realState = device->CreateBlendState(record.sourceState.sourceState);
  ReleaseContextFromThisThread();
}

// --- Writing -------------------------------------------------------------------------------------

void GfxDeviceClient::Command(uint32_t id) { WriteGfxCommandId(*m_CurrentWriter, id); }

// The id may end at a position that is not a multiple of 8, and the pointer then moves up. With
// the id at 16 the position becomes 20, four filler bytes follow and the pointer lies at 24; with
// the id at 20 the pointer follows directly at 24.
void GfxDeviceClient::CommandPointer(uint32_t id, const void* pointer) {
  WriteGfxCommandId(*m_CurrentWriter, id);
  WriteGfxPointer(*m_CurrentWriter, pointer);
}

void GfxDeviceClient::CommandI32(uint32_t id, int32_t value) { Command(id, value, false); }

// The object must stay alive until the worker runs the command. The reference dropped there is one
// the caller has just taken, as in SetShaderPropertiesShared, or one it gives up with the call.
void GfxDeviceClient::CommandDroppingReference(uint32_t id, const void* object) {
  // The worker drops one reference each time it runs the command: a display list replayed
  // more than once would drop more than was taken, so such a recording plays once only.
  if (m_RecordingDepth > 0) MarkInvalid();
  CommandPointer(id, object);
}

void GfxDeviceClient::Publish() {
  // The recording ring is never read by the worker: its bytes become a display list.
  if (m_CurrentWriter == m_Streams[0].ring && m_Threaded) m_CurrentWriter->CommitWrite();
}

// A wait needs a worker thread that can signal. Without one the callers skip the wait, or, like
// CreateGpuProgram, give up before writing anything.
bool GfxDeviceClient::CanWait() const { return m_Worker && m_Worker->HasThread() && !(m_Flags & kGfxCreateDetached); }

// Publishes and waits on the main stream, whichever stream is current. The command written last
// must be one that makes the worker signal completion. Callers that write through m_CurrentWriter
// therefore first check that it is the main ring; a command in a recording would not be read, and
// the wait would have nothing to answer it.
void GfxDeviceClient::PublishAndWait() {
  m_Streams[0].ring->CommitWrite();
  if (CanWait()) m_Worker->WaitForCompletion();
}

// Sends a block in one of three forms: its address, chunks, or plain bytes. No tag for the form is
// written, and the plain form does not carry its size, so the command's own record must let the
// worker work out both. With byPointer the data must stay valid until the worker has read it.
void GfxDeviceClient::WriteDataBlock(const void* data, uint32_t size, bool byPointer) {
  CommandRingBuffer& ring = *m_CurrentWriter;
  if (byPointer) {
    // Only a block larger than half the ring is chunked; one of exactly half still goes in one
    // piece. While recording, the ring grows, so even a large block stays contiguous there.
    WriteGfxPointer(ring, data);
  } else if (size > ring.GetHalfCapacity() && m_RecordingDepth == 0) {
    WriteGfxChunked(ring, data, size);
  } else {
    // Lets the worker start on what is already written, and so free room, before up to half the
    // ring is reserved in one piece.
    Publish();
    WriteGfxBytes(ring, data, size);
  }
  Publish();
}

// --- State, matrices and viewport ----------------------------------------------------------------

void GfxDeviceClient::ForgetCachedState() {
  GfxDevice::ForgetCachedState();
  m_World = m_UnadjustedProjection = m_WorldView = Matrix4x4f::identity;
  BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
  builtins.SetMatrixParam(kShaderMatView, Matrix4x4f::identity);
  builtins.SetMatrixParam(kShaderMatProj, Matrix4x4f::identity);
  builtins.SetMatrixParam(kShaderMatViewProj, Matrix4x4f::identity);
  // Sets the three dirty bits at once: 1 for world, 2 for view, 4 for projection.
  m_MatrixDirty = 7;
  // Most setters here end in this fork. While serializing, the call becomes a command; when the
  // client is unthreaded or this thread holds the context, it goes straight to the real device.
  // With neither, just the client's cached values change.
  if (m_Serializing)
    Command(kGfxCmdForgetCachedState);
  else if (m_RealDevice)
    m_RealDevice->ForgetCachedState();
}

int32_t GfxDeviceClient::GetApiLevel() const { return m_RealDevice ? m_RealDevice->GetApiLevel() : 0; }

void GfxDeviceClient::SetDeviceValue(int32_t value) {
  GfxDevice::SetDeviceValue(value);
  if (m_Serializing)
    CommandI32(kGfxCmdSetDeviceValue, value);
  else if (m_RealDevice)
    m_RealDevice->SetDeviceValue(value);
}

// On a timed frame, the bound surfaces that the clear touches are marked as cleared on the client
// side before the clear is sent. Empty colour slots are skipped.
void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) {
  if (TimingFrame()) {
    if (clearFlags & kGfxClearColor)
      for (int i = 0; i < m_BoundColorCount; ++i)
        if (RenderSurfaceBase* surface = GetBoundColorSurface(i))
          AsClientSurface(surface)->usage = kSurfaceUsageCleared;
    // Depth and stencil share one surface record, so clearing either one marks it.
    if ((clearFlags & (kGfxClearDepth | kGfxClearStencil)) && m_BoundDepth)
      AsClientSurface(m_BoundDepth)->usage = kSurfaceUsageCleared;
  }
  if (m_Serializing) {
    ClearRecord record{clearFlags, {color.r, color.g, color.b, color.a}, depth, int32_t(stencil)};
    Command(kGfxCmdClear, record, false);
    // Published at once, so the worker can begin the clear while this thread goes on writing.
    Publish();
  } else if (m_RealDevice) {
    m_RealDevice->Clear(clearFlags, color, depth, stencil);
  }
}

void GfxDeviceClient::SetProjectionFlipY(bool flip) {
  // An unchanged value writes no command. The comparison uses the base class copy, which is why
  // that copy is updated before the command goes out.
  if (flip == GetProjectionFlipY()) return;
  GfxDevice::SetProjectionFlipY(flip);
  if (m_Serializing)
    CommandI32(kGfxCmdSetProjectionFlipY, flip ? 1 : 0);
  else if (m_RealDevice)
    m_RealDevice->SetProjectionFlipY(flip);
}

void GfxDeviceClient::BlendBarrier() {
  if (m_Serializing)
    Command(kGfxCmdBlendBarrier);
  else if (m_RealDevice)
    m_RealDevice->BlendBarrier();
}

namespace {

// A new map record: recorded for the worker to create, or created at once.
template <class Record, class Desc, class Map, class Create>
const Record* InternState(Map& map, const Desc& desc, bool serializing, GfxDevice* real, Create create,
                          GfxDeviceClient& client, uint32_t id, CommandRingBuffer& writer) {
  // Equal descriptions share one record. The second request for the same state returns the pointer
  // stored by the first and writes nothing to the stream.
  auto found = map.find(desc);
  if (found != map.end()) return found->second;
  // The record is allocated apart from the map, so its address stays fixed as the map grows. That
  // matters because commands and callers keep the raw pointer.
  Record* record = NewWithLabel<Record>(kMemGfxDevice);
  record->sourceState.sourceState = desc;
  map.emplace(desc, record);
  if (serializing) {
    // The worker fills in realState when it reaches this command; the caller gets the record
    // without waiting. A set command written later to the same stream is read after it, so the
    // real state exists by then.
    WriteGfxCommandId(writer, id);
    WriteGfxPointer(writer, record);
    client.Publish();
  } else if (real) {
    record->realState = create(*real, desc);
  }
  return record;
}

// Compares seven bytes starting at srcBlend, so those fields must stay adjacent in GfxBlendState.
// The write mask is left out because the caller checks it separately.
bool IsDefaultBlendWithMask(const GfxBlendState& state) {
  GfxBlendState reference;
  // The factor, operation and coverage bytes; the reserved bytes are not compared.
  return std::memcmp(&state.srcBlend, &reference.srcBlend, 7) == 0;
}

}  // namespace

// Precreated records are indexed only within their ranges; other values go through the map.
const DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state) {
  // Four bytes are read from the mask onward, so on a little-endian machine a non-zero byte behind
  // the mask's own also rules out the table. Mask 15 followed by zeros gives 15 and picks entry
  // 15; with a 1 in the next byte the word is 271 and the state goes to the map.
  uint32_t maskWord;
  std::memcpy(&maskWord, &state.renderTargetWriteMask, 4);
  if (m_PrecreationEnabled && maskWord < 16 && IsDefaultBlendWithMask(state))
    return &m_PrecreatedBlend[maskWord].sourceState;
  auto create = [](GfxDevice& d, const GfxBlendState& s) { return d.CreateBlendState(s); };
  return &InternState<ClientBlendState>(m_BlendMap, state, m_Serializing, m_RealDevice, create, *this,
                                        kGfxCmdCreateBlendState, *m_CurrentWriter)
              ->sourceState;
}

const DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state) {
  // Both fields are checked because they index the table directly. The caller receives the address
  // of sourceState, which RealState later turns back into the whole record.
  if (m_PrecreationEnabled && state.depthWrite < 2 && state.depthFunc < kFuncCount)
    return &m_PrecreatedDepth[state.depthWrite][state.depthFunc].sourceState;
  auto create = [](GfxDevice& d, const GfxDepthState& s) { return d.CreateDepthState(s); };
  return &InternState<ClientDepthState>(m_DepthMap, state, m_Serializing, m_RealDevice, create, *this,
                                        kGfxCmdCreateDepthState, *m_CurrentWriter)
              ->sourceState;
}

// There is no precreated table for stencil states, so each new description makes a map record and,
// while serializing, a create command.
const DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state) {
  auto create = [](GfxDevice& d, const GfxStencilState& s) { return d.CreateStencilState(s); };
  return &InternState<ClientStencilState>(m_StencilMap, state, m_Serializing, m_RealDevice, create, *this,
                                          kGfxCmdCreateStencilState, *m_CurrentWriter)
              ->sourceState;
}

const DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state) {
  // A state with any depth bias, or with a cull mode outside 0 to 2, goes to the map. Cull mode 2
  // with both biases zero returns entry 2 of the table.
  if (m_PrecreationEnabled && state.depthBias == 0 && state.slopeScaledDepthBias == 0.0f && state.cullMode >= 0 &&
      state.cullMode < 3)
    return &m_PrecreatedRaster[state.cullMode].sourceState;
  auto create = [](GfxDevice& d, const GfxRasterState& s) { return d.CreateRasterState(s); };
  return &InternState<ClientRasterState>(m_RasterMap, state, m_Serializing, m_RealDevice, create, *this,
                                         kGfxCmdCreateRasterState, *m_CurrentWriter)
              ->sourceState;
}

namespace {
// The record behind a state object the client handed out (its description comes first).
template <class Record, class Real>
const Real* RealState(const Real* state) {
  // The cast works only while sourceState is the first member of the record, and only for pointers
  // handed out by this client's Create functions. Null passes through as null.
  return state ? reinterpret_cast<const Record*>(state)->realState : nullptr;
}
}  // namespace

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state) {
  // The stream carries the client record and not the real state: the create command may still be
  // queued, so realState must be looked up by the worker at replay and not read here.
  if (m_Serializing)
    CommandPointer(kGfxCmdSetBlendState, state);
  else if (m_RealDevice)
    m_RealDevice->SetBlendState(RealState<ClientBlendState>(state));
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state) {
  if (m_Serializing)
    CommandPointer(kGfxCmdSetRasterState, state);
  else if (m_RealDevice)
    m_RealDevice->SetRasterState(RealState<ClientRasterState>(state));
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state) {
  if (m_Serializing)
    CommandPointer(kGfxCmdSetDepthState, state);
  else if (m_RealDevice)
    m_RealDevice->SetDepthState(RealState<ClientDepthState>(state));
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int32_t stencilRef) {
  if (m_Serializing) {
    WriteGfxCommandId(*m_CurrentWriter, kGfxCmdSetStencilState);
    // One 12-byte record, aligned for its pointer: the state record in bytes 0 to 7, the reference
    // value in bytes 8 to 11. The reader must ask for the same 12 bytes in one go to stay in step.
    uint8_t* record = static_cast<uint8_t*>(ReserveGfxRecord(*m_CurrentWriter, 12, true));
    const uint64_t proxy = reinterpret_cast<uintptr_t>(state);
    std::memcpy(record, &proxy, 8);
    std::memcpy(record + 8, &stencilRef, 4);
  } else if (m_RealDevice) {
    m_RealDevice->SetStencilState(RealState<ClientStencilState>(state), stencilRef);
  }
}

// Writes no command. The bits are kept in the base class and in the current stream, so a recording
// has its own value, which ClearFlags sets back to 0.
void GfxDeviceClient::SetGlobalStencilRefBits(uint32_t bits) {
  GfxDevice::SetGlobalStencilRefBits(bits);
  m_CurrentStream->stencilRefBits = bits;
}

void GfxDeviceClient::SetSrgbConversionOnWrite(bool enable) {
  m_SrgbWrite = enable;
  if (m_Serializing)
    CommandI32(kGfxCmdSetSrgbConversionOnWrite, enable ? 1 : 0);
  else if (m_RealDevice)
    m_RealDevice->SetSrgbConversionOnWrite(enable);
}

void GfxDeviceClient::SetInvertedWinding(bool inverted) {
  SetUserInvertedWinding(inverted);
  if (m_Serializing)
    CommandI32(kGfxCmdSetInvertedWinding, inverted ? 1 : 0);
  else if (m_RealDevice)
    m_RealDevice->SetInvertedWinding(inverted);
}

void GfxDeviceClient::SetForcedCullMode(int32_t cullMode) {
  StoreForcedCullMode(cullMode);
  if (m_Serializing)
    CommandI32(kGfxCmdSetForcedCullMode, cullMode);
  else if (m_RealDevice)
    m_RealDevice->SetForcedCullMode(cullMode);
}

void GfxDeviceClient::SetWireframe(bool wireframe) {
  m_Wireframe = wireframe;
  if (m_Serializing)
    CommandI32(kGfxCmdSetWireframe, wireframe ? 1 : 0);
  else if (m_RealDevice)
    m_RealDevice->SetWireframe(wireframe);
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix) {
  m_World = matrix;
  // Marks the stored world-view product as stale; it is computed again on the next read and not
  // here.
  m_MatrixDirty |= 1;
  if (m_Serializing)
    Command(kGfxCmdSetWorldMatrix, matrix, false);
  else if (m_RealDevice)
    m_RealDevice->SetWorldMatrix(matrix);
}

// Setting the view also resets the world matrix to identity, so a caller that needs another world
// matrix must set it after the view.
void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix) {
  BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
  builtins.SetMatrixParam(kShaderMatView, matrix);
  // The product uses the projection stored at this moment, so the projection has to be set before
  // the view for it to be part of the result.
  builtins.SetMatrixParam(kShaderMatViewProj, builtins.GetMatrixParam(kShaderMatProj) * matrix);
  m_World = Matrix4x4f::identity;
  m_MatrixDirty |= 3;
  if (m_Serializing)
    Command(kGfxCmdSetViewMatrix, matrix, false);
  else if (m_RealDevice)
    m_RealDevice->SetViewMatrix(matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix) {
  m_UnadjustedProjection = matrix;
  // The devices of this build program the projection as given (no device adjustment).
  GetBuiltinParamValues().SetMatrixParam(kShaderMatProj, matrix);
  // The world-view product does not depend on the projection, so bit 4 alone does not make
  // GetWorldViewMatrix recompute.
  m_MatrixDirty |= 4;
  if (m_Serializing)
    Command(kGfxCmdSetProjectionMatrix, matrix, false);
  else if (m_RealDevice)
    m_RealDevice->SetProjectionMatrix(matrix);
}

// Multiplies on demand. Setting the view and then the world leaves bits 1 and 2 set; the first
// read multiplies once and clears both, and later reads return the stored matrix. The returned
// reference is to that member, so its content changes when a later read recomputes it.
const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix() const {
  if (m_MatrixDirty & 3) {
    m_WorldView = BaseView() * m_World;
    m_MatrixDirty &= ~3u;
  }
  return m_WorldView;
}

const Matrix4x4f& GfxDeviceClient::BaseView() const { return GetBuiltinParamValues().GetMatrixParam(kShaderMatView); }
const Matrix4x4f& GfxDeviceClient::GetViewMatrix() const { return BaseView(); }
const Matrix4x4f& GfxDeviceClient::GetDeviceProjectionMatrix() const {
  return GetBuiltinParamValues().GetMatrixParam(kShaderMatProj);
}

void GfxDeviceClient::SetLodFadeValue(float value) {
  GfxDevice::SetLodFadeValue(value);
  if (m_Serializing)
    Command(kGfxCmdSetLodFadeValue, value, false);
  else if (m_RealDevice)
    m_RealDevice->SetLodFadeValue(value);
}

void GfxDeviceClient::SetMirroredWinding(bool mirrored) {
  if (m_Serializing) {
    WriteGfxCommandId(*m_CurrentWriter, kGfxCmdSetMirroredWinding);
    uint8_t* field = static_cast<uint8_t*>(ReserveGfxRecord(*m_CurrentWriter, 4, false));
    field[0] = mirrored ? 1 : 0;  // the other three bytes carry nothing
  } else if (m_RealDevice) {
    m_RealDevice->SetMirroredWinding(mirrored);
  }
}

void GfxDeviceClient::SetViewport(const RectInt& rect) {
  m_Viewport = rect;
  if (m_Serializing)
    Command(kGfxCmdSetViewport, rect, false);
  else if (m_RealDevice)
    m_RealDevice->SetViewport(rect);
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect) {
  m_Scissor = rect;
  m_ScissorState = 1;
  if (m_Serializing)
    Command(kGfxCmdSetScissorRect, rect, false);
  else if (m_RealDevice)
    m_RealDevice->SetScissorRect(rect);
}

void GfxDeviceClient::DisableScissor() {
  // The last rectangle stays in m_Scissor; just the flag changes. SetScissorRect turns the flag on
  // again.
  m_ScissorState = 0;
  if (m_Serializing)
    Command(kGfxCmdDisableScissor);
  else if (m_RealDevice)
    m_RealDevice->DisableScissor();
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias) {
  GfxDevice::SetGlobalDepthBias(bias, slopeBias);
  if (m_Serializing) {
    // Two 4-byte fields need no 8-byte alignment, so they are written without filler and the
    // reader must not skip any.
    const float record[2] = {bias, slopeBias};
    WriteGfxCommandId(*m_CurrentWriter, kGfxCmdSetGlobalDepthBias);
    WriteGfxBytes(*m_CurrentWriter, record, sizeof(record));
  } else if (m_RealDevice) {
    m_RealDevice->SetGlobalDepthBias(bias, slopeBias);
  }
}

// --- Textures and programs -----------------------------------------------------------------------

void GfxDeviceClient::BindTextures(int32_t stage, int32_t count, const GfxTextureBinding* bindings) {
  if (m_Serializing) {
    const int32_t head[2] = {stage, count};
    WriteGfxCommandId(*m_CurrentWriter, kGfxCmdBindTextures);
    // Head and array are two separate reservations, and the reader has to make the same two, since
    // the ring may wrap between them. With a count of zero or less the head goes out alone.
    WriteGfxBytes(*m_CurrentWriter, head, sizeof(head));
    if (count > 0) WriteGfxBytes(*m_CurrentWriter, bindings, uint32_t(count) * sizeof(GfxTextureBinding));
  } else if (m_RealDevice) {
    m_RealDevice->BindTextures(stage, count, bindings);
  }
}

void GfxDeviceClient::SetTextureParams(const GfxTextureParams& params) {
  if (m_Threaded || m_Serializing) {
    Command(kGfxCmdSetTextureParams, params, false);
    Publish();
  } else if (m_RealDevice) {
    m_RealDevice->SetTextureParams(params);
  }
}

// Copies the sheet's content, so the caller may change or free the sheet after the call. The
// 64-bit size comes first, aligned to 8; an empty sheet sends just the size.
void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties) {
  if (m_Serializing) {
    // The flat copy goes straight into the stream; the worker views it there in place.
    const size_t size = properties.GetFlattenedSize();
    CommandRingBuffer& ring = *m_CurrentWriter;
    WriteGfxCommandId(ring, kGfxCmdSetShaderPropertiesCopied);
    WriteGfxU64(ring, size);
    if (size) properties.WriteFlattened(ring.GetWriteDataPointer(uint32_t(size), 4));
  } else if (m_RealDevice) {
    m_RealDevice->SetShaderPropertiesCopied(properties);
  }
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& properties) {
  if (m_Serializing) {
    // The worker drops this reference once the device has taken the sheet.
    const_cast<ShaderPropertySheet&>(properties).AddRef();
    // The reference has to be taken before this line: once the command is published the worker may
    // run it and drop the reference straight away.
    CommandDroppingReference(kGfxCmdSetShaderPropertiesShared, &properties);
  } else if (m_RealDevice) {
    m_RealDevice->SetShaderPropertiesShared(properties);
  }
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(int32_t programType, const char* source, size_t sourceSize,
                                              uint32_t options, CreateGpuProgramOutput& output) {
  // Forwarded when not threaded or while this thread holds the context.
  if (!m_Threaded || !m_Serializing)
    return m_RealDevice ? m_RealDevice->CreateGpuProgram(programType, source, sourceSize, options, output) : nullptr;
  // Checked before anything is written, because the command carries the address of a local
  // variable and nobody would answer it without a worker thread.
  if (!CanWait()) return nullptr;
  // Always the main stream, and the caller waits for the answer.
  GfxProgramReply reply;
  reply.output = &output;
  // The source text, the output and the reply are passed by address and not copied. They stay
  // valid because this function does not return until the worker is done with the command.
  CreateProgramRecord record{programType, 0,       reinterpret_cast<uintptr_t>(source), int32_t(sourceSize),
                             0,           options, reinterpret_cast<uintptr_t>(&reply)};
  // A recording is not read until its list is played, so a request placed there could not be
  // answered while this function waits.
  CommandRingBuffer& main = *m_Streams[0].ring;
  WriteGfxCommandId(main, kGfxCmdCreateGpuProgram);
  WriteGfxRecord(main, record, true);
  PublishAndWait();
  // Orders the read of the reply after the wait, so the program pointer the worker stored is the
  // one returned.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  return reply.program;
}

// Binds one program per stage slot and serializes its parameters into a block. It updates the
// stage flags of the current stream, then takes one of three ways: a command while serializing,
// the real device's own version when that device is not threadable, or the same blocks handed
// directly to a threadable device. Null bindings unbind all stages.
void GfxDeviceClient::SetShadersMainThread(const GpuProgramBinding bindings[kShaderStageCount],
                                           const ShaderPropertySheet* properties, const void* extraData) {
  ClientCommandStream& stream = *m_CurrentStream;
  GpuProgram* programs[kShaderStageCount] = {};
  const ShaderSubProgram* subPrograms[kShaderStageCount] = {};
  for (int i = 0; i < kShaderStageCount; ++i) {
    stream.stageFlags[i] = false;
    programs[i] = bindings ? bindings[i].program : nullptr;
    subPrograms[i] = programs[i] ? bindings[i].subProgram : nullptr;
  }
  for (int i = 0; i < kShaderStageCount; ++i) {
    if (!programs[i]) continue;
    // A flag is set when the program's kind matches its slot. A program of kind
    // kGpuProgramStageAll sets flags 1 and 2 whichever slot holds it; another kind in the wrong
    // slot sets none.
    const int32_t kind = programs[i]->GetStageKind();
    if (kind == i) stream.stageFlags[i] = true;
    if (kind == kGpuProgramStageAll) stream.stageFlags[1] = stream.stageFlags[2] = true;
  }
  stream.shadersSet = true;
  const GfxParameterSerializer serializer = s_ParameterSerializer;
  if (m_Serializing) {
    CommandRingBuffer& ring = *m_CurrentWriter;
    WriteGfxCommandId(ring, kGfxCmdSetShadersMainThread);
    // The 96 bytes hold the program pointers from offset 0 and the subprogram pointers from offset
    // 48, 8 bytes per slot. Slot 2 has its program at 16 and its subprogram at 64. The fixed
    // offsets fit exactly six stages.
    uint8_t* record = static_cast<uint8_t*>(ReserveGfxRecord(ring, 96, true));
    for (int i = 0; i < kShaderStageCount; ++i) {
      const uint64_t program = reinterpret_cast<uintptr_t>(programs[i]);
      const uint64_t sub = reinterpret_cast<uintptr_t>(subPrograms[i]);
      std::memcpy(record + 8 * i, &program, 8);
      std::memcpy(record + 48 + 8 * i, &sub, 8);
    }
    // A block follows only for a slot with a program, in slot order. The reader has to skip the
    // null slots of the record in the same way or it would lose its place.
    for (int i = 0; i < kShaderStageCount; ++i) {
      if (!programs[i]) continue;
      // The scratch array is reused across slots and calls, so it must be emptied first or a block
      // would begin with the previous program's bytes.
      m_ParameterScratch.clear();
      const bool recording = m_RecordingDepth > 0;
      GpuProgramPatchLists patches;
      bool unpatchable = false;
      if (serializer)
        serializer(bindings[i], properties, extraData, m_ParameterScratch, recording ? &patches : nullptr,
                   &unpatchable);
      // One unpatchable block is enough to mark the whole recording invalid, and a later good
      // block does not undo it.
      stream.invalid |= unpatchable;
      const uint32_t size = uint32_t(m_ParameterScratch.size());
      // The ring position the block will have, taken before its size word is written; the 4 skips
      // that word. At position 200 the size fills 200 to 203, the block starts at 204, and a patch
      // with byteOffset 16 is recorded at 220. Nothing else may be written to the ring in between.
      const uint64_t blockStart = uint64_t(ring.GetWritePosition()) + 4;
      if (recording) {
        // Turns a patch relative to the program's block into one relative to the stream, sorted by
        // kind, so values in the recorded bytes can be replaced later by property id.
        auto add = [&](DisplayListPatchKind kind, const GpuProgramPatch& patch, int32_t b0, int32_t b1) {
          DisplayListPatch entry;
          CacheDisplayListPatchOffset(entry, kind, patch.nameId, properties);
          entry.propertyId = patch.nameId;
          entry.position = blockStart + patch.byteOffset;
          entry.binding0 = b0;
          entry.binding1 = b1;
          stream.patches[kind].push_back(entry);
        };
        for (const GpuProgramPatch& p : patches.floats) add(kPatchFloat, p, 0, 0);
        for (const GpuProgramPatch& p : patches.vectors) add(kPatchVector, p, 0, 0);
        for (const GpuProgramPatch& p : patches.matrices) add(kPatchMatrix, p, 0, 0);
        // Texture patches also carry the unit and sampler they feed; the other kinds leave both
        // bindings at 0.
        for (const GpuProgramTexturePatch& p : patches.textures)
          add(kPatchTexture, p.patch, p.textureUnit, p.samplerIndex);
        for (const GpuProgramPatch& p : patches.buffers) add(kPatchBuffer, p, 0, 0);
      }
      // Written even when it is 0, so the reader finds a size for each bound program. The bytes
      // behind it take up a multiple of 4.
      ring.WriteValue<uint32_t>(size);
      WriteGfxBytes(ring, m_ParameterScratch.data(), size);
    }
    return;
  }
  if (!m_RealDevice) return;
  if (!m_RealDevice->IsThreadable()) {
    m_RealDevice->SetShadersMainThread(bindings, properties, extraData);
    return;
  }
  // These arrays own the blocks and must live until SetShaders returns, since the device gets bare
  // pointers into them. Slots without a program keep a null pointer.
  dynamic_array<uint8_t> blocks[kShaderStageCount];
  const uint8_t* blockPointers[kShaderStageCount] = {};
  for (int i = 0; i < kShaderStageCount; ++i) {
    blocks[i] = dynamic_array<uint8_t>(kMemTempAlloc);
    if (!programs[i]) continue;
    bool unpatchable = false;
    // Nothing is recorded on this path, so no patch lists are asked for and the unpatchable answer
    // is not used.
    if (serializer) serializer(bindings[i], properties, extraData, blocks[i], nullptr, &unpatchable);
    blockPointers[i] = blocks[i].data();
  }
  // The cast is valid because IsThreadable was tested above.
  static_cast<GfxThreadableDevice*>(m_RealDevice)->SetShaders(programs, subPrograms, blockPointers);
}

// Answers from the current stream, so during a recording it reflects the shaders set in that
// recording. A stage outside the range counts as not bound.
bool GfxDeviceClient::IsProgramStageBound(int32_t stage) const {
  return stage >= 0 && stage < kShaderStageCount && m_CurrentStream->stageFlags[stage];
}

void GfxDeviceClient::RestoreStageFlags(const bool flags[kShaderStageCount]) {
  for (int i = 0; i < kShaderStageCount; ++i) m_CurrentStream->stageFlags[i] = flags[i];
}

void GfxDeviceClient::DestroySubProgram(ShaderSubProgram* subProgram) {
  if (m_Serializing) {
    // Replaying a recording twice would destroy the same subprogram twice, so the stream is marked
    // invalid before the command is written.
    MarkInvalid();
    CommandPointer(kGfxCmdDestroySubProgram, subProgram);
  } else if (m_RealDevice) {
    m_RealDevice->DestroySubProgram(subProgram);
  }
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program) {
  // Goes to the main stream even during a recording, so the program is destroyed once and not each
  // time a list is played. A thread that owns the device destroys it directly instead.
  if (m_Threaded && !IsOnRenderThreadDeviceOwner()) {
    WriteGfxCommandId(*m_Streams[0].ring, kGfxCmdDestroyGpuProgram);
    WriteGfxPointer(*m_Streams[0].ring, program);
    m_Streams[0].ring->CommitWrite();
  } else if (m_RealDevice) {
    m_RealDevice->DestroyGpuProgram(program);
  }
}

void GfxDeviceClient::RegisterConstantBuffer(int32_t nameId, int32_t byteSize) {
  if (m_Serializing) {
    const int32_t record[2] = {nameId, byteSize};
    WriteGfxCommandId(*m_CurrentWriter, kGfxCmdRegisterConstantBuffer);
    WriteGfxBytes(*m_CurrentWriter, record, sizeof(record));
  } else if (m_RealDevice) {
    m_RealDevice->RegisterConstantBuffer(nameId, byteSize);
  }
}

// --- Frame, statistics and context ---------------------------------------------------------------

bool GfxDeviceClient::HandlesFrameStatsReset() const {
  return m_Threaded || (m_RealDevice && m_RealDevice->HandlesFrameStatsReset());
}

void GfxDeviceClient::BeginFrame() {
  SetInsideFrame(true);
  if (m_Serializing) {
    // Keeps the main thread from running ahead of presentation: it waits here for the present that
    // asked for a signal. The flag falls only after a real wait, because it also decides whether
    // the next present signals.
    if (m_PresentOutstanding && CanWait()) {
      m_Worker->WaitForPresent();
      m_PresentOutstanding = false;
    }
    Command(kGfxCmdBeginFrame);
  } else if (m_RealDevice) {
    m_RealDevice->BeginFrame();
  }
  if (m_RealDevice) m_DeviceIdentifier = uint32_t(m_RealDevice->GetDeviceIdentifier());
}

void GfxDeviceClient::EndFrame() {
  // An EndFrame without a matching BeginFrame does nothing, so no unpaired command reaches the
  // stream.
  if (!IsInsideFrame()) return;
  SetInsideFrame(false);
  if (m_Serializing)
    Command(kGfxCmdEndFrame);
  else if (m_RealDevice)
    m_RealDevice->EndFrame();
}

void GfxDeviceClient::PresentFrame(const void* presentParams) {
  m_ScreenColor->usage = m_ScreenDepth->usage = kSurfaceUsageNone;
  if (!m_Serializing) {
    if (m_RealDevice) presentParams ? m_RealDevice->PresentFrame(presentParams) : m_RealDevice->PresentBackBuffer();
    return;
  }
  // Only the first present since the last wait asks for a signal. Two presents in a row send 1 and
  // then 0, which matches the single wait in BeginFrame; a second signal would let a later wait
  // return too early.
  const bool signal = !m_PresentOutstanding;
  m_PresentOutstanding = true;
  ++m_PresentsIssued;
  WriteGfxCommandId(*m_CurrentWriter, kGfxCmdPresentFrame);
  // Byte 0 says whether to signal, byte 1 whether parameters follow, bytes 2 and 3 are zero, and
  // the running present number fills bytes 4 to 7.
  uint8_t* record = static_cast<uint8_t*>(ReserveGfxRecord(*m_CurrentWriter, 8, false));
  record[0] = signal ? 1 : 0;
  record[1] = presentParams ? 1 : 0;
  record[2] = record[3] = 0;
  const int32_t number = int32_t(m_PresentsIssued);
  std::memcpy(record + 4, &number, 4);
  // The parameters are copied, so the caller's block need not outlive the call, but it must hold
  // at least 36 readable bytes.
  if (presentParams) WriteGfxBytes(*m_CurrentWriter, presentParams, 36);
  Publish();
}

void GfxDeviceClient::AdvanceDynamicVBOFrame(uint16_t frameParity) {
  if (m_Threaded && m_Serializing) {
    CommandI32(kGfxCmdAdvanceDynamicVBOFrame, frameParity);
    Publish();
  } else if (m_RealDevice) {
    m_RealDevice->AdvanceDynamicVBOFrame(frameParity);
  }
}

bool GfxDeviceClient::CanRenderFrame() const { return !m_RealDevice || m_RealDevice->CanRenderFrame(); }

bool GfxDeviceClient::TryRecoverDevice() {
  // Also guarantees a real device for the code below: without one CanRenderFrame returns true and
  // the function ends here.
  if (CanRenderFrame()) return true;
  EndAllGeometryJobs();
  const bool inside = IsInsideFrame();
  // The frame is closed before the context is taken, so on a threaded client the end command has
  // run by the time this thread touches the device. The frame is reopened only if recovery
  // succeeds; after a failure it stays closed.
  if (inside) EndFrame();
  TakeContextOnThisThread();
  const bool recovered = m_RealDevice->TryRecoverDevice();
  ReleaseContextFromThisThread();
  if (inside && recovered) BeginFrame();
  return recovered;
}

void GfxDeviceClient::RenderThreadHook() {
  // The test against this prevents endless recursion when the client itself is registered as the
  // render thread's device.
  if (GfxDevice* device = GetRenderThreadGfxDevice(); device && device != this) device->RenderThreadHook();
}

void GfxDeviceClient::WaitForGpuIdle() {
  if (m_Serializing) {
    Command(kGfxCmdWaitForGpuIdle);
    // In a recording the command is just stored and takes effect when the list is played; waiting
    // now would be pointless, because the worker does not read that ring.
    if (m_CurrentWriter == m_Streams[0].ring) PublishAndWait();
  } else if (m_RealDevice) {
    m_RealDevice->WaitForGpuIdle();
  }
}

// Fences are numbered by counting: the first call returns 1, and GetNextCpuFence then gives 2. The
// command goes to the main stream, which keeps this count in step with the worker's. An unthreaded
// client returns 0.
uint32_t GfxDeviceClient::InsertCpuFence() {
  if (!m_Threaded) return 0;
  WriteGfxCommandId(*m_Streams[0].ring, kGfxCmdInsertCpuFence);
  m_Streams[0].ring->CommitWrite();
  return ++m_FencesInserted;
}

uint32_t GfxDeviceClient::GetNextCpuFence() const { return m_Threaded ? m_FencesInserted + 1 : 0; }

void GfxDeviceClient::WaitOnCpuFence(uint32_t fence) {
  if (!m_Threaded) return;
  // The signed difference keeps the test right when the counter wraps. With 5 fences inserted,
  // fence 5 gives 0 and waits, while fence 6 gives 1 and is refused. With the counter wrapped to
  // 2, fence 0xFFFFFFFF gives -3 and still counts as inserted.
  if (int32_t(fence - m_FencesInserted) < 1) {
    if (CanWait()) m_Worker->WaitForCpuFence(fence);
  } else {
    ErrorString("CPU fence is invalid or very old!");
  }
}

// The context commands always go to the main stream: the worker must see them even while a
// display list is being recorded.
void GfxDeviceClient::TakeContextOnThisThread() {
  if (!m_Threaded) return;
  // Calls nest: only the outermost one moves the context, and inner ones just raise the count.
  // Each take needs its own release.
  if (m_ContextNesting++ != 0) return;
  WriteGfxCommandId(*m_Streams[0].ring, kGfxCmdTakeContextFromRenderThread);
  // The worker must have let go of the context before this thread claims it, hence the wait. It
  // also runs the main stream commands written earlier, so direct calls made afterwards see their
  // effects.
  PublishAndWait();
  if (m_RealDevice) m_RealDevice->TakeContextOnThisThread();
  ClaimRenderThreadDeviceOwnership();
  // Comes last: from here on the setters call the real device directly, which is allowed only once
  // this thread holds the context.
  m_Serializing = false;
}

void GfxDeviceClient::ReleaseContextFromThisThread() {
  if (!m_Threaded || m_ContextNesting == 0) return;
  // A release without a matching take was already turned away above. Only the one that brings the
  // count to 0 goes on, undoing the take in reverse order.
  if (--m_ContextNesting != 0) return;
  // This thread lets go before the command tells the worker to take the context, so the two do not
  // hold it at the same time.
  if (m_RealDevice) m_RealDevice->ReleaseContextFromThisThread();
  m_Serializing = true;
  WriteGfxCommandId(*m_Streams[0].ring, kGfxCmdGiveContextToRenderThread);
  PublishAndWait();
}

void GfxDeviceClient::SetActiveContext(void* context) {
  if (m_Serializing) {
    WriteGfxCommandId(*m_CurrentWriter, kGfxCmdSetActiveContext);
    WriteGfxPointer(*m_CurrentWriter, context);
    // Waits for the switch on the main stream. In a recording the command is stored without
    // waiting, as in WaitForGpuIdle.
    if (m_CurrentWriter == m_Streams[0].ring) PublishAndWait();
  } else if (m_RealDevice) {
    m_RealDevice->SetActiveContext(context);
  }
}

void GfxDeviceClient::ClearFrameStats() {
  GetFrameStats().ClearFrame();
  if (m_Serializing)
    Command(kGfxCmdClearFrameStats);
  else if (m_RealDevice)
    m_RealDevice->ClearFrameStats();
}

void GfxDeviceClient::BeginFrameStats() {
  // The screen surfaces begin a measured frame without a usage; PresentFrame resets them in the
  // same way.
  m_ScreenColor->usage = m_ScreenDepth->usage = kSurfaceUsageNone;
  GfxDevice::BeginFrameStats();
  m_StatsTiming = true;
  if (m_Serializing)
    Command(kGfxCmdBeginFrameStats);
  else if (m_RealDevice)
    m_RealDevice->BeginFrameStats();
}

void GfxDeviceClient::EndFrameStats() {
  GfxDevice::EndFrameStats();
  m_StatsTiming = false;
  if (m_Serializing)
    Command(kGfxCmdEndFrameStats);
  else if (m_RealDevice)
    m_RealDevice->EndFrameStats();
}

void GfxDeviceClient::SaveStats() {
  GfxDevice::SaveStats();
  if (m_Serializing)
    Command(kGfxCmdSaveStats);
  else if (m_RealDevice)
    m_RealDevice->SaveStats();
}

void GfxDeviceClient::RestoreStats() {
  GfxDevice::RestoreStats();
  if (m_Serializing)
    Command(kGfxCmdRestoreStats);
  else if (m_RealDevice)
    m_RealDevice->RestoreStats();
}

void GfxDeviceClient::SynchronizeStats() {
  if (m_Threaded) {
    // The snapshot is copied before the command is written and nothing waits, so the numbers
    // cannot yet include what this command makes the worker store. Callers see statistics that lag
    // behind.
    if (m_Worker) m_Worker->GetStatsSnapshot(GetFrameStats());
    WriteGfxCommandId(*m_Streams[0].ring, kGfxCmdSynchronizeStats);
  } else if (m_RealDevice) {
    GetFrameStats().GetWritableCounters() = m_RealDevice->GetFrameStats().GetCounters();
  }
}

void GfxDeviceClient::AddBatchStats(int32_t primitives, int32_t vertices, int32_t subDraws) {
  // The client's own counters are not changed here; the counts go to the real device, through the
  // stream or directly.
  if (m_Threaded && m_Serializing) {
    const int32_t record[3] = {primitives, vertices, subDraws};
    WriteGfxCommandId(*m_CurrentWriter, kGfxCmdAddBatchStats);
    WriteGfxBytes(*m_CurrentWriter, record, sizeof(record));
  } else if (m_RealDevice) {
    m_RealDevice->AddBatchStats(primitives, vertices, subDraws);
  }
}

void GfxDeviceClient::AddDrawCallStats(int32_t primitives, int32_t vertices, int32_t subDraws) {
  if (m_Threaded && m_Serializing) {
    const int32_t record[3] = {primitives, vertices, subDraws};
    WriteGfxCommandId(*m_CurrentWriter, kGfxCmdAddDrawCallStats);
    WriteGfxBytes(*m_CurrentWriter, record, sizeof(record));
  } else if (m_RealDevice) {
    m_RealDevice->AddDrawCallStats(primitives, vertices, subDraws);
  }
}

void GfxDeviceClient::IncrementSetPassCalls() {
  if (m_Threaded && m_Serializing)
    Command(kGfxCmdIncrementSetPassCalls);
  else if (m_RealDevice)
    m_RealDevice->IncrementSetPassCalls();
}

// The caller gives up its reference and must not use the data afterwards. While serializing, the
// worker drops it later, and a recording that contains the command may be played just once. The
// two functions below follow the same rule.
void GfxDeviceClient::ReleaseSharedMeshData(SharedMeshData* data) {
  if (m_Threaded && m_Serializing)
    CommandDroppingReference(kGfxCmdReleaseSharedMeshData, data);
  else if (m_RealDevice)
    m_RealDevice->ReleaseSharedMeshData(data);
}

void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data) {
  if (m_Threaded && m_Serializing)
    CommandDroppingReference(kGfxCmdReleaseSharedTextureData, data);
  else if (m_RealDevice)
    m_RealDevice->ReleaseSharedTextureData(data);
}

void GfxDeviceClient::ReleaseRenderPassData(SharedRenderPassData* data) {
  if (m_Threaded && m_Serializing)
    CommandDroppingReference(kGfxCmdReleaseRenderPassData, data);
  else if (m_RealDevice)
    m_RealDevice->ReleaseRenderPassData(data);
}

// --- Queries answered by the real device ---------------------------------------------------------

bool GfxDeviceClient::IsRenderTargetSizeSupported(int32_t width, int32_t height, int32_t format, uint32_t flags) const {
  return m_RealDevice && m_RealDevice->IsRenderTargetSizeSupported(width, height, format, flags);
}
// Without a real device the base class default is the answer, as it is for the HDR format.
int32_t GfxDeviceClient::GetDefaultTargetFormat() const {
  return m_RealDevice ? m_RealDevice->GetDefaultTargetFormat() : GfxDevice::GetDefaultTargetFormat();
}
int32_t GfxDeviceClient::GetDefaultHdrTargetFormat() const {
  return m_RealDevice ? m_RealDevice->GetDefaultHdrTargetFormat() : GfxDevice::GetDefaultHdrTargetFormat();
}
bool GfxDeviceClient::GetReadyFlag() const { return m_RealDevice && m_RealDevice->GetReadyFlag(); }

void* GfxDeviceClient::GetNativeDevicePointer() const {
  if (!m_RealDevice) return nullptr;
  // Taking the context changes the nesting count and writes to the stream, so const is cast away.
  // Unless this thread already holds the context, a threaded client waits for the worker twice per
  // call, which makes this costly.
  auto& self = const_cast<GfxDeviceClient&>(*this);
  self.TakeContextOnThisThread();
  void* pointer = m_RealDevice->GetNativeDevicePointer();
  self.ReleaseContextFromThisThread();
  return pointer;
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture) const {
  if (!m_RealDevice) return nullptr;
  auto& self = const_cast<GfxDeviceClient&>(*this);
  // The wait inside also lets earlier main stream commands run first, so a texture created or
  // changed by them is up to date when its pointer is read.
  self.TakeContextOnThisThread();
  void* pointer = m_RealDevice->GetNativeTexturePointer(texture);
  self.ReleaseContextFromThisThread();
  return pointer;
}

void GfxDeviceClient::WakeRenderThread() {
  if (m_Threaded) m_Streams[0].ring->WakeReader();
}

void GfxDeviceClient::CopyBuiltinParamBlockFrom(const GfxDevice& other) {
  GfxDevice::CopyBuiltinParamBlockFrom(other);
  // The bindings are not taken over from the other device: no surface counts as bound until
  // targets are set again, and Clear then has none to mark.
  for (auto& surface : m_BoundColor) surface = nullptr;
  m_BoundDepth = nullptr;
  m_BoundColorCount = 0;
}

DynamicVBO* GfxDeviceClient::CreateDynamicVBO() { return NewWithLabel<ThreadedDynamicVBO>(kMemGfxDevice, *this); }

// --- Creation ------------------------------------------------------------------------------------

GfxDevice* CreateThreadedGfxDeviceClient(RendererType renderer, uint32_t flags) {
  // Tested first, so the direct flag wins over the threading flags: the caller gets a bare device
  // with no client, stream or worker.
  if (flags & kGfxCreateDirect) {
    if (flags & kGfxCreateNullDevice) return CreateGfxDeviceNull();
    return CreatePlatformDevice(renderer, (flags & kGfxCreatePlatformFlag) != 0);
  }
  // A threaded client without a real device has nobody to read its stream, and a detached
  // client without a client-only flag has no worker to create its real device.
  if ((flags & kGfxCreateThreaded) && (flags & kGfxCreateClientOnly)) {
    ErrorString("GfxDevice: a threaded device client needs a real device and a worker");
    return nullptr;
  }
  if ((flags & kGfxCreateDetached) && !(flags & kGfxCreateClientOnly)) {
    ErrorString("GfxDevice: a device client without a worker cannot create its real device");
    return nullptr;
  }
  PrintLog("GfxDevice: creating device client; threaded=%i\n", (flags & kGfxCreateThreaded) ? 1 : 0);
  const bool threaded = (flags & kGfxCreateThreaded) != 0;
  GfxDeviceClient* client = NewWithLabel<GfxDeviceClient>(kMemGfxDevice, threaded, flags);
  // A client-only device has no worker and ends here. Attaching null gives it its reported
  // renderer and device value.
  if (flags & kGfxCreateClientOnly) {
    client->AttachRealDevice(nullptr);
    return client;
  }
  // An unthreaded client and one with an inline worker still create the real device through the
  // worker, but without a thread of its own.
  const bool ownThread = threaded && !(flags & kGfxCreateInlineWorker);
  // GetWorker cannot be null here: client-only clients have returned already, and detached ones
  // without that flag were refused above.
  GfxDevice* real =
      client->GetWorker()->CreateRealDeviceAndThread(renderer, ownThread, (flags & kGfxCreatePlatformFlag) != 0);
  if (!real) {
    // No real device has been attached yet, so the destructor skips the shutdown command and just
    // frees the worker and records.
    DeleteWithLabel(client, kMemGfxDevice);
    return nullptr;
  }
  client->AttachRealDevice(real);
  client->TakeContextOnThisThread();
  // The attach hook is called from this thread, so it runs between taking and releasing the
  // context.
  if (real->IsThreadable()) static_cast<GfxThreadableDevice*>(real)->OnRenderThreadAttach(false);
  client->ReleaseContextFromThisThread();
  return client;
}

// Creates nothing itself; the factory runs when the registered function pointer is called.
void RegisterThreadedGfxDeviceClient() { SetGfxDeviceClientCreator(&CreateThreadedGfxDeviceClient); }
