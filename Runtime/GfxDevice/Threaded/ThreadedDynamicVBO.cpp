/*
 * Serves dynamic geometry in three steps that share one set of members: GetChunk sizes the staging
 * arrays, ReleaseChunk writes their used part into the client's command ring, and DrawChunk writes
 * a draw that names the chunk by its handle. The stride, render mode and index request from
 * GetChunk are read again on release, so chunks are obtained and released one at a time. When the
 * client is not serializing, the calls go to the real device's VBO instead.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"

#include "Runtime/Core/Threads/CommandRingBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedResources.h"

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : m_Client(client), m_VertexStaging(kMemTempAlloc), m_IndexStaging(kMemTempAlloc) {}

// Dereferences the real device unchecked, so callers test GetRealDevice() first.
DynamicVBO& ThreadedDynamicVBO::RealVBO() const { return m_Client.GetRealDevice()->GetDynamicVBO(); }

bool ThreadedDynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int32_t renderMode,
                                  DynamicVBOChunkHandle* chunk) {
  if (!m_Client.IsSerializing())
    return m_Client.GetRealDevice() && RealVBO().GetChunk(stride, vertexCount, indexCount, renderMode, chunk);
  m_Stride = stride;
  m_RenderMode = renderMode;
  *chunk = MakeChunkHandle();
  bool success = true;
  if (vertexCount != 0) {
    m_VertexStaging.resize_uninitialized(size_t(vertexCount) * stride);
    chunk->vbPtr = m_VertexStaging.data();
    success = chunk->vbPtr != nullptr;
  }
  // Lets ReleaseChunk tell a chunk without indices from an indexed one into which none were
  // written.
  m_IndicesRequested = indexCount != 0;
  if (indexCount != 0) {
    m_IndexStaging.resize_uninitialized(indexCount);
    chunk->ibPtr = m_IndexStaging.data();
    success = success && chunk->ibPtr != nullptr;
  }
  return success;
}

void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) {
  if (!m_Client.IsSerializing()) {
    if (m_Client.GetRealDevice()) RealVBO().ReleaseChunk(chunk, verticesWritten, indicesWritten);
    return;
  }
  // Never more than the staging memory holds.
  if (m_Stride == 0 || verticesWritten > m_VertexStaging.size() / m_Stride)
    verticesWritten = m_Stride ? uint32_t(m_VertexStaging.size() / m_Stride) : 0;
  if (indicesWritten > m_IndexStaging.size()) indicesWritten = uint32_t(m_IndexStaging.size());
  m_UsedVertices = verticesWritten;
  m_UsedIndices = indicesWritten;
  m_ReleasedChunkNumber = chunk.chunkNumber;
  m_ReleasedFrameTag = chunk.frameTag;
  // An indexed chunk that ended with no indices is not uploaded: 4 vertices with 0 of 6 requested
  // indices send nothing.
  if (verticesWritten != 0 && (indicesWritten != 0 || !m_IndicesRequested)) {
    CommandRingBuffer& ring = m_Client.GetCurrentWriter();
    DynamicVBOUploadRecord record{m_Stride, verticesWritten, indicesWritten, uint32_t(m_RenderMode), chunk};
    WriteGfxCommandId(ring, kGfxCmdDynamicVBOUploadChunk);
    WriteGfxRecord(ring, record, true);
    // The payload sizes follow from the record: stride 24 with 4 vertices and 6 indices gives 96
    // vertex bytes, then 12 index bytes.
    WriteGfxChunked(ring, m_VertexStaging.data(), verticesWritten * m_Stride);
    if (indicesWritten) WriteGfxChunked(ring, m_IndexStaging.data(), indicesWritten * 2u);
    m_Client.Publish();
  }
  // Runs whether or not an upload was sent; the pointers GetChunk handed out are dead from here
  // on.
  m_VertexStaging.clear_dealloc();
  m_IndexStaging.clear_dealloc();
  m_IndicesRequested = false;
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& chunk, const VertexInputAssignment& assignment,
                                   uint32_t channelMask, VertexDeclaration* declaration,
                                   const DynamicVBOSubDraw* subDraws, uint32_t subDrawCount) {
  if (!m_Client.IsSerializing()) {
    if (m_Client.GetRealDevice())
      RealVBO().DrawChunk(chunk, assignment, channelMask, RealDeclaration(declaration), subDraws, subDrawCount);
    return;
  }
  // Comes before the draw command so that the draw sees the state, and before the early returns,
  // so a dropped draw still applies it.
  m_Client.ApplyPendingState();
  if (!subDraws || subDrawCount == 0) {
    if (m_UsedVertices == 0 && chunk.chunkNumber == m_ReleasedChunkNumber && chunk.frameTag == m_ReleasedFrameTag)
      return;
    subDrawCount = 0;
  } else if (subDraws[0].vertexCount == 0) {
    return;
  }
  CommandRingBuffer& ring = m_Client.GetCurrentWriter();
  // Carries the proxy's address, not its real declaration, whose slot the worker may not have
  // filled yet.
  DynamicVBODrawRecord record{assignment, channelMask,           reinterpret_cast<uintptr_t>(declaration),
                              chunk,      int32_t(subDrawCount), 0};
  WriteGfxCommandId(ring, kGfxCmdDynamicVBODrawChunk);
  WriteGfxRecord(ring, record, true);
  // A count of 0 in the record stands for the whole chunk, and no array follows.
  if (subDrawCount) WriteGfxBytes(ring, subDraws, subDrawCount * uint32_t(sizeof(DynamicVBOSubDraw)));
  m_Client.Publish();
}
