#pragma once
// "ALLOC_TEMP_THREAD": forwards the label TempAlloc to the calling thread's StackAllocator,
// found through a thread-local slot, and keeps a table of every thread's stack allocator for
// the totals.

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

class StackAllocator;

class TLSAllocator : public BaseAllocator {
 public:
  static constexpr int kMaxThreads = 128;

  explicit TLSAllocator(const char* name);
  ~TLSAllocator() override;

  void* Allocate(size_t size, size_t alignment) override;
  void* Reallocate(void* p, size_t size, size_t alignment) override;
  void Deallocate(void* p) override;
  bool TryDeallocate(void* p) override;
  bool Contains(const void* p) const override;
  size_t GetPtrSize(const void* p) const override;
  /// Whether the calling thread has a stack allocator.
  bool IsAssigned() const override;

  size_t GetAllocatedMemorySize() const override;
  size_t GetReservedMemorySize() const override;
  size_t GetBookKeepingMemorySize() const override;

  /// Makes the stack allocator the calling thread's and lists it.
  void ThreadInitialize(StackAllocator* stackAllocator) override;
  /// Destroys the calling thread's stack allocator and frees it under label Manager.
  void ThreadCleanup() override;
  void FrameMaintenance(bool finalCleanup) override;

  /// The calling thread's stack allocator, or null.
  static StackAllocator* GetCurrentStackAllocator();

 private:
  template <class Getter>
  size_t SumOverThreads(Getter getter) const;

  StackAllocator* m_Threads[kMaxThreads] = {};
  mutable Mutex m_TableLock;
};
