// PLACEHOLDER: plain system-heap routing until the real memory manager lands.
#include "Runtime/Core/Memory/MemoryManager.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

static size_t RoundAlignment(size_t a) { return ((a - 1) | 15) + 1; }

void* AllocateMemoryWithOptions(size_t size, size_t alignment, MemoryLabel, int, const char*, int) {
  void* p = nullptr;
  if (posix_memalign(&p, RoundAlignment(alignment), size ? size : 1) != 0) return nullptr;
  return p;
}
void* AllocateMemory(size_t size, MemoryLabel label, size_t alignment, const char* file, int line) {
  return AllocateMemoryWithOptions(size, alignment, label, 0, file, line);
}
void* ReallocateMemory(void* p, size_t size, size_t alignment, MemoryLabel label, int options,
                       const char* file, int line) {
  if (!p) return AllocateMemoryWithOptions(size, alignment, label, options, file, line);
  if (size == 0) {
    free(p);
    return nullptr;
  }
  void* n = AllocateMemoryWithOptions(size, alignment, label, options, file, line);
  if (!n) return nullptr;
  size_t old = malloc_usable_size(p);
  memcpy(n, p, old < size ? old : size);
  free(p);
  return n;
}
void FreeMemory(void* p, MemoryLabel) { free(p); }
void FreeMemoryNoThrow(void* p, MemoryLabel) noexcept { free(p); }

void MemoryManager::ThreadInitialize(size_t) {}
void MemoryManager::ThreadCleanup() {}
MemoryManager& GetMemoryManager() {
  static MemoryManager manager;
  return manager;
}
