#include "Runtime/Core/Memory/LowLevelAllocator.h"

#include <malloc.h>

#include <cstdlib>

void* LowLevelAllocator::Malloc(size_t size) { return malloc(size); }

void* LowLevelAllocator::Realloc(void* p, size_t size, size_t /*oldSize*/) { return realloc(p, size); }

void LowLevelAllocator::Free(void* p, size_t /*size*/) { free(p); }

void LowLevelAllocator::ConfigureSystemHeap() {
#if defined(__GLIBC__)
  // Fixed values also stop the C library's own threshold adjustment, which otherwise
  // settles on whatever sizes happened to be freed first.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kSystemMapThreshold));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kSystemTrimThreshold));
#endif
}
