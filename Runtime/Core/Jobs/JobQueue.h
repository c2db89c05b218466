#pragma once
// The job system: short functions run on a pool of worker threads. Work is submitted as
// job groups (one job, a batch of jobs, or one function over N indices) that may depend on
// one earlier group; the submitter gets a JobCompletionToken and waits on it later, and a
// waiting thread helps by running ready jobs, and sleeps only once there is none it can take.
//
// All hand-offs are lock-free: a LIFO stack of ready jobs (recently pushed jobs run first
// while their data is warm), a FIFO queue of submitted groups, and one tagged pair per group
// that holds its own jobs before release and its dependents while it runs. A group's tag
// grows by one at release and one at completion, so a token (group, version) reads as
// finished once the tag is neither version - 2 (scheduled) nor version - 1 (running), also
// after the group has been recycled for later work.
//
// The queue owns processors - 1 workers (at most 128); jobs, groups and nodes circulate through
// lock-free stacks and queues with 16-byte tagged compare-and-swap (cmpxchg16b). A submission wakes
// a sleeping worker per job, one fewer inside a JobHelpingScope (the physics step: the submitting
// thread runs the job itself); work such a scope leaves ready wakes a worker when it ends.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Semaphore.h"

class LockFreeQueue;
class LockFreeStack;
class Thread;
struct JobGroup;
struct JobInfo;
struct LockFreeQueueNode;

using JobFunc = void (*)(void* userData);
using JobForEachFunc = void (*)(void* userData, unsigned index);

/// Submission flags: the scheduling type in the low bits plus kJobNoDefaultDependency.
enum JobScheduleFlags : int {
  kJobQueued = 0,     // the group waits in the group queue until a worker or waiter takes it
  kJobImmediate = 1,  // the jobs go to the ready stack (or the dependency) at once
  kJobNoDefaultDependency = 2,
  kJobMainThread = 4,  // the group runs on the main thread (ProcessMainThreadJobs)
};

/// What a submitter waits on: a group and the version at which it counts as finished.
struct JobCompletionToken {
  JobGroup* group = nullptr;
  uint64_t version = 0;

  /// Forgets the group without waiting.
  void Reset() {
    group = nullptr;
    version = 0;
  }
  static void Reset(JobCompletionToken& token) { token.Reset(); }
  bool IsEmpty() const { return group == nullptr; }
};

struct JobBatchEntry {
  JobFunc function;
  void* userData;
};

class JobQueue {
 public:
  enum ShutdownMode : int { kRunning = 0, kShutdownImmediate = 1, kShutdownWhenIdle = 2 };

  /// Starts `workerCount` threads named `threadName`, each on processor mask -1 when
  /// `processorBase` is negative (else 1 << (base + i); kept without effect on this platform).
  /// The flags and the group name are stored only.
  JobQueue(int workerCount, int processorBase = -1, int flags = 0, const char* groupName = "",
           const char* threadName = "Worker Thread");
  /// Shutdown(kShutdownImmediate).
  ~JobQueue();
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  /// Stops and joins the workers (the first call only): kShutdownImmediate stops them at once,
  /// kShutdownWhenIdle once no work is left. Main-thread jobs still queued run on the caller.
  /// Frees every group, job and node. Work submitted afterwards runs at once on the caller.
  void Shutdown(int mode);

  // Each submission first waits for a group the token still holds, then fills the token.
  void SubmitJob(JobCompletionToken& token, JobFunc function, void* userData, int flags = 0);
  void SubmitJobAfter(JobCompletionToken& token, JobFunc function, void* userData, const JobCompletionToken& dependency,
                      int flags = 0);
  /// One group of `count` jobs (nothing when count is 0).
  void SubmitJobBatch(JobCompletionToken& token, const JobBatchEntry* jobs, int count, int flags = 0);
  /// One group calling function(userData, i) for i in 0..count-1, then combine(userData) once.
  void SubmitParallelForJob(JobCompletionToken& token, JobForEachFunc function, void* userData, int count,
                            JobFunc combine = nullptr, int flags = 0);
  void SubmitParallelForJobAfter(JobCompletionToken& token, JobForEachFunc function, void* userData, int count,
                                 JobFunc combine, const JobCompletionToken& dependency, int flags = 0);

  /// Waits for the token's group, running other work meanwhile, and clears the token.
  void WaitForJobCompletion(JobCompletionToken& token);
  static bool IsJobCompleted(const JobCompletionToken& token);

  /// Runs one ready job, or releases one queued group; false when there was nothing.
  bool ExecuteOneJob();
  /// Runs the jobs of at most one group queued for the main thread; false when none.
  bool ProcessMainThreadJobs();

  void SetWorkerPriority(int32_t priority);
  int GetWorkerCount() const { return m_WorkerCount; }
  const char* GetGroupName() const { return m_GroupName; }
  const char* GetThreadName() const { return m_ThreadName; }
  /// A token that stands for no dependency.
  JobCompletionToken GetDefaultDependency() const { return m_Sentinel; }

 private:
  friend class JobGroupBatcher;
  friend class JobHelpingScope;
  struct Pools;

  JobGroup* CreateGroup(uint32_t jobCount, const JobCompletionToken& dependency);
  JobCompletionToken ScheduleGroup(JobGroup* group, int type);
  bool HasRealDependency(const JobGroup* group) const;
  void ReleaseJobs(JobGroup* group, JobInfo* first, bool holdsQueueNode, bool runFirst);
  void AttachToDependency(JobInfo* first, JobInfo* last, uint32_t count, JobGroup* dependency, uint64_t version);
  void RunJob(JobInfo* job, bool holdsQueueNode);
  void FinishJob(JobInfo* job, bool holdsQueueNode);
  void CompleteGroup(JobGroup* group, bool recycle);
  void ClearQueuedBit(JobGroup* group);
  void RecycleGroup(JobGroup* group);
  bool TakeQueuedGroup(bool runFirst);
  void WaitForGroup(JobGroup* group, uint64_t version);
  void EnsureFinished(JobGroup* group, uint64_t version);
  void SleepUntilProgress(JobGroup* group, uint64_t version, uint32_t seen, bool mainThreadWork);
  void AnnounceProgress();
  void PushReady(JobInfo* first, JobInfo* last, uint32_t count);
  JobInfo* PopReady();
  void Wake(uint32_t count);
  uint32_t SubmissionWakes(uint32_t jobCount) const;
  void WakeForLeftovers();
  void WaitForWork();
  void RunInline(JobFunc function, void* userData);
  bool IsShutDown() const { return m_Quit.load(std::memory_order_acquire) != kRunning; }
  static void* WorkerLoop(void* queue);
  void FreeEverything();

  LockFreeStack* m_Ready = nullptr;
  LockFreeQueue* m_GroupQueue = nullptr;
  LockFreeQueue* m_MainThreadQueue = nullptr;
  JobCompletionToken m_Sentinel;
  int m_WorkerCount = 0;
  Thread* m_Threads = nullptr;
  // Pending wake-ups when positive, sleeping workers when negative; at most m_WorkerCount.
  std::atomic<int> m_WakeCount{0};
  Semaphore m_WakeSemaphore;
  // Grows at each event a waiter may be waiting for (jobs made ready, a group finished, a
  // main-thread group queued) while some waiter sleeps on it; m_Sleepers counts those waiters.
  std::atomic<uint32_t> m_Progress{0};
  std::atomic<int> m_Sleepers{0};
  std::atomic<int> m_Quit{kRunning};
  std::atomic<int> m_TakingGroups{0};
  // Kept as given: no flag changes how this queue runs.
  [[maybe_unused]] int m_Flags = 0;
  const char* m_GroupName = "";
  const char* m_ThreadName = "";
  Pools* m_Pools = nullptr;
};

/// Many small one-job groups released together: each Schedule links a group after the
/// previous one, and Kick puts the whole chain into the group queue with one operation.
class JobGroupBatcher {
 public:
  /// jobsPerKick: -2 kicks every worker-count groups (at least 1), -1 never automatically.
  explicit JobGroupBatcher(int flags = 0, int jobsPerKick = -2, JobQueue* queue = nullptr);
  /// Kicks what is left.
  ~JobGroupBatcher();
  JobGroupBatcher(const JobGroupBatcher&) = delete;
  JobGroupBatcher& operator=(const JobGroupBatcher&) = delete;

  void Schedule(JobCompletionToken& token, JobFunc function, void* userData,
                const JobCompletionToken& dependency = JobCompletionToken());
  void Kick();

 private:
  JobQueue* m_Queue;
  // Kept as given: every group depends on what its caller passes.
  [[maybe_unused]] int m_Flags;
  int m_JobsPerKick;
  int m_SinceKick = 0;
  uint32_t m_PendingJobs = 0;
  LockFreeQueueNode* m_First = nullptr;
  LockFreeQueueNode* m_Last = nullptr;
};

/// Several parallel-for groups submitted as one: waiting for the batch's token waits for all.
class JobBatch {
 public:
  explicit JobBatch(JobQueue* queue = nullptr) : m_Queue(queue) {}
  /// Submits what is still being built.
  ~JobBatch();
  JobBatch(const JobBatch&) = delete;
  JobBatch& operator=(const JobBatch&) = delete;

  /// Waits for the previous batch, then makes room for `capacity` entries (temporary job memory).
  void Begin(int capacity);
  /// Submits a parallel-for after `dependency` and records it; returns its token.
  JobCompletionToken AddParallelFor(JobForEachFunc function, void* userData, int count,
                                    const JobCompletionToken& dependency, JobFunc combine = nullptr, int flags = 0);
  /// Submits one job after `dependency` and records it; returns its token.
  JobCompletionToken Add(JobFunc function, void* userData, const JobCompletionToken& dependency, int flags = 0);
  /// Replaces the entries by one token that finishes once every entry has finished.
  void Submit(int flags = 0);
  /// The batch's token after Submit.
  JobCompletionToken& GetToken() { return m_Token; }
  void Wait();

 private:
  struct Record;
  JobQueue* Queue() const;
  void Append(const JobCompletionToken& token);
  static void WaitForEntries(void* record);

  JobQueue* m_Queue;
  Record* m_Record = nullptr;
  JobCompletionToken m_Token;
};

// --- The engine's global queue -------------------------------------------------------------------

/// Creates the global queue: min(usable processors - 1, 128) workers named "Worker Thread", group
/// name "Velto Job System".
void CreateJobQueue();
/// The same with a given worker count (benchmarks that compare worker counts in one run).
void CreateJobQueue(int workerCount);
void DestroyJobQueue();
/// The global queue, or null before CreateJobQueue and after DestroyJobQueue.
JobQueue* GetJobQueue();
/// 0 means jobs run on the waiting thread.
int GetJobWorkerCount();

// On the global queue; without one, the job runs at once on the caller and the token stays empty.
void SubmitJob(JobCompletionToken& token, JobFunc function, void* userData, int flags = 0);
void SubmitJobAfter(JobCompletionToken& token, JobFunc function, void* userData, const JobCompletionToken& dependency,
                    int flags = 0);
void SubmitJobBatch(JobCompletionToken& token, const JobBatchEntry* jobs, int count, int flags = 0);
void SubmitParallelForJob(JobCompletionToken& token, JobForEachFunc function, void* userData, int count,
                          JobFunc combine = nullptr, int flags = 0);
void SubmitParallelForJobAfter(JobCompletionToken& token, JobForEachFunc function, void* userData, int count,
                               JobFunc combine, const JobCompletionToken& dependency, int flags = 0);
/// Works for tokens of any queue; an empty token returns at once.
void WaitForJobCompletion(JobCompletionToken& token);
bool IsJobCompleted(const JobCompletionToken& token);
/// Runs at most one main-thread group of the global queue (the player loop calls it once a frame).
bool ProcessMainThreadJobs();
/// Runs one ready job or releases one queued group of the global queue, if it exists.
bool ExecuteOneJobIfAvailable();

/// While alive, the current thread runs the queue's ready jobs itself until what it waits for is
/// done (a loop of ExecuteOneJob): each group it submits or makes ready meanwhile wakes one worker
/// fewer, since this thread takes one of its jobs anyway. When the scope ends, groups still queued
/// are released and work still ready wakes a worker.
class JobHelpingScope {
 public:
  explicit JobHelpingScope(JobQueue* queue = GetJobQueue());
  ~JobHelpingScope();
  JobHelpingScope(const JobHelpingScope&) = delete;
  JobHelpingScope& operator=(const JobHelpingScope&) = delete;

 private:
  JobQueue* m_Queue;
  JobQueue* m_Outer;
};
