#pragma once
// The engine's general-purpose allocator over the system heap: an 8-byte header before every
// block, any power-of-two alignment by over-allocating, and a block registry that answers
// Contains in constant time. Serves "ALLOC_DEFAULT", "ALLOC_GAMEOBJECT", "ALLOC_GFX" and
// "ALLOC_PROFILER".

#include "Runtime/Core/Memory/AllocationRegistry.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

class VeltoDefaultAllocator : public BaseAllocator {
 public:
  /// Bookkeeping counted per block besides the registry's tables.
  static constexpr size_t kPerBlockOverhead = 23;

  explicit VeltoDefaultAllocator(const char* name);
  ~VeltoDefaultAllocator() override;

  void* Allocate(size_t size, size_t alignment) override;
  void* Reallocate(void* p, size_t size, size_t alignment) override;
  /// Frees a block of this allocator; a pointer it does not own is passed to the memory
  /// manager's ownership search instead of being handed to the system.
  void Deallocate(void* p) override;
  bool TryDeallocate(void* p) override;
  bool Contains(const void* p) const override;
  size_t GetPtrSize(const void* p) const override;

 private:
  void CountBlock(size_t size);
  void UncountBlock(size_t size);
  /// Records the system's table growth in the bookkeeping bytes.
  void SyncTableBytes();

  mutable Mutex m_Lock;
  AllocationRegistry m_Registry;
  size_t m_CountedTableBytes = 0;
};
