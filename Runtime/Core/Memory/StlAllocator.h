/*
 * Holds no state: label and minimum alignment are template arguments, so memory taken through one
 * instance can be returned through any other with the same label.
 */
#pragma once
// Standard-library allocator that serves containers from a memory label.

#include <cstddef>

#include "Runtime/Core/Memory/MemoryManager.h"

template <class T, MemoryLabel Label, size_t Align = 16>
struct StlAllocator {
  using value_type = T;
  // Spelled out because the default rebinding in std::allocator_traits handles only type
  // parameters, and Label and Align are values.
  template <class U>
  struct rebind {
    using other = StlAllocator<U, Label, Align>;
  };

  StlAllocator() noexcept = default;
  template <class U>
  StlAllocator(const StlAllocator<U, Label, Align>&) noexcept {}

  T* allocate(size_t n) {
    size_t align = alignof(T) > Align ? alignof(T) : Align;
    return static_cast<T*>(AllocateMemory(n * sizeof(T), Label, align, "", 0));
  }
  void deallocate(T* p, size_t) noexcept { FreeMemoryNoThrow(p, Label); }

  template <class U>
  bool operator==(const StlAllocator<U, Label, Align>&) const noexcept {
    return true;
  }
};
