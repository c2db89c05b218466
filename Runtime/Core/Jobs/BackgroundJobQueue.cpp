/*
 * Pairs a separate worker pool with a mutex-guarded list of main-thread callbacks.
 * GetBackgroundJobQueue creates the process-wide instance and starts its pool. Callbacks can be
 * added before the pool exists, but they stay in the list until ExecuteMainThreadCallbacks finds a
 * pool.
 */
#include "Runtime/Core/Jobs/BackgroundJobQueue.h"

#include <utility>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/RuntimeStatic.h"
#include "Runtime/Core/Threads/ProcessorCount.h"

namespace {
// Made on demand; the shutdown table frees it (shutting the pool down first, if the engine
// clean-up has not).
RuntimeStatic<BackgroundJobQueue> g_BackgroundJobQueue(kMemJobScheduler, 16, "", "", kRuntimeStaticCreateOnDemand, 0);
constexpr int kBackgroundQueueFlags = 2;
}  // namespace

BackgroundJobQueue::BackgroundJobQueue() : m_MainThreadCallbacks(kMemDynamicArray) {}

BackgroundJobQueue::~BackgroundJobQueue() { Shutdown(); }

bool BackgroundJobQueue::Init(int workerCount) {
  if (m_JobQueue) return false;
  if (workerCount < 0) workerCount = QueryUsableProcessorCount();
  m_JobQueue = NewWithLabel<JobQueue>(kMemJobScheduler, workerCount, -1, kBackgroundQueueFlags, "Background Workers",
                                      "BackgroundWorker");
  m_JobQueue->SetWorkerPriority(0);
  return true;
}

void BackgroundJobQueue::Shutdown() {
  if (!m_JobQueue) return;
  // Workers leave their loop after the job in hand, so jobs still queued may never run.
  m_JobQueue->Shutdown(JobQueue::kShutdownImmediate);
  DeleteWithLabel(m_JobQueue, kMemJobScheduler);
  m_JobQueue = nullptr;
}

void BackgroundJobQueue::AddMainThreadCallback(MainThreadCallback callback, void* userData) {
  if (!callback) return;
  MutexLock lock(m_CallbackMutex);
  m_MainThreadCallbacks.push_back(PendingCallback{callback, userData});
}

void BackgroundJobQueue::ExecuteMainThreadCallbacks() {
  if (!m_JobQueue) return;
  dynamic_array<PendingCallback> taken(kMemJobScheduler);
  {
    MutexLock lock(m_CallbackMutex);
    if (m_MainThreadCallbacks.empty()) return;
    // Swapping the list out lets a callback add another without deadlocking on the mutex; the new
    // one runs at the next call.
    taken.swap(m_MainThreadCallbacks);
  }
  for (const PendingCallback& pending : taken) pending.callback(pending.userData);
}

BackgroundJobQueue* GetBackgroundJobQueueIfCreated() { return g_BackgroundJobQueue.Get(); }

BackgroundJobQueue& GetBackgroundJobQueue() {
  if (!g_BackgroundJobQueue.IsCreated()) {
    g_BackgroundJobQueue.Create();
    // Init runs only on creation: after a Shutdown this function returns the queue without a pool
    // until Init is called again.
    g_BackgroundJobQueue->Init();
  }
  return *g_BackgroundJobQueue;
}
