#pragma once
// Intrusive lock-free stack (Treiber stack over a tagged pointer): any number of threads may
// push and pop at once. Nodes belong to their users; the stack never allocates.

#include "Runtime/Core/Threads/TaggedPtr.h"

class LockFreeStack {
 public:
  /// A new empty stack in memory of the Thread label; free it with Destroy (or FreeWithThreadLabel).
  static LockFreeStack* Create();
  static void Destroy(LockFreeStack* stack);

  void Push(LockFreeNode* node) { PushChain(node, node); }
  /// Puts a chain already linked from first to last on top.
  void PushChain(LockFreeNode* first, LockFreeNode* last);
  /// The top node, or null when empty (the tag is then left unchanged).
  LockFreeNode* Pop();
  /// The whole chain, or null when empty.
  LockFreeNode* PopAll();
  bool IsEmpty() const { return m_Top.LoadPtr() == nullptr; }
  /// The top node without taking it (only meaningful while nobody pops concurrently).
  LockFreeNode* Peek() const { return static_cast<LockFreeNode*>(m_Top.LoadPtr()); }

  /// The tag of the top pair (grows by one on every successful change).
  uint64_t GetTag() const { return m_Top.LoadTag(); }

  LockFreeStack() { m_Top.Clear(); }

 private:
  TaggedPtr m_Top;
};

/// Frees memory allocated under the Thread label (lock-free stacks and queues).
void FreeWithThreadLabel(void* p);
