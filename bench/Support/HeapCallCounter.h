#pragma once
// Counts the process's C heap calls, so a benchmark can report the allocations of a steady frame.
// Include in exactly one source of a benchmark program: it defines malloc, calloc and realloc.

#include <atomic>
#include <cstddef>
#include <cstdint>

inline std::atomic<uint64_t> g_HeapCalls{0};

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t size) {
  g_HeapCalls.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  g_HeapCalls.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  g_HeapCalls.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
}
