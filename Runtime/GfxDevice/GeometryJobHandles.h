#pragma once
// The handle pool behind geometry-job handles: 24-bit index, 8-bit generation, handle 0
// never valid. The engine's IndexHandlePool when the build has it, else a minimal pool of
// the same shape.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

#if __has_include("Runtime/Core/Containers/IndexHandlePool.h")
#include "Runtime/Core/Containers/IndexHandlePool.h"
using GeometryJobHandlePool = IndexHandlePool;
#else
class GeometryJobHandlePool {
 public:
  static constexpr uint32_t kIndexMask = 0x00FFFFFF;

  explicit GeometryJobHandlePool(MemoryLabel label) : m_Slots(label) { m_Slots.push_back(kIndexMask); }

  uint32_t Allocate() {
    if (m_FreeHead == m_Slots.size()) {
      if (m_Slots.size() >= kIndexMask) return 0;
      m_Slots.push_back(static_cast<uint32_t>(m_Slots.size() + 1) & kIndexMask);
    }
    uint32_t index = m_FreeHead;
    uint32_t value = m_Slots[index];
    m_FreeHead = value & kIndexMask;
    uint32_t generation = ((value >> 24) + 1) & 0xFF;
    uint32_t handle = index | (generation << 24);
    m_Slots[index] = handle;
    return handle;
  }
  bool IsValid(uint32_t handle) const {
    uint32_t index = handle & kIndexMask;
    return index != 0 && index < m_Slots.size() && m_Slots[index] == handle;
  }
  void Release(uint32_t handle) {
    if (!IsValid(handle)) return;
    uint32_t index = handle & kIndexMask;
    m_Slots[index] = (m_FreeHead & kIndexMask) | (m_Slots[index] & 0xFF000000u);
    m_FreeHead = index;
  }

 private:
  dynamic_array<uint32_t> m_Slots;
  uint32_t m_FreeHead = 1;
};
#endif
