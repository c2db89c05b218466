#pragma once
// A second pool of worker threads beside the main job queue, for long-running work that must
// not hold up frame jobs, plus a list of callbacks that the player loop runs on the main
// thread once per frame. The pool is made on first use and shut down by the engine clean-up.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"

class JobQueue;

class BackgroundJobQueue {
 public:
  using MainThreadCallback = void (*)(void* userData);

  BackgroundJobQueue();
  ~BackgroundJobQueue();
  BackgroundJobQueue(const BackgroundJobQueue&) = delete;
  BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

  /// Makes the pool: `workerCount` threads "BackgroundWorker" (one per usable processor when
  /// negative), all at priority 0. False when it already exists.
  bool Init(int workerCount = -1);
  /// Stops and joins the workers and frees the pool; nothing when there is none.
  void Shutdown();
  bool IsInitialized() const { return m_JobQueue != nullptr; }
  /// The pool, or null before Init and after Shutdown.
  JobQueue* GetJobQueue() const { return m_JobQueue; }

  /// Any thread: the callback runs on the main thread at the next ExecuteMainThreadCallbacks.
  void AddMainThreadCallback(MainThreadCallback callback, void* userData);
  /// Main thread: runs the callbacks added so far, in order, without holding the lock.
  void ExecuteMainThreadCallbacks();

 private:
  struct PendingCallback {
    MainThreadCallback callback;
    void* userData;
  };

  JobQueue* m_JobQueue = nullptr;
  dynamic_array<PendingCallback> m_MainThreadCallbacks;
  Mutex m_CallbackMutex;
};

/// The process-wide queue, made (with its pool) on first call.
BackgroundJobQueue& GetBackgroundJobQueue();
/// The process-wide queue when it has been made, else null: the per-frame callbacks and the
/// engine clean-up need no pool that nobody asked for.
BackgroundJobQueue* GetBackgroundJobQueueIfCreated();
