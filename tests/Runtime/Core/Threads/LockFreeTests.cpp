/*
 * Tests an intrusive stack, the pointer-and-tag pair, and a queue whose nodes carry payload words.
 * Single-threaded tests pin down order, tags and node ownership, and the stress tests then check
 * that nothing is lost, duplicated or reordered when threads compete. Stack items live in storage
 * owned by the test, while queue nodes come from AllocateNode and go back through FreeNode. Memory
 * stays valid until the threads have been joined, because another thread may still be looking at a
 * node that was just removed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/TaggedPtr.h"
#include "Runtime/Core/Threads/Thread.h"

namespace {
// The link has to stay the first member: AsItem turns a node's address straight into the Item's
// address.
struct Item {
  LockFreeNode link;
  int value = 0;
};
Item* AsItem(LockFreeNode* n) { return reinterpret_cast<Item*>(n); }
}  // namespace

TEST(LockFreeStack, PopsInReverseOrderAndEmptyPopKeepsTheTag) {
  LockFreeStack* stack = LockFreeStack::Create();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 16, 0u);
  EXPECT_TRUE(stack->IsEmpty());
  EXPECT_EQ(stack->Pop(), nullptr);
  EXPECT_EQ(stack->PopAll(), nullptr);
  EXPECT_EQ(stack->GetTag(), 0u) << "failed pops change nothing";

  Item items[4];
  for (int i = 0; i < 4; ++i) items[i].value = i;
  stack->Push(&items[0].link);
  // The caller joins the chain's inner links; the push attaches its last node to the old top.
  // After item 3 is pushed the stack reads 3, 1, 2, 0.
  items[1].link.SetNext(&items[2].link);  // chain 1 -> 2 pushed as one
  stack->PushChain(&items[1].link, &items[2].link);
  stack->Push(&items[3].link);
  // Three pushes, three steps: a chain of two nodes advances the tag once.
  EXPECT_EQ(stack->GetTag(), 3u);

  EXPECT_EQ(AsItem(stack->Pop())->value, 3);
  LockFreeNode* rest = stack->PopAll();
  EXPECT_TRUE(stack->IsEmpty());
  std::vector<int> order;
  for (LockFreeNode* n = rest; n; n = n->GetNext()) order.push_back(AsItem(n)->value);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
  // Pop and PopAll add one step each, from 3 to 5, however many nodes PopAll takes.
  EXPECT_EQ(stack->GetTag(), 5u);
  LockFreeStack::Destroy(stack);
}

TEST(TaggedPtr, OperationsChangePointerAndTagAsOneUnit) {
  TaggedPtr pair;
  Item a, b, c;
  pair.Store(&a.link, 7);
  TaggedPtr::Value v = pair.Load();
  EXPECT_EQ(v.ptr, &a.link);
  EXPECT_EQ(v.tag, 7u);
  EXPECT_EQ(pair.LoadPtr(), &a.link);

  // The pointer matches but the tag does not, and that is enough to refuse. This is how a node
  // that left and came back is told apart from one that never moved.
  EXPECT_EQ(pair.TakeIfUnchanged(&a.link, 6), nullptr) << "stale tag";
  // With both parts matching, the pointer is taken, null is left behind and the tag goes from 7 to
  // 8.
  EXPECT_EQ(pair.TakeIfUnchanged(&a.link, 7), &a.link);
  EXPECT_EQ(pair.LoadPtr(), nullptr);
  EXPECT_EQ(pair.LoadTag(), 8u);

  // PushIfTag keeps the tag and links the chain in front of the current list.
  pair.Store(&a.link, 8);
  b.link.SetNext(&c.link);
  // The list becomes b, c, a: the chain's last node is linked to the former head.
  EXPECT_TRUE(pair.PushIfTag(&b.link, &c.link, 8));
  EXPECT_EQ(pair.LoadPtr(), &b.link);
  EXPECT_EQ(c.link.GetNext(), &a.link);
  EXPECT_EQ(pair.LoadTag(), 8u);

  // Once the tag has advanced, the push fails and nothing changes.
  Item d;
  // Gives d a known link, so the check below can show that the failed push did not touch it.
  d.link.SetNext(nullptr);
  pair.Store(&b.link, 9);
  EXPECT_FALSE(pair.PushIfTag(&d.link, &d.link, 8));
  EXPECT_EQ(pair.LoadPtr(), &b.link);
  EXPECT_EQ(d.link.GetNext(), nullptr);

  // Takes the whole list without comparing and sets the tag to the given 20, not to the next
  // number.
  EXPECT_EQ(pair.ExchangeClear(20), &b.link);
  v = pair.Load();
  EXPECT_EQ(v.ptr, nullptr);
  EXPECT_EQ(v.tag, 20u);
  pair.Clear();
  EXPECT_EQ(pair.LoadTag(), 0u);
}

TEST(LockFreeQueue, DequeuesPayloadsInOrderOnCirculatingNodes) {
  LockFreeQueue* queue = LockFreeQueue::Create();
  EXPECT_TRUE(queue->IsEmpty());
  EXPECT_EQ(queue->Dequeue(), nullptr);

  static int A, B, C;
  LockFreeQueueNode* a = LockFreeQueue::AllocateNode();
  LockFreeQueueNode* b = LockFreeQueue::AllocateNode();
  LockFreeQueueNode* c = LockFreeQueue::AllocateNode();
  a->SetPayload(&A);
  // Slot 2 is separate from the default slot, so &A stays in place beside &B.
  a->SetPayload(&B, 2);
  b->SetPayload(&B);
  c->SetPayload(&C);
  queue->Enqueue(a);
  // The link between b and c has to exist before the chain is handed over as a first and a last
  // node.
  b->SetNext(c);
  queue->EnqueueChain(b, c);
  EXPECT_FALSE(queue->IsEmpty());

  // The payload of a moves into the old dummy, which is returned, and a becomes the new dummy. In
  // the same way the second call returns a carrying &B, and the third returns b carrying &C.
  LockFreeQueueNode* first = queue->Dequeue();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, a) << "the caller receives the old dummy";
  EXPECT_EQ(first->GetPayload(), &A);
  EXPECT_EQ(first->GetPayload(2), &B) << "all three payload words travel";
  LockFreeQueueNode* second = queue->Dequeue();
  LockFreeQueueNode* third = queue->Dequeue();
  ASSERT_TRUE(second && third);
  EXPECT_EQ(second->GetPayload(), &B);
  EXPECT_EQ(third->GetPayload(), &C);
  EXPECT_EQ(queue->Dequeue(), nullptr);
  EXPECT_TRUE(queue->IsEmpty());
  // c is the queue's dummy now; the three others belong to us.
  for (LockFreeQueueNode* n : {first, second, third}) LockFreeQueue::FreeNode(n);
  LockFreeQueue::Destroy(queue);
}

namespace {
constexpr int kThreads = 4;
constexpr int kPerThread = 20000;

// The thread owns the items from first to first + kPerThread; thread 2, for example, starts at
// 40000. The slices do not overlap, so no item is pushed for the first time twice.
struct StackStress {
  LockFreeStack* stack;
  std::vector<Item>* items;
  int first;
};
void* CycleStack(void* data) {
  StackStress* s = static_cast<StackStress*>(data);
  // Push our own items, then pop and re-push anything, to churn pointers and tags (ABA).
  for (int i = 0; i < kPerThread; ++i) {
    s->stack->Push(&(*s->items)[s->first + i].link);
    // The popped node may belong to another thread. Putting it back keeps the total right: each
    // round adds one item to the stack.
    if (LockFreeNode* n = s->stack->Pop()) s->stack->Push(n);
  }
  return nullptr;
}

struct QueueProducer {
  LockFreeQueue* queue;
  int producer;
};
// Stores small integers in the payload words as if they were pointers: the producer in word 0 and
// the entry number in word 1. Producer 0 and entry 0 are therefore null payloads, so emptiness has
// to be judged by the node.
void* Produce(void* data) {
  QueueProducer* p = static_cast<QueueProducer*>(data);
  for (int i = 0; i < kPerThread; ++i) {
    LockFreeQueueNode* node = LockFreeQueue::AllocateNode();
    node->SetPayload(reinterpret_cast<void*>(intptr_t(p->producer)), 0);
    node->SetPayload(reinterpret_cast<void*>(intptr_t(i)), 1);
    p->queue->Enqueue(node);
  }
  return nullptr;
}
// The received lists are indexed by producer, which is why there are kThreads of them from the
// start. The counter is shared between the consumers, while the lists and taken nodes belong to
// one consumer and need no lock.
struct QueueConsumer {
  LockFreeQueue* queue;
  std::atomic<int>* remaining;
  std::vector<std::vector<int>> received = std::vector<std::vector<int>>(kThreads);
  std::vector<LockFreeQueueNode*> taken;
};
// An empty queue does not end the loop, since the producers may just be slow. The counter starts
// at 80000 and falls by one per dequeued entry. A consumer that finds nothing yields and looks at
// the counter again.
void* Consume(void* data) {
  QueueConsumer* c = static_cast<QueueConsumer*>(data);
  while (c->remaining->load() > 0) {
    LockFreeQueueNode* node = c->queue->Dequeue();
    if (!node) {
      CpuYield();
      continue;
    }
    c->received[intptr_t(node->GetPayload(0))].push_back(int(intptr_t(node->GetPayload(1))));
    c->taken.push_back(node);  // a stalled consumer may still read it: free only at the end
    c->remaining->fetch_sub(1);
  }
  return nullptr;
}
}  // namespace

TEST(LockFreeStack, ConcurrentPushAndPopLoseAndDuplicateNothing) {
  LockFreeStack* stack = LockFreeStack::Create();
  // Sized once and never resized, because the stack links these items by address.
  std::vector<Item> items(kThreads * kPerThread);
  for (size_t i = 0; i < items.size(); ++i) items[i].value = int(i);
  StackStress work[kThreads];
  Thread threads[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    work[t] = StackStress{stack, &items, t * kPerThread};
    threads[t].Run(&CycleStack, &work[t]);
  }
  for (Thread& t : threads) t.WaitForExit();
  std::vector<int> count(items.size(), 0);
  size_t total = 0;
  // The threads have ended, so this drains the stack alone. A lost item would leave its count at 0
  // and a duplicated one would raise it to 2.
  while (LockFreeNode* n = stack->Pop()) {
    ++count[AsItem(n)->value];
    ++total;
  }
  EXPECT_EQ(total, items.size());
  for (size_t i = 0; i < count.size(); ++i) ASSERT_EQ(count[i], 1) << "item " << i;
  LockFreeStack::Destroy(stack);
}

TEST(LockFreeQueue, ConcurrentProducersAndConsumersKeepEachProducersOrder) {
  LockFreeQueue* queue = LockFreeQueue::Create();
  std::atomic<int> remaining{kThreads * kPerThread};
  QueueProducer producers[kThreads];
  QueueConsumer consumers[2] = {{queue, &remaining}, {queue, &remaining}};
  Thread producerThreads[kThreads], consumerThreads[2];
  // Consumers start before the producers, so they can also run into the empty queue.
  for (int c = 0; c < 2; ++c) consumerThreads[c].Run(&Consume, &consumers[c]);
  for (int t = 0; t < kThreads; ++t) {
    producers[t] = QueueProducer{queue, t};
    producerThreads[t].Run(&Produce, &producers[t]);
  }
  for (Thread& t : producerThreads) t.WaitForExit();
  for (Thread& t : consumerThreads) t.WaitForExit();
  EXPECT_TRUE(queue->IsEmpty());
  // Both consumers have been joined, so no thread can still be reading these nodes.
  for (QueueConsumer& c : consumers)
    for (LockFreeQueueNode* n : c.taken) LockFreeQueue::FreeNode(n);
  for (int p = 0; p < kThreads; ++p) {
    // Each consumer sees one producer's entries in increasing order, and together all of them.
    std::vector<int> all;
    for (QueueConsumer& c : consumers) {
      const std::vector<int>& got = c.received[p];
      for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]) << "producer " << p;
      all.insert(all.end(), got.begin(), got.end());
    }
    // Exactly 20000 entries that also hit all 20000 positions leave no place for a duplicate
    // across the two consumers.
    ASSERT_EQ(all.size(), size_t(kPerThread));
    std::vector<bool> hit(kPerThread, false);
    for (int v : all) hit[v] = true;
    for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(hit[i]) << "producer " << p << " entry " << i;
  }
  LockFreeQueue::Destroy(queue);
}
