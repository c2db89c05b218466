#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Memory/VeltoDefaultAllocator.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"

// Defined beside the global allocation operators; referencing it keeps them linked into every
// program that uses the memory manager.
void LinkNewDeleteOperators();

namespace {
// The manager and the allocators it creates itself live in one zero-initialised static arena,
// handed out front to back and never returned, so that the manager needs no allocation to exist.
constexpr size_t ArenaSlot(size_t size) { return (size + 63) & ~static_cast<size_t>(63); }
constexpr size_t kArenaSize = ArenaSlot(sizeof(MemoryManager)) + ArenaSlot(sizeof(DynamicHeapAllocator)) +
                              4 * ArenaSlot(sizeof(VeltoDefaultAllocator)) +
                              ArenaSlot(sizeof(ThreadsafeLinearAllocator)) +
                              ArenaSlot(sizeof(IphoneNewLabelAllocator)) + ArenaSlot(sizeof(TLSAllocator));
alignas(64) unsigned char g_Arena[kArenaSize];
size_t g_ArenaUsed;

template <class T, class... Args>
T* ArenaNew(Args&&... args) {
  static_assert(alignof(T) <= 64);
  const size_t size = ArenaSlot(sizeof(T));
  if (g_ArenaUsed + size > kArenaSize) __builtin_trap();
  void* p = g_Arena + g_ArenaUsed;
  g_ArenaUsed += size;
  return new (p) T(std::forward<Args>(args)...);
}

// At least 16, a power of two: 4 -> 16, 24 -> 32, 64 -> 64.
size_t RoundAlignment(size_t alignment) {
  if (alignment <= 16) return 16;
  size_t a = ((alignment - 1) | 15) + 1;
  if (a & (a - 1)) {
    size_t p = 16;
    while (p < a) p <<= 1;
    a = p;
  }
  return a;
}

bool Overflows(size_t size, size_t alignment, int options) {
  if (size <= SIZE_MAX - alignment - 65536) return false;
  EmitLogEntry("Overflow in memory allocator.", 0, "", 0,
               (options & kAllocateOptionReturnNullIfOutOfMemory) ? kLogModeWarning : kLogModeSeriousError, 0, 0, 0);
  return true;
}

void LogUnownedPointer(const char* action, const void* p) {
  char message[160];
  std::snprintf(message, sizeof message, "Could not %s the memory block %p: no allocator owns it, it is left alone.",
                action, p);
  ErrorString(message);
}

thread_local bool t_ReportingOutOfMemory = false;
}  // namespace

MemoryManager::MemoryManager() {
  LinkNewDeleteOperators();
  LowLevelAllocator::ConfigureSystemHeap();
  m_FallbackAllocator = ArenaNew<DynamicHeapAllocator>(kFallbackPoolSize, 0, true, "ALLOC_FALLBACK");
  for (BaseAllocator*& entry : m_LabelTable) entry = m_FallbackAllocator;
  for (int i = 0; i < kMemCustomSlotCount; ++i) m_CustomSlots[i] = static_cast<uintptr_t>(i + 1);
}

MemoryManager& GetMemoryManager() {
  static MemoryManager* const manager = ArenaNew<MemoryManager>();
  return *manager;
}

void MemoryManager::SetUpAllocators() {
  auto enlist = [this](BaseAllocator* allocator) { m_Allocators[m_AllocatorCount++] = allocator; };

  BaseAllocator* defaultAllocator = ArenaNew<VeltoDefaultAllocator>("ALLOC_DEFAULT");
  for (BaseAllocator*& entry : m_LabelTable) entry = defaultAllocator;
  enlist(defaultAllocator);

  BaseAllocator* jobAllocator =
      ArenaNew<ThreadsafeLinearAllocator>(kTempJobBlockSize, kTempJobMaxBlocks, "ALLOC_TEMP_JOB");
  m_LabelTable[kMemTempJobAlloc] = jobAllocator;
  enlist(jobAllocator);

  BaseAllocator* newDelete = ArenaNew<IphoneNewLabelAllocator>("IOS new_delete");
  m_LabelTable[kMemNewDelete] = newDelete;
  enlist(newDelete);

  BaseAllocator* gameObject = ArenaNew<VeltoDefaultAllocator>("ALLOC_GAMEOBJECT");
  m_LabelTable[kMemBaseObject] = gameObject;
  enlist(gameObject);

  BaseAllocator* gfx = ArenaNew<VeltoDefaultAllocator>("ALLOC_GFX");
  for (MemoryLabel label :
       {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture})
    m_LabelTable[label] = gfx;
  enlist(gfx);

  BaseAllocator* profiler = ArenaNew<VeltoDefaultAllocator>("ALLOC_PROFILER");
  for (MemoryLabel label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString}) m_LabelTable[label] = profiler;
  enlist(profiler);

  TLSAllocator* threadTemp = ArenaNew<TLSAllocator>("ALLOC_TEMP_THREAD");
  m_ThreadTempAllocator = threadTemp;
  m_LabelTable[kMemTempAlloc] = threadTemp;
  enlist(threadTemp);

  m_SetUp = true;
  m_Initialized.store(true, std::memory_order_release);
}

BaseAllocator* MemoryManager::CustomAllocator(MemoryLabel label) {
  if (label < kMemFirstCustomLabel || label >= kMemFirstCustomLabel + kMemCustomSlotCount) return nullptr;
  MutexLock lock(m_CustomLock);
  const uintptr_t slot = m_CustomSlots[label - kMemFirstCustomLabel];
  return slot > static_cast<uintptr_t>(kMemCustomSlotCount) ? reinterpret_cast<BaseAllocator*>(slot) : nullptr;
}

BaseAllocator* MemoryManager::GetAllocator(MemoryLabel label) {
  if (label >= 0 && label < kMemLabelCount) return m_LabelTable[label];
  return CustomAllocator(label);
}

// A custom label whose slot is empty (or a label outside every range) is served by the
// default label's allocator, so that a stray label never reaches a missing allocator.
BaseAllocator* MemoryManager::RoutedAllocator(MemoryLabel label) {
  if (label >= 0 && label < kMemLabelCount) return m_LabelTable[label];
  BaseAllocator* custom = CustomAllocator(label);
  return custom ? custom : m_LabelTable[kMemDefault];
}

void* MemoryManager::Failed(size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line) {
  if (options & kAllocateOptionReturnNullIfOutOfMemory) return nullptr;
  // Callers that did not ask for null never test for it: stop here, after the report, rather
  // than let them write through a null pointer.
  ReportOutOfMemory(size, alignment, label, line, file);
  std::abort();
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemoryLabel label, int options, const char* file,
                              int line) {
  if (size == 0) size = 1;
  alignment = RoundAlignment(alignment);
  if (Overflows(size, alignment, options)) return nullptr;
  void* p;
  if (!IsInitialized()) {
    p = m_FallbackAllocator->Allocate(size, alignment);
  } else {
    if (label == kMemTempAlloc) {
      p = m_ThreadTempAllocator->Allocate(size, alignment);
      if (p) return p;
      label = kMemTempOverflow;  // no stack allocator on this thread, or it failed
    }
    p = RoutedAllocator(label)->Allocate(size, alignment);
  }
  return p ? p : Failed(size, alignment, label, options, file, line);
}

void* MemoryManager::Reallocate(void* p, size_t size, size_t alignment, MemoryLabel label, int options,
                                const char* file, int line) {
  if (!p) return Allocate(size, alignment, label, options, file, line);
  if (size == 0) {
    Deallocate(p, label);
    return nullptr;
  }
  alignment = RoundAlignment(alignment);
  if (Overflows(size, alignment, options)) return nullptr;
  void* result;
  if (!IsInitialized()) {
    result = m_FallbackAllocator->Reallocate(p, size, alignment);
  } else if (IsTemporaryLabel(label)) {
    if (label == kMemTempAlloc && !m_ThreadTempAllocator->IsAssigned())
      label = kMemTempOverflow;  // such a thread's temporary blocks come from there
    result = m_LabelTable[label]->Reallocate(p, size, alignment);
  } else {
    BaseAllocator* allocator = RoutedAllocator(label);
    if (allocator->Contains(p)) {
      result = allocator->Reallocate(p, size, alignment);
    } else {
      // Allocated under another label: move it to this label's allocator.
      BaseAllocator* owner = GetAllocatorContainingPtr(p);
      if (!owner) {
        LogUnownedPointer("reallocate", p);
        return nullptr;
      }
      void* moved = Allocate(size, alignment, label, options, file, line);
      if (!moved) return nullptr;  // the old block stays valid
      const size_t oldSize = owner->GetPtrSize(p);
      std::memcpy(moved, p, oldSize < size ? oldSize : size);
      owner->Deallocate(p);
      return moved;
    }
  }
  return result ? result : Failed(size, alignment, label, options, file, line);
}

void MemoryManager::Deallocate(void* p, MemoryLabel label) {
  if (!p) return;
  if (!IsInitialized()) {
    DeallocateThroughOwner(p);
    return;
  }
  if (label == kMemTempAlloc) {
    if (m_ThreadTempAllocator->TryDeallocate(p)) return;
    label = kMemTempOverflow;
  }
  if (IsTemporaryLabel(label)) {
    m_LabelTable[label]->Deallocate(p);
    return;
  }
  if (RoutedAllocator(label)->TryDeallocate(p)) return;
  DeallocateThroughOwner(p);
}

BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* p) {
  for (int i = 0; i < m_AllocatorCount; ++i) {
    BaseAllocator* allocator = m_Allocators[i];
    if (allocator->IsAssigned() && allocator->Contains(p)) return allocator;
  }
  if (m_FallbackAllocator->Contains(p)) return m_FallbackAllocator;
  {
    MutexLock lock(m_CustomLock);
    for (uintptr_t slot : m_CustomSlots) {
      if (slot <= static_cast<uintptr_t>(kMemCustomSlotCount)) continue;
      BaseAllocator* allocator = reinterpret_cast<BaseAllocator*>(slot);
      if (allocator->Contains(p)) return allocator;
    }
  }
  if (m_ThreadTempAllocator && m_ThreadTempAllocator->Contains(p)) return m_ThreadTempAllocator;
  for (int i = 0; i < m_RetiredCount; ++i)
    if (m_RetiredAllocators[i]->Contains(p)) return m_RetiredAllocators[i];
  return nullptr;
}

void MemoryManager::DeallocateThroughOwner(void* p) {
  if (!p) return;
  if (BaseAllocator* owner = GetAllocatorContainingPtr(p)) {
    owner->Deallocate(p);
    return;
  }
  // Never handed to the system: it did not come from there through any allocator we know.
  // Before set-up and after the teardown such a block is left alone quietly.
  if (IsInitialized()) LogUnownedPointer("free", p);
}

void MemoryManager::ThreadInitialize(size_t size) {
  const bool mainThread = CurrentThreadIsMainThread();
  size_t defaultSize = kWorkerThreadTempSize;
  if (mainThread && !m_SetUp) {
    SetUpAllocators();
    defaultSize = kMainThreadTempSize;
  }
  // Before set-up or after teardown there is no temporary allocator to join; a thread that
  // already has a stack allocator keeps it.
  if (!m_ThreadTempAllocator || TLSAllocator::GetCurrentStackAllocator()) return;
  StackAllocator* stack = NewWithLabel<StackAllocator>(
      kMemManager, size ? size : defaultSize, mainThread ? kMemTempJobAlloc : kMemTempOverflow, "ALLOC_TEMP_THREAD");
  m_ThreadTempAllocator->ThreadInitialize(stack);
}

namespace {
// A detached thread may still be leaving while the main thread tears the allocators down: both
// walk the allocator table, so each thread's clean-up and the teardown take turns.
std::mutex g_ThreadCleanupLock;
}  // namespace

void MemoryManager::ThreadCleanup() {
  std::lock_guard<std::mutex> lock(g_ThreadCleanupLock);
  for (int i = 0; i < m_AllocatorCount; ++i) m_Allocators[i]->ThreadCleanup();
  if (!CurrentThreadIsMainThread() || m_AllocatorCount == 0) return;
  m_Initialized.store(false, std::memory_order_release);
  m_ThreadTempAllocator = nullptr;
  // The allocators are retired rather than destroyed: they serve no request any more, but blocks
  // that outlive the runtime (static objects destroyed at exit) still go back through them.
  for (int i = m_AllocatorCount - 1; i >= 0; --i) {
    m_RetiredAllocators[m_RetiredCount++] = m_Allocators[i];
    m_Allocators[i] = nullptr;
  }
  m_AllocatorCount = 0;
  for (BaseAllocator*& entry : m_LabelTable) entry = m_FallbackAllocator;
}

void MemoryManager::FrameMaintenance(bool finalCleanup) {
  for (int i = 0; i < m_AllocatorCount; ++i) m_Allocators[i]->FrameMaintenance(finalCleanup);
}

void MemoryManager::ThreadFrameMaintenance() {
  if (m_ThreadTempAllocator) m_ThreadTempAllocator->FrameMaintenance(false);
}

size_t MemoryManager::GetTotalAllocatedMemory() {
  size_t total = 0;
  for (int i = 0; i < m_AllocatorCount; ++i) total += m_Allocators[i]->GetAllocatedMemorySize();
  MutexLock lock(m_CustomLock);
  for (uintptr_t slot : m_CustomSlots)
    if (slot > static_cast<uintptr_t>(kMemCustomSlotCount))
      total += reinterpret_cast<BaseAllocator*>(slot)->GetAllocatedMemorySize();
  return total;
}

size_t MemoryManager::GetTotalReservedMemory() {
  size_t total = 0;
  for (int i = 0; i < m_AllocatorCount; ++i) total += m_Allocators[i]->GetReservedMemorySize();
  MutexLock lock(m_CustomLock);
  for (uintptr_t slot : m_CustomSlots)
    if (slot > static_cast<uintptr_t>(kMemCustomSlotCount))
      total += reinterpret_cast<BaseAllocator*>(slot)->GetReservedMemorySize();
  return total;
}

MemoryLabel MemoryManager::AddCustomAllocator(BaseAllocator* allocator) {
  if (!allocator) return -1;
  MutexLock lock(m_CustomLock);
  const int slot = m_FirstFreeCustomSlot;
  if (slot >= kMemCustomSlotCount) return -1;
  m_FirstFreeCustomSlot = static_cast<int32_t>(m_CustomSlots[slot]);
  m_CustomSlots[slot] = reinterpret_cast<uintptr_t>(allocator);
  return kMemFirstCustomLabel + slot;
}

void MemoryManager::RemoveCustomAllocator(MemoryLabel label) {
  if (label < kMemFirstCustomLabel || label >= kMemFirstCustomLabel + kMemCustomSlotCount) return;
  MutexLock lock(m_CustomLock);
  const int slot = label - kMemFirstCustomLabel;
  if (m_CustomSlots[slot] <= static_cast<uintptr_t>(kMemCustomSlotCount)) return;  // already free
  m_CustomSlots[slot] = static_cast<uintptr_t>(m_FirstFreeCustomSlot);
  m_FirstFreeCustomSlot = slot;
}

// Entry points.

void* AllocateMemoryWithOptions(size_t size, size_t alignment, MemoryLabel label, int options, const char* file,
                                int line) {
  return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

void* AllocateMemory(size_t size, MemoryLabel label, size_t alignment, const char* file, int line) {
  return GetMemoryManager().Allocate(size, alignment, label, 0, file, line);
}

void* ReallocateMemory(void* p, size_t size, size_t alignment, MemoryLabel label, int options, const char* file,
                       int line) {
  return GetMemoryManager().Reallocate(p, size, alignment, label, options, file, line);
}

void FreeMemory(void* p, MemoryLabel label) { GetMemoryManager().Deallocate(p, label); }

void FreeMemoryNoThrow(void* p, MemoryLabel label) noexcept { GetMemoryManager().Deallocate(p, label); }

void FreeMemoryThroughOwner(void* p) { GetMemoryManager().DeallocateThroughOwner(p); }

void CreateMainThreadTempAllocator() { GetMemoryManager().ThreadInitialize(0); }

void ReleaseThreadTempAllocators() { GetMemoryManager().ThreadCleanup(); }

void SetThreadTempAllocatorSize(size_t size) {
  if (StackAllocator* stack = TLSAllocator::GetCurrentStackAllocator()) stack->SetBufferSize(size);
}

size_t GetTotalAllocatedMemory() { return GetMemoryManager().GetTotalAllocatedMemory(); }

size_t GetTotalReservedMemory() { return GetMemoryManager().GetTotalReservedMemory(); }

// Reports.

void VisitMemoryOverview(void (*line)(const char* text, void* user), void* user) {
  line("Memory overview\n\n", user);
  MemoryManager& manager = GetMemoryManager();
  for (int i = 0; i < manager.GetAllocatorCount(); ++i) {
    BaseAllocator* allocator = manager.GetAllocatorAt(i);
    char text[256];
    std::snprintf(text, sizeof text, "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                  allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(),
                  allocator->GetReservedMemorySize());
    line(text, user);
  }
}

void ReportOutOfMemory(size_t size, size_t alignment, MemoryLabel label, int line, const char* file) {
  if (t_ReportingOutOfMemory) {
    // Building the report ran out of memory as well: say the essential part without allocating.
    std::fputs("Could not allocate memory: System out of memory!\n", stderr);
    return;
  }
  t_ReportingOutOfMemory = true;
  {
    ScratchString text;
    text.reserve(30720);
    text.append(FormatScratchString("Could not allocate memory: System out of memory!\n").c_str());
    text.append(FormatScratchString("Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size,
                                    static_cast<int>(alignment), GetMemoryLabelName(label))
                    .c_str());
    text.append(FormatScratchString("Allocation happend at: Line:%d in %s\n", line, file ? file : "").c_str());
    AppendMemoryOverview(text);
    PrintLog("%s", text.c_str());
    EmitLogEntry(text.c_str(), 0, file ? file : "", line, kLogModeSeriousErrorReport, 0, 0, 0);
  }
  t_ReportingOutOfMemory = false;
}
