#include "Runtime/Files/GrowingRingQueue.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

GrowingRingQueue::GrowingRingQueue(uint32_t firstChunkSize, MemoryLabel label, int32_t maxBytes)
    : m_MaxBytes(maxBytes), m_Label(label), m_FirstChunkSize(firstChunkSize) {
  assert(firstChunkSize && (firstChunkSize & (firstChunkSize - 1)) == 0);
  // Made here, before the producer thread starts, so the two sides never race on the head.
  m_Head = m_Tail = NewChunk(firstChunkSize);
}

GrowingRingQueue::~GrowingRingQueue() { FreeChunks(); }

GrowingRingQueue::Chunk* GrowingRingQueue::NewChunk(uint32_t size) {
  Chunk* chunk = new Chunk();
  chunk->buffer = static_cast<uint8_t*>(AllocateMemory(size, m_Label, 16, __FILE__, __LINE__));
  chunk->label = m_Label;
  chunk->size = size;
  m_Capacity.fetch_add(int32_t(size), std::memory_order_relaxed);
  return chunk;
}

void GrowingRingQueue::DeleteChunk(Chunk* chunk) {
  m_Capacity.fetch_sub(int32_t(chunk->size), std::memory_order_relaxed);
  FreeMemory(chunk->buffer, chunk->label);
  delete chunk;
}

void GrowingRingQueue::FreeChunks() {
  for (Chunk* chunk = m_Head; chunk;) {
    Chunk* next = chunk->next.load(std::memory_order_relaxed);
    DeleteChunk(chunk);
    chunk = next;
  }
  m_Head = m_Tail = nullptr;
  m_Used.store(0, std::memory_order_relaxed);
}

bool GrowingRingQueue::Push(const void* entry, uint32_t entrySize) {
  if (!m_Tail) m_Head = m_Tail = NewChunk(m_FirstChunkSize);
  for (;;) {
    Chunk& tail = *m_Tail;
    const uint32_t write = tail.writePosition.load(std::memory_order_relaxed);
    const uint32_t offset = write & (tail.size - 1);
    const uint32_t toEnd = tail.size - offset;
    if (tail.size + tail.cachedRead - write < std::min(toEnd, entrySize))
      tail.cachedRead = tail.readPosition.load(std::memory_order_acquire);
    const uint32_t headroom =
        m_MaxBytes < 0 ? UINT32_MAX : uint32_t(std::max(0, m_MaxBytes - m_Used.load(std::memory_order_acquire)));
    const uint32_t n = std::min({toEnd, tail.size + tail.cachedRead - write, headroom, entrySize});
    if (n == 0) return false;
    const bool written = n == entrySize;
    if (written) memcpy(tail.buffer + offset, entry, entrySize);
    // Padding (n short of an entry) only moves the position: the gap reads as padding. The
    // count goes up first, so a consumer that sees the bytes also sees them counted.
    m_Used.fetch_add(int32_t(n), std::memory_order_acq_rel);
    tail.writePosition.store(write + n, std::memory_order_release);

    bool full = tail.size + tail.cachedRead - (write + n) == 0;
    if (full) {
      tail.cachedRead = tail.readPosition.load(std::memory_order_acquire);
      full = tail.size + tail.cachedRead - (write + n) == 0;
    }
    const bool belowMaximum = m_MaxBytes < 0 || m_Used.load(std::memory_order_acquire) < m_MaxBytes;
    if (full && belowMaximum) {
      // The largest power of two not above 2 x capacity - 1: the capacity doubles.
      const uint32_t twice = uint32_t(2 * m_Capacity.load(std::memory_order_relaxed) - 1);
      Chunk* chunk = NewChunk(1u << (31 - __builtin_clz(twice)));
      tail.next.store(chunk, std::memory_order_release);
      m_Tail = chunk;
    }
    if (written) return true;
  }
}

bool GrowingRingQueue::AdvanceHead() {
  Chunk* next = m_Head->next.load(std::memory_order_acquire);
  if (!next) return false;
  // The producer left this chunk for good before it linked the next: if nothing is left to
  // read now, nothing will come.
  if (m_Head->writePosition.load(std::memory_order_acquire) != m_Head->readPosition.load(std::memory_order_relaxed))
    return false;
  Chunk* finished = m_Head;
  m_Head = next;
  DeleteChunk(finished);
  return true;
}

const void* GrowingRingQueue::Peek(uint32_t entrySize) {
  while (m_Head) {
    Chunk& head = *m_Head;
    const uint32_t read = head.readPosition.load(std::memory_order_relaxed);
    if (head.cachedWrite == read) head.cachedWrite = head.writePosition.load(std::memory_order_acquire);
    const uint32_t offset = read & (head.size - 1);
    const uint32_t readable = std::min(head.cachedWrite - read, head.size - offset);
    if (readable == 0) {
      if (!AdvanceHead()) return nullptr;
      continue;
    }
    if (readable < entrySize) {
      Pop(readable);  // padding before the end of the buffer
      continue;
    }
    return head.buffer + offset;
  }
  return nullptr;
}

void GrowingRingQueue::Pop(uint32_t size) {
  Chunk& head = *m_Head;
  const uint32_t read = head.readPosition.load(std::memory_order_relaxed) + size;
  head.readPosition.store(read, std::memory_order_release);
  m_Used.fetch_sub(int32_t(size), std::memory_order_acq_rel);
  // A fully read chunk with a successor goes at once.
  if (head.cachedWrite == read) AdvanceHead();
}
