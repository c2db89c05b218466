#include "Runtime/Core/Memory/DynamicHeapAllocator.h"

#include <time.h>

#include <bit>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr size_t kSizeMax = std::numeric_limits<size_t>::max();
constexpr size_t kLargeHeaderSize = 8;
constexpr int kLargeAllocationAttempts = 5;
constexpr double kProbeSleepStep = 0.05;

void* SystemMalloc(void*, size_t size) { return LowLevelAllocator::Malloc(size); }
void SystemFree(void*, void* p, size_t size) { LowLevelAllocator::Free(p, size); }
void SystemSleep(void*, double seconds) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// A lock that is only taken when asked for; the mutex is recursive, so nesting is fine.
class OptionalLock {
 public:
  OptionalLock(Mutex& m, bool take) : m_Mutex(take ? &m : nullptr) {
    if (m_Mutex) m_Mutex->Lock();
  }
  ~OptionalLock() { Release(); }
  void Release() {
    if (m_Mutex) m_Mutex->Unlock();
    m_Mutex = nullptr;
  }
  OptionalLock(const OptionalLock&) = delete;
  OptionalLock& operator=(const OptionalLock&) = delete;

 private:
  Mutex* m_Mutex;
};

// Any power of two is honoured; other values are raised to the next power of two.
bool NormalizeAlignment(size_t* alignment) {
  if (*alignment == 0) *alignment = 1;
  if (*alignment > (size_t(1) << 62)) return false;
  *alignment = std::bit_ceil(*alignment);
  return true;
}

// Size rounded to the alignment and then to the granularity of its TLSF list, so that
// the first block of the list found always fits.
bool RoundRequest(size_t size, size_t alignment, size_t* rounded) {
  if (size > kSizeMax - (alignment - 1)) return false;
  size_t r = (size + alignment - 1) & ~(alignment - 1);
  if (r > 32) {
    int f = std::bit_width(r) - 1;
    size_t granularity = size_t(1) << (f - 5);
    if (r > kSizeMax - (granularity - 1)) return false;
    r = (r + granularity - 1) & ~(granularity - 1);
  }
  *rounded = r;
  return true;
}

void LogSizeOverflow() { EmitLogEntry("Size overflow in allocator.", 0, "", 0, kLogModeSeriousError, 0, 0, 0); }

void UnpoisonRange(void* p, size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
  (void)p;
  (void)size;
#endif
}

}  // namespace

DynamicHeapAllocator::DynamicHeapAllocator(size_t poolSize, size_t splitThreshold, bool useLocking, const char* name)
    : BaseAllocator(name),
      m_SplitThreshold(splitThreshold),
      m_FirstPools{&m_FirstPools, &m_FirstPools},
      m_SecondPools{&m_SecondPools, &m_SecondPools},
      m_UseLocking(useLocking),
      m_PoolSize(poolSize),
      m_System{&SystemMalloc, &SystemFree, &SystemSleep, nullptr} {}

DynamicHeapAllocator::~DynamicHeapAllocator() {
  MutexLock lock(m_Mutex);
  for (PoolLink* list : {&m_FirstPools, &m_SecondPools}) {
    while (!IsEmpty(*list)) ReleasePool(static_cast<PoolElement*>(list->next));
  }
  while (m_LargeAllocations) {
    LargeAllocation* large = m_LargeAllocations;
    m_LargeAllocations = large->next;
    m_System.free(m_System.userData, large->memory, large->obtainedSize);
    LowLevelAllocator::Free(large, sizeof(LargeAllocation));
  }
}

void DynamicHeapAllocator::SetSystemHooks(const DynamicHeapSystemHooks& hooks) {
  {
    MutexLock lock(m_Mutex);
    if (IsEmpty(m_FirstPools) && IsEmpty(m_SecondPools) && !m_LargeAllocations) {
      m_System = hooks;
      return;
    }
  }
  // Logged outside the lock: the log may allocate from this very heap.
  ErrorString("DynamicHeapAllocator: system hooks can only change while the heap is empty");
}

void DynamicHeapAllocator::Unlink(PoolLink* e) {
  e->prev->next = e->next;
  e->next->prev = e->prev;
  e->prev = e->next = e;
}

void DynamicHeapAllocator::PushFront(PoolLink& list, PoolLink* e) {
  e->next = list.next;
  e->prev = &list;
  list.next->prev = e;
  list.next = e;
}

bool DynamicHeapAllocator::NeedsLookupLock() const { return m_UseLocking || !CurrentThreadIsMainThread(); }

DynamicHeapAllocator::PoolElement* DynamicHeapAllocator::FindPool(const void* p) const {
  for (const PoolLink* list : {&m_FirstPools, &m_SecondPools}) {
    for (PoolLink* e = list->next; e != list; e = e->next) {
      PoolElement* pool = static_cast<PoolElement*>(e);
      if (pool->Holds(p)) return pool;
    }
  }
  return nullptr;
}

DynamicHeapAllocator::LargeAllocation* DynamicHeapAllocator::FindLarge(const void* p) const {
  for (LargeAllocation* large = m_LargeAllocations; large; large = large->next) {
    if (large->userPtr == p) return large;
  }
  return nullptr;
}

DynamicHeapAllocator::PoolElement* DynamicHeapAllocator::CreatePool(PoolLink& list, size_t requestSize) {
  size_t want = m_PoolSize;
  void* memory = m_System.malloc(m_System.userData, want);
  while (!memory) {
    size_t half = want / 2;
    if (half <= 2 * requestSize) return nullptr;
    want = half;
    memory = m_System.malloc(m_System.userData, want);
  }
  TlsfControl control = TlsfCreate(memory, want);
  PoolElement* pool = control ? static_cast<PoolElement*>(LowLevelAllocator::Malloc(sizeof(PoolElement))) : nullptr;
  if (!pool) {
    m_System.free(m_System.userData, memory, want);
    return nullptr;
  }
  pool->control = control;
  pool->memory = static_cast<char*>(memory);
  pool->size = static_cast<uint32_t>(want);
  pool->allocationCount = 0;
  m_BytesReserved += want;
  MutexLock lock(m_Mutex);
  PushFront(list, pool);
  return pool;
}

void DynamicHeapAllocator::ReleasePool(PoolElement* pool) {
  {
    MutexLock lock(m_Mutex);
    Unlink(pool);
  }
  UnpoisonRange(pool->memory, pool->size);
  m_System.free(m_System.userData, pool->memory, pool->size);
  m_BytesReserved -= pool->size;
  LowLevelAllocator::Free(pool, sizeof(PoolElement));
}

void* DynamicHeapAllocator::AllocateFromPools(PoolLink& list, size_t size, size_t rounded, size_t alignment) {
  if (size >= m_PoolSize) return nullptr;
  PoolElement* pool = nullptr;
  void* p = nullptr;
  PoolLink* front = list.next;
  if (front != &list) {
    pool = static_cast<PoolElement*>(front);
    p = TlsfMemalign(pool->control, alignment, rounded);
  }
  if (!p && size < m_PoolSize / 4) {
    // Least recently used first; the front pool was just tried.
    for (PoolLink* e = list.prev; e != &list && !p; e = e->prev) {
      if (e == front) continue;
      PoolElement* candidate = static_cast<PoolElement*>(e);
      p = TlsfMemalign(candidate->control, alignment, rounded);
      if (p) {
        pool = candidate;
        MutexLock lock(m_Mutex);
        Unlink(pool);
        PushFront(list, pool);
      }
    }
    if (!p) {
      pool = CreatePool(list, size);
      if (pool) {
        p = TlsfMemalign(pool->control, alignment, rounded);
        // An alignment the pool cannot meet: do not keep an empty pool around.
        if (!p) ReleasePool(pool);
      }
    }
  }
  if (!p) return nullptr;
  ++pool->allocationCount;
  RegisterAllocation(TlsfBlockSize(p), 0);
  return p;
}

void* DynamicHeapAllocator::AllocateLarge(size_t size, size_t alignment) {
  if (size > kSizeMax - (alignment - 1) - kLargeHeaderSize) {
    LogSizeOverflow();
    return nullptr;
  }
  // The system is asked without the heap's lock held, so that neither the calls nor the
  // waits between refused attempts stall other threads using this heap.
  const size_t obtained = size + (alignment - 1) + kLargeHeaderSize;
  char* memory = static_cast<char*>(m_System.malloc(m_System.userData, obtained));
  for (int probe = 1; !memory && probe < kLargeAllocationAttempts; ++probe) {
    PrintLog("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n",
             probe, static_cast<unsigned long long>(size));
    m_System.sleep(m_System.userData, probe * kProbeSleepStep);
    memory = static_cast<char*>(m_System.malloc(m_System.userData, obtained));
  }
  if (!memory) {
    PrintLog("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
             static_cast<unsigned long long>(size));
    return nullptr;
  }
  LargeAllocation* large = static_cast<LargeAllocation*>(LowLevelAllocator::Malloc(sizeof(LargeAllocation)));
  if (!large) {
    m_System.free(m_System.userData, memory, obtained);
    return nullptr;
  }

  // Same block layout as the default allocator: [0xAA gap, its length in the last 4 gap
  // bytes][8-byte header: size * 2, + 1 when a gap precedes][caller's bytes].
  const size_t gap =
      (alignment - 1) & (static_cast<size_t>(0) - reinterpret_cast<uintptr_t>(memory) - kLargeHeaderSize);
  if (gap) {
    memset(memory, 0xAA, gap);
    if (gap >= sizeof(uint32_t)) {
      uint32_t gapLength = static_cast<uint32_t>(gap);
      memcpy(memory + gap - sizeof(uint32_t), &gapLength, sizeof gapLength);
    }
  }
  uint64_t header = static_cast<uint64_t>(size) * 2 + (gap ? 1 : 0);
  memcpy(memory + gap, &header, sizeof header);
  char* user = memory + gap + kLargeHeaderSize;

  large->memory = memory;
  large->userPtr = user;
  large->obtainedSize = obtained;
  large->requestedSize = size;

  MutexLock lock(m_Mutex);
  large->next = m_LargeAllocations;
  m_LargeAllocations = large;
  RegisterAllocation(size, obtained - size);
  m_BytesReserved += size;
  return user;
}

void* DynamicHeapAllocator::Allocate(size_t size, size_t alignment) {
  if (size == 0) size = 1;
  size_t rounded = 0;
  if (!NormalizeAlignment(&alignment) || !RoundRequest(size, alignment, &rounded)) {
    LogSizeOverflow();
    return nullptr;
  }
  PoolLink& list = rounded < m_SplitThreshold ? m_FirstPools : m_SecondPools;
  {
    OptionalLock lock(m_Mutex, m_UseLocking);
    if (void* p = AllocateFromPools(list, size, rounded, alignment)) return p;
  }
  return AllocateLarge(size, alignment);
}

bool DynamicHeapAllocator::TryDeallocate(void* p) {
  if (!p) return true;
  OptionalLock lock(m_Mutex, NeedsLookupLock());
  if (PoolElement* pool = FindPool(p)) {
    RegisterDeallocation(TlsfBlockSize(p), 0);
    --pool->allocationCount;
    TlsfFree(pool->control, p);
    if (pool->allocationCount == 0) ReleasePool(pool);
    return true;
  }
  LargeAllocation* prev = nullptr;
  LargeAllocation* large = m_LargeAllocations;
  while (large && large->userPtr != p) {
    prev = large;
    large = large->next;
  }
  if (!large) return false;
  {
    MutexLock listLock(m_Mutex);
    (prev ? prev->next : m_LargeAllocations) = large->next;
    RegisterDeallocation(large->requestedSize, large->obtainedSize - large->requestedSize);
    m_BytesReserved -= large->requestedSize;
  }
  lock.Release();
  m_System.free(m_System.userData, large->memory, large->obtainedSize);
  LowLevelAllocator::Free(large, sizeof(LargeAllocation));
  return true;
}

void DynamicHeapAllocator::Deallocate(void* p) { TryDeallocate(p); }

void* DynamicHeapAllocator::Reallocate(void* p, size_t size, size_t alignment) {
  if (!p) return Allocate(size, alignment);
  if (size == 0) {
    Deallocate(p);
    return nullptr;
  }
  size_t oldSize = 0;
  {
    OptionalLock lock(m_Mutex, m_UseLocking || !CurrentThreadIsMainThread());
    size_t normalized = alignment;
    size_t rounded = 0;
    if (PoolElement* pool = FindPool(p)) {
      oldSize = TlsfBlockSize(p);
      if (NormalizeAlignment(&normalized) && RoundRequest(size, normalized, &rounded)) {
        if (void* moved = TlsfRealloc(pool->control, p, normalized, rounded)) {
          m_BytesInUse += TlsfBlockSize(moved);
          if (m_BytesInUse > m_PeakBytesInUse) m_PeakBytesInUse = m_BytesInUse;
          m_BytesInUse -= oldSize;
          return moved;
        }
      }
    } else if (LargeAllocation* large = FindLarge(p)) {
      oldSize = large->requestedSize;
    } else {
      lock.Release();
      ErrorString("DynamicHeapAllocator: reallocating a block that this heap does not own");
      return nullptr;
    }
  }
  // Moved through a fresh allocation, outside the lock: the caller owns the old block.
  void* moved = Allocate(size, alignment);
  if (!moved) return nullptr;
  memcpy(moved, p, oldSize < size ? oldSize : size);
  Deallocate(p);
  return moved;
}

bool DynamicHeapAllocator::Contains(const void* p) const {
  if (!p) return false;
  OptionalLock lock(m_Mutex, NeedsLookupLock());
  return FindPool(p) || FindLarge(p);
}

size_t DynamicHeapAllocator::GetPtrSize(const void* p) const {
  if (!p) return 0;
  OptionalLock lock(m_Mutex, NeedsLookupLock());
  if (FindPool(p)) return TlsfBlockSize(p);
  if (FindLarge(p)) {
    uint64_t header;
    memcpy(&header, static_cast<const char*>(p) - kLargeHeaderSize, sizeof header);
    return static_cast<size_t>(header >> 1);
  }
  return 0;
}

bool DynamicHeapAllocator::CheckIntegrity() {
  struct WalkState {
    int32_t usedBlocks;
  };
  MutexLock lock(m_Mutex);
  bool consistent = true;
  for (PoolLink* list : {&m_FirstPools, &m_SecondPools}) {
    for (PoolLink* e = list->next; e != list; e = e->next) {
      PoolElement* pool = static_cast<PoolElement*>(e);
      WalkState state{0};
      if (TlsfCheck(pool->control) != 0) consistent = false;
      int faults = TlsfWalkHeap(
          pool->control,
          [](void*, size_t, bool used, void* userData) {
            if (used) ++static_cast<WalkState*>(userData)->usedBlocks;
          },
          &state);
      if (faults != 0 || state.usedBlocks != pool->allocationCount) consistent = false;
    }
  }
  return consistent;
}
