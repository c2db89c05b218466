/*
 * Passes allocation calls to the StackAllocator in a thread-local pointer, so threads work on
 * separate allocators and the forwarding takes no lock. ThreadInitialize sets the pointer and
 * enters the allocator in m_Threads; ThreadCleanup undoes both and destroys it. On a thread
 * without one, requests give null, sizes give 0 and frees do nothing. The table and its lock serve
 * the totals alone.
 */
#include "Runtime/Core/Memory/TLSAllocator.h"

#include <atomic>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StackAllocator.h"

namespace {
// Constant-initialised, so reading it costs no thread-local set-up call.
thread_local StackAllocator* t_StackAllocator = nullptr;
std::atomic<int> g_InstanceCount{0};
}  // namespace

TLSAllocator::TLSAllocator(const char* name) : BaseAllocator(name) {
  // fetch_add returns the count before this instance, so the second one is reported; its
  // construction still completes. The thread-local pointer belongs to the program, not to an
  // instance, so two instances would share it.
  if (g_InstanceCount.fetch_add(1) > 0)
    ErrorString("Only one instance of the TLS allocator is allowed because of TLS implementation");
}

TLSAllocator::~TLSAllocator() { g_InstanceCount.fetch_sub(1); }

StackAllocator* TLSAllocator::GetCurrentStackAllocator() { return t_StackAllocator; }

void* TLSAllocator::Allocate(size_t size, size_t alignment) {
  StackAllocator* stack = t_StackAllocator;
  return stack ? stack->Allocate(size, alignment) : nullptr;
}

void* TLSAllocator::Reallocate(void* p, size_t size, size_t alignment) {
  StackAllocator* stack = t_StackAllocator;
  return stack ? stack->Reallocate(p, size, alignment) : nullptr;
}

void TLSAllocator::Deallocate(void* p) {
  if (StackAllocator* stack = t_StackAllocator) stack->TryDeallocate(p);
}

bool TLSAllocator::TryDeallocate(void* p) {
  StackAllocator* stack = t_StackAllocator;
  return stack ? stack->TryDeallocate(p) : false;
}

bool TLSAllocator::Contains(const void* p) const {
  StackAllocator* stack = t_StackAllocator;
  return stack ? stack->Contains(p) : false;
}

size_t TLSAllocator::GetPtrSize(const void* p) const {
  StackAllocator* stack = t_StackAllocator;
  return stack ? stack->GetPtrSize(p) : 0;
}

bool TLSAllocator::IsAssigned() const { return t_StackAllocator != nullptr; }

// Under the table lock: a thread that exits meanwhile destroys its stack allocator.
template <class Getter>
size_t TLSAllocator::SumOverThreads(Getter getter) const {
  MutexLock lock(m_TableLock);
  size_t total = 0;
  for (const StackAllocator* stack : m_Threads)
    if (stack) total += getter(*stack);
  return total;
}

size_t TLSAllocator::GetAllocatedMemorySize() const {
  return SumOverThreads([](const StackAllocator& s) { return s.GetAllocatedMemorySize(); });
}

size_t TLSAllocator::GetReservedMemorySize() const {
  return SumOverThreads([](const StackAllocator& s) { return s.GetReservedMemorySize(); });
}

size_t TLSAllocator::GetBookKeepingMemorySize() const {
  return SumOverThreads([](const StackAllocator& s) { return s.GetBookKeepingMemorySize(); });
}

void TLSAllocator::ThreadInitialize(StackAllocator* stackAllocator) {
  t_StackAllocator = stackAllocator;
  MutexLock lock(m_TableLock);
  // Takes the first empty entry, which may be one that ThreadCleanup vacated.
  for (StackAllocator*& entry : m_Threads)
    if (!entry) {
      entry = stackAllocator;
      return;
    }
  // A full table leaves the thread working but out of the totals.
}

void TLSAllocator::ThreadCleanup() {
  StackAllocator* stack = t_StackAllocator;
  if (!stack) return;
  // Cleared first, so that nothing this thread calls from here on finds the allocator being
  // destroyed.
  t_StackAllocator = nullptr;
  {
    // The entry must go before the deletion: SumOverThreads reads the listed allocators under this
    // lock and would otherwise reach a destroyed one. A thread that found the table full has no
    // entry to clear.
    MutexLock lock(m_TableLock);
    for (StackAllocator*& entry : m_Threads)
      if (entry == stack) entry = nullptr;
  }
  DeleteWithLabel(stack, kMemManager);
}

void TLSAllocator::FrameMaintenance(bool finalCleanup) {
  // Reaches only the calling thread's allocator, so each thread has to make this call for itself.
  if (StackAllocator* stack = t_StackAllocator) stack->FrameMaintenance(finalCleanup);
}
