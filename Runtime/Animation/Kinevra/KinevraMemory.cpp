/*
 * Serves allocations in two ways: from the engine's memory manager, and by bumping an offset
 * through a buffer the caller supplies.
 */
#include "Runtime/Animation/Kinevra/KinevraMemory.h"

#include "Runtime/Core/Memory/MemoryManager.h"

namespace kinevra::memory {

void* KinevraAllocator::Allocate(size_t size, size_t alignment) {
  return VELTO_MALLOC_ALIGNED(kMemAnimation, size ? size : 1, alignment < 16 ? 16 : alignment);
}

void KinevraAllocator::Deallocate(void* p) {
  if (p) VELTO_FREE(kMemAnimation, p);
}

void* InPlaceAllocator::Allocate(size_t size, size_t alignment) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(m_Begin);
  const uintptr_t align = alignment ? alignment : 1;
  // Aligns the address, not the offset: base 0x1008, nothing used, align 16 gives 0x1010.
  const uintptr_t at = (base + m_Used + align - 1) / align * align;
  if (at + size > base + m_Size) return nullptr;
  m_Used = at + size - base;
  return reinterpret_cast<void*>(at);
}

}  // namespace kinevra::memory
