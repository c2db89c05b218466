#include "Runtime/Core/Memory/IphoneNewLabelAllocator.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name) : BaseAllocator(name) {}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator() = default;

namespace {
// The registry keys blocks by their granule (what malloc aligns to on this platform anyway).
void* SystemAllocate(size_t size, size_t alignment) {
  void* p = nullptr;
  return posix_memalign(&p, AllocationRegistry::BlockAlignment(alignment), size) == 0 ? p : nullptr;
}
}  // namespace

bool IphoneNewLabelAllocator::Record(void* p) {
  MutexLock lock(m_Lock);
  return m_Registry.Register(p);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment) {
  void* p = SystemAllocate(size, alignment);
  if (!p) return nullptr;
  if (!Record(p)) {
    std::free(p);
    return nullptr;
  }
  return p;
}

// Always a fresh aligned block and a copy: the memory manager passes alignments of at least 16,
// which the system's realloc does not promise to keep.
void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, size_t alignment) {
  if (!p) return Allocate(size, alignment);
  if (size == 0) {
    Deallocate(p);
    return nullptr;
  }
  void* n = Allocate(size, alignment);
  if (!n) return nullptr;
  const size_t old = GetPtrSize(p);
  std::memcpy(n, p, old < size ? old : size);
  Deallocate(p);
  return n;
}

bool IphoneNewLabelAllocator::TryDeallocate(void* p) {
  if (!p) return true;
  {
    MutexLock lock(m_Lock);
    if (!m_Registry.TryUnregister(p)) return false;
  }
  std::free(p);
  return true;
}

void IphoneNewLabelAllocator::Deallocate(void* p) {
  if (!p || TryDeallocate(p)) return;
  FreeMemoryThroughOwner(p);
}

bool IphoneNewLabelAllocator::Contains(const void* p) const {
  if (!p) return false;
  MutexLock lock(m_Lock);
  return m_Registry.Contains(p);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const {
  if (!Contains(p)) return 0;
  return malloc_usable_size(const_cast<void*>(p));
}
