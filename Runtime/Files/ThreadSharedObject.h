#pragma once
// Base of reference-counted data that several threads hold: the count starts at 1 and the
// last Release destroys the object and frees it under the label it was allocated with
// (objects are made with NewWithLabel and that same label).

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryManager.h"

class ThreadSharedObject {
 public:
  explicit ThreadSharedObject(MemoryLabel label) : m_RefCount(1), m_MemoryLabel(label) {}
  virtual ~ThreadSharedObject() = default;
  ThreadSharedObject(const ThreadSharedObject&) = delete;
  ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

  void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    MemoryLabel label = m_MemoryLabel;
    void* block = dynamic_cast<void*>(this);
    this->~ThreadSharedObject();
    FreeMemory(block, label);
  }
  int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
  MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }

 private:
  std::atomic<int32_t> m_RefCount;
  MemoryLabel m_MemoryLabel;
};
