#pragma once
// Work handed to the main thread by other threads (platform callbacks, advertising and
// cloud services): any thread posts a job, the main thread runs everything queued once
// per frame. Jobs are allocated by the poster under label MessageLoop and freed here; the
// queue's nodes are the lock-free queue's own (label Thread). Posting takes no lock.

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"

namespace MessageLoopJobTypes {

class MessageLoopJob {
 public:
  MessageLoopJob() = default;
  virtual ~MessageLoopJob() = default;
  MessageLoopJob(const MessageLoopJob&) = delete;
  MessageLoopJob& operator=(const MessageLoopJob&) = delete;
  virtual void Run() = 0;
};

/// A function without arguments.
template <class Fn>
class MessageLoopJob0 final : public MessageLoopJob {
 public:
  explicit MessageLoopJob0(Fn fn) : m_Fn(fn) {}
  void Run() override { m_Fn(); }

 private:
  Fn m_Fn;
};

/// A function of two arguments, stored in the job until it runs.
template <class Fn, class A1, class A2>
class MessageLoopJob2 final : public MessageLoopJob {
 public:
  MessageLoopJob2(Fn fn, A1 a1, A2 a2) : m_Fn(fn), m_A1(std::move(a1)), m_A2(std::move(a2)) {}
  void Run() override { m_Fn(m_A1, m_A2); }

 private:
  Fn m_Fn;
  A1 m_A1;
  A2 m_A2;
};

/// Allocates a job under label MessageLoop, ready to post.
template <class Job, class... Args>
Job* CreateJob(Args&&... args) {
  return NewWithLabel<Job>(kMemMessageLoop, std::forward<Args>(args)...);
}

}  // namespace MessageLoopJobTypes

class MainThreadJobQueue {
 public:
  /// Prepares `initialNodes` queue nodes so that posting allocates nothing at first.
  explicit MainThreadJobQueue(int initialNodes = 8);
  /// Frees the nodes; jobs still queued are destroyed without running.
  ~MainThreadJobQueue();
  MainThreadJobQueue(const MainThreadJobQueue&) = delete;
  MainThreadJobQueue& operator=(const MainThreadJobQueue&) = delete;

  /// From any thread: queues the job, which the queue then owns.
  void Post(MessageLoopJobTypes::MessageLoopJob* job);
  /// Posts a function without arguments.
  void Post(void (*fn)());
  /// Posts a function of (text, flag) with its arguments.
  void Post(void (*fn)(const std::string&, bool), std::string text, bool flag);

  /// On the main thread: runs, destroys and frees every queued job in order of posting.
  /// Jobs posted meanwhile may run in the same pass.
  void RunAll();

  /// Queue nodes made so far (kept for reuse), and those idle right now.
  size_t GetNodeCount() const { return m_NodeCount.load(std::memory_order_relaxed); }
  size_t GetFreeNodeCount() const;

 private:
  LockFreeQueueNode* TakeNode();
  void ReturnNode(LockFreeQueueNode* node);
  LockFreeQueueNode* NewNode();
  static void DestroyJob(MessageLoopJobTypes::MessageLoopJob* job);

  // Many posters, one consumer, no lock on either side: a lock-free queue of nodes carrying
  // the job, and a lock-free stack of idle nodes kept for reuse.
  LockFreeQueue* m_Queue;
  LockFreeStack* m_FreeNodes;
  std::atomic<size_t> m_FreeCount{0};
  std::atomic<size_t> m_NodeCount{0};
};

/// The process's queue, made when the start-up callbacks run; null before that and after
/// the shutdown callbacks.
MainThreadJobQueue* GetMainThreadJobQueue();
