#pragma once
// The single background thread of one cloud service: the event producer and the data
// dispatcher post their disk and batching work here, so that archiving and sending never
// block the main thread and never run concurrently with each other. A thin wrapper over a
// JobQueue with exactly one worker; jobs run in posting order.

#include <atomic>

class JobQueue;

namespace VeltoEngine::CloudWebService {

using CloudJobFunction = void (*)(void* userData);

class ICloudJobScheduler {
 public:
  virtual bool Start() = 0;
  virtual bool Stop() = 0;
  virtual bool ScheduleJob(CloudJobFunction function, void* userData) = 0;
  virtual ~ICloudJobScheduler() = default;
};

class CloudJobScheduler : public ICloudJobScheduler {
 public:
  CloudJobScheduler() = default;
  CloudJobScheduler(const CloudJobScheduler&) = delete;
  CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;

  /// Starts the worker ("Worker Thread" of the queue "CloudJobScheduler", below normal
  /// priority); false when already running.
  bool Start() override;
  /// Runs every job already posted (and those they post), joins the worker; false when not
  /// running. Main thread.
  bool Stop() override;
  /// Posts one job; only while running (callers check that their handler is initialised).
  bool ScheduleJob(CloudJobFunction function, void* userData) override;
  ~CloudJobScheduler() override;

  bool IsRunning() const { return m_Running; }

 private:
  bool m_Running = false;
  std::atomic<JobQueue*> m_Queue{nullptr};
};

}  // namespace VeltoEngine::CloudWebService
