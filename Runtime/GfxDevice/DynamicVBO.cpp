/*
 * Hands out vertex and index memory that is filled on the CPU and drawn within the same frame.
 * GetChunk reserves room in a buffer ring and returns write pointers, ReleaseChunk commits what
 * was written and DrawChunk draws it, so a chunk must pass through them in that order. The handle
 * carries a number, a frame tag and the pointers; buffers, sizes and the released state stay in
 * Impl and are found again by number. NewFrame forgets the chunks and rewinds the rings but keeps
 * the buffers for reuse.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace {
// The top bit marks a handle that belongs to no particular frame. Frame counts are masked to 31
// bits, so they can never set it.
constexpr uint32_t kOtherThreadFrameTag = 0x80000000u;

// Smears the highest set bit of v - 1 downwards and adds one: 300 gives 299, then 511, then 512.
// Above 0x80000000 the result wraps to 0, which Acquire detects.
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

// Uses division rather than a mask because the alignment may be a vertex stride such as 24: 100
// becomes 123 / 24 * 24 = 120.
uint32_t AlignUp(uint32_t value, uint32_t alignment) {
  if (alignment <= 1) return value;
  return (value + alignment - 1) / alignment * alignment;
}
}  // namespace

// --- DynamicVBO ----------------------------------------------------------------------------------

DynamicVBO::DynamicVBO() : m_OtherThread(!CurrentThreadIsMainThread()) {}
DynamicVBO::~DynamicVBO() = default;

// Chunk numbers count from 0 again every frame: chunks live for one frame, and a counter that
// ran on would reach the "no chunk" number -1 after hours of play.
void DynamicVBO::NewFrame(uint16_t /*frameParity*/) {
  m_FrameCount = (m_FrameCount + 1) & 0x7FFFFFFFu;
  m_ChunkCounter.store(0, std::memory_order_relaxed);
  m_PlainChunkCounter = 0;
}

const DynamicVBOChunkInfo* DynamicVBO::FindChunkInfo(const DynamicVBOChunkHandle& /*chunk*/) const { return nullptr; }

DynamicVBOChunkHandle DynamicVBO::MakeChunkHandle() {
  DynamicVBOChunkHandle chunk;
  if (m_OtherThread) {
    chunk.chunkNumber = m_PlainChunkCounter++;
    chunk.frameTag = kOtherThreadFrameTag;
  } else {
    chunk.chunkNumber = m_ChunkCounter.fetch_add(1, std::memory_order_relaxed);
    chunk.frameTag = m_FrameCount & 0x7FFFFFFFu;
  }
  return chunk;
}

bool DynamicVBO::IsChunkValid(const DynamicVBOChunkHandle& chunk) const {
  if (chunk.chunkNumber == -1) return false;
  if (m_OtherThread) return true;
  // As a signed number, a tag with the top bit set is negative; such a handle passes without a
  // frame comparison.
  if (int32_t(chunk.frameTag) < 0) return true;
  return chunk.frameTag == (m_FrameCount & 0x7FFFFFFFu);
}

// --- GenericDynamicVBO ---------------------------------------------------------------------------

namespace {
struct BufferSlot {
  GfxBuffer* buffer;
  uint32_t size;
};

struct BufferRing {
  dynamic_array<BufferSlot> slots = dynamic_array<BufferSlot>(kMemGfxDevice);
  uint32_t current = 0;   // stream usage: the slot chunks go into
  uint32_t offset = 0;    // stream usage: bytes used in the current slot
  uint32_t nextSlot = 0;  // dynamic usage: the slot of the next chunk
};
}  // namespace

struct GenericDynamicVBO::Impl {
  GfxDevice& device;
  int32_t usage;
  uint32_t minVertexBytes;
  uint32_t minIndexBytes;
  BufferRing vertices;
  BufferRing indices;
  // chunks[i] is described by chunkNumbers[i], so both lists must be extended and cleared
  // together.
  dynamic_array<DynamicVBOChunkInfo> chunks = dynamic_array<DynamicVBOChunkInfo>(kMemGfxDevice);
  dynamic_array<int32_t> chunkNumbers = dynamic_array<int32_t>(kMemGfxDevice);
  GfxBuffer* quadIndexBuffer = nullptr;
  uint32_t quadIndexCapacity = 0;  // quads

  Impl(GfxDevice& d, int32_t u, uint32_t minV, uint32_t minI)
      : device(d), usage(u), minVertexBytes(minV), minIndexBytes(minI) {}

  // Reserves `bytes` in the ring; answers the buffer and the offset.
  bool Acquire(BufferRing& ring, GfxBufferTarget target, uint32_t bytes, uint32_t alignment, uint32_t minimum,
               GfxBuffer*& buffer, uint32_t& offset) {
    uint32_t slotIndex;
    uint32_t start = 0;
    // Stream usage packs many chunks into one buffer, one after the other; any other usage gives
    // each chunk of the frame a buffer of its own.
    if (usage == kGfxBufferUsageStream) {
      slotIndex = ring.current;
      if (slotIndex < ring.slots.size()) {
        start = AlignUp(ring.offset, alignment);
        // The first test catches an AlignUp that wrapped past 32 bits; the 64-bit sum keeps the
        // second from wrapping.
        bool fits = start >= ring.offset && uint64_t(start) + bytes <= ring.slots[slotIndex].size;
        // A partly used buffer is left alone and the chunk moves to the next slot: with 1000 of
        // 1024 bytes used, 100 more do not fit. If nothing is in use yet, the same slot is kept
        // and enlarged below.
        if (!fits && ring.offset > 0) {
          ++slotIndex;
          start = 0;
        } else if (!fits) {
          start = 0;
        }
      }
    } else {
      slotIndex = ring.nextSlot;
    }
    if (slotIndex >= ring.slots.size()) {
      GfxBuffer* created = target == kGfxBufferTargetVertex ? device.CreateVertexBuffer() : device.CreateIndexBuffer();
      if (!created) return false;
      // The size of 0 makes the checks below allocate storage for the new buffer.
      ring.slots.push_back({created, 0});
      slotIndex = uint32_t(ring.slots.size() - 1);
    }
    BufferSlot& slot = ring.slots[slotIndex];
    if (usage == kGfxBufferUsageStream) {
      // This is reached only with start at 0, since a chunk that did not fit was moved to the
      // beginning of a slot. Reallocating therefore discards no chunk of this frame.
      if (slot.size < uint64_t(start) + bytes) {
        uint32_t wanted = bytes > minimum ? bytes : minimum;
        uint32_t size = NextPowerOfTwo(wanted);
        if (size < wanted) return false;  // beyond 32 bits
        device.UpdateBuffer(slot.buffer, usage, 1, size, nullptr, 0);
        slot.size = size;
      }
      ring.current = slotIndex;
      ring.offset = start + bytes;
    } else {
      // Storage is reallocated on any difference in size, smaller or larger, so a frame that
      // repeats the requests of the last one reallocates nothing.
      if (slot.size != bytes) {
        device.UpdateBuffer(slot.buffer, usage, 1, bytes, nullptr, 0);
        slot.size = bytes;
      }
      ring.nextSlot = slotIndex + 1;
    }
    buffer = slot.buffer;
    offset = start;
    return true;
  }

  // Numbers normally follow each other, so the distance from the first one is the index. A failed
  // GetChunk uses up a number without storing a chunk: with 0 and 2 stored, number 2 misses at
  // index 2 and the scan finds it at index 1. The pointer leads into the chunk list, so don't hold
  // it across GetChunk or NewFrame.
  DynamicVBOChunkInfo* Lookup(int32_t number) {
    if (chunkNumbers.empty()) return nullptr;
    int64_t index = int64_t(number) - chunkNumbers[0];
    if (index >= 0 && index < int64_t(chunkNumbers.size()) && chunkNumbers[size_t(index)] == number)
      return &chunks[size_t(index)];
    for (size_t i = 0; i < chunkNumbers.size(); ++i)
      if (chunkNumbers[i] == number) return &chunks[i];
    return nullptr;
  }

  GfxBuffer* QuadIndexBuffer(uint32_t quadCount) {
    // 16384 quads use 65536 vertices, numbered 0 to 65535, the most that 16 bits can address.
    if (quadCount > 16384) return nullptr;  // 16-bit indices
    if (quadIndexBuffer && quadIndexCapacity >= quadCount) return quadIndexBuffer;
    if (!quadIndexBuffer) quadIndexBuffer = device.CreateIndexBuffer();
    if (!quadIndexBuffer) return nullptr;
    // Growing in powers of two from 256 keeps refills rare: a request for 300 quads writes the
    // pattern for 512. Smaller requests then share the same buffer, since the pattern for fewer
    // quads is its beginning.
    uint32_t capacity = NextPowerOfTwo(quadCount < 256 ? 256 : quadCount);
    if (capacity > 16384) capacity = 16384;
    dynamic_array<uint16_t> data(kMemTempAlloc);
    data.resize_uninitialized(size_t(capacity) * 6);
    WriteQuadIndexPattern(data.data(), capacity);
    device.UpdateBuffer(quadIndexBuffer, kGfxBufferUsageStatic, 0, capacity * 6 * 2, data.data(), 0);
    quadIndexCapacity = capacity;
    return quadIndexBuffer;
  }

  // One draw of `vertexCount` vertices / `indexCount` indices starting at the given byte
  // offsets of the chunk's buffers.
  void Draw(const DynamicVBOChunkInfo& info, uint32_t stride, uint32_t vertexByte, uint32_t vertexCount,
            uint32_t indexByte, uint32_t indexCount, const VertexInputAssignment& assignment,
            VertexDeclaration* declaration) {
    if (vertexCount == 0 || stride == 0 || !info.vertexBuffer) return;
    if (info.indexCapacity > 0 && indexCount == 0) return;  // an indexed chunk without indices
    VertexStreamSource stream;
    stream.buffer = info.vertexBuffer;
    stream.stride = stride;
    DrawBuffersRange range;
    range.topology = info.renderMode;
    range.vertexCount = vertexCount;
    range.instanceCount = 1;
    // GetChunk aligns the chunk to its stride, so this divides evenly when drawing with that
    // stride: byte 120 at stride 24 is vertex 5.
    uint32_t firstVertex = vertexByte / stride;
    GfxBuffer* indexBuffer = nullptr;
    if (indexCount > 0 && info.indexBuffer) {
      indexBuffer = info.indexBuffer;
      range.firstIndexByte = indexByte;
      range.indexCount = indexCount;
      // Indices count from the chunk's own first vertex, so the draw has to add the chunk's place
      // in the shared buffer.
      range.baseVertex = firstVertex;
      if (range.topology == kPrimitiveQuads) range.topology = kPrimitiveTriangles;  // expanded at release
    } else if (range.topology == kPrimitiveQuads && !GetGpuCapabilities().hasNativeQuads) {
      if (vertexCount < 4) return;  // not one whole quad: nothing to draw
      indexBuffer = QuadIndexBuffer(vertexCount / 4);
      if (!indexBuffer) return;
      range.topology = kPrimitiveTriangles;
      // Vertices beyond the last whole quad are dropped: 10 vertices give 2 quads and 12 indices.
      range.indexCount = vertexCount / 4 * 6;
      range.baseVertex = firstVertex;
    } else {
      range.firstVertex = firstVertex;
    }
    device.DrawFromBuffers(indexBuffer, &stream, 1, &range, 1, declaration, assignment);
  }
};

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, int32_t usage, uint32_t minVertexBufferBytes,
                                     uint32_t minIndexBufferBytes)
    : m_Impl(NewWithLabel<Impl>(kMemGfxDevice, device, usage, minVertexBufferBytes, minIndexBufferBytes)) {}

// The buffers go back through the device reference that Impl holds, so Impl is deleted last and
// the device must outlive this object.
GenericDynamicVBO::~GenericDynamicVBO() {
  for (BufferSlot& slot : m_Impl->vertices.slots) m_Impl->device.DeleteBuffer(slot.buffer);
  for (BufferSlot& slot : m_Impl->indices.slots) m_Impl->device.DeleteBuffer(slot.buffer);
  if (m_Impl->quadIndexBuffer) m_Impl->device.DeleteBuffer(m_Impl->quadIndexBuffer);
  DeleteWithLabel(m_Impl, kMemGfxDevice);
}

bool GenericDynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int32_t renderMode,
                                 DynamicVBOChunkHandle* chunk) {
  if (!chunk) return false;
  *chunk = MakeChunkHandle();
  DynamicVBOChunkInfo info;
  info.stride = stride;
  info.renderMode = renderMode;
  info.vertexCapacity = vertexCount;
  info.indexCapacity = indexCount;

  uint64_t vertexBytes = uint64_t(stride) * vertexCount;
  // Quads with indices are expanded to triangles in place at release: room for 6 per 4.
  uint64_t indexBytes = uint64_t(indexCount) * 2;
  // For example, 10 indices need 2 * 12 + 2 * 2 = 28 bytes: two expanded quads and room for the
  // two left over, which the caller may still write.
  if (renderMode == kPrimitiveQuads) indexBytes = uint64_t(indexCount / 4) * 12 + uint64_t(indexCount % 4) * 2;

  // The sizes were computed in 64 bits so that an oversized request fails here instead of wrapping
  // to a small reservation.
  bool ok = vertexBytes <= 0xFFFFFFFFu && indexBytes <= 0xFFFFFFFFu && (vertexCount == 0 || stride != 0);
  void* vertexPtr = nullptr;
  void* indexPtr = nullptr;
  if (ok && vertexBytes > 0) {
    // The stride serves as the alignment because Draw turns the byte offset into a whole vertex
    // number.
    ok = m_Impl->Acquire(m_Impl->vertices, kGfxBufferTargetVertex, uint32_t(vertexBytes), stride,
                         m_Impl->minVertexBytes, info.vertexBuffer, info.vertexByteOffset);
    if (ok) {
      vertexPtr = m_Impl->device.BeginBufferWrite(info.vertexBuffer, info.vertexByteOffset, uint32_t(vertexBytes));
      ok = vertexPtr != nullptr;
    }
  }
  if (ok && indexBytes > 0) {
    ok = m_Impl->Acquire(m_Impl->indices, kGfxBufferTargetIndex, uint32_t(indexBytes), 2, m_Impl->minIndexBytes,
                         info.indexBuffer, info.indexByteOffset);
    if (ok) {
      indexPtr = m_Impl->device.BeginBufferWrite(info.indexBuffer, info.indexByteOffset, uint32_t(indexBytes));
      ok = indexPtr != nullptr;
    }
  }
  if (!ok) {
    // When the index half fails, the vertex write is already open and is closed with nothing
    // committed. Its bytes stay reserved in the ring until NewFrame.
    if (vertexPtr) m_Impl->device.CommitBufferWrite(info.vertexBuffer, 0);
    chunk->vbPtr = nullptr;
    chunk->ibPtr = nullptr;
    return false;
  }
  // Either pointer may be null on success, when that half was requested with a size of zero.
  chunk->vbPtr = vertexPtr;
  chunk->ibPtr = indexPtr;
  m_Impl->chunks.push_back(info);
  m_Impl->chunkNumbers.push_back(chunk->chunkNumber);
  return true;
}

// Closes the writes and makes the chunk drawable. Counts above the reserved capacity are clamped,
// and a second release of the same chunk does nothing.
void GenericDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) {
  if (!IsChunkValid(chunk)) return;
  DynamicVBOChunkInfo* info = m_Impl->Lookup(chunk.chunkNumber);
  if (!info || info->released) return;
  if (verticesWritten > info->vertexCapacity) verticesWritten = info->vertexCapacity;
  if (indicesWritten > info->indexCapacity) indicesWritten = info->indexCapacity;
  if (info->renderMode == kPrimitiveQuads && indicesWritten > 0 && chunk.ibPtr) {
    // a b c d -> a b c a c d, from the back so nothing is overwritten before it is read
    uint16_t* idx = static_cast<uint16_t*>(chunk.ibPtr);
    uint32_t quads = indicesWritten / 4;
    for (uint32_t q = quads; q-- > 0;) {
      // All four are read before any is written because the ranges overlap: quad 1 reads slots 4
      // to 7 and writes 6 to 11.
      uint16_t a = idx[q * 4], b = idx[q * 4 + 1], c = idx[q * 4 + 2], d = idx[q * 4 + 3];
      uint16_t* o = idx + size_t(q) * 6;
      o[0] = a;
      o[1] = b;
      o[2] = c;
      o[3] = a;
      o[4] = c;
      o[5] = d;
    }
    indicesWritten = quads * 6;
  }
  // Committed even when the count is 0, because GetChunk opened a write on each buffer the chunk
  // has.
  if (info->vertexBuffer) m_Impl->device.CommitBufferWrite(info->vertexBuffer, verticesWritten * info->stride);
  if (info->indexBuffer) m_Impl->device.CommitBufferWrite(info->indexBuffer, indicesWritten * 2);
  info->verticesWritten = verticesWritten;
  info->indicesWritten = indicesWritten;
  info->released = true;
}

void GenericDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& chunk, const VertexInputAssignment& assignment,
                                  uint32_t /*channelMask*/, VertexDeclaration* declaration,
                                  const DynamicVBOSubDraw* subDraws, uint32_t subDrawCount) {
  if (!IsChunkValid(chunk)) return;
  const DynamicVBOChunkInfo* info = m_Impl->Lookup(chunk.chunkNumber);
  if (!info || !info->released) return;
  if (!subDraws || subDrawCount == 0) {
    m_Impl->Draw(*info, info->stride, info->vertexByteOffset, info->verticesWritten, info->indexByteOffset,
                 info->indicesWritten, assignment, declaration);
    return;
  }
  // Offsets are relative to the chunk, and firstIndex is doubled because indices are two bytes.
  // For an indexed quad chunk they refer to the expanded triangles, so the second quad starts at
  // index 6, not 4.
  for (uint32_t i = 0; i < subDrawCount; ++i) {
    const DynamicVBOSubDraw& s = subDraws[i];
    m_Impl->Draw(*info, s.stride, info->vertexByteOffset + s.firstVertexByte, s.vertexCount,
                 info->indexByteOffset + s.firstIndex * 2, s.indexCount, assignment, declaration);
  }
}

// Slots keep their buffers and sizes, so later frames can reuse the storage. The base call
// restarts the chunk numbers, which is why the lists keyed by them are cleared here as well.
void GenericDynamicVBO::NewFrame(uint16_t frameParity) {
  DynamicVBO::NewFrame(frameParity);
  for (BufferRing* ring : {&m_Impl->vertices, &m_Impl->indices}) {
    ring->current = 0;
    ring->offset = 0;
    ring->nextSlot = 0;
  }
  m_Impl->chunks.clear();
  m_Impl->chunkNumbers.clear();
}

// Also answers for a chunk that is not released yet; its written counts are not filled in until
// ReleaseChunk.
const DynamicVBOChunkInfo* GenericDynamicVBO::FindChunkInfo(const DynamicVBOChunkHandle& chunk) const {
  if (!IsChunkValid(chunk)) return nullptr;
  return m_Impl->Lookup(chunk.chunkNumber);
}

uint32_t GenericDynamicVBO::GetVertexBufferCount() const { return uint32_t(m_Impl->vertices.slots.size()); }
uint32_t GenericDynamicVBO::GetIndexBufferCount() const { return uint32_t(m_Impl->indices.slots.size()); }
uint32_t GenericDynamicVBO::GetVertexBufferSize(uint32_t index) const {
  return index < m_Impl->vertices.slots.size() ? m_Impl->vertices.slots[index].size : 0;
}

void WriteQuadIndexPattern(uint16_t* out, uint32_t quads) {
  for (uint32_t q = 0; q < quads; ++q, out += 6) {
    // The largest pattern requested here has 16384 quads, so b reaches 65532 and b + 3 is 65535,
    // which still fits.
    const uint16_t b = static_cast<uint16_t>(q * 4);
    // Quad k: (4k, 4k + 1, 4k + 2) and (4k, 4k + 2, 4k + 3).
    out[0] = b;
    out[1] = uint16_t(b + 1);
    out[2] = uint16_t(b + 2);
    out[3] = b;
    out[4] = uint16_t(b + 2);
    out[5] = uint16_t(b + 3);
  }
}
