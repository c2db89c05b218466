#pragma once
// A streaming store: one thread appends, another reads behind it and gives back what it
// has consumed. Once blocking is on, the writer is held back while more than seven blocks
// of unread data pile up. Blocks are recycled, and freed only with the store.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Files/MemoryFileData.h"

class RingBufferMemoryFileData : public MemoryFileData {
 public:
  RingBufferMemoryFileData(MemoryLabel label, uint64_t blockSize);
  ~RingBufferMemoryFileData() override;

  bool LockData(void** data) override {
    *data = nullptr;
    return false;
  }
  void UnlockData(void*) override {}
  /// Reads without consuming; nothing below the base offset.
  uint64_t Read(uint64_t offset, uint64_t size, void* buffer) override;
  /// Appends at offset = GetSize(); may wait while blocking.
  uint64_t Write(uint64_t offset, uint64_t size, const void* buffer) override;
  void SetSize(uint64_t) override {}
  /// Every byte ever written.
  uint64_t GetSize() override;

  /// Gives back the blocks that end before the offset (a block ending exactly there stays).
  void ReleaseBefore(uint64_t offset);
  void SetBlocking(bool blocking);
  /// Lets a writer that waits for room add one more block: for a reader that needs more
  /// unread data than the bound holds before it can consume any.
  void WakeWriterIfFull();

  uint64_t GetBaseOffset();
  size_t GetLiveBlockCount();
  size_t GetFreeBlockCount();

 private:
  uint8_t* GetWritePosition(uint64_t offset, uint64_t& room);
  bool IsOverBound() const { return m_Buffered > 7 * m_BlockSize; }

  dynamic_array<uint8_t*> m_Live;
  dynamic_array<uint8_t*> m_Free;
  uint64_t m_BaseOffset = 0;
  uint64_t m_Buffered = 0;
  uint64_t m_BlockSize;
  Mutex m_Mutex;
  bool m_Closed = false;
  std::atomic<bool> m_NonBlocking{true};
  Semaphore m_Semaphore;
};
