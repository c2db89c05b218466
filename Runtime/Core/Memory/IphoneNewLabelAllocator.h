#pragma once
// Serves the label NewDelete ("IOS new_delete") straight from the system heap, without
// headers or accounting (its counters stay 0). It records the blocks it hands out so that it
// answers Contains and GetPtrSize only for its own pointers and never asks the system heap
// about memory it did not allocate.

#include "Runtime/Core/Memory/AllocationRegistry.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

class IphoneNewLabelAllocator : public BaseAllocator {
 public:
  explicit IphoneNewLabelAllocator(const char* name = "IOS new_delete");
  ~IphoneNewLabelAllocator() override;

  void* Allocate(size_t size, size_t alignment) override;
  void* Reallocate(void* p, size_t size, size_t alignment) override;
  /// Frees an own block; a pointer it does not own goes to the memory manager's ownership search.
  void Deallocate(void* p) override;
  bool TryDeallocate(void* p) override;
  bool Contains(const void* p) const override;
  /// The usable size of an own block, 0 for any other pointer.
  size_t GetPtrSize(const void* p) const override;

 private:
  bool Record(void* p);

  mutable Mutex m_Lock;
  AllocationRegistry m_Registry;
};
