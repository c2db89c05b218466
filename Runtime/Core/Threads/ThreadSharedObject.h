#pragma once
// Base of reference-counted engine data that several threads hold (file data shared with the
// reading threads, data shared with the render thread): the count starts at 1, taking a
// reference is an atomic increment, and the last release destroys the object and frees the
// complete object under the label it was allocated with (objects are made with NewWithLabel).

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryManager.h"

class ThreadSharedObject {
 public:
  explicit ThreadSharedObject(MemoryLabel label) : m_MemoryLabel(label) {}
  virtual ~ThreadSharedObject() = default;
  ThreadSharedObject(const ThreadSharedObject&) = delete;
  ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

  void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
  /// Takes `count` references at once (one atomic operation for many holders).
  void AddRef(int32_t count) { m_RefCount.fetch_add(count, std::memory_order_relaxed); }
  /// Drops one reference; the last one runs the destructor and frees under `label`.
  void Release(MemoryLabel label) { Release(label, 1); }
  /// Drops `count` references at once; the last one runs the destructor and frees under `label`.
  void Release(MemoryLabel label, int32_t count) {
    if (m_RefCount.fetch_sub(count, std::memory_order_acq_rel) != count) return;
    void* block = dynamic_cast<void*>(this);
    this->~ThreadSharedObject();
    FreeMemory(block, label);
  }
  void Release() { Release(m_MemoryLabel); }
  int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
  MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }

 private:
  std::atomic<int32_t> m_RefCount{1};
  MemoryLabel m_MemoryLabel;
};
