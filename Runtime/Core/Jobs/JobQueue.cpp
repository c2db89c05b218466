// Sections: Queue life; Groups; Jobs; Waking and the worker loop; Submission; Batcher; The global
// queue; Batch.

#include "Runtime/Core/Jobs/JobQueue.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/ManagedThreadHooks.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Core/Threads/TaggedPtr.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"

namespace {
// Set in a group's count while a queue node for the group is still in a queue.
constexpr uint32_t kQueuedBit = 0x80000000u;
// Set in a job's index when the function takes (user data, index).
constexpr uint32_t kForEachBit = 0x80000000u;
constexpr int kMaxGlobalWorkers = 128;
// The queue the current thread helps with (JobHelpingScope), or null.
thread_local JobQueue* t_HelpedQueue = nullptr;
// Looks for work this many times, a pause apart, before a waiter sleeps: short waits (the last
// blocks of a parallel-for about to finish) stay off the kernel and keep their processor, longer
// ones cost no processor time.
constexpr int kWaitSpins = 1024;
// The same for the short window between a finished group's count and its last swap.
constexpr int kHandOffSpins = 64;
// A sleeping waiter looks again after this long even without a wake-up: a guard that keeps a
// wait finite should an event ever go unannounced; it changes no result, only when it is seen.
constexpr long kSleepGuardNanoseconds = 4000000;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}
}  // namespace

struct JobInfo {
  LockFreeNode link;  // next job in a list; first member
  JobFunc function;
  JobForEachFunc forEach;
  void* userData;
  uint32_t index;
  JobGroup* group;

  JobInfo* Next() const { return reinterpret_cast<JobInfo*>(link.GetNext()); }
};

struct alignas(16) JobGroup {
  LockFreeNode poolLink;  // free-group pool; first member
  // Before release: the group's own job list; while running: the dependents waiting for it.
  TaggedPtr jobs;
  // Low 31 bits: unfinished jobs; kQueuedBit while the group's node sits in a queue.
  std::atomic<uint32_t> count{0};
  uint32_t jobCount = 0;
  JobInfo* lastJob = nullptr;
  JobFunc combine = nullptr;
  void* combineData = nullptr;
  // The node the group owns while it is out of every queue (it changes on each pass).
  LockFreeQueueNode* queueNode = nullptr;
  JobGroup* dependency = nullptr;
  uint64_t dependencyVersion = 0;
  std::atomic<int32_t> type{kJobQueued};
  JobQueue* queue = nullptr;
};

namespace {
// Fixed-size records cycled through a lock-free free list and allocated in blocks that are
// freed all together when the queue shuts down, whatever state their records are in.
template <class T>
class BlockPool {
 public:
  static constexpr uint32_t kPerBlock = 64;

  BlockPool() : m_Free(LockFreeStack::Create()), m_Blocks(LockFreeStack::Create()) {}
  ~BlockPool() {
    LockFreeStack::Destroy(m_Free);
    LockFreeStack::Destroy(m_Blocks);
  }

  T* Take() {
    if (LockFreeNode* n = m_Free->Pop()) return reinterpret_cast<T*>(n);
    Block* block = static_cast<Block*>(AllocateMemory(sizeof(Block), kMemThread, alignof(Block), __FILE__, __LINE__));
    new (block) Block();
    m_Blocks->Push(&block->link);
    T* items = block->Items();
    for (uint32_t i = 0; i < kPerBlock; ++i) new (&items[i]) T();
    for (uint32_t i = 1; i + 1 < kPerBlock; ++i) Link(&items[i])->SetNext(Link(&items[i + 1]));
    m_Free->PushChain(Link(&items[1]), Link(&items[kPerBlock - 1]));
    return &items[0];
  }
  void Give(T* item) { m_Free->Push(Link(item)); }
  template <class F>
  void ForEachItem(F&& f) {
    for (LockFreeNode* n = m_Blocks->Peek(); n; n = n->GetNext()) {
      T* items = reinterpret_cast<Block*>(n)->Items();
      for (uint32_t i = 0; i < kPerBlock; ++i) f(&items[i]);
    }
  }
  void FreeAll() {
    m_Free->PopAll();
    LockFreeNode* n = m_Blocks->PopAll();
    while (n) {
      LockFreeNode* next = n->GetNext();
      FreeMemory(n, kMemThread);
      n = next;
    }
  }

 private:
  struct alignas(alignof(T) > 16 ? alignof(T) : 16) Block {
    LockFreeNode link;
    alignas(alignof(T) > 16 ? alignof(T) : 16) unsigned char storage[sizeof(T) * kPerBlock];
    T* Items() { return reinterpret_cast<T*>(storage); }
  };
  static LockFreeNode* Link(T* item) { return reinterpret_cast<LockFreeNode*>(item); }

  LockFreeStack* m_Free;
  LockFreeStack* m_Blocks;
};

void NoOperation(void*) {}
}  // namespace

struct JobQueue::Pools {
  BlockPool<JobGroup> groups;
  BlockPool<JobInfo> jobs;
};

// --- Queue life ----------------------------------------------------------------------------------

JobQueue::JobQueue(int workerCount, int processorBase, int flags, const char* groupName, const char* threadName)
    : m_WorkerCount(std::max(workerCount, 0)),
      m_Flags(flags),
      m_GroupName(groupName ? groupName : ""),
      m_ThreadName(threadName ? threadName : "") {
  m_Pools = NewWithLabel<Pools>(kMemThread);
  m_Ready = LockFreeStack::Create();
  m_GroupQueue = LockFreeQueue::Create();
  m_MainThreadQueue = LockFreeQueue::Create();
  JobGroup* sentinel = CreateGroup(0, JobCompletionToken());
  m_Sentinel.group = sentinel;
  m_Sentinel.version = sentinel->jobs.LoadTag();

  if (m_WorkerCount > 0) {
    m_Threads = static_cast<Thread*>(
        AllocateMemory(sizeof(Thread) * m_WorkerCount, kMemThread, alignof(Thread), __FILE__, __LINE__));
    for (int i = 0; i < m_WorkerCount; ++i) {
      Thread* thread = new (&m_Threads[i]) Thread();
      thread->SetName(m_ThreadName);
      int32_t mask = -1;
      if (processorBase >= 0 && processorBase + i < 31) mask = int32_t(1u << (processorBase + i));
      thread->Run(&WorkerLoop, this, 0, mask);
    }
  }
}

JobQueue::~JobQueue() { Shutdown(kShutdownImmediate); }

void JobQueue::Shutdown(int mode) {
  int expected = kRunning;
  if (mode == kRunning || !m_Quit.compare_exchange_strong(expected, mode)) return;
  for (int i = 0; i < m_WorkerCount; ++i) Wake(1);
  for (int i = 0; i < m_WorkerCount; ++i) m_Threads[i].WaitForExit(true);
  for (int i = 0; i < m_WorkerCount; ++i) m_Threads[i].~Thread();
  FreeMemory(m_Threads, kMemThread);
  m_Threads = nullptr;
  while (ProcessMainThreadJobs()) {
  }
  FreeEverything();
}

void JobQueue::FreeEverything() {
  // Every group owns exactly one node once the queues are drained (a dequeued node carries
  // its group); the queues keep their dummies.
  for (LockFreeQueue* queue : {m_GroupQueue, m_MainThreadQueue}) {
    while (LockFreeQueueNode* node = queue->Dequeue()) static_cast<JobGroup*>(node->GetPayload())->queueNode = node;
    LockFreeQueue::Destroy(queue);
  }
  m_GroupQueue = m_MainThreadQueue = nullptr;
  m_Pools->groups.ForEachItem([](JobGroup* group) { LockFreeQueue::FreeNode(group->queueNode); });
  m_Pools->groups.FreeAll();
  m_Pools->jobs.FreeAll();
  DeleteWithLabel(m_Pools, kMemThread);
  m_Pools = nullptr;
  LockFreeStack::Destroy(m_Ready);
  m_Ready = nullptr;
  m_Sentinel.Reset();
}

void JobQueue::SetWorkerPriority(int32_t priority) {
  for (int i = 0; i < m_WorkerCount && m_Threads; ++i) m_Threads[i].SetPriority(priority);
}

// --- Groups --------------------------------------------------------------------------------------

JobGroup* JobQueue::CreateGroup(uint32_t jobCount, const JobCompletionToken& dependencyToken) {
  // Dependents are released onto their dependency's queue, so a dependency on another
  // queue is waited for here instead.
  JobCompletionToken dependency = dependencyToken;
  if (dependency.group && dependency.group->queue != this) WaitForJobCompletion(dependency);
  JobGroup* group = m_Pools->groups.Take();
  if (!group->queueNode) {
    // A fresh record: a recycled one keeps its node and queue (stale tokens may still read it).
    group->queueNode = LockFreeQueue::AllocateNode();
    group->queue = this;
  }
  JobInfo* first = nullptr;
  JobInfo* last = nullptr;
  for (uint32_t i = 0; i < jobCount; ++i) {
    JobInfo* job = m_Pools->jobs.Take();
    job->group = group;
    job->link.SetNext(nullptr);
    if (last)
      last->link.SetNext(&job->link);
    else
      first = job;
    last = job;
  }
  group->jobCount = jobCount;
  group->lastJob = last;
  group->combine = nullptr;
  group->combineData = nullptr;
  if (dependency.group) {
    group->dependency = dependency.group;
    group->dependencyVersion = dependency.version;
  } else {
    group->dependency = m_Sentinel.group;
    group->dependencyVersion = m_Sentinel.version;
  }
  group->type.store(kJobQueued, std::memory_order_relaxed);
  group->count.store(jobCount, std::memory_order_relaxed);
  // A recycled group continues from its current (even) tag, so tokens of earlier uses stay finished.
  group->jobs.Store(first, group->jobs.LoadTag());
  return group;
}

bool JobQueue::HasRealDependency(const JobGroup* group) const {
  return group->dependency && group->dependency != m_Sentinel.group;
}

static bool GroupFinished(const JobGroup* group, uint64_t version) {
  uint64_t tag = group->jobs.LoadTag();
  return tag != version - 2 && tag != version - 1;
}

JobCompletionToken JobQueue::ScheduleGroup(JobGroup* group, int type) {
  group->type.store(type, std::memory_order_relaxed);
  uint64_t tag = group->jobs.LoadTag();
  JobCompletionToken token{group, tag + 2};
  uint32_t jobCount = group->jobCount;
  if (type == kJobImmediate) {
    JobInfo* first = static_cast<JobInfo*>(group->jobs.TakeIfUnchanged(group->jobs.LoadPtr(), tag));
    if (HasRealDependency(group)) {
      AttachToDependency(first, group->lastJob, jobCount, group->dependency, group->dependencyVersion);
    } else if (first) {
      m_Ready->PushChain(&first->link, &group->lastJob->link);
      AnnounceProgress();
      Wake(SubmissionWakes(jobCount));
    }
    return token;
  }
  group->count.fetch_or(kQueuedBit, std::memory_order_acq_rel);
  LockFreeQueueNode* node = group->queueNode;
  node->SetPayload(group);
  if (type == kJobMainThread) {
    m_MainThreadQueue->Enqueue(node);
    AnnounceProgress();
  } else {
    m_GroupQueue->Enqueue(node);
    Wake(SubmissionWakes(jobCount));
  }
  return token;
}

void JobQueue::PushReady(JobInfo* first, JobInfo* last, uint32_t count) {
  if (!first) return;
  m_Ready->PushChain(&first->link, &last->link);
  AnnounceProgress();
  Wake(SubmissionWakes(count));
}

JobInfo* JobQueue::PopReady() { return reinterpret_cast<JobInfo*>(m_Ready->Pop()); }

// Our jobs wait for `dependency`: while it is unreleased we release it ourselves and hang
// our jobs on it, continuing upward with its jobs; while it runs our jobs join its waiting
// list; once it has finished they are ready.
void JobQueue::AttachToDependency(JobInfo* first, JobInfo* last, uint32_t count, JobGroup* dependency,
                                  uint64_t version) {
  while (dependency && dependency != m_Sentinel.group) {
    TaggedPtr::Value pair = dependency->jobs.Load();
    if (pair.tag == version - 2 && dependency->type.load(std::memory_order_relaxed) != kJobMainThread) {
      if (JobInfo* theirs = static_cast<JobInfo*>(dependency->jobs.TakeIfUnchanged(pair.ptr, version - 2))) {
        // It cannot finish before its jobs, which we now hold, have run.
        dependency->jobs.PushIfTag(&first->link, &last->link, version - 1);
        first = theirs;
        last = dependency->lastJob;
        count = dependency->jobCount;
        version = dependency->dependencyVersion;
        dependency = dependency->dependency;
        continue;
      }
      pair = dependency->jobs.Load();  // released meanwhile
    }
    if (pair.tag == version - 1 && dependency->jobs.PushIfTag(&first->link, &last->link, version - 1)) return;
    // Finished, or a main-thread group not yet released (our jobs then wait in RunJob).
    break;
  }
  PushReady(first, last, count);
}

// Jobs just taken off a group: without a dependency the first runs here (when asked) and the
// rest become ready; with one they are attached to it.
void JobQueue::ReleaseJobs(JobGroup* group, JobInfo* first, bool holdsQueueNode, bool runFirst) {
  if (HasRealDependency(group)) {
    AttachToDependency(first, group->lastJob, group->jobCount, group->dependency, group->dependencyVersion);
    if (holdsQueueNode) ClearQueuedBit(group);
    return;
  }
  if (!runFirst) {
    PushReady(first, group->lastJob, group->jobCount);
    if (holdsQueueNode) ClearQueuedBit(group);
    return;
  }
  if (JobInfo* rest = first->Next()) PushReady(rest, group->lastJob, group->jobCount - 1);
  RunJob(first, holdsQueueNode);
}

void JobQueue::ClearQueuedBit(JobGroup* group) {
  uint32_t after = group->count.fetch_sub(kQueuedBit, std::memory_order_acq_rel) - kQueuedBit;
  if (after != 0) return;
  // Every job has finished; wait until the last one has also swapped the pair (even tag).
  for (int spins = 0; group->jobs.LoadTag() & 1; ++spins) {
    if (spins < kHandOffSpins)
      CpuRelax();
    else
      sched_yield();
  }
  RecycleGroup(group);
}

void JobQueue::RecycleGroup(JobGroup* group) { m_Pools->groups.Give(group); }

// Takes one group off the group queue and releases it; false when the queue was empty.
bool JobQueue::TakeQueuedGroup(bool runFirst) {
  m_TakingGroups.fetch_add(1, std::memory_order_acq_rel);
  LockFreeQueueNode* node = m_GroupQueue->Dequeue();
  if (!node) {
    m_TakingGroups.fetch_sub(1, std::memory_order_acq_rel);
    return false;
  }
  JobGroup* group = static_cast<JobGroup*>(node->GetPayload());
  group->queueNode = node;
  TaggedPtr::Value pair = group->jobs.Load();
  JobInfo* first = nullptr;
  if ((pair.tag & 1) == 0 && pair.ptr) first = static_cast<JobInfo*>(group->jobs.TakeIfUnchanged(pair.ptr, pair.tag));
  if (!first) {
    // A waiter released it already.
    m_TakingGroups.fetch_sub(1, std::memory_order_acq_rel);
    ClearQueuedBit(group);
    return true;
  }
  if (HasRealDependency(group) || !runFirst) {
    ReleaseJobs(group, first, true, false);
    m_TakingGroups.fetch_sub(1, std::memory_order_acq_rel);
    return true;
  }
  if (JobInfo* rest = first->Next()) PushReady(rest, group->lastJob, group->jobCount - 1);
  m_TakingGroups.fetch_sub(1, std::memory_order_acq_rel);
  RunJob(first, true);
  return true;
}

// --- Jobs ----------------------------------------------------------------------------------------

void JobQueue::RunJob(JobInfo* job, bool holdsQueueNode) {
  // A job may touch managed memory: its thread's stack must be scanned from the start.
  EnsureCurrentThreadAttachedToManagedRuntime();
  JobGroup* group = job->group;
  if (HasRealDependency(group)) EnsureFinished(group->dependency, group->dependencyVersion);
  if (job->index & kForEachBit)
    job->forEach(job->userData, job->index & ~kForEachBit);
  else
    job->function(job->userData);
  FinishJob(job, holdsQueueNode);
}

void JobQueue::FinishJob(JobInfo* job, bool holdsQueueNode) {
  JobGroup* group = job->group;
  m_Pools->jobs.Give(job);
  uint32_t step = holdsQueueNode ? kQueuedBit + 1 : 1;
  uint32_t after = group->count.fetch_sub(step, std::memory_order_acq_rel) - step;
  if ((after & ~kQueuedBit) == 0) CompleteGroup(group, after == 0);
}

void JobQueue::CompleteGroup(JobGroup* group, bool recycle) {
  if (group->combine) group->combine(group->combineData);
  uint64_t running = group->jobs.LoadTag();
  JobInfo* dependents = static_cast<JobInfo*>(group->jobs.ExchangeClear(running + 1));
  // From here the group may be recycled by the holder of its queue node: touch it no more.
  if (recycle) RecycleGroup(group);
  AnnounceProgress();
  if (!dependents) return;
  uint32_t count = 1;
  JobInfo* last = dependents;
  while (JobInfo* next = last->Next()) {
    last = next;
    ++count;
  }
  PushReady(dependents, last, count);
}

void JobQueue::EnsureFinished(JobGroup* group, uint64_t version) {
  int idle = 0;
  while (!GroupFinished(group, version)) {
    // Read before looking for work: an event after this point ends the sleep below at once.
    const uint32_t seen = m_Progress.load(std::memory_order_acquire);
    TaggedPtr::Value pair = group->jobs.Load();
    if (pair.tag == version - 2 && group->type.load(std::memory_order_relaxed) != kJobMainThread) {
      if (JobInfo* first = static_cast<JobInfo*>(group->jobs.TakeIfUnchanged(pair.ptr, version - 2))) {
        ReleaseJobs(group, first, false, true);
        idle = 0;
        continue;
      }
    }
    const bool mainThreadWork =
        group->type.load(std::memory_order_relaxed) == kJobMainThread && CurrentThreadIsMainThread();
    if (mainThreadWork && ProcessMainThreadJobs()) {
      idle = 0;
      continue;
    }
    if (!mainThreadWork) {
      if (JobInfo* job = PopReady()) {
        RunJob(job, false);
        idle = 0;
        continue;
      }
    }
    if (++idle < kWaitSpins) {
      CpuRelax();
      continue;
    }
    SleepUntilProgress(group, version, seen, mainThreadWork);
    idle = 0;
  }
}

// Sleeps while nothing this waiter can do has changed since `seen`. Every event that could
// give it something to do (jobs made ready, a group finished, a main-thread group queued)
// changes the shared state first and then reads m_Sleepers, while the waiter counts itself in
// m_Sleepers first and then looks at that state again: one of the two sees the other.
void JobQueue::SleepUntilProgress(JobGroup* group, uint64_t version, uint32_t seen, bool mainThreadWork) {
  m_Sleepers.fetch_add(1, std::memory_order_seq_cst);
  const bool nothingToDo = m_Progress.load(std::memory_order_seq_cst) == seen && !GroupFinished(group, version) &&
                           (mainThreadWork ? m_MainThreadQueue->IsEmpty() : m_Ready->IsEmpty());
  if (nothingToDo) {
    timespec guard{0, kSleepGuardNanoseconds};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_Progress), FUTEX_WAIT_PRIVATE, seen, &guard, nullptr, 0);
  }
  m_Sleepers.fetch_sub(1, std::memory_order_relaxed);
}

// The state change before this call is a read-modify-write (a push, an exchange), so the read
// of m_Sleepers cannot be seen before it.
void JobQueue::AnnounceProgress() {
  if (m_Sleepers.load(std::memory_order_seq_cst) == 0) return;
  m_Progress.fetch_add(1, std::memory_order_seq_cst);
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_Progress), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void JobQueue::WaitForGroup(JobGroup* group, uint64_t version) {
  if (IsShutDown() || GroupFinished(group, version)) return;
  EnsureFinished(group, version);
  // Without workers nobody else advances the queue: release one more group onto the stack.
  if (m_WorkerCount == 0) TakeQueuedGroup(false);
}

// --- Waking and the worker loop ------------------------------------------------------------------

void JobQueue::Wake(uint32_t count) {
  uint32_t n = std::min<uint32_t>(count, uint32_t(m_WorkerCount));
  for (uint32_t i = 0; i < n; ++i) {
    int seen = m_WakeCount.load(std::memory_order_relaxed);
    for (;;) {
      if (seen >= m_WorkerCount) return;  // everybody has a wake-up pending already
      if (m_WakeCount.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel)) break;
    }
    if (seen < 0) m_WakeSemaphore.Signal();
  }
}

// A helping thread takes one job of what it submits or makes ready itself.
uint32_t JobQueue::SubmissionWakes(uint32_t jobCount) const {
  return t_HelpedQueue == this && jobCount > 0 ? jobCount - 1 : jobCount;
}

// The helper's own submissions are the only ones that skipped a wake: those it did not take
// itself go to a worker now. Queued groups whose jobs it took already leave their nodes in the
// group queue; those are cleared here rather than by a worker woken for nothing.
void JobQueue::WakeForLeftovers() {
  if (IsShutDown()) return;
  while (!m_GroupQueue->IsEmpty() && TakeQueuedGroup(false)) {
  }
  if (!m_Ready->IsEmpty()) Wake(1);
}

JobHelpingScope::JobHelpingScope(JobQueue* queue) : m_Queue(queue), m_Outer(t_HelpedQueue) { t_HelpedQueue = queue; }

JobHelpingScope::~JobHelpingScope() {
  t_HelpedQueue = m_Outer;
  if (m_Queue && m_Queue != m_Outer) m_Queue->WakeForLeftovers();
}

void JobQueue::WaitForWork() {
  if (m_WakeCount.fetch_sub(1, std::memory_order_acq_rel) <= 0) m_WakeSemaphore.WaitForSignal();
}

void* JobQueue::WorkerLoop(void* data) {
  JobQueue* queue = static_cast<JobQueue*>(data);
  while (queue->m_Quit.load(std::memory_order_acquire) != kShutdownImmediate) {
    if (JobInfo* job = queue->PopReady()) {
      queue->RunJob(job, false);
      continue;
    }
    if (queue->TakeQueuedGroup(true)) continue;
    if (queue->m_TakingGroups.load(std::memory_order_acquire) > 0) {
      sched_yield();  // its jobs are about to become ready
      continue;
    }
    if (queue->m_Quit.load(std::memory_order_acquire) == kShutdownWhenIdle) break;
    queue->WaitForWork();
  }
  DetachCurrentThreadAttachedOnDemand();
  return nullptr;
}

bool JobQueue::ExecuteOneJob() {
  if (IsShutDown()) return false;
  if (JobInfo* job = PopReady()) {
    RunJob(job, false);
    return true;
  }
  return TakeQueuedGroup(true);
}

bool JobQueue::ProcessMainThreadJobs() {
  if (!m_MainThreadQueue) return false;
  LockFreeQueueNode* node = m_MainThreadQueue->Dequeue();
  if (!node) return false;
  JobGroup* group = static_cast<JobGroup*>(node->GetPayload());
  group->queueNode = node;
  if (HasRealDependency(group)) EnsureFinished(group->dependency, group->dependencyVersion);
  TaggedPtr::Value pair = group->jobs.Load();
  JobInfo* job = nullptr;
  if ((pair.tag & 1) == 0 && pair.ptr) job = static_cast<JobInfo*>(group->jobs.TakeIfUnchanged(pair.ptr, pair.tag));
  while (job) {
    JobInfo* next = job->Next();
    if (job->index & kForEachBit)
      job->forEach(job->userData, job->index & ~kForEachBit);
    else
      job->function(job->userData);
    FinishJob(job, false);
    job = next;
  }
  ClearQueuedBit(group);
  return true;
}

// --- Submission ----------------------------------------------------------------------------------

void JobQueue::RunInline(JobFunc function, void* userData) { function(userData); }

void JobQueue::SubmitJob(JobCompletionToken& token, JobFunc function, void* userData, int flags) {
  SubmitJobAfter(token, function, userData, JobCompletionToken(), flags);
}

void JobQueue::SubmitJobAfter(JobCompletionToken& token, JobFunc function, void* userData,
                              const JobCompletionToken& dependency, int flags) {
  WaitForJobCompletion(token);
  if (IsShutDown()) {
    JobCompletionToken copy = dependency;
    WaitForJobCompletion(copy);
    RunInline(function, userData);
    return;
  }
  JobGroup* group = CreateGroup(1, dependency);
  JobInfo* job = static_cast<JobInfo*>(group->jobs.LoadPtr());
  job->function = function;
  job->forEach = nullptr;
  job->userData = userData;
  job->index = 0;
  token = ScheduleGroup(group, flags & ~kJobNoDefaultDependency);
}

void JobQueue::SubmitJobBatch(JobCompletionToken& token, const JobBatchEntry* jobs, int count, int flags) {
  WaitForJobCompletion(token);
  if (count <= 0) return;
  if (IsShutDown()) {
    for (int i = 0; i < count; ++i) RunInline(jobs[i].function, jobs[i].userData);
    return;
  }
  JobGroup* group = CreateGroup(uint32_t(count), JobCompletionToken());
  JobInfo* job = static_cast<JobInfo*>(group->jobs.LoadPtr());
  for (int i = 0; i < count; ++i, job = job->Next()) {
    job->function = jobs[i].function;
    job->forEach = nullptr;
    job->userData = jobs[i].userData;
    job->index = 0;
  }
  token = ScheduleGroup(group, flags & ~kJobNoDefaultDependency);
}

void JobQueue::SubmitParallelForJob(JobCompletionToken& token, JobForEachFunc function, void* userData, int count,
                                    JobFunc combine, int flags) {
  SubmitParallelForJobAfter(token, function, userData, count, combine, JobCompletionToken(), flags);
}

void JobQueue::SubmitParallelForJobAfter(JobCompletionToken& token, JobForEachFunc function, void* userData, int count,
                                         JobFunc combine, const JobCompletionToken& dependency, int flags) {
  WaitForJobCompletion(token);
  if (IsShutDown()) {
    JobCompletionToken copy = dependency;
    WaitForJobCompletion(copy);
    for (int i = 0; i < count; ++i) function(userData, unsigned(i));
    if (combine) combine(userData);
    return;
  }
  // No indices: one empty job, so that the combine still runs once, after the dependency.
  uint32_t jobCount = count > 0 ? uint32_t(count) : 1;
  JobGroup* group = CreateGroup(jobCount, dependency);
  JobInfo* job = static_cast<JobInfo*>(group->jobs.LoadPtr());
  for (uint32_t i = 0; i < jobCount; ++i, job = job->Next()) {
    job->userData = userData;
    if (count > 0) {
      job->function = nullptr;
      job->forEach = function;
      job->index = i | kForEachBit;
    } else {
      job->function = &NoOperation;
      job->forEach = nullptr;
      job->index = 0;
    }
  }
  group->combine = combine;
  group->combineData = userData;
  token = ScheduleGroup(group, flags & ~kJobNoDefaultDependency);
}

void JobQueue::WaitForJobCompletion(JobCompletionToken& token) {
  if (JobGroup* group = token.group) group->queue->WaitForGroup(group, token.version);
  token.Reset();
}

bool JobQueue::IsJobCompleted(const JobCompletionToken& token) {
  return !token.group || GroupFinished(token.group, token.version);
}

// --- Batcher -------------------------------------------------------------------------------------

JobGroupBatcher::JobGroupBatcher(int flags, int jobsPerKick, JobQueue* queue)
    : m_Queue(queue ? queue : GetJobQueue()), m_Flags(flags), m_JobsPerKick(jobsPerKick) {
  if (m_JobsPerKick == -2) m_JobsPerKick = std::max(m_Queue ? m_Queue->GetWorkerCount() : 1, 1);
}

JobGroupBatcher::~JobGroupBatcher() { Kick(); }

void JobGroupBatcher::Schedule(JobCompletionToken& token, JobFunc function, void* userData,
                               const JobCompletionToken& dependency) {
  WaitForJobCompletion(token);
  if (!m_Queue || m_Queue->IsShutDown()) {
    JobCompletionToken copy = dependency;
    WaitForJobCompletion(copy);
    function(userData);
    return;
  }
  JobGroup* group = m_Queue->CreateGroup(1, dependency);
  JobInfo* job = static_cast<JobInfo*>(group->jobs.LoadPtr());
  job->function = function;
  job->forEach = nullptr;
  job->userData = userData;
  job->index = 0;
  group->count.fetch_or(kQueuedBit, std::memory_order_relaxed);
  LockFreeQueueNode* node = group->queueNode;
  node->SetPayload(group);
  node->SetNext(nullptr);
  token = JobCompletionToken{group, group->jobs.LoadTag() + 2};
  if (m_Last)
    m_Last->SetNext(node);
  else
    m_First = node;
  m_Last = node;
  ++m_PendingJobs;
  if (m_JobsPerKick > 0 && ++m_SinceKick >= m_JobsPerKick) Kick();
}

void JobGroupBatcher::Kick() {
  m_SinceKick = 0;
  if (!m_First) return;
  m_Queue->m_GroupQueue->EnqueueChain(m_First, m_Last);
  m_Queue->Wake(m_PendingJobs);
  m_First = m_Last = nullptr;
  m_PendingJobs = 0;
}

// --- The global queue ----------------------------------------------------------------------------

namespace {
std::atomic<JobQueue*> g_JobQueue{nullptr};
}

void CreateJobQueue() { CreateJobQueue(QueryUsableProcessorCount() - 1); }

void CreateJobQueue(int workerCount) {
  if (g_JobQueue.load()) return;
  const int workers = std::clamp(workerCount, 0, kMaxGlobalWorkers);
  g_JobQueue.store(NewWithLabel<JobQueue>(kMemThread, workers, -1, 0, "Velto Job System", "Worker Thread"));
}

void DestroyJobQueue() { DeleteWithLabel(g_JobQueue.exchange(nullptr), kMemThread); }

JobQueue* GetJobQueue() { return g_JobQueue.load(std::memory_order_acquire); }

int GetJobWorkerCount() {
  JobQueue* queue = GetJobQueue();
  return queue ? queue->GetWorkerCount() : 0;
}

void SubmitJob(JobCompletionToken& token, JobFunc function, void* userData, int flags) {
  SubmitJobAfter(token, function, userData, JobCompletionToken(), flags);
}

void SubmitJobAfter(JobCompletionToken& token, JobFunc function, void* userData, const JobCompletionToken& dependency,
                    int flags) {
  if (JobQueue* queue = GetJobQueue()) return queue->SubmitJobAfter(token, function, userData, dependency, flags);
  WaitForJobCompletion(token);
  JobCompletionToken copy = dependency;
  WaitForJobCompletion(copy);
  function(userData);
}

void SubmitJobBatch(JobCompletionToken& token, const JobBatchEntry* jobs, int count, int flags) {
  if (JobQueue* queue = GetJobQueue()) return queue->SubmitJobBatch(token, jobs, count, flags);
  WaitForJobCompletion(token);
  for (int i = 0; i < count; ++i) jobs[i].function(jobs[i].userData);
}

void SubmitParallelForJob(JobCompletionToken& token, JobForEachFunc function, void* userData, int count,
                          JobFunc combine, int flags) {
  SubmitParallelForJobAfter(token, function, userData, count, combine, JobCompletionToken(), flags);
}

void SubmitParallelForJobAfter(JobCompletionToken& token, JobForEachFunc function, void* userData, int count,
                               JobFunc combine, const JobCompletionToken& dependency, int flags) {
  if (JobQueue* queue = GetJobQueue())
    return queue->SubmitParallelForJobAfter(token, function, userData, count, combine, dependency, flags);
  WaitForJobCompletion(token);
  JobCompletionToken copy = dependency;
  WaitForJobCompletion(copy);
  for (int i = 0; i < count; ++i) function(userData, unsigned(i));
  if (combine) combine(userData);
}

void WaitForJobCompletion(JobCompletionToken& token) {
  if (JobGroup* group = token.group) group->queue->WaitForJobCompletion(token);
}

bool IsJobCompleted(const JobCompletionToken& token) { return JobQueue::IsJobCompleted(token); }

bool ProcessMainThreadJobs() {
  JobQueue* queue = GetJobQueue();
  return queue && queue->ProcessMainThreadJobs();
}

bool ExecuteOneJobIfAvailable() {
  JobQueue* queue = GetJobQueue();
  return queue && queue->ExecuteOneJob();
}

// --- Batch ---------------------------------------------------------------------------------------

struct JobBatch::Record {
  int32_t capacity;
  int32_t count;
  int32_t submitted;
  int32_t reserved[5];
  JobCompletionToken* Entries() { return reinterpret_cast<JobCompletionToken*>(this + 1); }
};
static_assert(sizeof(JobCompletionToken) == 16);

JobBatch::~JobBatch() { Submit(); }

JobQueue* JobBatch::Queue() const { return m_Queue ? m_Queue : GetJobQueue(); }

void JobBatch::Begin(int capacity) {
  Submit();  // a batch still being built is not lost
  Wait();
  capacity = std::max(capacity, 0);
  void* memory = AllocateMemory(sizeof(Record) + sizeof(JobCompletionToken) * size_t(capacity), kMemTempJobAlloc, 16,
                                __FILE__, __LINE__);
  m_Record = new (memory) Record{capacity, 0, 0, {}};
}

void JobBatch::Append(const JobCompletionToken& token) {
  if (m_Record && m_Record->count < m_Record->capacity) {
    new (&m_Record->Entries()[m_Record->count++]) JobCompletionToken(token);
    return;
  }
  // No room to record it: wait now rather than lose track of the work.
  JobCompletionToken copy = token;
  ::WaitForJobCompletion(copy);
}

JobCompletionToken JobBatch::AddParallelFor(JobForEachFunc function, void* userData, int count,
                                            const JobCompletionToken& dependency, JobFunc combine, int flags) {
  JobCompletionToken token;
  if (JobQueue* queue = Queue())
    queue->SubmitParallelForJobAfter(token, function, userData, count, combine, dependency, flags);
  else
    ::SubmitParallelForJobAfter(token, function, userData, count, combine, dependency, flags);
  Append(token);
  return token;
}

JobCompletionToken JobBatch::Add(JobFunc function, void* userData, const JobCompletionToken& dependency, int flags) {
  JobCompletionToken token;
  if (JobQueue* queue = Queue())
    queue->SubmitJobAfter(token, function, userData, dependency, flags);
  else
    ::SubmitJobAfter(token, function, userData, dependency, flags);
  Append(token);
  return token;
}

void JobBatch::WaitForEntries(void* data) {
  Record* record = static_cast<Record*>(data);
  for (int i = 0; i < record->count; ++i) ::WaitForJobCompletion(record->Entries()[i]);
  FreeMemory(record, kMemTempJobAlloc);
}

void JobBatch::Submit(int flags) {
  Record* record = m_Record;
  if (!record) return;
  m_Record = nullptr;
  record->submitted = 1;
  JobCompletionToken first = record->count > 0 ? record->Entries()[0] : JobCompletionToken();
  if (JobQueue* queue = Queue())
    queue->SubmitJobAfter(m_Token, &WaitForEntries, record, first, flags);
  else
    ::SubmitJobAfter(m_Token, &WaitForEntries, record, first, flags);
}

void JobBatch::Wait() { ::WaitForJobCompletion(m_Token); }
