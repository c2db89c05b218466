#pragma once
// The thin layer over the system heap under the engine's own allocators.

#include <cstddef>

class LowLevelAllocator {
 public:
  static void* Malloc(size_t size);
  /// Resizes a system block; null on failure, with the old block still valid.
  static void* Realloc(void* p, size_t size, size_t oldSize = 0);
  /// Returns a system block; the size is informational.
  static void Free(void* p, size_t size = 0);
};
