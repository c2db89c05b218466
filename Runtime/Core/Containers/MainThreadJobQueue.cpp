#include "Runtime/Core/Containers/MainThreadJobQueue.h"

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"

using MessageLoopJobTypes::MessageLoopJob;

MainThreadJobQueue::MainThreadJobQueue(int initialNodes) : m_Head(&m_Stub), m_Tail(&m_Stub) {
  m_Stub.next.store(nullptr, std::memory_order_relaxed);
  m_Stub.job = nullptr;
  m_Stub.nextFree = nullptr;
  for (int i = 0; i < initialNodes; ++i) {
    if (Node* node = NewNode()) ReturnNode(node);
  }
}

MainThreadJobQueue::~MainThreadJobQueue() {
  // Jobs left at shutdown would otherwise leak; the services they belong to are gone,
  // so they are dropped rather than run.
  while (Node* node = Dequeue()) {
    DestroyJob(node->job);
    ReturnNode(node);
  }
  while (m_FreeNodes) {
    Node* node = m_FreeNodes;
    m_FreeNodes = node->nextFree;
    node->~Node();
    FreeMemory(node, kMemMessageLoop);
  }
}

MainThreadJobQueue::Node* MainThreadJobQueue::NewNode() {
  void* memory = AllocateMemory(sizeof(Node), kMemMessageLoop, 16, "", __LINE__);
  if (!memory) return nullptr;
  m_NodeCount.fetch_add(1, std::memory_order_relaxed);
  Node* node = new (memory) Node;
  node->next.store(nullptr, std::memory_order_relaxed);
  node->job = nullptr;
  node->nextFree = nullptr;
  return node;
}

MainThreadJobQueue::Node* MainThreadJobQueue::TakeNode() {
  {
    MutexLock lock(m_FreeLock);
    if (Node* node = m_FreeNodes) {
      m_FreeNodes = node->nextFree;
      --m_FreeCount;
      return node;
    }
  }
  return NewNode();
}

void MainThreadJobQueue::ReturnNode(Node* node) {
  MutexLock lock(m_FreeLock);
  node->job = nullptr;
  node->nextFree = m_FreeNodes;
  m_FreeNodes = node;
  ++m_FreeCount;
}

size_t MainThreadJobQueue::GetFreeNodeCount() const {
  MutexLock lock(m_FreeLock);
  return m_FreeCount;
}

void MainThreadJobQueue::Enqueue(Node* node) {
  node->next.store(nullptr, std::memory_order_relaxed);
  Node* prev = m_Head.exchange(node, std::memory_order_acq_rel);
  prev->next.store(node, std::memory_order_release);
}

MainThreadJobQueue::Node* MainThreadJobQueue::Dequeue() {
  Node* tail = m_Tail;
  Node* next = tail->next.load(std::memory_order_acquire);
  if (tail == &m_Stub) {
    if (!next) return nullptr;
    m_Tail = next;
    tail = next;
    next = next->next.load(std::memory_order_acquire);
  }
  if (next) {
    m_Tail = next;
    return tail;
  }
  // tail is the last node seen; a poster may be linking a newer one right now.
  if (tail != m_Head.load(std::memory_order_acquire)) return nullptr;
  Enqueue(&m_Stub);
  next = tail->next.load(std::memory_order_acquire);
  if (next) {
    m_Tail = next;
    return tail;
  }
  return nullptr;
}

void MainThreadJobQueue::DestroyJob(MessageLoopJob* job) {
  if (!job) return;
  job->~MessageLoopJob();
  FreeMemory(job, kMemMessageLoop);
}

void MainThreadJobQueue::Post(MessageLoopJob* job) {
  if (!job) return;
  Node* node = TakeNode();
  if (!node) {
    ErrorString("MainThreadJobQueue: no memory for a queue node; job dropped");
    DestroyJob(job);
    return;
  }
  node->job = job;
  Enqueue(node);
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
  while (Node* node = Dequeue()) {
    MessageLoopJob* job = node->job;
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
