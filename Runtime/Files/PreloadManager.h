#pragma once
// Runs asynchronous operations in two halves: Perform on the loading thread "VeltoPreload",
// one operation at a time and highest priority first, and the integration on the main thread
// in the per-frame step, strictly in the order the loading thread took them and within a
// per-frame time budget that follows the loading thread's priority. A synchronous request
// makes the step wait until everything queued is performed and integrated.
//
// The lock guards the two lists only; it is never held while an operation performs or
// integrates. The clock and the sleep of the polling loops can be replaced (tests do).

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

class PreloadManagerOperation;

enum : int32_t {
  /// UpdateStep flag: the manager stops (forces activation, never starts the thread).
  kPreloadStepStopping = 1,
  /// UpdateStep flag: a wait for all operations (forces activation).
  kPreloadStepWaitingForAll = 2,
};

class PreloadManager {
 public:
  /// Monotonic time in nanoseconds.
  using ClockFunction = uint64_t (*)();
  using SleepFunction = void (*)(double seconds);

  static constexpr int32_t kUnlimitedBudget = 0x7FFFFFFF;
  static constexpr size_t kThreadStackSize = 0x20000;
  static constexpr size_t kThreadTempAllocatorSize = 0x40000;

  PreloadManager();
  /// Stops first.
  ~PreloadManager();
  PreloadManager(const PreloadManager&) = delete;
  PreloadManager& operator=(const PreloadManager&) = delete;

  /// Takes a reference and queues; any thread. Does not start the thread.
  void AddOperation(PreloadManagerOperation* operation);
  /// The per-frame step (main thread).
  void UpdateFromMainThread();
  /// Blocks the main thread until both lists are empty, with the loading thread at the
  /// highest priority meanwhile.
  void WaitForAllOperations();
  bool HasOperations();
  /// Starts the loading thread when it is not running, something is queued and not stopping.
  void StartThreadIfNeeded(bool stopping);
  /// One integration attempt of the head (kPreloadStep* flags); true when one was integrated.
  bool UpdateStep(int32_t flags, int32_t budgetMilliseconds);
  /// Stops the loading thread, integrates what it finished (unless skip-drain is set) and
  /// drops what was never performed (their cleanups run, their callbacks do not).
  void Stop();

  /// The per-frame budget of the loading thread's current priority.
  int32_t GetFrameBudgetMilliseconds() const;
  static int32_t GetBudgetForPriority(int32_t priority);

  Thread& GetThread() { return m_Thread; }
  void SetSkipDrainAtStop(bool skip) { m_SkipDrainAtStop = skip; }
  void SetClock(ClockFunction clock);
  void SetSleepFunction(SleepFunction sleep);
  /// Lists' lengths, read under the lock.
  size_t GetQueuedCount();
  size_t GetInProgressCount();

  /// The loading thread's work for one wake: takes the next operation and performs it.
  void PerformNextOperation();

 private:
  static void* Run(void* self);
  PreloadManagerOperation* TakeNextOperation();
  uint64_t Now() const { return m_Clock(); }

  Thread m_Thread;
  Semaphore m_QueueSemaphore;
  Semaphore m_IntegrationSemaphore;
  Mutex m_Lock;
  dynamic_array<PreloadManagerOperation*> m_Queue;
  dynamic_array<PreloadManagerOperation*> m_InProgress;
  bool m_SkipDrainAtStop = false;
  /// The managed domain the loading thread attaches to, kept from its start until it attached.
  void* m_ManagedDomain = nullptr;
  ClockFunction m_Clock;
  SleepFunction m_Sleep;
};

/// The singleton, created on first use.
PreloadManager& GetPreloadManager();
/// Null before first use and after destruction.
PreloadManager* GetPreloadManagerIfExists();
/// Stops, destroys and forgets the singleton (player shutdown).
void DestroyPreloadManager();
/// Stops the singleton if it exists (the player prepares to quit).
void StopPreloadManager();
