/*
 * Drops one reference; whoever takes the count from 1 to 0 destroys the object and frees its
 * memory.
 */
#include "Runtime/Serialization/ThreadSharedObject.h"

#include "Runtime/Core/Memory/MemoryManager.h"

void ThreadSharedObject::Release(MemoryLabel label) {
  // fetch_sub returns the count before the decrement. Acquire-release ordering makes writes by
  // earlier releasers visible before the destructor runs.
  if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    this->~ThreadSharedObject();
    FreeMemory(this, label);
  }
}
