/*
 * Serves each request from LowLevelAllocator with a header in front of the payload, and records
 * the payload address in a registry that decides ownership. Registry and counters change together
 * under m_Lock, while the calls into LowLevelAllocator stay outside it. A pointer the registry
 * does not know is passed by Deallocate to FreeMemoryThroughOwner.
 */
#include "Runtime/Core/Memory/VeltoDefaultAllocator.h"

#include <cstring>

#include "Runtime/Core/Memory/BlockHeader.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"

VeltoDefaultAllocator::VeltoDefaultAllocator(const char* name) : BaseAllocator(name) {}

VeltoDefaultAllocator::~VeltoDefaultAllocator() = default;

// The caller holds m_Lock. UncountBlock must later get the same size, or the totals drift.
void VeltoDefaultAllocator::CountBlock(size_t size) {
  RegisterAllocation(size, kPerBlockOverhead);
  m_BytesReserved += size + kPerBlockOverhead;
}

void VeltoDefaultAllocator::UncountBlock(size_t size) {
  RegisterDeallocation(size, kPerBlockOverhead);
  m_BytesReserved -= size + kPerBlockOverhead;
}

// Applies only the change since the last call: a table that grew from 4096 to 8192 bytes adds
// 4096.
void VeltoDefaultAllocator::SyncTableBytes() {
  const size_t now = m_Registry.GetTableBytes();
  m_BookKeepingBytes += now;
  m_BookKeepingBytes -= m_CountedTableBytes;
  m_CountedTableBytes = now;
}

void* VeltoDefaultAllocator::Allocate(size_t size, size_t alignment) {
  alignment = AllocationRegistry::BlockAlignment(alignment);
  const size_t systemSize = BlockHeader::SystemSize(size, alignment);
  if (systemSize == 0) return nullptr;
  void* system = LowLevelAllocator::Malloc(systemSize);
  if (!system) return nullptr;
  void* p = BlockHeader::Write(system, size, alignment);
  {
    MutexLock lock(m_Lock);
    if (!m_Registry.Register(p)) {
      SyncTableBytes();
      p = nullptr;
    } else {
      CountBlock(size);
      SyncTableBytes();
    }
  }
  if (!p) LowLevelAllocator::Free(system, systemSize);
  return p;
}

void* VeltoDefaultAllocator::Reallocate(void* p, size_t size, size_t alignment) {
  if (!p) return Allocate(size, alignment);
  alignment = AllocationRegistry::BlockAlignment(alignment);
  const size_t newSystemSize = BlockHeader::SystemSize(size, alignment);
  if (newSystemSize == 0) return nullptr;
  // Size and gap are read now because the header may be gone once Realloc has moved the block.
  const size_t oldSize = BlockHeader::SizeOf(p);
  const size_t oldGap = BlockHeader::GapOf(p);
  void* oldSystem = static_cast<char*>(p) - BlockHeader::kHeaderSize - oldGap;
  {
    // Hidden before the system may release the old address, so that a block another thread
    // obtains there meanwhile is recorded and kept correctly.
    MutexLock lock(m_Lock);
    m_Registry.Hide(p);
  }
  void* system = LowLevelAllocator::Realloc(oldSystem, newSystemSize, oldSize + oldGap + BlockHeader::kHeaderSize);
  if (!system) {
    MutexLock lock(m_Lock);
    m_Registry.Restore(p);
    return nullptr;
  }
  char* base = static_cast<char*>(system);
  const size_t newGap = BlockHeader::GapFor(system, alignment);
  // Realloc keeps the payload at the old gap, so it must shift when the new address needs another
  // one. This precedes BlockHeader::Write, whose header could otherwise overwrite payload bytes
  // not yet moved.
  if (newGap != oldGap)
    std::memmove(base + newGap + BlockHeader::kHeaderSize, base + oldGap + BlockHeader::kHeaderSize,
                 oldSize < size ? oldSize : size);
  void* result = BlockHeader::Write(system, size, alignment);
  MutexLock lock(m_Lock);
  m_Registry.Forget(p);
  UncountBlock(oldSize);
  // Without a registry table the moved block cannot be recorded; it is still handed out, as the
  // old block is gone, and its eventual free is logged and left alone by the ownership search.
  if (m_Registry.Register(result)) CountBlock(size);
  SyncTableBytes();
  return result;
}

bool VeltoDefaultAllocator::TryDeallocate(void* p) {
  if (!p) return true;
  size_t size;
  {
    MutexLock lock(m_Lock);
    // The header is read only after the registry has confirmed p, since a foreign pointer need not
    // have one.
    if (!m_Registry.TryUnregister(p)) return false;
    size = BlockHeader::SizeOf(p);
    UncountBlock(size);
    SyncTableBytes();
  }
  const size_t gap = BlockHeader::GapOf(p);
  // Released only after unregistering; otherwise another thread could receive this address while
  // its old entry still existed.
  LowLevelAllocator::Free(static_cast<char*>(p) - BlockHeader::kHeaderSize - gap,
                          size + gap + BlockHeader::kHeaderSize);
  return true;
}

void VeltoDefaultAllocator::Deallocate(void* p) {
  if (!p || TryDeallocate(p)) return;
  FreeMemoryThroughOwner(p);
}

bool VeltoDefaultAllocator::Contains(const void* p) const {
  MutexLock lock(m_Lock);
  return m_Registry.Contains(p);
}

// Reads the header without asking the registry, so p must be a live block of this allocator.
size_t VeltoDefaultAllocator::GetPtrSize(const void* p) const { return BlockHeader::SizeOf(p); }
