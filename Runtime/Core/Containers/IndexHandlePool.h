#pragma once
// Hands out 32-bit handles made of a 24-bit slot index and an 8-bit generation, so that a
// handle whose slot was released and reused is recognised as stale. Handle 0 is never
// valid. Not locked: each pool is used by one thread at a time.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

class IndexHandlePool {
 public:
  using Handle = uint32_t;
  static constexpr uint32_t kIndexMask = 0x00FFFFFF;
  static constexpr uint32_t kGenerationMask = 0xFF000000;
  static constexpr int kGenerationShift = 24;

  explicit IndexHandlePool(MemoryLabel label);
  ~IndexHandlePool();
  IndexHandlePool(const IndexHandlePool&) = delete;
  IndexHandlePool& operator=(const IndexHandlePool&) = delete;

  /// A new handle; 0 (never valid) when all 16777214 indices are in use.
  Handle Allocate();
  uint32_t AllocateIndex() { return Allocate() & kIndexMask; }

  /// Whether the handle is live in this pool; false for indices the pool never made.
  bool IsValid(Handle handle) const;

  /// Frees the handle's slot; a handle that is not live is ignored.
  void Release(Handle handle);
  /// Frees the slot of a live index; free or unknown indices are ignored.
  void ReleaseIndex(uint32_t index);
  /// Releases every live slot, lowest index first.
  void ReleaseAll();

  static uint32_t IndexOf(Handle handle) { return handle & kIndexMask; }
  static uint32_t GenerationOf(Handle handle) { return handle >> kGenerationShift; }

 private:
  bool IsLiveIndex(uint32_t index) const {
    return index != 0 && index < m_Slots.size() && (m_Slots[index] & kIndexMask) == index;
  }
  void ReleaseSlot(uint32_t index);

  dynamic_array<uint32_t> m_Slots;
  uint32_t m_FreeHead;
};
