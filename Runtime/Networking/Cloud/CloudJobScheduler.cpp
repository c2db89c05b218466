#include "Runtime/Networking/Cloud/CloudJobScheduler.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace VeltoEngine::CloudWebService {

namespace {
constexpr int kSchedulerQueueFlags = 2;
constexpr int32_t kBelowNormalPriority = 1;
}  // namespace

bool CloudJobScheduler::Start() {
  if (m_Running) return false;
  JobQueue* queue =
      NewWithLabel<JobQueue>(kMemCloudService, 1, -1, kSchedulerQueueFlags, "CloudJobScheduler", "Worker Thread");
  queue->SetWorkerPriority(kBelowNormalPriority);
  m_Queue.store(queue);
  m_Running = true;
  return true;
}

bool CloudJobScheduler::Stop() {
  if (!m_Running) return false;
  JobQueue* queue = m_Queue.exchange(nullptr);
  // Jobs posted by jobs during the shutdown find the queue shut down and run at once on the
  // worker, so every posted job has run when the join returns.
  queue->Shutdown(JobQueue::kShutdownWhenIdle);
  DeleteWithLabel(queue, kMemCloudService);
  m_Running = false;
  return true;
}

bool CloudJobScheduler::ScheduleJob(CloudJobFunction function, void* userData) {
  JobQueue* queue = m_Queue.load();
  if (!queue) {
    // Stopping: the worker itself posts a follow-up, which runs in place.
    function(userData);
    return true;
  }
  JobCompletionToken token;
  queue->SubmitJob(token, function, userData, kJobQueued);
  return true;
}

CloudJobScheduler::~CloudJobScheduler() { Stop(); }

}  // namespace VeltoEngine::CloudWebService
