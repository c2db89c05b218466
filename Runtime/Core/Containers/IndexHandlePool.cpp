#include "Runtime/Core/Containers/IndexHandlePool.h"

#include "Runtime/Core/Logging/LogGuards.h"

IndexHandlePool::IndexHandlePool(MemoryLabel label) : m_Slots(label), m_FreeHead(1) {
  // Slot 0 is never handed out, so no handle made here is 0.
  m_Slots.push_back(kIndexMask);
}

IndexHandlePool::~IndexHandlePool() {
  m_Slots.clear_dealloc();
  m_FreeHead = 0xFFFFFFFF;
}

IndexHandlePool::Handle IndexHandlePool::Allocate() {
  if (m_FreeHead == m_Slots.size()) {
    if (ErrorStringIf(m_Slots.size() >= kIndexMask, "IndexHandlePool: no free handle index left")) return 0;
    m_Slots.push_back(static_cast<uint32_t>(m_Slots.size() + 1) & kIndexMask);
  }
  const uint32_t index = m_FreeHead;
  const uint32_t value = m_Slots[index];
  m_FreeHead = value & kIndexMask;
  const uint32_t generation = ((value >> kGenerationShift) + 1) & 0xFF;
  const Handle handle = index | (generation << kGenerationShift);
  m_Slots[index] = handle;
  return handle;
}

bool IndexHandlePool::IsValid(Handle handle) const {
  const uint32_t index = handle & kIndexMask;
  return index < m_Slots.size() && m_Slots[index] == handle;
}

void IndexHandlePool::ReleaseSlot(uint32_t index) {
  m_Slots[index] = (m_FreeHead & kIndexMask) | (m_Slots[index] & kGenerationMask);
  m_FreeHead = index;
}

void IndexHandlePool::Release(Handle handle) {
  // Releasing a stale or foreign handle would thread a live or missing slot into the
  // free list and later hand out one index twice.
  if (ErrorStringIf(!IsValid(handle), "IndexHandlePool: releasing a handle that is not in use")) return;
  ReleaseSlot(handle & kIndexMask);
}

void IndexHandlePool::ReleaseIndex(uint32_t index) {
  if (ErrorStringIf(!IsLiveIndex(index), "IndexHandlePool: releasing an index that is not in use")) return;
  ReleaseSlot(index);
}

void IndexHandlePool::ReleaseAll() {
  for (uint32_t i = 1; i < m_Slots.size(); ++i) {
    if ((m_Slots[i] & kIndexMask) == i) ReleaseSlot(i);
  }
}
