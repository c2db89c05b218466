#pragma once
// One thread's temporary allocator: a buffer served in stack order. Blocks freed out of order
// are marked and their space returns when the blocks above them are gone; requests that do not
// fit go to the overflow label's allocator, and the buffer grows at frame maintenance so that
// the overflow would have fitted. Used only by its own thread; takes no lock.

#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

class StackAllocator : public BaseAllocator {
 public:
  /// Bytes of the header that ends at every caller's pointer in the buffer.
  static constexpr size_t kHeaderSize = 16;

  StackAllocator(size_t size, MemoryLabel overflowLabel, const char* name);
  ~StackAllocator() override;

  void* Allocate(size_t size, size_t alignment) override;
  void* Reallocate(void* p, size_t size, size_t alignment) override;
  void Deallocate(void* p) override;
  /// Always true: every pointer given here is this thread's temporary block.
  bool TryDeallocate(void* p) override {
    Deallocate(p);
    return true;
  }
  bool Contains(const void* p) const override;
  /// The requested size; for an overflow block, the overflow allocator's answer.
  size_t GetPtrSize(const void* p) const override;
  /// Grows the buffer when it overflowed and nothing is allocated.
  void FrameMaintenance(bool finalCleanup) override;

  /// Resizes the buffer; only while nothing is allocated from it (logged and refused otherwise).
  bool SetBufferSize(size_t size);
  size_t GetBufferSize() const { return m_Size; }
  MemoryLabel GetOverflowLabel() const { return m_OverflowLabel; }
  int64_t GetOverflowBytes() const { return m_OverflowBytes; }
  int64_t GetOverflowPeak() const { return m_OverflowPeak; }
  bool InBuffer(const void* p) const { return m_Buffer && p >= m_Buffer && p < m_Buffer + m_Size; }

  /// The buffer size that would have held the overflow: the first value not below
  /// (overflow peak + current size) in 1, 2, 4, ..., 2 MB, then 3 MB, 4 MB, ... .
  static size_t GrownSize(size_t needed);

 private:
  struct Header {
    char* previous;     // the top block when this one was allocated
    uint64_t sizeWord;  // size * 2 + freed flag
  };
  static Header* HeaderOf(const void* p) {
    return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize);
  }
  static size_t SizeOf(const void* p) { return static_cast<size_t>(HeaderOf(p)->sizeWord >> 1); }
  char* FreePosition() const { return m_Top ? m_Top + SizeOf(m_Top) : m_Buffer; }
  BaseAllocator* OverflowAllocator() const;

  char* m_Buffer = nullptr;
  size_t m_Size = 0;
  MemoryLabel m_OverflowLabel;
  char* m_Top = nullptr;
  int64_t m_OverflowBytes = 0;
  int64_t m_OverflowPeak = 0;
};
