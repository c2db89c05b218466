#pragma once
// Intrusive lock-free FIFO queue: any number of threads may enqueue at once; consumers are
// serialised by a tagged head. The head always points to a dummy node and the entries
// follow it. Dequeuing hands back a different node than the one enqueued, carrying the
// entry's payload: the old dummy goes to the caller and the entry becomes the new dummy.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/TaggedPtr.h"

/// A queue node: the link, then three payload words (read through the accessors: a stalled
/// consumer may still read a node that already belongs to someone else).
struct LockFreeQueueNode {
  static constexpr int kPayloadWords = 3;

  std::atomic<LockFreeQueueNode*> next{nullptr};
  std::atomic<void*> payload[kPayloadWords] = {};

  LockFreeQueueNode* GetNext() const { return next.load(std::memory_order_relaxed); }
  void SetNext(LockFreeQueueNode* n) { next.store(n, std::memory_order_relaxed); }
  void* GetPayload(int i = 0) const { return payload[i].load(std::memory_order_relaxed); }
  void SetPayload(void* p, int i = 0) { payload[i].store(p, std::memory_order_relaxed); }
};

class LockFreeQueue {
 public:
  /// A new queue with a fresh dummy node (both in memory of the Thread label).
  static LockFreeQueue* Create();
  /// Frees the current dummy node and the queue; the queue must be empty.
  static void Destroy(LockFreeQueue* queue);

  void Enqueue(LockFreeQueueNode* node) { EnqueueChain(node, node); }
  /// Appends a chain already linked from first to last.
  void EnqueueChain(LockFreeQueueNode* first, LockFreeQueueNode* last);
  /// A node carrying the payload of the oldest entry, or null when empty.
  LockFreeQueueNode* Dequeue();
  bool IsEmpty() const;

  /// A node allocated the way the queue allocates its dummy (Thread label, alignment 16).
  static LockFreeQueueNode* AllocateNode();
  static void FreeNode(LockFreeQueueNode* node);

 private:
  LockFreeQueue() = default;

  TaggedPtr m_Head;  // the dummy node and the consumers' tag
  alignas(64) std::atomic<LockFreeQueueNode*> m_Tail{nullptr};
};
