#pragma once
// Fixed-size block allocator for many small records of one kind. Blocks come from pages
// of a memory label and are chained through their first 8 bytes while free. Not locked:
// each pool is used by one thread at a time.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

class MemoryPool {
 public:
  /// The thread-check flag and the name are accepted for callers' clarity and not kept.
  /// Blocks are at least 8 bytes; pages are allocationSize rounded up to 4096 bytes.
  MemoryPool(bool threadCheck, const char* name, int blockSize, int allocationSize, MemoryLabel label,
             int alignment = 16);
  ~MemoryPool();
  MemoryPool(const MemoryPool&) = delete;
  MemoryPool& operator=(const MemoryPool&) = delete;

  /// A block, or null when size exceeds the block size or no page could be added.
  void* Allocate(size_t size);
  void* AllocateBlock() { return Allocate(static_cast<size_t>(m_BlockSize)); }
  /// Makes the block the next one handed out; null is ignored.
  void Deallocate(void* block);
  /// Frees every page: all blocks become invalid and the pool starts over empty.
  void DeallocateAll();

  int GetBlockSize() const { return m_BlockSize; }
  int GetPageSize() const { return m_PageSize; }
  int GetBlocksPerPage() const { return m_BlocksPerPage; }
  size_t GetPageCount() const { return m_Pages.size(); }
  void SetAllowPageGrowth(bool allow) { m_AllowPageGrowth = allow; }

 private:
  void AddPage();

  int m_BlockSize;
  int m_PageSize;
  int m_BlocksPerPage;
  dynamic_array<void*> m_Pages;
  void* m_FreeHead = nullptr;
  bool m_AllowPageGrowth = true;
  int m_Alignment;
  MemoryLabel m_Label;
};

/// Hands a pool allocated under label PoolAlloc to the process-wide registry, which
/// destroys and frees it when the runtime shuts down.
void RegisterMemoryPool(MemoryPool* pool);
