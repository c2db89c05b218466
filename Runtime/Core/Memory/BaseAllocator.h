#pragma once
// The interface every engine allocator implements; the memory manager routes to these.

#include <cstddef>
#include <cstdint>

class StackAllocator;

class BaseAllocator {
 public:
  explicit BaseAllocator(const char* name) : m_Name(name) {}
  BaseAllocator(const BaseAllocator&) = delete;
  BaseAllocator& operator=(const BaseAllocator&) = delete;
  virtual ~BaseAllocator() = default;

  virtual void* Allocate(size_t size, size_t alignment) = 0;
  virtual void* Reallocate(void* p, size_t size, size_t alignment) = 0;
  virtual void Deallocate(void* p) = 0;
  /// Frees the block when this allocator owns it; false (and nothing done) otherwise.
  virtual bool TryDeallocate(void* p) {
    if (!Contains(p)) return false;
    Deallocate(p);
    return true;
  }
  virtual bool Contains(const void* p) const = 0;
  /// The size that was requested for the block.
  virtual size_t GetPtrSize(const void* p) const = 0;
  /// Whether the ownership search consults this allocator on the calling thread.
  virtual bool IsAssigned() const { return true; }
  virtual bool CheckIntegrity() { return true; }

  virtual size_t GetAllocatedMemorySize() const { return static_cast<size_t>(m_BytesInUse); }
  virtual size_t GetReservedMemorySize() const { return static_cast<size_t>(m_BytesReserved); }
  virtual size_t GetPeakAllocatedMemorySize() const { return static_cast<size_t>(m_PeakBytesInUse); }
  virtual size_t GetBookKeepingMemorySize() const { return static_cast<size_t>(m_BookKeepingBytes); }
  virtual int32_t GetNumberOfAllocations() const { return m_NumAllocations; }

  virtual void ThreadInitialize(StackAllocator* /*stackAllocator*/) {}
  virtual void ThreadCleanup() {}
  virtual void FrameMaintenance(bool /*finalCleanup*/) {}

  const char* GetName() const { return m_Name; }

 protected:
  /// Bookkeeping helpers for subclasses; callers hold whatever lock guards the allocator.
  void RegisterAllocation(size_t requested, size_t overhead) {
    ++m_NumAllocations;
    m_BytesInUse += requested;
    m_BookKeepingBytes += overhead;
    if (m_BytesInUse > m_PeakBytesInUse) m_PeakBytesInUse = m_BytesInUse;
  }
  void RegisterDeallocation(size_t requested, size_t overhead) {
    --m_NumAllocations;
    m_BytesInUse -= requested;
    m_BookKeepingBytes -= overhead;
  }

  const char* m_Name;
  int32_t m_NumAllocations = 0;
  uint64_t m_BytesInUse = 0;
  uint64_t m_BytesReserved = 0;
  uint64_t m_PeakBytesInUse = 0;
  uint64_t m_BookKeepingBytes = 0;
};
