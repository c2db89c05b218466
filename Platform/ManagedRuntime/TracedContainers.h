#pragma once
// Native containers the collector sees into. Their storage is traceable memory: scanned for
// managed references like a stack and never collected, freed when the container lets it go.
// A native container that may hold the only reference to a managed object (a pointer, or a
// struct holding one) is one of these, never a std::vector or std::map over the ordinary heap,
// which the collector does not scan:
//
//   TracedVector<Unit*> squad;                 // keeps every Unit it holds alive
//   TracedMap<int32_t, ManagedString*> names;  // keeps every name alive
//
// Managed classes keep their references in described fields (List<T>, arrays) instead: a
// managed object's C++ destructors never run, so a traced container inside one would stay a
// root forever.

#include <cstddef>
#include <functional>
#include <map>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"

/// A standard allocator over the collector's traceable memory.
template <class T>
struct TracedAllocator {
  using value_type = T;

  TracedAllocator() noexcept = default;
  template <class U>
  TracedAllocator(const TracedAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    static_assert(alignof(T) <= alignof(std::max_align_t), "traceable memory is aligned for standard types only");
    return static_cast<T*>(RuntimeApi::AllocateTraceableMemory(count * sizeof(T)));
  }
  void deallocate(T* memory, size_t) noexcept { RuntimeApi::FreeTraceableMemory(memory); }

  template <class U>
  bool operator==(const TracedAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using TracedVector = std::vector<T, TracedAllocator<T>>;
template <class K, class V, class Compare = std::less<K>>
using TracedMap = std::map<K, V, Compare, TracedAllocator<std::pair<const K, V>>>;
template <class K, class V, class Hash = std::hash<K>, class Equal = std::equal_to<K>>
using TracedHashMap = std::unordered_map<K, V, Hash, Equal, TracedAllocator<std::pair<const K, V>>>;
