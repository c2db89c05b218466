#pragma once
// A single-producer, single-consumer byte queue made of a list of ring chunks. The producer
// writes fixed-size entries into the tail chunk; when it fills, a new chunk as large as the
// whole queue so far is appended, so the producer never waits for the consumer. An entry never
// straddles the end of a chunk's buffer: the gap is written as padding, which the consumer
// recognises as a readable run shorter than an entry.
//
// Positions only grow (their offset in the buffer is masked by size - 1) and are published
// with release stores; the used count changes only through atomic adds.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class GrowingRingQueue {
 public:
  /// firstChunkSize must be a power of two; maxBytes -1 is unbounded.
  GrowingRingQueue(uint32_t firstChunkSize, MemoryLabel label, int32_t maxBytes = -1);
  ~GrowingRingQueue();
  GrowingRingQueue(const GrowingRingQueue&) = delete;
  GrowingRingQueue& operator=(const GrowingRingQueue&) = delete;

  /// Producer: appends the entry; false only when the queue is at its maximum.
  bool Push(const void* entry, uint32_t entrySize);

  /// Consumer: the next entry without consuming it (padding is skipped); null when empty.
  const void* Peek(uint32_t entrySize);
  /// Consumer: consumes the entry Peek returned.
  void Pop(uint32_t entrySize);

  int32_t GetUsedBytes() const { return m_Used.load(std::memory_order_acquire); }
  int32_t GetCapacity() const { return m_Capacity.load(std::memory_order_relaxed); }
  /// Frees every chunk; no thread may use the queue meanwhile (a later Push starts anew).
  void FreeChunks();

 private:
  // Each side's position on its own cache line, with that side's cached copy of the other's,
  // so neither side touches the other's line unless its copy says it must.
  struct Chunk {
    uint8_t* buffer;
    MemoryLabel label;
    uint32_t size;
    std::atomic<Chunk*> next{nullptr};
    alignas(64) std::atomic<uint32_t> readPosition{0};
    uint32_t cachedWrite = 0;  // consumer's copy
    alignas(64) std::atomic<uint32_t> writePosition{0};
    uint32_t cachedRead = 0;  // producer's copy
  };

  Chunk* NewChunk(uint32_t size);
  void DeleteChunk(Chunk* chunk);
  /// Consumer: moves past a finished head chunk; false when the head still may get data.
  bool AdvanceHead();

  int32_t m_MaxBytes;
  MemoryLabel m_Label;
  uint32_t m_FirstChunkSize;
  std::atomic<int32_t> m_Capacity{0};
  alignas(64) std::atomic<int32_t> m_Used{0};
  alignas(64) Chunk* m_Head = nullptr;  // consumer
  alignas(64) Chunk* m_Tail = nullptr;  // producer
};
