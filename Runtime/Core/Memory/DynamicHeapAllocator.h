#pragma once
// A heap that carves small and medium requests out of fixed-size TLSF pools and serves
// large ones with separate system blocks. Pools are created on demand and released as
// soon as their last block is freed. The memory manager's fallback heap is one of these.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/Tlsf.h"
#include "Runtime/Core/Threads/Mutex.h"

/// Where the heap obtains pool memory and large blocks, and how it waits between
/// attempts when the system refuses. Defaults to the system heap and a real sleep;
/// replaceable so that refusals can be provoked without exhausting the machine.
struct DynamicHeapSystemHooks {
  void* (*malloc)(void* userData, size_t size);
  void (*free)(void* userData, void* p, size_t size);
  void (*sleep)(void* userData, double seconds);
  void* userData;
};

class DynamicHeapAllocator final : public BaseAllocator {
 public:
  /// Requests whose rounded size is below splitThreshold use the first pool list, the
  /// rest the second. With useLocking clear the caller serialises Allocate, Reallocate and
  /// Deallocate; list changes and lookups off the main thread still lock.
  DynamicHeapAllocator(size_t poolSize, size_t splitThreshold, bool useLocking, const char* name);
  ~DynamicHeapAllocator() override;

  void* Allocate(size_t size, size_t alignment) override;
  void* Reallocate(void* p, size_t size, size_t alignment) override;
  void Deallocate(void* p) override;
  bool TryDeallocate(void* p) override;
  bool Contains(const void* p) const override;
  /// The TLSF block size for pool blocks, the requested size for large blocks, 0 when the
  /// block is not this heap's.
  size_t GetPtrSize(const void* p) const override;
  /// Checks every pool's lists and block chain; false when any is inconsistent.
  bool CheckIntegrity() override;

  /// Replaces the system memory and sleep functions; only while the heap holds nothing.
  void SetSystemHooks(const DynamicHeapSystemHooks& hooks);

  size_t GetPoolSize() const { return m_PoolSize; }

 private:
  struct PoolLink {
    PoolLink* prev;
    PoolLink* next;
  };
  struct PoolElement : PoolLink {
    TlsfControl control;
    char* memory;
    uint32_t size;
    int32_t allocationCount;
    bool Holds(const void* p) const {
      const char* c = static_cast<const char*>(p);
      return c >= memory && c < memory + size;
    }
  };
  struct LargeAllocation {
    LargeAllocation* next;
    void* memory;
    void* userPtr;
    size_t obtainedSize;
    size_t requestedSize;
  };

  static bool IsEmpty(const PoolLink& list) { return list.next == &list; }
  static void Unlink(PoolLink* e);
  static void PushFront(PoolLink& list, PoolLink* e);

  PoolElement* FindPool(const void* p) const;
  LargeAllocation* FindLarge(const void* p) const;
  PoolElement* CreatePool(PoolLink& list, size_t requestSize);
  void ReleasePool(PoolElement* pool);
  void* AllocateFromPools(PoolLink& list, size_t size, size_t rounded, size_t alignment);
  void* AllocateLarge(size_t size, size_t alignment);
  bool NeedsLookupLock() const;

  uint64_t m_SplitThreshold;
  PoolLink m_FirstPools;
  PoolLink m_SecondPools;
  mutable Mutex m_Mutex;
  bool m_UseLocking;
  uint64_t m_PoolSize;
  LargeAllocation* m_LargeAllocations = nullptr;
  DynamicHeapSystemHooks m_System;
};
