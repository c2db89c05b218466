#pragma once
// Labelled allocation entry points. Every engine allocation names a label, a size, an
// alignment (raised to at least 16) and its source position; every free names the label.

#include <cstddef>
#include <new>
#include <utility>

#include "Runtime/Core/Memory/MemoryLabel.h"

class BaseAllocator;

/// Routes labelled requests to the engine's allocators (declared in full by the real manager).
class MemoryManager {
 public:
  /// Gives the calling thread its temporary stack allocator (0: the default size).
  void ThreadInitialize(size_t size = 0);
  /// Releases the calling thread's temporary allocator; on the main thread, tears down.
  void ThreadCleanup();
};

enum AllocateOptions : int {
  kAllocateOptionNone = 0,
  /// The request may fail: a failure returns null without the out-of-memory report.
  kAllocateOptionReturnNullIfOutOfMemory = 1,
};

void* AllocateMemoryWithOptions(size_t size, size_t alignment, MemoryLabel label, int options,
                                const char* file, int line);
void* AllocateMemory(size_t size, MemoryLabel label, size_t alignment, const char* file, int line);
void* ReallocateMemory(void* p, size_t size, size_t alignment, MemoryLabel label, int options,
                       const char* file, int line);
void FreeMemory(void* p, MemoryLabel label);
void FreeMemoryNoThrow(void* p, MemoryLabel label) noexcept;

MemoryManager& GetMemoryManager();

#define VELTO_MALLOC(label, size) AllocateMemory((size), (label), 16, "", __LINE__)
#define VELTO_MALLOC_ALIGNED(label, size, align) AllocateMemory((size), (label), (align), "", __LINE__)
#define VELTO_REALLOC_ALIGNED(label, p, size, align) \
  ReallocateMemory((p), (size), (align), (label), 0, "", __LINE__)
#define VELTO_FREE(label, p) FreeMemory((p), (label))

/// Constructs a T in memory of the given label.
template <class T, class... Args>
T* NewWithLabel(MemoryLabel label, Args&&... args) {
  void* p = AllocateMemory(sizeof(T), label, alignof(T) < 16 ? 16 : alignof(T), "", 0);
  return new (p) T(std::forward<Args>(args)...);
}

/// Destroys a T made by NewWithLabel and frees it under the same label.
template <class T>
void DeleteWithLabel(T* p, MemoryLabel label) {
  if (!p) return;
  p->~T();
  FreeMemory(p, label);
}
