// The device client's resource operations: buffers, vertex declarations and draws, bone
// poses, render surfaces and targets, textures, immediate geometry, read-back, compute and
// the small pass-through operations. Each records its command (threaded or while a display
// list is recorded) or forwards with the proxies replaced by their real objects.
//
// Sections: Buffers and declarations; Render surfaces and targets; Textures; Immediate geometry;
// Read-back; Plug-ins, compute, stereo, displays and uploads; Debug labels.

#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/CommandRingBuffer.h"
#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

// --- Buffers and declarations --------------------------------------------------------------------

GfxBuffer* GfxDeviceClient::CreateIndexBuffer() {
  // The caller gets the proxy at once, even though the real buffer may not exist yet. When
  // serializing, the proxy's address is recorded and `real` is left for the worker to fill;
  // otherwise `real` is set right here. With neither a stream nor a real device, the proxy is
  // still returned, with nothing behind it.
  ThreadedBuffer* buffer = NewWithLabel<ThreadedBuffer>(kMemGfxThread, kGfxBufferTargetIndex);
  // Index buffers carry list index 1 and vertex buffers 0. The index is set before RegisterBuffer,
  // so the proxy already has it when it is registered.
  buffer->SetListIndex(1);
  RegisterBuffer(buffer);
  if (m_Serializing) {
    CommandPointer(kGfxCmdCreateIndexBuffer, buffer);
    Publish();
  } else if (m_RealDevice) {
    buffer->real = m_RealDevice->CreateIndexBuffer();
  }
  return buffer;
}

// Differs from CreateIndexBuffer only in target, list index and command. UpdateBuffer,
// CommitBufferWrite and DeleteBuffer treat both kinds of proxy alike, so a change to how one is
// set up has to be made in the other too.
GfxBuffer* GfxDeviceClient::CreateVertexBuffer() {
  ThreadedBuffer* buffer = NewWithLabel<ThreadedBuffer>(kMemGfxThread, kGfxBufferTargetVertex);
  buffer->SetListIndex(0);
  RegisterBuffer(buffer);
  if (m_Serializing) {
    CommandPointer(kGfxCmdCreateVertexBuffer, buffer);
    Publish();
  } else if (m_RealDevice) {
    buffer->real = m_RealDevice->CreateVertexBuffer();
  }
  return buffer;
}

// Null data is allowed: the update is still sent, carrying size and usage without contents. A null
// buffer is ignored.
void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, uint32_t byteSize, const void* data,
                                   uint32_t flags) {
  if (!buffer) return;
  // The size is kept on the proxy before anything is recorded, so that BeginBufferWrite can later
  // resolve a whole-buffer request on this thread without asking the worker.
  buffer->SetBufferSize(byteSize);
  if (m_Serializing) {
    // The last field tells the reader whether a data block follows: 1 with data, 0 without. It has
    // to agree with the branch below, or the reader would take the next command for buffer
    // contents, or contents for a command.
    UpdateBufferRecord record{reinterpret_cast<uintptr_t>(buffer), usage, mode, byteSize, int32_t(flags), data ? 1 : 0};
    Command(kGfxCmdUpdateBuffer, record, true);
    if (data)
      WriteDataBlock(data, byteSize, (flags & kGfxBufferUpdateDataByPointer) != 0);
    else
      Publish();
  } else if (m_RealDevice) {
    m_RealDevice->UpdateBuffer(RealBuffer(buffer), usage, mode, byteSize, data, flags);
  }
}

// While serializing, the caller writes into a staging block owned by the proxy, because the real
// buffer may not have been made yet. CommitBufferWrite then sends the block, so each successful
// begin needs a commit. The result is null for a null buffer, for a size of zero, or when there is
// neither a stream nor a real device.
void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, uint32_t byteOffset, uint32_t byteSize) {
  if (!buffer) return nullptr;
  ThreadedBuffer* proxy = static_cast<ThreadedBuffer*>(buffer);
  if (!m_Serializing) return m_RealDevice ? m_RealDevice->BeginBufferWrite(proxy->real, byteOffset, byteSize) : nullptr;
  // Offset 0 with size 0 asks for the whole buffer, at the size last stored by UpdateBuffer: after
  // an update of 4096 bytes, (0, 0) stages 4096 bytes. Size 0 at another offset is not widened and
  // gives null.
  if (byteOffset == 0 && byteSize == 0) byteSize = buffer->GetBufferSize();
  // A second begin without a commit in between discards the first block. Its contents are not
  // sent, and the pointer handed out earlier must no longer be used.
  if (proxy->staging) FreeMemory(proxy->staging, kMemGfxThread);
  proxy->staging = byteSize ? static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemGfxThread, byteSize, 32)) : nullptr;
  proxy->stagingOffset = byteOffset;
  proxy->stagingSize = byteSize;
  return proxy->staging;
}

// Sends the first `bytesWritten` bytes of the staging block to the offset given at begin, then
// releases the block whatever was sent. A commit of 0 bytes therefore records nothing but still
// ends the write. Example: begin at offset 256 with 1024 bytes, then commit 2000; the count is cut
// to 1024 and the record holds offset 256 and size 1024.
void GfxDeviceClient::CommitBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) {
  if (!buffer) return;
  ThreadedBuffer* proxy = static_cast<ThreadedBuffer*>(buffer);
  if (!m_Serializing) {
    if (m_RealDevice) m_RealDevice->CommitBufferWrite(proxy->real, bytesWritten);
    return;
  }
  // Never more than the staging block holds.
  if (bytesWritten > proxy->stagingSize) bytesWritten = uint32_t(proxy->stagingSize);
  if (bytesWritten != 0 && proxy->staging) {
    CommitBufferRecord record{reinterpret_cast<uintptr_t>(proxy), proxy->stagingOffset, bytesWritten};
    Command(kGfxCmdCommitBufferWrite, record, true);
    // The by-pointer argument is false because the staging block is freed just below. Sending its
    // address instead of a copy would leave the worker reading freed memory.
    WriteDataBlock(proxy->staging, bytesWritten, false);
  }
  if (proxy->staging) FreeMemory(proxy->staging, kMemGfxThread);
  proxy->staging = nullptr;
  // With size back at 0, a commit that has no matching begin is clamped to 0 bytes and records
  // nothing.
  proxy->stagingOffset = proxy->stagingSize = 0;
}

// The proxy is unregistered first, while it is still intact. The staging block belongs to the
// client and is freed here on every route. The proxy itself has to outlive this call when there is
// a worker, since commands already in the stream still name it; the delete command marks the point
// after which it can go.
void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer) {
  if (!buffer) return;
  ThreadedBuffer* proxy = static_cast<ThreadedBuffer*>(buffer);
  UnregisterBuffer(proxy);
  if (proxy->staging) FreeMemory(proxy->staging, kMemGfxThread);
  proxy->staging = nullptr;
  if (m_Serializing) {
    CommandPointer(kGfxCmdDeleteBuffer, proxy);
    Publish();
    // A client without a worker has nobody to free the proxy later.
    if (!m_Worker) DeleteWithLabel(proxy, kMemGfxThread);
    return;
  }
  // The real buffer goes before the proxy, because the proxy holds the only pointer to it that
  // this class uses. `real` is null if no real buffer was made, and then the proxy alone is
  // released.
  if (m_RealDevice && proxy->real) m_RealDevice->DeleteBuffer(proxy->real);
  DeleteWithLabel(proxy, kMemGfxThread);
}

// The `initialised` flag on the declaration makes sure its creation is requested once: later
// lookups that return the same object leave at the check below and add no command. A null result
// from the lookup is passed on to the caller.
VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelLayout& layout) {
  auto* declaration = static_cast<ThreadedVertexDeclaration*>(m_Declarations.GetVertexDecl(layout));
  if (!declaration || declaration->initialised) return declaration;
  if (m_Threaded && m_Serializing) {
    // Into the main stream: the declaration is shared by every later draw, recorded or not.
    CommandRingBuffer& main = *m_Streams[0].ring;
    // Command and Publish act on the current writer, which may be another stream while a list is
    // recorded. The id, proxy and layout are therefore written to the main ring by hand, and that
    // ring is committed directly.
    WriteGfxCommandId(main, kGfxCmdGetVertexDeclaration);
    WriteGfxPointer(main, declaration);
    WriteGfxRecord(main, layout, false);
    main.CommitWrite();
  } else if (m_RealDevice) {
    declaration->real = m_RealDevice->GetVertexDeclaration(layout);
  }
  // The flag means that the request has been issued, not that it has been answered. On the
  // threaded route `real` may still be empty at this point, so code on this thread must not read
  // the flag as a sign that the real declaration exists.
  declaration->initialised = true;
  return declaration;
}

// Negative counts are refused before anything is marked or written. As an unsigned number a range
// count of -1 would become 4294967295 and ruin the byte size computed below. Zero is accepted for
// either count.
void GfxDeviceClient::DrawFromBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                      const DrawBuffersRange* ranges, int32_t rangeCount,
                                      VertexDeclaration* declaration, const VertexInputAssignment& assignment) {
  if (streamCount < 0 || rangeCount < 0) return;
  MarkBoundSurfaces(kSurfaceUsageDrawn);
  if (m_Threaded && m_Serializing) {
    // The header is followed by `streamCount` stream records and then by the ranges as one packed
    // block, so the reader needs both counts to find the next command. With 2 streams and 3
    // ranges, that is two StreamRecords and 3 * sizeof(DrawBuffersRange) bytes. The buffers and
    // the declaration travel as proxies.
    DrawBuffersRecord record{reinterpret_cast<uintptr_t>(indexBuffer), streamCount, rangeCount,
                             reinterpret_cast<uintptr_t>(declaration), assignment,  0};
    Command(kGfxCmdDrawFromBuffers, record, true);
    for (int32_t i = 0; i < streamCount; ++i) {
      StreamRecord stream{reinterpret_cast<uintptr_t>(streams[i].buffer), streams[i].stride, 0};
      WriteGfxRecord(*m_CurrentWriter, stream, true);
    }
    if (rangeCount) WriteGfxBytes(*m_CurrentWriter, ranges, uint32_t(rangeCount) * sizeof(DrawBuffersRange));
    Publish();
    return;
  }
  if (!m_RealDevice) return;
  // The direct route translates the streams into a fixed local array, so streams past
  // kMaxVertexStreams are left out and the reduced count is passed on. Each source is copied whole
  // before its buffer is replaced, which keeps the stride and any other field.
  VertexStreamSource real[kMaxVertexStreams];
  const int32_t count = streamCount < kMaxVertexStreams ? streamCount : kMaxVertexStreams;
  for (int32_t i = 0; i < count; ++i) {
    real[i] = streams[i];
    real[i].buffer = RealBuffer(streams[i].buffer);
  }
  m_RealDevice->DrawFromBuffers(RealBuffer(indexBuffer), real, count, ranges, rangeCount, RealDeclaration(declaration),
                                assignment);
}

// Merged draws: the render thread merges the meshes into its own dynamic VBO. The mesh data
// named by the records stays alive until the worker has run them (the callers release their
// shared mesh data through the stream after each mesh).

void GfxDeviceClient::BeginMergedDraw(const VertexInputAssignment& assignment, uint32_t availableChannels,
                                      uint32_t stride, VertexDeclaration* declaration, uint32_t vertexCount,
                                      uint32_t indexCount, int32_t topology) {
  // Opens a bracket that takes AddMeshToMergedDraw calls and is closed by EndMergedDraw. The
  // command is not published here; the Publish made for the first mesh, or for the end, takes it
  // along.
  if (m_Threaded && m_Serializing) {
    MergedDrawRecord record{assignment,  availableChannels, stride,   0, reinterpret_cast<uintptr_t>(declaration),
                            vertexCount, indexCount,        topology, 0};
    Command(kGfxCmdBeginMergedDraw, record, true);
  } else if (m_RealDevice) {
    m_RealDevice->BeginMergedDraw(assignment, availableChannels, stride, RealDeclaration(declaration), vertexCount,
                                  indexCount, topology);
  }
}

void GfxDeviceClient::AddMeshToMergedDraw(const Matrix4x4f& objectMatrix, const VertexDataView& vertexData,
                                          uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                          uint32_t indexCount, uint32_t fillFlags) {
  if (m_Threaded && m_Serializing) {
    // Zeroing the record first gives a definite value to every byte that the assignments below do
    // not reach, such as unused room in `vertexData`.
    MergedMeshRecord record{};
    record.objectMatrix = objectMatrix;
    // This copies the view structure, not the vertices it describes, and `indices` likewise
    // travels as an address. That keeps the record small, but ties the draw to the lifetime of the
    // caller's mesh memory. The `vertexData` field of the record must be at least as large as
    // VertexDataView.
    std::memcpy(record.vertexData, &vertexData, sizeof(vertexData));
    record.firstVertex = firstVertex;
    record.vertexCount = vertexCount;
    record.indices = reinterpret_cast<uintptr_t>(indices);
    record.indexCount = indexCount;
    record.fillFlags = fillFlags;
    Command(kGfxCmdAddMeshToMergedDraw, record, true);
    Publish();
  } else if (m_RealDevice) {
    m_RealDevice->AddMeshToMergedDraw(objectMatrix, vertexData, firstVertex, vertexCount, indices, indexCount,
                                      fillFlags);
  }
}

// The argument is handed through unchanged on both routes. Publishing here releases the whole
// bracket even if no mesh was added.
void GfxDeviceClient::EndMergedDraw(int32_t unused) {
  if (m_Threaded && m_Serializing) {
    CommandI32(kGfxCmdEndMergedDraw, unused);
    Publish();
  } else if (m_RealDevice) {
    m_RealDevice->EndMergedDraw(unused);
  }
}

// Geometry jobs: threaded, the records travel with their proxies and the render thread
// schedules them on the real device (which maps the real buffers); the caller's handles stay
// the client's, and the worker keeps the real handle of each. Non-threaded, the base table
// runs them against the client, which forwards every mapping to the real device.

namespace {
// Writes the part that both geometry job commands share: the function address, the count and one
// record for each instruction. The caller must have written the command id just before, and may
// append further fields after it. The instructions are copied, so the caller's array is not needed
// once this returns.
void WriteGeometryJobRecords(CommandRingBuffer& ring, GeometryJobFunc function,
                             const GeometryJobInstruction* instructions, uint32_t count) {
  WriteGfxPointer(ring, reinterpret_cast<const void*>(function));
  WriteGfxI32(ring, int32_t(count));
  for (uint32_t i = 0; i < count; ++i) {
    GeometryJobRecordBytes record{};
    record.instruction = instructions[i];
    WriteGfxRecord(ring, record, true);
  }
}
}  // namespace

// Recording needs both flags; in every other case the base implementation runs the jobs against
// this client. The check for a null function or an empty list applies to the recorded route alone,
// and the base class gets its arguments as they came.
void GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* instructions,
                                           uint32_t count) {
  if (!(m_Threaded && m_Serializing)) {
    GfxDevice::ScheduleGeometryJobs(function, instructions, count);
    return;
  }
  if (!function || !instructions || count == 0) return;
  WriteGfxCommandId(*m_CurrentWriter, kGfxCmdScheduleGeometryJobs);
  WriteGeometryJobRecords(*m_CurrentWriter, function, instructions, count);
  Publish();
}

void GfxDeviceClient::ScheduleDynamicGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* instructions,
                                                  uint32_t count, int32_t renderMode, DynamicVBOChunkHandle& chunk) {
  if (!(m_Threaded && m_Serializing)) {
    GfxDevice::ScheduleDynamicGeometryJobs(function, instructions, count, renderMode, chunk);
    return;
  }
  // The handle is reset before the arguments are checked, so a rejected request leaves the caller
  // with a default handle and not with one from an earlier call. A new handle is made only when a
  // command is really going to be written.
  chunk = DynamicVBOChunkHandle();
  if (!function || !instructions || count == 0) return;
  // The caller names the chunk by this record; the worker maps it to the real chunk.
  chunk = GetDynamicVBO().MakeChunkHandle();
  WriteGfxCommandId(*m_CurrentWriter, kGfxCmdScheduleDynamicGeometryJobs);
  WriteGeometryJobRecords(*m_CurrentWriter, function, instructions, count);
  // The render mode and the chunk come after the variable-length part, so the reader has to
  // consume all `count` instruction records before it reaches them.
  WriteGfxI32(*m_CurrentWriter, renderMode);
  WriteGfxRecord(*m_CurrentWriter, chunk, true);
  Publish();
}

// Validity is sampled before the base call because that call frees the handle. Tested afterwards,
// the handle would no longer count as live and the worker would not be told to end its side. A
// stale handle, or one ended twice, records nothing.
void GfxDeviceClient::EndGeometryJob(GeometryJobHandle handle) {
  const bool live = IsGeometryJobHandleValid(handle);
  GfxDevice::EndGeometryJob(handle);  // frees the client's handle (and runs its own record)
  // Only the low 24 bits of the handle are sent: 0x03000007 goes out as 7. There is no Publish
  // here, so the command reaches the worker at the latest with the next one on this writer.
  if (m_Threaded && m_Serializing && live) CommandI32(kGfxCmdEndGeometryJob, int32_t(handle & 0x00FFFFFF));
}

// Buffer-write jobs: threaded, the requests travel with their proxies and the render thread maps
// the real buffers and starts the jobs; non-threaded, as the geometry jobs above.
void GfxDeviceClient::ExecuteBufferWriteJobs(BufferWriteJobFunc function, const BufferWriteJobRequest* requests,
                                             uint32_t count) {
  if (!(m_Threaded && m_Serializing)) {
    GfxDevice::ExecuteBufferWriteJobs(function, requests, count);
    return;
  }
  // As with the geometry jobs, bad arguments are dropped before the command id is written. Once an
  // id is in the stream, its whole payload has to follow.
  if (!function || !requests || count == 0) return;
  WriteGfxCommandId(*m_CurrentWriter, kGfxCmdExecuteBufferWriteJobs);
  WriteGfxPointer(*m_CurrentWriter, reinterpret_cast<const void*>(function));
  WriteGfxI32(*m_CurrentWriter, int32_t(count));
  for (uint32_t i = 0; i < count; ++i) WriteGfxRecord(*m_CurrentWriter, requests[i], true);
  Publish();
}

// Follows EndGeometryJob step for step, including the validity test taken before the base call and
// the 24-bit mask. Only the base method and the command differ, so the two should change together.
void GfxDeviceClient::FinishBufferWriteJob(GeometryJobHandle handle) {
  const bool live = IsGeometryJobHandleValid(handle);
  GfxDevice::FinishBufferWriteJob(handle);  // frees the client's handle (and runs its own record)
  if (m_Threaded && m_Serializing && live) CommandI32(kGfxCmdFinishBufferWriteJob, int32_t(handle & 0x00FFFFFF));
}

// The client's own jobs are ended first, then the worker is told. Unlike the calls that end a
// single job, this one publishes at once.
void GfxDeviceClient::EndAllGeometryJobs() {
  GfxDevice::EndAllGeometryJobs();
  if (m_Threaded && m_Serializing) {
    Command(kGfxCmdEndAllGeometryJobs);
    Publish();
  }
}

// Bone poses and skinning: the caller holds proxies whose real pose buffers the worker makes.

BonePoseBuffer* GfxDeviceClient::CreateBonePoseBuffer() {
  // Without a render thread or a real device nobody could ever make the pose buffer, so the caller
  // gets null. CreateIndexBuffer and CreateVertexBuffer differ here: they return a proxy even
  // then.
  if (!m_Threaded && !m_RealDevice) return nullptr;
  auto* proxy = NewWithLabel<ThreadedBonePoseBuffer>(kMemGfxThread);
  if (m_Threaded && m_Serializing) {
    CommandPointer(kGfxCmdCreateBonePoseBuffer, proxy);
    Publish();
  } else if (m_RealDevice) {
    proxy->real = m_RealDevice->CreateBonePoseBuffer();
  }
  return proxy;
}

// Ownership works as in DeleteBuffer. With a worker, the proxy stays alive after this call,
// because updates and skinning commands recorded earlier still refer to it. On the direct route
// the real buffer goes first and the proxy after it.
void GfxDeviceClient::DeleteBonePoseBuffer(BonePoseBuffer* buffer) {
  if (!buffer) return;
  auto* proxy = static_cast<ThreadedBonePoseBuffer*>(buffer);
  if (m_Threaded && m_Serializing) {
    CommandPointer(kGfxCmdDeleteBonePoseBuffer, proxy);
    Publish();
    // A client without a worker has nobody to free the proxy later.
    if (!m_Worker) DeleteWithLabel(proxy, kMemGfxThread);
    return;
  }
  if (m_RealDevice && proxy->real) m_RealDevice->DeleteBonePoseBuffer(proxy->real);
  DeleteWithLabel(proxy, kMemGfxThread);
}

// A negative count, or a null matrix pointer with a positive count, is refused before the proxy is
// touched. Null with a count of 0 is valid and sets the pose to no bones.
void GfxDeviceClient::UpdateBonePoseBuffer(BonePoseBuffer* buffer, const Matrix4x4f* boneMatrices, int32_t boneCount) {
  if (!buffer || boneCount < 0 || (boneCount > 0 && !boneMatrices)) return;
  auto* proxy = static_cast<ThreadedBonePoseBuffer*>(buffer);
  // The count is stored on this side immediately, so the proxy already shows the new number while
  // the worker may still hold the old pose.
  proxy->boneCount = uint32_t(boneCount);
  if (m_Threaded && m_Serializing) {
    CommandPointer(kGfxCmdUpdateBonePoseBuffer, proxy);
    WriteGfxI32(*m_CurrentWriter, boneCount);
    // The matrices are copied into the stream (the by-pointer argument is false), so the caller
    // may overwrite its array straight after the call. A matrix of 16 floats takes 64 bytes, so 30
    // bones add 1920 bytes.
    WriteDataBlock(boneMatrices, uint32_t(boneCount) * uint32_t(sizeof(Matrix4x4f)), false);
  } else if (m_RealDevice && proxy->real) {
    m_RealDevice->UpdateBonePoseBuffer(proxy->real, boneMatrices, boneCount);
  }
}

void GfxDeviceClient::SkinVerticesOnGpu(const GpuSkinningArgs& args) {
  if (m_Threaded && m_Serializing) {
    // The arguments record is the command's 56-byte payload, proxies in place.
    Command(kGfxCmdSkinVerticesOnGpu, args, true);
    Publish();
    return;
  }
  if (!m_RealDevice) return;
  // Starting from a full copy keeps every plain argument, and the lines below then swap the four
  // proxies for their real objects. Another buffer field added to GpuSkinningArgs needs a line
  // here too, or the real device would be handed a proxy.
  GpuSkinningArgs real = args;
  real.source.buffer = RealBuffer(args.source.buffer);
  real.boneInfluences = RealBuffer(args.boneInfluences);
  real.pose = RealPoseBuffer(args.pose);
  real.destination = RealBuffer(args.destination);
  m_RealDevice->SkinVerticesOnGpu(real);
}

// --- Render surfaces and targets -----------------------------------------------------------------

void GfxDeviceClient::MarkBoundSurfaces(uint32_t usage) {
  // Usage is tracked on timing frames only. On other frames the marks stay as they were, which
  // saves the walk over the targets for each draw.
  if (!TimingFrame()) return;
  for (int i = 0; i < m_BoundColorCount && i < kMaxColorSurfaces; ++i)
    if (RenderSurfaceBase* surface = GetBoundColorSurface(i)) AsClientSurface(surface)->usage = usage;
  if (m_BoundDepth) AsClientSurface(m_BoundDepth)->usage = usage;
}

// Has to run while m_BoundColor and m_BoundDepth still hold the old targets, since it compares
// them with the new setup. A surface that leaves its slot after being used becomes kept; one whose
// usage is none stays that way, so targets that were reset or declared unneeded are not counted.
// Colour surfaces are compared slot by slot.
void GfxDeviceClient::MarkUnboundSurfacesKept(const RenderTargetSetup& setup) {
  if (!TimingFrame()) return;
  for (int i = 0; i < kMaxColorSurfaces; ++i) {
    RenderSurfaceBase* bound = m_BoundColor[i];
    if (bound && bound != setup.color[i] && AsClientSurface(bound)->usage != kSurfaceUsageNone)
      AsClientSurface(bound)->usage = kSurfaceUsageKept;
  }
  if (m_BoundDepth && m_BoundDepth != setup.depth && AsClientSurface(m_BoundDepth)->usage != kSurfaceUsageNone)
    AsClientSurface(m_BoundDepth)->usage = kSurfaceUsageKept;
}

// Compares colour slot 0 with the depth surface and skips the test if either is missing or the
// colour surface is the back buffer. A mismatch, say 1024x768 colour with 1024x512 depth, is
// reported as an error, but the bind still goes ahead.
void GfxDeviceClient::CheckTargetDimensions() const {
  const RenderSurfaceBase* color = m_BoundColor[0];
  if (!color || color->backBuffer || !m_BoundDepth) return;
  if (color->width != m_BoundDepth->width || color->height != m_BoundDepth->height)
    ErrorString("Dimensions of color surface does not match dimensions of depth surface");
}

// The order of steps matters: surfaces about to be unbound are marked against the old binding,
// then the binding is replaced, and only then are the new dimensions checked. All of this happens
// on the client for both routes, so queries about the current target need no answer from the
// worker.
void GfxDeviceClient::BindRenderTargets(const RenderTargetSetup& setup) {
  MarkUnboundSurfacesKept(setup);
  const int32_t count = setup.colorCount < 0                   ? 0
                        : setup.colorCount > kMaxColorSurfaces ? kMaxColorSurfaces
                                                               : setup.colorCount;
  // Slots at or above the count are cleared, not left alone. After a bind of 4 colours followed by
  // one of 2, slots 2 and 3 are null, and loops over the whole array do not meet surfaces from the
  // earlier bind.
  for (int i = 0; i < kMaxColorSurfaces; ++i) m_BoundColor[i] = i < count ? setup.color[i] : nullptr;
  m_BoundDepth = setup.depth;
  m_BoundColorCount = count;
  CheckTargetDimensions();
  if (m_Serializing) {
    Command(kGfxCmdBindRenderTargets, setup, true);
    Publish();
    return;
  }
  if (!m_RealDevice) return;
  RenderTargetSetup real = setup;
  for (int i = 0; i < count; ++i) {
    // A slot without a real surface stands for the screen, so the real device's own screen surface
    // takes its place. The depth target below gets the same treatment.
    RenderSurfaceBase* surface = RealSurface(setup.color[i]);
    real.color[i] = surface ? surface : m_RealDevice->GetScreenColorSurface();
  }
  RenderSurfaceBase* depth = RealSurface(setup.depth);
  real.depth = depth ? depth : m_RealDevice->GetScreenDepthSurface();
  m_RealDevice->BindRenderTargets(real);
}

// An index out of range gives null, the same answer as an empty slot, so callers can probe slots
// without checking the limit first.
RenderSurfaceBase* GfxDeviceClient::GetBoundColorSurface(int32_t index) const {
  return index >= 0 && index < kMaxColorSurfaces ? m_BoundColor[index] : nullptr;
}

// With nothing bound in colour slot 0, the screen's colour surface answers. A width of 0 in the
// client's record means the size is not known on this side, so the real surface is asked if there
// is one; otherwise the result is 0.
int32_t GfxDeviceClient::GetCurrentTargetWidth() const {
  const RenderSurfaceBase* surface = m_BoundColor[0];
  if (!surface) surface = &m_ScreenColor->head;
  if (surface->width == 0 && RealSurface(surface)) return RealSurface(surface)->width;
  return surface->width;
}

// Height has its own test for 0, so it can come from the real surface even when the width was
// found in the client's record.
int32_t GfxDeviceClient::GetCurrentTargetHeight() const {
  const RenderSurfaceBase* surface = m_BoundColor[0];
  if (!surface) surface = &m_ScreenColor->head;
  if (surface->height == 0 && RealSurface(surface)) return RealSurface(surface)->height;
  return surface->height;
}

// The client's surface pointers are written as they are, and the direct route translates them. As
// there is no Publish here, the command is handed over at the latest by the next one on this
// writer; the same goes for the other surface operations that end without one.
void GfxDeviceClient::ResolveMultisampledColor(RenderSurfaceBase* source, RenderSurfaceBase* destination) {
  if (m_Serializing) {
    WriteGfxCommandId(*m_CurrentWriter, kGfxCmdResolveMultisampledColor);
    WriteGfxPointer(*m_CurrentWriter, source);
    WriteGfxPointer(*m_CurrentWriter, destination);
  } else if (m_RealDevice) {
    m_RealDevice->ResolveMultisampledColor(RealSurface(source), RealSurface(destination));
  }
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) {
  if (m_Serializing) {
    // Both pointers go into one record of two 64-bit words, 16 bytes, with the source first.
    const uint64_t record[2] = {reinterpret_cast<uintptr_t>(source), reinterpret_cast<uintptr_t>(destination)};
    Command(kGfxCmdResolveDepthIntoTexture, record, true);
  } else if (m_RealDevice) {
    m_RealDevice->ResolveDepthIntoTexture(RealSurface(source), RealSurface(destination));
  }
}

void GfxDeviceClient::MarkSurfaceContentsUnneeded(RenderSurfaceHandle& surface) {
  if (!surface.object) return;
  // Clearing the usage keeps MarkUnboundSurfacesKept from marking this surface as kept when it is
  // unbound later. It is done on the client before either route is taken.
  AsClientSurface(surface.object)->usage = kSurfaceUsageNone;
  if (m_Serializing) {
    CommandPointer(kGfxCmdMarkSurfaceContentsUnneeded, surface.object);
  } else if (m_RealDevice) {
    // The real device gets its own handle, built around the real surface. The caller's handle goes
    // on naming the client's record.
    RenderSurfaceHandle real(RealSurface(surface.object));
    m_RealDevice->MarkSurfaceContentsUnneeded(real);
  }
}

// Touches the client's marks only and sends no command. The loop can cover the whole array without
// looking at the bound count, because BindRenderTargets clears the slots above it.
void GfxDeviceClient::ResetContentTrackingOnBoundTargets() {
  for (RenderSurfaceBase* surface : m_BoundColor)
    if (surface) AsClientSurface(surface)->usage = kSurfaceUsageNone;
  if (m_BoundDepth) AsClientSurface(m_BoundDepth)->usage = kSurfaceUsageNone;
}

void GfxDeviceClient::ResetContentTrackingOnSurface(RenderSurfaceBase* surface) {
  if (surface) AsClientSurface(surface)->usage = kSurfaceUsageNone;
}

void GfxDeviceClient::SetScreenSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) {
  if (m_Serializing) {
    WriteGfxCommandId(*m_CurrentWriter, kGfxCmdSetScreenSurfaces);
    WriteGfxPointer(*m_CurrentWriter, color);
    WriteGfxPointer(*m_CurrentWriter, depth);
    Publish();
  } else if (m_RealDevice) {
    m_RealDevice->SetScreenSurfaces(RealSurface(color), RealSurface(depth));
  }
}

// The record is returned before a real surface need exist; when serializing, `real` is left for
// the worker. The address returned is that of the record's `head`, and AsClientSurface leads back
// from it to the record.
RenderSurfaceBase* GfxDeviceClient::AllocateSurfaceRecord(bool colorSurface) {
  ClientSurfaceRecord* record = NewClientSurfaceRecord(colorSurface, false);
  if (m_Serializing) {
    WriteGfxCommandId(*m_CurrentWriter, kGfxCmdAllocateSurfaceRecord);
    WriteGfxPointer(*m_CurrentWriter, record);
    // Four bytes are reserved, but the flag is stored in the first one only. The reader has to
    // look at that byte alone, since the other three are not written here.
    uint8_t* flag = static_cast<uint8_t*>(ReserveGfxRecord(*m_CurrentWriter, 4, false));
    flag[0] = colorSurface ? 1 : 0;
  } else if (m_RealDevice) {
    record->real = m_RealDevice->AllocateSurfaceRecord(colorSurface);
  }
  return &record->head;
}

// Bindings to the surface are cleared first, so that later marking or size queries do not follow a
// pointer to a freed record. With a worker, the record has to stay until the command has run, so
// it is freed here only if there is no worker.
void GfxDeviceClient::FreeSurfaceRecord(RenderSurfaceBase* surface) {
  if (!surface) return;
  for (RenderSurfaceBase*& bound : m_BoundColor)
    if (bound == surface) bound = nullptr;
  if (m_BoundDepth == surface) m_BoundDepth = nullptr;
  if (m_Serializing) {
    CommandPointer(kGfxCmdFreeSurfaceRecord, surface);
    if (!m_Worker) FreeClientSurface(AsClientSurface(surface));
    return;
  }
  // The real surface is reached through the client's record, so it has to be freed before that
  // record.
  if (m_RealDevice && RealSurface(surface)) m_RealDevice->FreeSurfaceRecord(RealSurface(surface));
  FreeClientSurface(AsClientSurface(surface));
}

void GfxDeviceClient::FreeClientSurface(ClientSurfaceRecord* record) { DeleteWithLabel(record, kMemGfxDevice); }

// On the recorded route true means that the request was accepted, not that the surface was made; a
// failure on the worker's side is not seen by this caller. The direct route returns the real
// device's result, or false if the surface has no real record.
bool GfxDeviceClient::CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format) {
  if (m_Serializing) {
    CommandPointer(kGfxCmdCreateColorSurfaceObject, surface);
    WriteGfxI32(*m_CurrentWriter, format);
    return true;
  }
  // The caller describes the surface in the client's record, so that description is copied over
  // the real record before the real device creates anything from it.
  RenderSurfaceBase* real = RealSurface(surface);
  if (!m_RealDevice || !real) return false;
  *real = *surface;
  const bool created = m_RealDevice->CreateColorSurfaceObject(real, format);
  // Creation may change the flags of the real record. They are copied back even if it failed, so
  // that both records agree.
  surface->flags = real->flags;
  return created;
}

// Keeps to the contract of CreateColorSurfaceObject, with the depth format in place of the colour
// format. The copy down before creation and the copy of the flags back afterwards are needed here
// for the same reasons.
bool GfxDeviceClient::CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat) {
  if (m_Serializing) {
    CommandPointer(kGfxCmdCreateDepthSurfaceObject, surface);
    WriteGfxI32(*m_CurrentWriter, depthFormat);
    return true;
  }
  RenderSurfaceBase* real = RealSurface(surface);
  if (!m_RealDevice || !real) return false;
  *real = *surface;
  const bool created = m_RealDevice->CreateDepthSurfaceObject(real, depthFormat);
  surface->flags = real->flags;
  return created;
}

// Releases what the surface stands for but keeps the client's record, which lives on until
// FreeSurfaceRecord.
void GfxDeviceClient::DestroySurfaceObject(RenderSurfaceBase* surface) {
  if (m_Serializing)
    CommandPointer(kGfxCmdDestroySurfaceObject, surface);
  else if (m_RealDevice && RealSurface(surface))
    m_RealDevice->DestroySurfaceObject(RealSurface(surface));
}

// The client's copy is made at once, so code on this thread sees the new values without waiting,
// and the same copy is then repeated on the real pair. The assignment covers the RenderSurfaceBase
// part only; `real` lies outside it, so each record keeps its own real surface.
void GfxDeviceClient::CopySurfaceRecord(RenderSurfaceBase* destination, const RenderSurfaceBase* source) {
  if (!destination || !source) return;
  *destination = *source;
  if (m_Serializing) {
    WriteGfxCommandId(*m_CurrentWriter, kGfxCmdCopySurfaceRecord);
    WriteGfxPointer(*m_CurrentWriter, destination);
    WriteGfxPointer(*m_CurrentWriter, source);
  } else if (m_RealDevice && RealSurface(destination) && RealSurface(source)) {
    m_RealDevice->CopySurfaceRecord(RealSurface(destination), RealSurface(source));
  }
}

void GfxDeviceClient::SetSurfaceFlags(RenderSurfaceBase* surface, uint32_t bits, uint32_t mask) {
  if (!surface) return;
  if (m_Serializing) {
    SurfaceFlagsRecord record{reinterpret_cast<uintptr_t>(surface), bits, mask};
    Command(kGfxCmdSetSurfaceFlags, record, true);
  } else if (m_RealDevice && RealSurface(surface)) {
    m_RealDevice->SetSurfaceFlags(RealSurface(surface), bits, mask);
  }
}

void GfxDeviceClient::CopyScreenToTexture(RenderSurfaceBase* destination, RenderSurfaceBase* secondSurface, int32_t x,
                                          int32_t y, int32_t width, int32_t height) {
  if (m_Serializing) {
    CopyScreenRecord record{
        reinterpret_cast<uintptr_t>(destination), reinterpret_cast<uintptr_t>(secondSurface), x, y, width, height};
    Command(kGfxCmdCopyScreenToTexture, record, true);
    Publish();
  } else if (m_RealDevice) {
    m_RealDevice->CopyScreenToTexture(RealSurface(destination), RealSurface(secondSurface), x, y, width, height);
  }
}

// --- Textures ------------------------------------------------------------------------------------

void GfxDeviceClient::AdoptExternalTexture(TextureID texture, void* nativeTexture, uint32_t flags) {
  // Textures are named by id on both sides. Unlike buffers and surfaces they need no proxy, and
  // the id passes through either route unchanged.
  if (m_Serializing) {
    AdoptTextureRecord record{texture.m_ID, 0, reinterpret_cast<uintptr_t>(nativeTexture), flags, 0};
    Command(kGfxCmdAdoptExternalTexture, record, true);
    Publish();
  } else if (m_RealDevice) {
    m_RealDevice->AdoptExternalTexture(texture, nativeTexture, flags);
  }
}

void GfxDeviceClient::ForgetExternalTexture(TextureID texture) {
  if (m_Serializing) {
    CommandI32(kGfxCmdForgetExternalTexture, texture.m_ID);
    Publish();
  } else if (m_RealDevice) {
    m_RealDevice->ForgetExternalTexture(texture);
  }
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, int32_t dataSize,
                                      int32_t width, int32_t height, int32_t format, int32_t mipCount,
                                      uint32_t uploadFlags, int32_t passThrough, int32_t colorSpace) {
  // Either flag is enough to take the recorded route here, whereas the draws above need both.
  if (m_Threaded || m_Serializing) {
    MarkInvalid();
    // The ten values form a packed 40-byte record in this fixed order, followed by the pixel data.
    // The fields carry no tags, so a new one has to be added to the reader in the same place.
    const int32_t record[10] = {texture.m_ID,         dimension,   dataSize,  width, height, format, mipCount,
                                int32_t(uploadFlags), passThrough, colorSpace};
    Command(kGfxCmdUploadTexture2D, record, false);
    // A negative size sends an empty block; cast directly, -1 would ask for 4294967295 bytes. The
    // upload flags also decide whether the block is passed by pointer, in which case the caller's
    // pixels have to outlive this call.
    WriteDataBlock(data, uint32_t(dataSize > 0 ? dataSize : 0), (uploadFlags & kUploadTextureDataByPointer) != 0);
  } else if (m_RealDevice) {
    m_RealDevice->UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags,
                                  passThrough, colorSpace);
  }
}

void GfxDeviceClient::UploadTextureRegion2D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t mipLevel,
                                            int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                                            int32_t colorSpace) {
  if (m_Threaded || m_Serializing) {
    MarkInvalid();
    const int32_t record[9] = {texture.m_ID, dataSize, mipLevel, x, y, width, height, format, colorSpace};
    Command(kGfxCmdUploadTextureRegion2D, record, false);
    // There is no flags argument, so the pixels are always copied and the caller may reuse its
    // memory as soon as this returns.
    WriteDataBlock(data, uint32_t(dataSize > 0 ? dataSize : 0), false);
  } else if (m_RealDevice) {
    m_RealDevice->UploadTextureRegion2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
  }
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
                                        int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags,
                                        int32_t colorSpace) {
  // Framed like UploadTexture2D: a fixed run of integers, here 8 of them or 32 bytes, then the
  // data block. `dataSize` gives the length of that block, while `faceDataSize` is only carried
  // along.
  if (m_Threaded || m_Serializing) {
    MarkInvalid();
    const int32_t record[8] = {texture.m_ID, dataSize, faceDataSize,         size,
                               format,       mipCount, int32_t(uploadFlags), colorSpace};
    Command(kGfxCmdUploadTextureCube, record, false);
    WriteDataBlock(data, uint32_t(dataSize > 0 ? dataSize : 0), (uploadFlags & kUploadTextureDataByPointer) != 0);
  } else if (m_RealDevice) {
    m_RealDevice->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags,
                                    colorSpace);
  }
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t width,
                                      int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                                      uint32_t uploadFlags) {
  if (m_Threaded || m_Serializing) {
    MarkInvalid();
    const int32_t record[8] = {texture.m_ID, dataSize, width, height, depth, format, mipCount, int32_t(uploadFlags)};
    Command(kGfxCmdUploadTexture3D, record, false);
    WriteDataBlock(data, uint32_t(dataSize > 0 ? dataSize : 0), (uploadFlags & kUploadTextureDataByPointer) != 0);
  } else if (m_RealDevice) {
    m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
  }
}

// Deletion takes its place in the stream, so draws recorded before it still find the texture when
// they run.
void GfxDeviceClient::DeleteTexture(TextureID texture) {
  if (m_Serializing)
    CommandI32(kGfxCmdDeleteTexture, texture.m_ID);
  else if (m_RealDevice)
    m_RealDevice->DeleteTexture(texture);
}

SparseTextureInfo GfxDeviceClient::CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format,
                                                       int32_t mipCount, int32_t colorSpace) {
  if (!m_Serializing) {
    return m_RealDevice ? m_RealDevice->CreateSparseTexture(texture, width, height, format, mipCount, colorSpace)
                        : SparseTextureInfo{};
  }
  MarkInvalid();
  SparseTextureInfo reply;  // (1, 1) until the worker answers
  SparseTextureRecord record{
      texture.m_ID, width, height, format, mipCount, colorSpace, reinterpret_cast<uintptr_t>(&reply)};
  Command(kGfxCmdCreateSparseTexture, record, true);
  if (m_CurrentWriter == m_Streams[0].ring) PublishAndWait();
  return reply;
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip,
                                              const uint8_t* data, int32_t dataSize, int32_t rowPitch) {
  if (!m_Serializing) {
    if (m_RealDevice) m_RealDevice->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
    return;
  }
  MarkInvalid();
  // Missing data and a size of 0 or less are both folded into size 0. The record then says 0 and
  // no data block follows, so the reader has to test this field before it looks for one.
  const int32_t size = data && dataSize > 0 ? dataSize : 0;
  const int32_t record[6] = {texture.m_ID, tileX, tileY, mip, size, rowPitch};
  Command(kGfxCmdUploadSparseTextureTile, record, false);
  if (size) WriteDataBlock(data, uint32_t(size), false);
}

// --- Immediate geometry --------------------------------------------------------------------------

void GfxDeviceClient::AddImmediateVertex(float x, float y, float z) {
  if (!m_Serializing) {
    if (m_RealDevice) m_RealDevice->AddImmediateVertex(x, y, z);
    return;
  }
  // Each vertex is published, while the normal, colour and texture coordinate calls below are not.
  // Those set attributes for vertices still to come, so they can travel with the next vertex.
  const float record[3] = {x, y, z};
  Command(kGfxCmdAddImmediateVertex, record, false);
  Publish();
}

void GfxDeviceClient::SetImmediateNormal(float x, float y, float z) {
  if (!m_Serializing) {
    if (m_RealDevice) m_RealDevice->SetImmediateNormal(x, y, z);
    return;
  }
  const float record[3] = {x, y, z};
  Command(kGfxCmdSetImmediateNormal, record, false);
}

void GfxDeviceClient::SetImmediateColor(float r, float g, float b, float a) {
  if (!m_Serializing) {
    if (m_RealDevice) m_RealDevice->SetImmediateColor(r, g, b, a);
    return;
  }
  const float record[4] = {r, g, b, a};
  Command(kGfxCmdSetImmediateColor, record, false);
}

void GfxDeviceClient::SetImmediateTexCoordAllUnits(float x, float y, float z) {
  if (!m_Serializing) {
    if (m_RealDevice) m_RealDevice->SetImmediateTexCoordAllUnits(x, y, z);
    return;
  }
  const float record[3] = {x, y, z};
  Command(kGfxCmdSetImmediateTexCoordAllUnits, record, false);
}

void GfxDeviceClient::SetImmediateTexCoord(int32_t unit, float x, float y, float z) {
  if (!m_Serializing) {
    if (m_RealDevice) m_RealDevice->SetImmediateTexCoord(unit, x, y, z);
    return;
  }
  // The unit and the coordinates are packed into 16 bytes by copying: the unit at offset 0, then
  // x, y and z at 4, 8 and 12. Copying through bytes mixes an integer with floats without reading
  // either as the other type.
  uint8_t record[16];
  std::memcpy(record, &unit, 4);
  const float values[3] = {x, y, z};
  std::memcpy(record + 4, values, 12);
  Command(kGfxCmdSetImmediateTexCoord, record, false);
}

void GfxDeviceClient::BeginImmediateGeometry(int32_t primitiveType, const VertexInputAssignment* assignment) {
  if (!m_Serializing) {
    if (m_RealDevice) m_RealDevice->BeginImmediateGeometry(primitiveType, assignment);
    return;
  }
  // The second word says whether an assignment follows, 1 or 0. A null assignment therefore
  // reaches the worker as an absent one and not as an empty structure.
  const int32_t record[2] = {primitiveType, assignment ? 1 : 0};
  Command(kGfxCmdBeginImmediateGeometry, record, false);
  if (assignment) WriteGfxRecord(*m_CurrentWriter, *assignment, false);
  Publish();
}

void GfxDeviceClient::EndImmediateGeometry() {
  // Marks the bound surfaces as drawn, as DrawFromBuffers does for buffered draws. It comes before
  // the routes part, so both kinds of device get the same marks.
  ApplyPendingState();
  if (!m_Serializing) {
    if (m_RealDevice) m_RealDevice->EndImmediateGeometry();
    return;
  }
  Command(kGfxCmdEndImmediateGeometry);
  Publish();
}

void GfxDeviceClient::ApplyPendingState() { MarkBoundSurfaces(kSurfaceUsageDrawn); }

// --- Read-back -----------------------------------------------------------------------------------

bool GfxDeviceClient::ReadScreenPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) {
  if (!m_Serializing) return m_RealDevice && m_RealDevice->ReadScreenPixels(x, y, width, height, rgba32);
  // The caller needs the pixels when this returns, which is possible only on the main stream and
  // when this thread may wait. Otherwise the call fails at once and leaves `rgba32` untouched.
  if (m_CurrentWriter != m_Streams[0].ring || !CanWait()) return false;
  // Starts at 0, so the result is failure unless the worker writes otherwise. The record holds the
  // address of this local and of the caller's pixel buffer; both stay valid only because
  // PublishAndWait blocks until the command has run.
  uint8_t reply = 0;
  ReadPixelsRecord record{
      x, y, width, height, reinterpret_cast<uintptr_t>(rgba32), reinterpret_cast<uintptr_t>(&reply)};
  Command(kGfxCmdReadScreenPixels, record, true);
  PublishAndWait();
  return reply != 0;
}

bool GfxDeviceClient::ReadTargetIntoImage(ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height,
                                          int32_t destX, int32_t destY) {
  if (!m_Serializing)
    return m_RealDevice && m_RealDevice->ReadTargetIntoImage(image, x, y, width, height, destX, destY);
  // Same conditions as ReadScreenPixels. The image view is passed by address and not copied, so
  // here too the wait is what keeps it and `reply` alive for the worker.
  if (m_CurrentWriter != m_Streams[0].ring || !CanWait()) return false;
  uint8_t reply = 0;
  ReadImageRecord record{reinterpret_cast<uintptr_t>(&image), x, y, width, height, destX, destY,
                         reinterpret_cast<uintptr_t>(&reply)};
  Command(kGfxCmdReadTargetIntoImage, record, true);
  PublishAndWait();
  return reply != 0;
}

// --- Plug-ins, compute, stereo, displays and uploads ---------------------------------------------

void GfxDeviceClient::BroadcastPluginEvent(int32_t eventId) {
  if (m_Serializing)
    CommandI32(kGfxCmdBroadcastPluginEvent, eventId);
  else if (m_RealDevice)
    m_RealDevice->BroadcastPluginEvent(eventId);
}

void GfxDeviceClient::RunPluginEvent(PluginRenderEventFunc callback, int32_t eventId) {
  if (m_Serializing) {
    // When recorded, the callback runs where the worker executes the stream, and on the direct
    // route within this call. It must not rely on the thread that issued it.
    CommandPointer(kGfxCmdRunPluginEvent, reinterpret_cast<const void*>(callback));
    WriteGfxI32(*m_CurrentWriter, eventId);
  } else if (m_RealDevice) {
    m_RealDevice->RunPluginEvent(callback, eventId);
  }
}

// Compute: programs and constant buffers are cells (ThreadedResources.h) that the worker fills
// with the real device's handles; data travels chunked, read-backs wait for the worker.

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID id, const void* data, uint32_t byteSize) {
  if (m_Serializing) {
    MarkInvalid();
    CommandI32(kGfxCmdSetComputeBufferData, int32_t(id));
    WriteGfxU64(*m_CurrentWriter, byteSize);
    // Null data is paired with length 0, so the chunk writer has nothing to read from it. The size
    // field before it still carries the caller's byte count.
    WriteGfxChunked(*m_CurrentWriter, data, data ? byteSize : 0);
    Publish();
  } else if (m_RealDevice) {
    m_RealDevice->SetComputeBufferData(id, data, byteSize);
  }
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID id, void* destination, uint32_t byteSize) {
  if (m_Serializing) {
    CommandI32(kGfxCmdGetComputeBufferData, int32_t(id));
    WriteGfxU64(*m_CurrentWriter, byteSize);
    WriteGfxPointer(*m_CurrentWriter, destination);
    if (m_CurrentWriter == m_Streams[0].ring) PublishAndWait();
  } else if (m_RealDevice) {
    m_RealDevice->GetComputeBufferData(id, destination, byteSize);
  }
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset) {
  if (m_Serializing) {
    const uint32_t record[3] = {source, destination, byteOffset};
    Command(kGfxCmdCopyComputeBufferCount, record, false);
  } else if (m_RealDevice) {
    m_RealDevice->CopyComputeBufferCount(source, destination, byteOffset);
  }
}

void GfxDeviceClient::BindUnorderedTexture(int32_t index, TextureID texture) {
  // The flag lives on the client and is updated on both routes, which lets HasUnorderedTargets
  // answer without asking the worker. Any texture or buffer bind sets it, and
  // UnbindUnorderedTargets clears it for all slots together.
  m_UnorderedTargetsBound = true;
  if (m_Serializing) {
    const int32_t record[2] = {index, texture.m_ID};
    Command(kGfxCmdBindUnorderedTexture, record, false);
  } else if (m_RealDevice) {
    m_RealDevice->BindUnorderedTexture(index, texture);
  }
}

void GfxDeviceClient::BindUnorderedBuffer(int32_t index, ComputeBufferID buffer) {
  m_UnorderedTargetsBound = true;
  if (m_Serializing) {
    const int32_t record[2] = {index, int32_t(buffer)};
    Command(kGfxCmdBindUnorderedBuffer, record, false);
  } else if (m_RealDevice) {
    m_RealDevice->BindUnorderedBuffer(index, buffer);
  }
}

void GfxDeviceClient::UnbindUnorderedTargets() {
  m_UnorderedTargetsBound = false;
  if (m_Serializing)
    Command(kGfxCmdUnbindUnorderedTargets);
  else if (m_RealDevice)
    m_RealDevice->UnbindUnorderedTargets();
}

bool GfxDeviceClient::HasUnorderedTargets() const {
  // On a GPU without compute shaders the answer is false even after a bind.
  return GetGpuCapabilities().hasComputeShaders && m_UnorderedTargetsBound;
}

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, uint32_t byteSize) {
  // Checked before the cell is allocated, so null means that there was nobody to create the
  // program. Otherwise the handle is the address of the cell, not the real device's handle, and it
  // is returned before the outcome of the creation is known on the recorded route.
  if (!m_Serializing && !m_RealDevice) return nullptr;
  auto* cell = NewWithLabel<ComputeProgramCell>(kMemGfxThread);
  if (m_Serializing) {
    MarkInvalid();
    CommandPointer(kGfxCmdCreateComputeProgram, cell);
    WriteGfxU64(*m_CurrentWriter, byteSize);
    WriteGfxChunked(*m_CurrentWriter, code, code ? byteSize : 0);
    Publish();
  } else {
    cell->real = m_RealDevice->CreateComputeProgram(code, byteSize);
  }
  return reinterpret_cast<ComputeProgramHandle>(cell);
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program) {
  if (!program) return;
  ComputeProgramCell* cell = AsProgramCell(program);
  // The caller's handle is cleared before anything is sent, so the cell cannot be reached through
  // it while the worker is still using it. The local `cell` carries the address on from here.
  program = nullptr;
  if (m_Serializing) {
    CommandPointer(kGfxCmdDestroyComputeProgram, cell);
    Publish();
    if (m_Worker) return;  // the worker frees the cell
  } else if (m_RealDevice) {
    m_RealDevice->DestroyComputeProgram(cell->real);
  }
  DeleteWithLabel(cell, kMemGfxThread);
}

void GfxDeviceClient::QueryComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources* kernels,
                                                   ComputeConstantBufferLayouts* constantBuffers,
                                                   ComputeUniforms* uniforms, bool update) {
  if (!program) return;
  if (m_Serializing) {
    QueryComputeRecord record{reinterpret_cast<uintptr_t>(program),
                              reinterpret_cast<uintptr_t>(kernels),
                              reinterpret_cast<uintptr_t>(constantBuffers),
                              reinterpret_cast<uintptr_t>(uniforms),
                              uint8_t(update ? 1 : 0),
                              {}};
    Command(kGfxCmdQueryComputeProgramResources, record, true);
    if (m_CurrentWriter == m_Streams[0].ring) PublishAndWait();
  } else if (m_RealDevice) {
    // The direct call takes the real handle out of the cell. The recorded route sends the cell
    // itself, because `real` may not have been filled in yet when the command is written.
    m_RealDevice->QueryComputeProgramResources(AsProgramCell(program)->real, kernels, constantBuffers, uniforms,
                                               update);
  }
}

void GfxDeviceClient::CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes,
                                                   ConstantBufferHandle* outHandles) {
  if (!m_Serializing && !m_RealDevice) {
    // Without a device every output is set to null, so the caller does not go on with
    // uninitialised handles.
    for (uint32_t i = 0; i < count; ++i) outHandles[i] = nullptr;
    return;
  }
  // The cells are made and handed out before the routes part, so the caller can pass its handles
  // to later calls at once. Each cell also keeps its size.
  for (uint32_t i = 0; i < count; ++i) {
    auto* cell = NewWithLabel<ConstantBufferCell>(kMemGfxThread);
    cell->size = sizes[i];
    outHandles[i] = reinterpret_cast<ConstantBufferHandle>(cell);
  }
  if (m_Serializing) {
    CommandI32(kGfxCmdCreateComputeConstantBuffers, int32_t(count));
    // Only the cell addresses are sent. The sizes need no place in the command, because they were
    // stored in the cells above.
    for (uint32_t i = 0; i < count; ++i) WriteGfxPointer(*m_CurrentWriter, outHandles[i]);
    Publish();
    return;
  }
  // The direct route works through a fixed array, so at most kMaxComputeConstantBuffers real
  // buffers are made in one call. Cells beyond that number exist but have no real buffer.
  const uint32_t n = count < kMaxComputeConstantBuffers ? count : kMaxComputeConstantBuffers;
  ConstantBufferHandle real[kMaxComputeConstantBuffers] = {};
  m_RealDevice->CreateComputeConstantBuffers(n, sizes, real);
  for (uint32_t i = 0; i < n; ++i) AsConstantBufferCell(outHandles[i])->real = real[i];
}

void GfxDeviceClient::DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles) {
  if (m_Serializing) {
    CommandI32(kGfxCmdDestroyComputeConstantBuffers, int32_t(count));
    for (uint32_t i = 0; i < count; ++i) WriteGfxPointer(*m_CurrentWriter, handles[i]);
    Publish();
    if (!m_Worker)
      for (uint32_t i = 0; i < count; ++i) DeleteWithLabel(AsConstantBufferCell(handles[i]), kMemGfxThread);
  } else {
    const uint32_t n = count < kMaxComputeConstantBuffers ? count : kMaxComputeConstantBuffers;
    ConstantBufferHandle real[kMaxComputeConstantBuffers] = {};
    for (uint32_t i = 0; i < count; ++i) {
      ConstantBufferCell* cell = AsConstantBufferCell(handles[i]);
      // The real handle has to be taken out before the cell is deleted on the next line, since the
      // cell is where it is kept. The real buffers are then destroyed together after the loop.
      // Cells past the limit are deleted as well, but had no real handle to collect.
      if (cell && i < n) real[i] = cell->real;
      DeleteWithLabel(cell, kMemGfxThread);
    }
    if (m_RealDevice) m_RealDevice->DestroyComputeConstantBuffers(n, real);
  }
  // Clears the caller's array on both routes, so no handle is left pointing to a cell that is
  // freed now or will be freed by the worker.
  for (uint32_t i = 0; i < count; ++i) handles[i] = nullptr;
}

void GfxDeviceClient::CreateComputeBuffer(ComputeBufferID id, uint32_t count, uint32_t stride, uint32_t flags) {
  if (m_Serializing) {
    CommandI32(kGfxCmdCreateComputeBuffer, int32_t(id));
    WriteGfxU64(*m_CurrentWriter, count);
    // Count and stride are each widened to 64 bits, while the id and the flags stay at 32. The
    // reader has to take two 8-byte values between two 4-byte ones.
    m_CurrentWriter->WriteValue<uint64_t>(stride);
    WriteGfxI32(*m_CurrentWriter, int32_t(flags));
  } else if (m_RealDevice) {
    m_RealDevice->CreateComputeBuffer(id, count, stride, flags);
  }
}

void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID id) {
  if (m_Serializing)
    CommandI32(kGfxCmdDestroyComputeBuffer, int32_t(id));
  else if (m_RealDevice)
    m_RealDevice->DestroyComputeBuffer(id);
}

void GfxDeviceClient::BindComputeConstantBuffers(uint32_t count, const ConstantBufferHandle* handles,
                                                 uint32_t dirtyMask, uint32_t dataSize, const uint8_t* data,
                                                 const uint32_t* sizes, const uint32_t* offsets,
                                                 const int32_t* bindPoints) {
  if (count == 0) return;
  if (m_Serializing) {
    CommandRingBuffer& ring = *m_CurrentWriter;
    // The stream holds the count and dirty mask, then for each buffer its cell pointer and 12
    // bytes of size, offset and bind point, and last the data with its length in front. With a
    // count of 2 there are two pointers, each followed by its own 12 bytes, before the data
    // length.
    const int32_t head[2] = {int32_t(count), int32_t(dirtyMask)};
    Command(kGfxCmdBindComputeConstantBuffers, head, false);
    for (uint32_t i = 0; i < count; ++i) {
      WriteGfxPointer(ring, handles[i]);
      const int32_t entry[3] = {int32_t(sizes[i]), int32_t(offsets[i]), bindPoints[i]};
      WriteGfxBytes(ring, entry, sizeof(entry));
    }
    WriteGfxU64(ring, dataSize);
    WriteGfxChunked(ring, data, data ? dataSize : 0);
    Publish();
    return;
  }
  if (!m_RealDevice) return;
  // The fixed array limits the direct route to kMaxComputeConstantBuffers entries. A null handle
  // stays null in its position, so the sizes, offsets and bind points keep matching by index.
  const uint32_t n = count < kMaxComputeConstantBuffers ? count : kMaxComputeConstantBuffers;
  ConstantBufferHandle real[kMaxComputeConstantBuffers] = {};
  for (uint32_t i = 0; i < n; ++i) real[i] = handles[i] ? AsConstantBufferCell(handles[i])->real : nullptr;
  m_RealDevice->BindComputeConstantBuffers(n, real, dirtyMask, dataSize, data, sizes, offsets, bindPoints);
}

void GfxDeviceClient::SetComputeResources(const ComputeResources& resources) {
  if (m_Serializing) {
    // Four packed tables, each after its count (at most 16 entries each).
    CommandRingBuffer& ring = *m_CurrentWriter;
    WriteGfxCommandId(ring, kGfxCmdSetComputeResources);
    // The count is cut before it is written, so the number the reader sees is the number of
    // entries that follow. With a limit of 16, a table of 20 textures is sent as a count of 16 and
    // its first 16 entries. Three samplers give a count of 3 and 12 bytes.
    auto table = [&ring](uint32_t count, const void* entries, uint32_t entrySize) {
      const uint32_t n = count < kMaxComputeResourceEntries ? count : kMaxComputeResourceEntries;
      WriteGfxI32(ring, int32_t(n));
      WriteGfxBytes(ring, entries, n * entrySize);
    };
    // The order of the tables is part of the format, since nothing in the stream says which is
    // which. An empty table still writes its count of 0, so the ones after it stay in place.
    table(resources.textureCount, resources.textures, sizeof(ComputeTextureResource));
    table(resources.samplerCount, resources.samplers, sizeof(int32_t));
    table(resources.inputCount, resources.inputs, sizeof(ComputeInputBuffer));
    table(resources.outputCount, resources.outputs, sizeof(ComputeOutputTarget));
    Publish();
  } else if (m_RealDevice) {
    m_RealDevice->SetComputeResources(resources);
  }
}

void GfxDeviceClient::PrepareComputeDispatch(ComputeProgramHandle program) {
  // A null program is ignored here and in DispatchComputeProgram, so the direct route does not
  // look into a missing cell.
  if (!program) return;
  if (m_Serializing)
    CommandPointer(kGfxCmdPrepareComputeDispatch, program);
  else if (m_RealDevice)
    m_RealDevice->PrepareComputeDispatch(AsProgramCell(program)->real);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, uint32_t threadGroupsX,
                                             uint32_t threadGroupsY, uint32_t threadGroupsZ) {
  if (!program) return;
  if (m_Serializing) {
    CommandPointer(kGfxCmdDispatchComputeProgram, program);
    // The three group counts follow the cell pointer as 12 packed bytes, in X, Y, Z order.
    const uint32_t groups[3] = {threadGroupsX, threadGroupsY, threadGroupsZ};
    WriteGfxBytes(*m_CurrentWriter, groups, sizeof(groups));
  } else if (m_RealDevice) {
    m_RealDevice->DispatchComputeProgram(AsProgramCell(program)->real, threadGroupsX, threadGroupsY, threadGroupsZ);
  }
}

void GfxDeviceClient::DrawWithoutBuffers(int32_t topology, uint32_t vertexCount, uint32_t instanceCount) {
  if (m_Serializing) {
    // The unsigned counts are stored in signed slots. The cast keeps all 32 bits, so the reader
    // recovers large values by casting back.
    const int32_t record[3] = {topology, int32_t(vertexCount), int32_t(instanceCount)};
    Command(kGfxCmdDrawWithoutBuffers, record, false);
  } else if (m_RealDevice) {
    m_RealDevice->DrawWithoutBuffers(topology, vertexCount, instanceCount);
  }
}

void GfxDeviceClient::DrawWithoutBuffersIndirect(int32_t topology, ComputeBufferID buffer, uint32_t byteOffset) {
  if (m_Serializing) {
    const int32_t record[3] = {topology, int32_t(buffer), int32_t(byteOffset)};
    Command(kGfxCmdDrawWithoutBuffersIndirect, record, false);
  } else if (m_RealDevice) {
    m_RealDevice->DrawWithoutBuffersIndirect(topology, buffer, byteOffset);
  }
}

void GfxDeviceClient::SelectEyeBuffer(int32_t eye) {
  if (m_Serializing)
    CommandI32(kGfxCmdSelectEyeBuffer, eye);
  else if (m_RealDevice)
    m_RealDevice->SelectEyeBuffer(eye);
}

void GfxDeviceClient::StereoDeviceOpA(int32_t value) {
  if (m_Serializing)
    CommandI32(kGfxCmdStereoDeviceOpA, value);
  else if (m_RealDevice)
    m_RealDevice->StereoDeviceOpA(value);
}

void GfxDeviceClient::StereoDeviceOpB(int32_t value) {
  if (m_Serializing)
    CommandI32(kGfxCmdStereoDeviceOpB, value);
  else if (m_RealDevice)
    m_RealDevice->StereoDeviceOpB(value);
}

void GfxDeviceClient::StereoDeviceOpC(int32_t value) {
  if (m_Serializing)
    CommandI32(kGfxCmdStereoDeviceOpC, value);
  else if (m_RealDevice)
    m_RealDevice->StereoDeviceOpC(value);
}

int32_t GfxDeviceClient::SetActiveDisplay(int32_t displayIndex) {
  if (m_Serializing) {
    CommandI32(kGfxCmdSetActiveDisplay, displayIndex);
    Publish();
    // The recorded route does not wait for the worker, so it returns 0 whatever happens to the
    // switch later. Only the direct route reports the real device's result.
    return 0;
  }
  return m_RealDevice ? m_RealDevice->SetActiveDisplay(displayIndex) : 0;
}

void GfxDeviceClient::UpdateAsyncUploads(int32_t timeSliceMs, int32_t bufferSize) {
  if (m_Serializing) {
    const int32_t record[2] = {timeSliceMs, bufferSize};
    Command(kGfxCmdUpdateAsyncUploads, record, false);
    Publish();
  } else if (m_RealDevice) {
    m_RealDevice->UpdateAsyncUploads(timeSliceMs, bufferSize);
  }
}

void GfxDeviceClient::WaitForAsyncUpload(TextureID texture, const volatile int32_t* requestState, int32_t pendingState,
                                         int32_t bufferSize) {
  if (!m_Serializing) {
    if (m_RealDevice) m_RealDevice->WaitForAsyncUpload(texture, requestState, pendingState, bufferSize);
    return;
  }
  CommandI32(kGfxCmdWaitForAsyncUpload, texture.m_ID);
  // The request's state is sent by address, so the waiting side can see it change. The pending
  // state goes through uint32_t before it is widened, which keeps the upper half clear: -1 becomes
  // 0x00000000FFFFFFFF and is not sign-extended.
  const uint64_t record[2] = {reinterpret_cast<uintptr_t>(requestState), uint64_t(uint32_t(pendingState))};
  WriteGfxRecord(*m_CurrentWriter, record, true);
  WriteGfxI32(*m_CurrentWriter, bufferSize);
  if (m_CurrentWriter == m_Streams[0].ring) PublishAndWait();
}

// --- Debug labels --------------------------------------------------------------------------------

namespace {
// Writes a 16-byte head, with the object's address at 0, the text length at 8 and zeros at 12,
// then the text in a block of its own. The caller must not have written a command id, since that
// is done here.
void WriteLabelRecord(CommandRingBuffer& ring, uint32_t id, const void* object, const char* label) {
  WriteGfxCommandId(ring, id);
  // The length includes the terminator: "Rock" gives 5. A null label gives 1 and is sent as a
  // single zero byte, so the reader gets a terminated string in both cases.
  const uint32_t length = label ? uint32_t(std::strlen(label)) + 1 : 1;
  uint8_t* record = static_cast<uint8_t*>(ReserveGfxRecord(ring, 16, true));
  const uint64_t pointer = reinterpret_cast<uintptr_t>(object);
  std::memcpy(record, &pointer, 8);
  std::memcpy(record + 8, &length, 4);
  // Space reserved in the ring may hold bytes of an older command, so the unused end of the head
  // is cleared explicitly.
  std::memset(record + 12, 0, 4);
  uint8_t* text = static_cast<uint8_t*>(ring.GetWriteDataPointer(length, 4));
  if (label)
    std::memcpy(text, label, length);
  else
    text[0] = 0;
}
}  // namespace

void GfxDeviceClient::SetTextureDebugLabel(TextureID texture, const char* label) {
  if (m_Serializing) {
    MarkInvalid();
    CommandI32(kGfxCmdSetTextureDebugLabel, texture.m_ID);
    // A null label becomes an empty text in the stream, while the direct route passes the null on
    // to the real device.
    WriteGfxText(*m_CurrentWriter, label ? label : "");
  } else if (m_RealDevice) {
    m_RealDevice->SetTextureDebugLabel(texture, label);
  }
}

void GfxDeviceClient::SetSurfaceDebugLabel(RenderSurfaceBase* surface, const char* label) {
  if (m_Serializing) {
    MarkInvalid();
    // The client's surface pointer goes into the record as it is; only the direct route below
    // translates it here. SetBufferDebugLabel works the same way with its buffer proxy.
    WriteLabelRecord(*m_CurrentWriter, kGfxCmdSetSurfaceDebugLabel, surface, label);
  } else if (m_RealDevice) {
    m_RealDevice->SetSurfaceDebugLabel(RealSurface(surface), label);
  }
}

void GfxDeviceClient::SetBufferDebugLabel(GfxBuffer* buffer, const char* label) {
  if (m_Serializing) {
    MarkInvalid();
    WriteLabelRecord(*m_CurrentWriter, kGfxCmdSetBufferDebugLabel, buffer, label);
  } else if (m_RealDevice) {
    m_RealDevice->SetBufferDebugLabel(RealBuffer(buffer), label);
  }
}

void GfxDeviceClient::SetProgramDebugLabel(GpuProgram* program, const char* label) {
  if (m_Serializing) {
    MarkInvalid();
    // Programs have no proxy in this call: the same pointer is used on both routes, without the
    // translation that surfaces and buffers get on the direct one.
    WriteLabelRecord(*m_CurrentWriter, kGfxCmdSetProgramDebugLabel, program, label);
  } else if (m_RealDevice) {
    m_RealDevice->SetProgramDebugLabel(program, label);
  }
}
