#include "Runtime/Core/Memory/LowLevelAllocator.h"

#include <malloc.h>

void LowLevelAllocator::ConfigureSystemHeap() {
#if defined(__GLIBC__)
  // Fixed values also stop the C library's own threshold adjustment, which otherwise
  // settles on whatever sizes happened to be freed first.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kSystemMapThreshold));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kSystemTrimThreshold));
#endif
}
