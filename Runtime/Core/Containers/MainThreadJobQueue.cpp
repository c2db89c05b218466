#include "Runtime/Core/Containers/MainThreadJobQueue.h"

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"

using MessageLoopJobTypes::MessageLoopJob;

namespace {
// Queue nodes rest on the free stack through their leading link, as the job system's do.
LockFreeNode* AsStackNode(LockFreeQueueNode* node) { return reinterpret_cast<LockFreeNode*>(node); }
LockFreeQueueNode* AsQueueNode(LockFreeNode* node) { return reinterpret_cast<LockFreeQueueNode*>(node); }
}  // namespace

MainThreadJobQueue::MainThreadJobQueue(int initialNodes)
    : m_Queue(LockFreeQueue::Create()), m_FreeNodes(LockFreeStack::Create()) {
  for (int i = 0; i < initialNodes; ++i) {
    if (LockFreeQueueNode* node = NewNode()) ReturnNode(node);
  }
}

MainThreadJobQueue::~MainThreadJobQueue() {
  // Jobs left at shutdown would otherwise leak; the services they belong to are gone,
  // so they are dropped rather than run.
  while (LockFreeQueueNode* node = m_Queue->Dequeue()) {
    DestroyJob(static_cast<MessageLoopJob*>(node->GetPayload()));
    ReturnNode(node);
  }
  while (LockFreeNode* node = m_FreeNodes->Pop()) LockFreeQueue::FreeNode(AsQueueNode(node));
  LockFreeStack::Destroy(m_FreeNodes);
  LockFreeQueue::Destroy(m_Queue);
}

LockFreeQueueNode* MainThreadJobQueue::NewNode() {
  // Allocated as the queue allocates its own dummy node: nodes change places with it on
  // every dequeue, so all of them must be freed the same way.
  LockFreeQueueNode* node = LockFreeQueue::AllocateNode();
  if (node) m_NodeCount.fetch_add(1, std::memory_order_relaxed);
  return node;
}

LockFreeQueueNode* MainThreadJobQueue::TakeNode() {
  if (LockFreeNode* node = m_FreeNodes->Pop()) {
    m_FreeCount.fetch_sub(1, std::memory_order_relaxed);
    return AsQueueNode(node);
  }
  return NewNode();
}

void MainThreadJobQueue::ReturnNode(LockFreeQueueNode* node) {
  node->SetPayload(nullptr);
  // Counted before it can be taken again, so the count never drops below zero.
  m_FreeCount.fetch_add(1, std::memory_order_relaxed);
  m_FreeNodes->Push(AsStackNode(node));
}

size_t MainThreadJobQueue::GetFreeNodeCount() const { return m_FreeCount.load(std::memory_order_relaxed); }

void MainThreadJobQueue::DestroyJob(MessageLoopJob* job) {
  if (!job) return;
  job->~MessageLoopJob();
  FreeMemory(job, kMemMessageLoop);
}

void MainThreadJobQueue::Post(MessageLoopJob* job) {
  if (!job) return;
  LockFreeQueueNode* node = TakeNode();
  if (!node) {
    ErrorString("MainThreadJobQueue: no memory for a queue node; job dropped");
    DestroyJob(job);
    return;
  }
  node->SetPayload(job);
  m_Queue->Enqueue(node);
}

void MainThreadJobQueue::Post(void (*fn)()) {
  Post(MessageLoopJobTypes::CreateJob<MessageLoopJobTypes::MessageLoopJob0<void (*)()>>(fn));
}

void MainThreadJobQueue::Post(void (*fn)(const std::string&, bool), std::string text, bool flag) {
  using Job = MessageLoopJobTypes::MessageLoopJob2<void (*)(const std::string&, bool), std::string, bool>;
  Post(MessageLoopJobTypes::CreateJob<Job>(fn, std::move(text), flag));
}

void MainThreadJobQueue::RunAll() {
  if (!CurrentThreadIsMainThread()) {
    ErrorString("MainThreadJobQueue::RunAll must be called on the main thread");
    return;
  }
  while (LockFreeQueueNode* node = m_Queue->Dequeue()) {
    auto* job = static_cast<MessageLoopJob*>(node->GetPayload());
    job->Run();
    DestroyJob(job);
    ReturnNode(node);
  }
}

namespace {

std::atomic<MainThreadJobQueue*> g_MainThreadJobQueue{nullptr};

void CreateMainThreadJobQueue(void*) {
  if (!g_MainThreadJobQueue.load(std::memory_order_relaxed))
    g_MainThreadJobQueue.store(NewWithLabel<MainThreadJobQueue>(kMemMessageLoop, 8), std::memory_order_release);
}

void DestroyMainThreadJobQueue(void*) {
  MainThreadJobQueue* queue = g_MainThreadJobQueue.exchange(nullptr, std::memory_order_acq_rel);
  DeleteWithLabel(queue, kMemMessageLoop);
}

StartupCallbackRegistration g_MainThreadJobQueueCallbacks(&CreateMainThreadJobQueue, &DestroyMainThreadJobQueue, 0);

}  // namespace

MainThreadJobQueue* GetMainThreadJobQueue() { return g_MainThreadJobQueue.load(std::memory_order_acquire); }
