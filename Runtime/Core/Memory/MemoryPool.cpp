/*
 * Carves memory of one label into equal blocks and threads the unused ones into a singly linked
 * list whose links are stored in the blocks themselves. Allocate pops the head of that list and
 * turns to AddPage only when it is empty; Deallocate pushes a block back, so the block freed last
 * is handed out first. Pages return to the label together, in DeallocateAll, which the destructor
 * also runs. The rest keeps a registry of pools that a shutdown callback deletes.
 */
#include "Runtime/Core/Memory/MemoryPool.h"

#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace {

constexpr int kMinBlockSize = 8;
constexpr int kPageGranularity = 4096;

// Block sizes need not be multiples of the pointer size, so links are copied bytewise.
inline void* ReadLink(const void* block) {
  void* next;
  memcpy(&next, block, sizeof next);
  return next;
}
inline void WriteLink(void* block, void* next) { memcpy(block, &next, sizeof next); }

// Rounds up to whole pages: 1 gives 4096, 4096 stays 4096 and 4097 gives 8192.
int RoundUpToPage(int bytes) { return (bytes + kPageGranularity - 1) / kPageGranularity * kPageGranularity; }

}  // namespace

MemoryPool::MemoryPool(bool /*threadCheck*/, const char* /*name*/, int blockSize, int allocationSize, MemoryLabel label,
                       int alignment)
    : m_BlockSize(blockSize < kMinBlockSize ? kMinBlockSize : blockSize),
      m_PageSize(RoundUpToPage(allocationSize)),
      m_Pages(label),
      m_Alignment(alignment),
      m_Label(label) {
  // A page must hold at least one block, or the pool could never hand one out.
  if (m_PageSize < m_BlockSize) m_PageSize = RoundUpToPage(m_BlockSize);
  // The division truncates, so a tail shorter than one block stays unused: 4096 / 24 gives 170
  // blocks and leaves 16 bytes.
  m_BlocksPerPage = m_PageSize / m_BlockSize;
}

MemoryPool::~MemoryPool() { DeallocateAll(); }

void MemoryPool::DeallocateAll() {
  for (void* page : m_Pages) FreeMemory(page, m_Label);
  m_Pages.clear_dealloc();
  // The list ran through the freed pages, so the head must go with them or the next Allocate would
  // read released memory.
  m_FreeHead = nullptr;
}

void MemoryPool::AddPage() {
  if (m_AllowPageGrowth) {
    char* page = static_cast<char*>(
        AllocateMemory(static_cast<size_t>(m_PageSize), m_Label, static_cast<size_t>(m_Alignment), "", __LINE__));
    if (page) {
      m_Pages.push_back(page);
      // Chains the blocks in address order, so a fresh page is handed out from its start upwards.
      for (int k = 0; k + 1 < m_BlocksPerPage; ++k) WriteLink(page + k * m_BlockSize, page + (k + 1) * m_BlockSize);
      // The last block takes over the previous head, which is null when Allocate calls this.
      WriteLink(page + (m_BlocksPerPage - 1) * m_BlockSize, m_FreeHead);
      m_FreeHead = page;
    }
  }
  if (!m_FreeHead) ErrorString("out of memory!");
}

void* MemoryPool::Allocate(size_t size) {
  if (size > static_cast<size_t>(m_BlockSize)) {
    ErrorString(FormatString("requested larger amount than block size! requested: %d, blocksize: %d",
                             static_cast<int>(size), m_BlockSize));
    return nullptr;
  }
  if (!m_FreeHead) {
    AddPage();
    if (!m_FreeHead) return nullptr;
  }
  void* block = m_FreeHead;
  // The link must be read before the block is given away, because the caller's data overwrites it.
  m_FreeHead = ReadLink(block);
  return block;
}

void MemoryPool::Deallocate(void* block) {
  if (!block) return;
  WriteLink(block, m_FreeHead);
  m_FreeHead = block;
}

// The registry of pools that the runtime destroys at shutdown.
namespace {

dynamic_array<MemoryPool*>* g_MemoryPools = nullptr;

void CreateMemoryPoolRegistry(void*) {
  // The check lets both the start-up callback and RegisterMemoryPool call this; the second call
  // keeps the pools already listed.
  if (!g_MemoryPools) g_MemoryPools = NewWithLabel<dynamic_array<MemoryPool*>>(kMemPoolAlloc, kMemPoolAlloc);
}

void DestroyMemoryPoolRegistry(void*) {
  if (!g_MemoryPools) return;
  for (MemoryPool* pool : *g_MemoryPools) DeleteWithLabel(pool, kMemPoolAlloc);
  DeleteWithLabel(g_MemoryPools, kMemPoolAlloc);
  g_MemoryPools = nullptr;
}

StartupCallbackRegistration g_MemoryPoolRegistryCallbacks(&CreateMemoryPoolRegistry, &DestroyMemoryPoolRegistry, 0);

}  // namespace

void RegisterMemoryPool(MemoryPool* pool) {
  // Pools registered from static initialisers arrive before the start-up callbacks run.
  CreateMemoryPoolRegistry(nullptr);
  g_MemoryPools->push_back(pool);
}
