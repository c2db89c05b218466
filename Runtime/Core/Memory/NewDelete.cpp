// The program's global allocation operators, routed through the memory manager under the label
// NewDelete. The throwing forms never return null: a request that cannot be served ends in the
// out-of-memory report. The non-throwing forms return null instead, as their callers expect.

#include <cstddef>
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"

// The body is empty because a reference to the symbol is enough: it makes a linker take this
// object file, and so the operators below, out of a static library.
void LinkNewDeleteOperators() {}

namespace {
constexpr size_t kNewAlignment = 16;

// Serves the throwing forms. A request for 0 bytes becomes one for 4, since the language requires
// operator new to return a non-null pointer for size zero too.
void* New(size_t size, size_t alignment, const char* file) {
  return AllocateMemoryWithOptions(size ? size : 4, alignment, kMemNewDelete, kAllocateOptionNone, file, 0);
}

// Passes the size on unchanged and differs from New in the option, which turns exhaustion into a
// null result.
void* NewNoThrow(size_t size, size_t alignment, const char* file) noexcept {
  return AllocateMemoryWithOptions(size, alignment, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory, file, 0);
}

// Never goes below 16: an alignment of 8 gives 16, while 64 stays 64.
size_t Aligned(std::align_val_t alignment) {
  const size_t a = static_cast<size_t>(alignment);
  return a > kNewAlignment ? a : kNewAlignment;
}
}  // namespace

void* operator new(size_t size) { return New(size, kNewAlignment, "Overloaded New"); }
void* operator new[](size_t size) { return New(size, kNewAlignment, "Overloaded New[]"); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return NewNoThrow(size, kNewAlignment, "Overloaded New");
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return NewNoThrow(size, kNewAlignment, "Overloaded New[]");
}
void* operator new(size_t size, std::align_val_t alignment) { return New(size, Aligned(alignment), "Overloaded New"); }
void* operator new[](size_t size, std::align_val_t alignment) {
  return New(size, Aligned(alignment), "Overloaded New[]");
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return NewNoThrow(size, Aligned(alignment), "Overloaded New");
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return NewNoThrow(size, Aligned(alignment), "Overloaded New[]");
}

// The forms of delete all end in the same call; size and alignment arguments are dropped, so the
// block is identified by pointer and label alone. The label must therefore stay the one used by
// New and NewNoThrow.
void operator delete(void* p) noexcept { FreeMemoryNoThrow(p, kMemNewDelete); }
void operator delete[](void* p) noexcept { FreeMemoryNoThrow(p, kMemNewDelete); }
void operator delete(void* p, size_t) noexcept { FreeMemoryNoThrow(p, kMemNewDelete); }
void operator delete[](void* p, size_t) noexcept { FreeMemoryNoThrow(p, kMemNewDelete); }
// A delete expression does not pick the nothrow forms; the language calls them when a constructor
// throws after new (std::nothrow).
void operator delete(void* p, const std::nothrow_t&) noexcept { FreeMemoryNoThrow(p, kMemNewDelete); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { FreeMemoryNoThrow(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t) noexcept { FreeMemoryNoThrow(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeMemoryNoThrow(p, kMemNewDelete); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { FreeMemoryNoThrow(p, kMemNewDelete); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { FreeMemoryNoThrow(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeMemoryNoThrow(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeMemoryNoThrow(p, kMemNewDelete);
}
