/*
 * Keeps a linked chain whose top pointer and tag change together in one compare-and-swap; each
 * operation loads the pair, prepares its replacement and retries with the value a failed swap
 * hands back.
 */
#include "Runtime/Core/Threads/LockFreeStack.h"

#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"

LockFreeStack* LockFreeStack::Create() {
  void* p = AllocateMemory(sizeof(LockFreeStack), kMemThread, 16, __FILE__, __LINE__);
  return new (p) LockFreeStack();
}

void LockFreeStack::Destroy(LockFreeStack* stack) {
  if (!stack) return;
  stack->~LockFreeStack();
  FreeWithThreadLabel(stack);
}

void FreeWithThreadLabel(void* p) { FreeMemory(p, kMemThread); }

void LockFreeStack::PushChain(LockFreeNode* first, LockFreeNode* last) {
  TaggedPtr::Value seen = m_Top.Load();
  for (;;) {
    // Relinked on each round, since a failed swap refreshes seen and the chain must lead to the
    // current top.
    last->SetNext(static_cast<LockFreeNode*>(seen.ptr));
    if (m_Top.CompareExchange(seen, TaggedPtr::Value{first, seen.tag + 1})) return;
  }
}

LockFreeNode* LockFreeStack::Pop() {
  TaggedPtr::Value seen = m_Top.Load();
  for (;;) {
    LockFreeNode* top = static_cast<LockFreeNode*>(seen.ptr);
    if (!top) return nullptr;
    // The node may already be popped and reused by another thread; the tag then makes the
    // swap fail and the stale link is never used.
    LockFreeNode* next = top->GetNext();
    if (m_Top.CompareExchange(seen, TaggedPtr::Value{next, seen.tag + 1})) return top;
  }
}

LockFreeNode* LockFreeStack::PopAll() {
  TaggedPtr::Value seen = m_Top.Load();
  for (;;) {
    if (!seen.ptr) return nullptr;
    // Detaches the chain in one swap with its links intact, so the caller walks it from the top
    // down.
    if (m_Top.CompareExchange(seen, TaggedPtr::Value{nullptr, seen.tag + 1}))
      return static_cast<LockFreeNode*>(seen.ptr);
  }
}
