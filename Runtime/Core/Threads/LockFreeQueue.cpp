/*
 * Links entries into a FIFO: producers swap themselves in at the tail, and consumers compete for
 * the head with a tagged compare-and-swap. The two sides meet only in a node's next pointer, whose
 * release store publishes a chain and whose acquire load finds it.
 */
#include "Runtime/Core/Threads/LockFreeQueue.h"

#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/LockFreeStack.h"

LockFreeQueueNode* LockFreeQueue::AllocateNode() {
  void* p = AllocateMemory(sizeof(LockFreeQueueNode), kMemThread, 16, __FILE__, __LINE__);
  return new (p) LockFreeQueueNode();
}

void LockFreeQueue::FreeNode(LockFreeQueueNode* node) {
  if (!node) return;
  node->~LockFreeQueueNode();
  FreeWithThreadLabel(node);
}

LockFreeQueue* LockFreeQueue::Create() {
  void* p = AllocateMemory(sizeof(LockFreeQueue), kMemThread, alignof(LockFreeQueue), __FILE__, __LINE__);
  LockFreeQueue* queue = new (p) LockFreeQueue();
  LockFreeQueueNode* dummy = AllocateNode();
  queue->m_Head.Store(dummy, 0);
  // EnqueueChain dereferences the previous tail without a null test, so the tail needs a node from
  // the start.
  queue->m_Tail.store(dummy, std::memory_order_release);
  return queue;
}

void LockFreeQueue::Destroy(LockFreeQueue* queue) {
  if (!queue) return;
  FreeNode(static_cast<LockFreeQueueNode*>(queue->m_Head.LoadPtr()));
  queue->~LockFreeQueue();
  FreeWithThreadLabel(queue);
}

void LockFreeQueue::EnqueueChain(LockFreeQueueNode* first, LockFreeQueueNode* last) {
  // Ends the chain before the exchange: afterwards another producer may already link its own chain
  // here, and a late null would cut that off.
  last->next.store(nullptr, std::memory_order_relaxed);
  LockFreeQueueNode* previous = m_Tail.exchange(last, std::memory_order_acq_rel);
  // Until this store the chain is invisible to consumers: the queue reads as ending at
  // the previous tail.
  previous->next.store(first, std::memory_order_release);
}

LockFreeQueueNode* LockFreeQueue::Dequeue() {
  TaggedPtr::Value seen = m_Head.Load();
  for (;;) {
    LockFreeQueueNode* dummy = static_cast<LockFreeQueueNode*>(seen.ptr);
    LockFreeQueueNode* entry = dummy->next.load(std::memory_order_acquire);
    if (!entry) {
      // A stalled read may see a node that was dequeued and reused meanwhile: empty only
      // when the head has not moved.
      uint64_t tag = m_Head.LoadTag();
      if (tag == seen.tag) return nullptr;
      seen = m_Head.Load();
      continue;
    }
    // Copied before the swap, because afterwards entry is the dummy and another consumer may take
    // it and overwrite its payload. With nodes D, A, B and head (D, 5), the swap gives (A, 6) and
    // returns D carrying A's words.
    void* words[LockFreeQueueNode::kPayloadWords];
    for (int i = 0; i < LockFreeQueueNode::kPayloadWords; ++i) words[i] = entry->GetPayload(i);
    if (m_Head.CompareExchange(seen, TaggedPtr::Value{entry, seen.tag + 1})) {
      for (int i = 0; i < LockFreeQueueNode::kPayloadWords; ++i) dummy->SetPayload(words[i], i);
      return dummy;
    }
  }
}

bool LockFreeQueue::IsEmpty() const {
  LockFreeQueueNode* dummy = static_cast<LockFreeQueueNode*>(m_Head.LoadPtr());
  return dummy->next.load(std::memory_order_acquire) == nullptr;
}
