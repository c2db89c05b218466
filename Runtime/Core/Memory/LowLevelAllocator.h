#pragma once
// The thin layer over the system heap under the engine's own allocators.

#include <cstddef>
#include <cstdlib>

// Inline: every block of the default allocator passes through here twice.
class LowLevelAllocator {
 public:
  static void* Malloc(size_t size) { return std::malloc(size); }
  /// Resizes a system block; null on failure, with the old block still valid.
  static void* Realloc(void* p, size_t size, size_t /*oldSize*/ = 0) { return std::realloc(p, size); }
  /// Returns a system block; the size is informational.
  static void Free(void* p, size_t /*size*/ = 0) { std::free(p); }

  /// Keeps the system heap from handing freed memory straight back to the kernel: blocks up
  /// to kSystemMapThreshold come from the heap rather than fresh mappings, and the heap is
  /// trimmed only when more than kSystemTrimThreshold lies free at its top. A pool or buffer
  /// released and asked for again is then served from pages already mapped instead of
  /// faulting in fresh ones on every use. Called once, when the memory manager is built.
  static void ConfigureSystemHeap();
  static constexpr size_t kSystemMapThreshold = size_t(32) << 20;
  static constexpr size_t kSystemTrimThreshold = size_t(64) << 20;
};
