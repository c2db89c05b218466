/*
 * Hands out temporary memory from fixed-size blocks by advancing an atomic offset, without a lock
 * while the current block has room. m_Current pairs a block index with that block's generation, so
 * a stale value can be recognised. Frees only lower the block's live count; at zero the whole
 * block may be reused from its start. Requests that are too large, or find no block, go to an
 * overflow label. The header below each pointer records its origin, so Deallocate needs no search.
 * m_Lock guards switching and recycling.
 */
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace {
// Tag word: bits 0-7 block index, bit 8 overflow, bits 9-31 distance from the reserved region's
// start to the caller's pointer, bits 32-59 the tag, bits 60-63 the frame index.
constexpr uint64_t kOverflowBit = 1ull << 8;

// Lies in the 16 bytes directly below the caller's pointer; freeing, resizing and size queries all
// depend on it being intact.
struct AllocationHeader {
  uint64_t size;
  uint64_t tagWord;
};

AllocationHeader* HeaderOf(const void* p) {
  return reinterpret_cast<AllocationHeader*>(const_cast<char*>(static_cast<const char*>(p)) - 16);
}
uint32_t TagOf(uint64_t word) { return static_cast<uint32_t>((word >> 32) & 0xFFFFFFF); }
// Replaces the tag bits alone, so index, overflow bit, distance and frame survive when an
// allocation is marked freed.
uint64_t WithTag(uint64_t word, uint32_t tag) {
  return (word & ~(0xFFFFFFFull << 32)) | (static_cast<uint64_t>(tag) << 32);
}
// The 23-bit field holds distances up to 8388607; a distance of 32 is stored as 32 << 9.
size_t DistanceOf(uint64_t word) { return static_cast<size_t>((word >> 9) & 0x7FFFFF); }
// Two bits are enough, as frame indices run from 0 to 3.
int FrameOf(uint64_t word) { return static_cast<int>(word >> 60) & 3; }
}  // namespace

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name)
    : BaseAllocator(name), m_Current(MakeCurrent(-1, 0)), m_BlockSize(blockSize), m_MaxBlocks(maxBlocks) {
  m_Blocks = static_cast<Block*>(LowLevelAllocator::Malloc(sizeof(Block) * maxBlocks));
  if (!m_Blocks) {
    m_MaxBlocks = 0;  // every request overflows
    return;
  }
  // Malloc returns raw storage, so the Block objects are constructed in place; the destructor ends
  // their lives by hand for the same reason.
  for (int i = 0; i < maxBlocks; ++i) new (&m_Blocks[i]) Block{nullptr, {0}, {0}, {0}};
  MutexLock lock(m_Lock);
  // The -1 matches no index, so no block is excluded. If this fails, m_Current keeps index -1 and
  // requests overflow.
  SwitchToFreeBlock(-1);  // starts with one block
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator() {
  if (!m_Blocks) return;
  const int count = m_BlockCount.load();
  // Memory exists only for the blocks counted so far, whereas Block objects were constructed for
  // the full m_MaxBlocks.
  for (int i = 0; i < count; ++i) LowLevelAllocator::Free(m_Blocks[i].memory, m_BlockSize);
  for (int i = 0; i < m_MaxBlocks; ++i) m_Blocks[i].~Block();
  LowLevelAllocator::Free(m_Blocks, sizeof(Block) * m_MaxBlocks);
}

// Runs under m_Lock. When it fails the generation stays raised, and the block is left as it was
// for a later attempt.
bool ThreadsafeLinearAllocator::Recycle(int index) {
  Block& block = m_Blocks[index];
  // Raise the generation before looking at the live count: an allocation that raised the count
  // first is seen here, one that raises it later sees the new generation and retries.
  const uint32_t generation = block.generation.fetch_add(1, std::memory_order_seq_cst) + 1;
  if (block.live.load(std::memory_order_seq_cst) != 0) return false;
  // The offset must be reset before the block is published below, or new requests would be placed
  // behind the old ones.
  block.used.store(0, std::memory_order_seq_cst);
  m_Current.store(MakeCurrent(index, generation), std::memory_order_seq_cst);
  return true;
}

// Runs under m_Lock. Reuses an idle block if there is one and adds a block only when none can be
// recycled; blocks added here keep their memory until the destructor.
bool ThreadsafeLinearAllocator::SwitchToFreeBlock(int busyBlock) {
  const int count = m_BlockCount.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i)
    if (i != busyBlock && m_Blocks[i].live.load(std::memory_order_seq_cst) == 0 && Recycle(i)) return true;
  if (count >= m_MaxBlocks) return false;
  char* memory = static_cast<char*>(LowLevelAllocator::Malloc(m_BlockSize));
  if (!memory) return false;
  m_Blocks[count].memory = memory;
  m_Blocks[count].used.store(0);
  m_Blocks[count].live.store(0);
  // Raised only after the entry is filled, because Contains and the totals read entries below this
  // count without the lock.
  m_BlockCount.fetch_add(1, std::memory_order_seq_cst);
  m_Current.store(MakeCurrent(count, m_Blocks[count].generation.load()), std::memory_order_seq_cst);
  return true;
}

void* ThreadsafeLinearAllocator::Finish(char* region, size_t size, size_t alignment, uint64_t blockBits) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(region);
  // The result lies 16 to alignment + 15 bytes into the region, leaving room for the header below
  // and for size bytes above. At alignment 16, a region at 0x1001 gives 0x1020, a distance of 31.
  char* p = reinterpret_cast<char*>((start + alignment + 15) & ~static_cast<uintptr_t>(alignment - 1));
  const int frame = m_FrameIndex.load(std::memory_order_relaxed);
  AllocationHeader* header = HeaderOf(p);
  header->size = size;
  header->tagWord = blockBits | (static_cast<uint64_t>(p - region) << 9) | (static_cast<uint64_t>(kLiveTag) << 32) |
                    (static_cast<uint64_t>(frame) << 60);
  // The same frame index is kept in the tag word, so a free in a later frame lowers the counter
  // that was raised here.
  m_FrameLive[frame].fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t size, size_t alignment, size_t need) {
  // Raised before the request and taken back on failure, so the count does not fall below the
  // number of live overflow regions; Contains skips its search when it is 0.
  m_OverflowLive.fetch_add(1, std::memory_order_seq_cst);
  char* region = static_cast<char*>(AllocateMemoryWithOptions(need, 16, kMemTempOverflow, 0, "", 0));
  if (!region) {
    m_OverflowLive.fetch_sub(1, std::memory_order_seq_cst);
    return nullptr;
  }
  return Finish(region, size, alignment, kOverflowBit);
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment) {
  if (alignment < 16) alignment = 16;
  // Without this test a size near SIZE_MAX would wrap to a tiny need and pass as a small request.
  if (size > SIZE_MAX - alignment - 15) return nullptr;
  const size_t need = size + alignment + 15;
  if (need >= static_cast<size_t>(m_BlockSize)) return AllocateOverflow(size, alignment, need);
  for (;;) {
    int64_t current = m_Current.load(std::memory_order_seq_cst);
    const int index = IndexOf(current);
    if (index < 0) return AllocateOverflow(size, alignment, need);
    Block& block = m_Blocks[index];
    // Pins the block: while the count is above zero, Recycle refuses to reset it. Each path that
    // gives up must lower it again.
    block.live.fetch_add(1, std::memory_order_seq_cst);
    if (block.generation.load(std::memory_order_seq_cst) != GenerationOf(current)) {
      block.live.fetch_sub(1, std::memory_order_seq_cst);  // recycled meanwhile: look again
      continue;
    }
    // The range is claimed even when it does not fit, so used can pass m_BlockSize. With 1000-byte
    // blocks and 900 used, a need of 200 ends at 1100, and the request moves on to another block.
    const int64_t end =
        block.used.fetch_add(static_cast<int64_t>(need), std::memory_order_seq_cst) + static_cast<int64_t>(need);
    if (end <= m_BlockSize) return Finish(block.memory + (end - need), size, alignment, static_cast<uint64_t>(index));
    block.live.fetch_sub(1, std::memory_order_seq_cst);
    MutexLock lock(m_Lock);
    // Another thread may have switched blocks while this one waited for the lock; then the loop
    // simply tries the new one. If no block is available, index -1 is stored and the next pass
    // overflows.
    if (m_Current.load(std::memory_order_seq_cst) == current && !SwitchToFreeBlock(index))
      m_Current.compare_exchange_strong(current, MakeCurrent(-1, 0), std::memory_order_seq_cst);
  }
}

void ThreadsafeLinearAllocator::Deallocate(void* p) {
  if (!p) return;
  AllocationHeader* header = HeaderOf(p);
  const uint64_t word = header->tagWord;
  // A second free of the same pointer finds the freed tag and stops here, provided the header has
  // not been overwritten since.
  if (TagOf(word) != kLiveTag) {
    ErrorString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
    return;
  }
  // Has to precede the release below, after which the header's memory may already belong to
  // another allocation.
  header->tagWord = WithTag(word, kFreedTag);
  m_FrameLive[FrameOf(word)].fetch_sub(1, std::memory_order_relaxed);
  if (word & kOverflowBit) {
    // Subtracting the stored distance recovers the start of the region, which is the address the
    // memory manager handed out.
    FreeMemory(static_cast<char*>(p) - DistanceOf(word), kMemTempOverflow);
    m_OverflowLive.fetch_sub(1, std::memory_order_seq_cst);
    return;
  }
  const int index = static_cast<int>(word & 0xFF);
  if (m_Blocks[index].live.fetch_sub(1, std::memory_order_seq_cst) - 1 != 0) return;
  // With a current block in place nothing more is needed: SwitchToFreeBlock will find this one by
  // its zero count.
  if (IndexOf(m_Current.load(std::memory_order_seq_cst)) >= 0) return;
  MutexLock lock(m_Lock);
  // Checked again under the lock, since another thread may have installed a block meanwhile. This
  // is how the allocator leaves the overflow state once a block becomes idle.
  if (IndexOf(m_Current.load(std::memory_order_seq_cst)) < 0) Recycle(index);
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, size_t alignment) {
  if (!p) return Allocate(size, alignment);
  const size_t oldSize = HeaderOf(p)->size;
  // The header is not updated when a block shrinks in place, so GetPtrSize goes on giving the old
  // size.
  if (oldSize >= size && (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0) return p;
  void* n = Allocate(size, alignment);
  if (!n) return nullptr;
  std::memcpy(n, p, oldSize < size ? oldSize : size);
  Deallocate(p);
  return n;
}

bool ThreadsafeLinearAllocator::Contains(const void* p) const {
  const int count = m_BlockCount.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    const char* memory = m_Blocks[i].memory;
    if (p >= memory && p < memory + m_BlockSize) return true;
  }
  if (m_OverflowLive.load(std::memory_order_acquire) <= 0) return false;
  // An overflow allocation's pointer lies 16 to alignment + 15 bytes into a TempOverflow block,
  // on the 16-byte grid. Look for the nearest such block start below the pointer (the registry
  // lookups read no memory), then confirm through the header, which lies inside that block.
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  if (address & 15) return false;
  BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
  for (uintptr_t distance = 16; distance <= kMaxOverflowProbe * 16 && distance < address; distance += 16) {
    if (!overflow->Contains(reinterpret_cast<const void*>(address - distance))) continue;
    const uint64_t word = HeaderOf(p)->tagWord;
    // The nearest region start settles the answer: a pointer 48 bytes into it is accepted only if
    // its header is live, marked as overflow and records 48.
    return TagOf(word) == kLiveTag && (word & kOverflowBit) && DistanceOf(word) == distance;
  }
  return false;
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* p) const { return static_cast<size_t>(HeaderOf(p)->size); }

// Gives -1 for an overflow allocation, which belongs to no block.
int ThreadsafeLinearAllocator::BlockIndexOf(const void* p) {
  const uint64_t word = HeaderOf(p)->tagWord;
  return (word & kOverflowBit) ? -1 : static_cast<int>(word & 0xFF);
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const {
  size_t total = 0;
  const int count = m_BlockCount.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    // An idle block counts as empty although its offset is reset only on recycling. Overflow
    // memory is not part of this total.
    if (m_Blocks[i].live.load(std::memory_order_relaxed) == 0) continue;
    const int64_t used = m_Blocks[i].used.load(std::memory_order_relaxed);
    total += static_cast<size_t>(used < m_BlockSize ? used : m_BlockSize);
  }
  return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const {
  return static_cast<size_t>(m_BlockCount.load(std::memory_order_acquire)) * static_cast<size_t>(m_BlockSize);
}

// Can briefly run high, because Allocate raises a live count before it knows whether the attempt
// succeeds.
int32_t ThreadsafeLinearAllocator::GetNumberOfAllocations() const {
  int32_t total = m_OverflowLive.load(std::memory_order_relaxed);
  const int count = m_BlockCount.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) total += m_Blocks[i].live.load(std::memory_order_relaxed);
  return total;
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool finalCleanup) {
  const int frame = m_FrameIndex.load(std::memory_order_relaxed);
  // Adding 3 modulo 4 names the previous frame: in frame 2 the counter of frame 1 is cleared, and
  // new allocations then count under frame 3.
  m_FrameLive[(frame + 3) % 4].store(0, std::memory_order_relaxed);
  m_FrameIndex.store((frame + 1) % 4, std::memory_order_relaxed);
  if (!finalCleanup) return;
  const int count = m_BlockCount.load(std::memory_order_acquire);
  // Stops at the first block still in use, so one message stands for any number of remaining
  // allocations.
  for (int i = 0; i < count; ++i)
    if (m_Blocks[i].live.load(std::memory_order_seq_cst) != 0) {
      ErrorString("There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance");
      return;
    }
}
