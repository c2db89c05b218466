#pragma once
// "ALLOC_TEMP_JOB": a lock-free bump allocator over a few large blocks for data that jobs hand
// between threads. A block is reused as soon as all its allocations are freed; requests that
// do not fit, or arrive while every block is busy, go to the label TempOverflow. The lock is
// taken only to change the current block.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

class ThreadsafeLinearAllocator : public BaseAllocator {
 public:
  static constexpr size_t kHeaderSize = 16;
  static constexpr uint32_t kLiveTag = 0xD06F00D;
  static constexpr uint32_t kFreedTag = 0xDCDCDCD;
  /// Contains finds overflow allocations of alignments up to 64 * 16 bytes.
  static constexpr uintptr_t kMaxOverflowProbe = 64;

  ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name);
  ~ThreadsafeLinearAllocator() override;

  void* Allocate(size_t size, size_t alignment) override;
  void* Reallocate(void* p, size_t size, size_t alignment) override;
  void Deallocate(void* p) override;
  bool TryDeallocate(void* p) override {
    Deallocate(p);
    return true;
  }
  /// Whether the pointer lies in one of the blocks, or is a live overflow allocation.
  bool Contains(const void* p) const override;
  size_t GetPtrSize(const void* p) const override;
  size_t GetAllocatedMemorySize() const override;
  size_t GetReservedMemorySize() const override;
  int32_t GetNumberOfAllocations() const override;
  /// Advances the frame; at the final clean-up reports blocks still allocated.
  void FrameMaintenance(bool finalCleanup) override;

  /// Index of the block new requests go to, -1 while they overflow.
  int GetCurrentBlock() const { return IndexOf(m_Current.load(std::memory_order_acquire)); }
  int GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
  /// Block index of a live allocation, -1 for an overflow allocation.
  static int BlockIndexOf(const void* p);

 private:
  struct Block {
    char* memory;
    std::atomic<int64_t> used;
    std::atomic<int32_t> live;
    // Raised whenever the block is recycled; allocations check it so that none lands in a block
    // that is being reset under them.
    std::atomic<uint32_t> generation;
  };
  // The current block word: index in the low half (-1: none), the block's generation when it
  // was made current in the high half.
  static int64_t MakeCurrent(int index, uint32_t generation) {
    return (static_cast<int64_t>(generation) << 32) | static_cast<uint32_t>(index);
  }
  static int IndexOf(int64_t current) { return static_cast<int32_t>(static_cast<uint32_t>(current)); }
  static uint32_t GenerationOf(int64_t current) { return static_cast<uint32_t>(static_cast<uint64_t>(current) >> 32); }

  void* AllocateOverflow(size_t size, size_t alignment, size_t need);
  void* Finish(char* region, size_t size, size_t alignment, uint64_t blockBits);
  /// Under the lock: makes a drained block (or a new one) current; false when all are busy.
  bool SwitchToFreeBlock(int busyBlock);
  /// Under the lock: resets a block with no live allocations and makes it current.
  bool Recycle(int index);

  Block* m_Blocks;
  std::atomic<int64_t> m_Current;
  std::atomic<int32_t> m_BlockCount{0};
  std::atomic<int32_t> m_OverflowLive{0};
  int32_t m_BlockSize;
  int32_t m_MaxBlocks;
  Mutex m_Lock;
  std::atomic<int32_t> m_FrameIndex{0};
  std::atomic<int32_t> m_FrameLive[4] = {};
};
