#pragma once
// Labelled allocation entry points. Every engine allocation names a label, a size, an
// alignment (raised to at least 16) and its source position; every free names the label.
//
// The memory manager is a process-wide singleton that routes each request by its label to a
// fixed set of allocators. Until the main thread's temporary allocator is created (and again
// after the final teardown) everything is served by the fallback heap "ALLOC_FALLBACK".
//
// The allocators are "ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "IOS new_delete", "ALLOC_GAMEOBJECT",
// "ALLOC_GFX", "ALLOC_PROFILER" and "ALLOC_TEMP_THREAD", all constructed in one static arena;
// blocks keep their owner across the switch from the fallback heap, and the ownership search finds
// it on free. Global operator new and delete are routed under NewDelete. Temporary memory comes
// from per-thread stack allocators (1 MB on the main thread, 64 KB elsewhere) and a lock-free
// linear allocator for job data. Running out of memory prints the memory overview and stops the
// process, unless the caller asked for a null answer. When the manager is built it fixes the C
// library heap's thresholds (LowLevelAllocator::ConfigureSystemHeap: blocks up to 32 MB from the
// heap, trimmed above 64 MB free), so pools and buffers released and asked for again reuse mapped
// pages instead of faulting in fresh ones. The block registry keeps one released table of each
// level for reuse and walks straight down without claiming regions or tables whenever the path
// already exists.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Threads/Mutex.h"

class BaseAllocator;
class TLSAllocator;

enum AllocateOptions : int {
  kAllocateOptionNone = 0,
  /// The request may fail: a failure returns null without the out-of-memory report.
  kAllocateOptionReturnNullIfOutOfMemory = 1,
};

/// Routes labelled requests to the engine's allocators.
class MemoryManager {
 public:
  static constexpr int kMaxAllocators = 16;
  static constexpr size_t kMainThreadTempSize = 1048576;
  static constexpr size_t kWorkerThreadTempSize = 65536;
  static constexpr int kTempJobBlockSize = 262144;
  static constexpr int kTempJobMaxBlocks = 64;
  static constexpr size_t kFallbackPoolSize = 1048576;

  MemoryManager();
  MemoryManager(const MemoryManager&) = delete;
  MemoryManager& operator=(const MemoryManager&) = delete;

  void* Allocate(size_t size, size_t alignment, MemoryLabel label, int options = 0, const char* file = "",
                 int line = 0);
  void* Reallocate(void* p, size_t size, size_t alignment, MemoryLabel label, int options = 0, const char* file = "",
                   int line = 0);
  void Deallocate(void* p, MemoryLabel label);
  /// Frees through whichever allocator owns the block; a block that no allocator owns is logged
  /// and left alone (never handed to the system).
  void DeallocateThroughOwner(void* p);

  /// Gives the calling thread its temporary stack allocator (0: the default size: 1 MB for the
  /// main thread's first call, which also sets the allocators up, 64 KB otherwise).
  void ThreadInitialize(size_t size = 0);
  /// Releases the calling thread's temporary allocator; on the main thread, tears down: every
  /// request goes to the fallback heap again, and the retired allocators only take back blocks.
  void ThreadCleanup();
  /// Calls FrameMaintenance on every registered allocator in registration order.
  void FrameMaintenance(bool finalCleanup);
  /// FrameMaintenance(false) on the calling thread's temporary allocator only.
  void ThreadFrameMaintenance();

  /// The label's allocator: the label table for 0..121, else the custom slot (null when empty).
  BaseAllocator* GetAllocator(MemoryLabel label);
  /// The first allocator that owns the block: registered ones, fallback, custom slots, the
  /// calling thread's temporary allocator, then the retired ones; null when none does.
  BaseAllocator* GetAllocatorContainingPtr(const void* p);

  BaseAllocator* GetFallbackAllocator() { return m_FallbackAllocator; }
  TLSAllocator* GetThreadTempAllocator() { return m_ThreadTempAllocator; }
  int GetAllocatorCount() const { return m_AllocatorCount; }
  BaseAllocator* GetAllocatorAt(int index) { return m_Allocators[index]; }
  bool IsInitialized() const { return m_Initialized.load(std::memory_order_acquire); }

  /// Sums over the registered allocators and the filled custom slots (fallback excluded).
  size_t GetTotalAllocatedMemory();
  size_t GetTotalReservedMemory();

  /// Puts an allocator into a free custom slot; its label (122 + slot), or -1 when all 512 are
  /// taken. The caller keeps ownership and must remove it before destroying it.
  MemoryLabel AddCustomAllocator(BaseAllocator* allocator);
  void RemoveCustomAllocator(MemoryLabel label);

 private:
  void SetUpAllocators();
  BaseAllocator* RoutedAllocator(MemoryLabel label);
  BaseAllocator* CustomAllocator(MemoryLabel label);
  void* Failed(size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line);

  int32_t m_AllocatorCount = 0;
  bool m_SetUp = false;
  std::atomic<bool> m_Initialized{false};
  TLSAllocator* m_ThreadTempAllocator = nullptr;
  BaseAllocator* m_FallbackAllocator = nullptr;
  BaseAllocator* m_Allocators[kMaxAllocators] = {};
  Mutex m_CustomLock;
  // A slot holds an allocator, or while free the number of the next free slot (any value of
  // kMemCustomSlotCount or less reads as empty).
  uintptr_t m_CustomSlots[kMemCustomSlotCount];
  int32_t m_FirstFreeCustomSlot = 0;
  BaseAllocator* m_LabelTable[kMemLabelCount] = {};
  // The allocators of the set after the final teardown, still freeing the blocks they own.
  BaseAllocator* m_RetiredAllocators[kMaxAllocators] = {};
  int32_t m_RetiredCount = 0;
};

void* AllocateMemoryWithOptions(size_t size, size_t alignment, MemoryLabel label, int options, const char* file,
                                int line);
void* AllocateMemory(size_t size, MemoryLabel label, size_t alignment, const char* file, int line);
void* ReallocateMemory(void* p, size_t size, size_t alignment, MemoryLabel label, int options, const char* file,
                       int line);
void FreeMemory(void* p, MemoryLabel label);
void FreeMemoryNoThrow(void* p, MemoryLabel label) noexcept;
/// Frees a block through its owning allocator whatever its label (see DeallocateThroughOwner).
void FreeMemoryThroughOwner(void* p);

MemoryManager& GetMemoryManager();

/// The main thread's temporary allocator (and with it the allocator set); called once by the
/// runtime initialisation right after it records the main thread.
void CreateMainThreadTempAllocator();
/// The last step of the runtime clean-up on the main thread: tears the allocators down.
void ReleaseThreadTempAllocators();
/// Resizes the calling thread's temporary stack buffer (only while nothing is allocated from it).
void SetThreadTempAllocatorSize(size_t size);
size_t GetTotalAllocatedMemory();
size_t GetTotalReservedMemory();

/// Prints and logs the out-of-memory report (message, the request, the memory overview).
void ReportOutOfMemory(size_t size, size_t alignment, MemoryLabel label, int line, const char* file);

/// Calls `line` with each line of the memory overview: "Memory overview\n\n", then one line per
/// registered allocator with its used, peak and reserved bytes.
void VisitMemoryOverview(void (*line)(const char* text, void* user), void* user);

/// Appends the memory overview to any string with append(const char*).
template <class String>
void AppendMemoryOverview(String& text) {
  VisitMemoryOverview([](const char* line, void* user) { static_cast<String*>(user)->append(line); }, &text);
}

#define VELTO_MALLOC(label, size) AllocateMemory((size), (label), 16, "", __LINE__)
#define VELTO_MALLOC_ALIGNED(label, size, align) AllocateMemory((size), (label), (align), "", __LINE__)
#define VELTO_REALLOC_ALIGNED(label, p, size, align) ReallocateMemory((p), (size), (align), (label), 0, "", __LINE__)
#define VELTO_FREE(label, p) FreeMemory((p), (label))

/// Constructs a T in memory of the given label.
template <class T, class... Args>
T* NewWithLabel(MemoryLabel label, Args&&... args) {
  void* p = AllocateMemory(sizeof(T), label, alignof(T) < 16 ? 16 : alignof(T), "", 0);
  return new (p) T(std::forward<Args>(args)...);
}

/// Destroys a T made by NewWithLabel and frees it under the same label.
template <class T>
void DeleteWithLabel(T* p, MemoryLabel label) {
  if (!p) return;
  p->~T();
  FreeMemory(p, label);
}
