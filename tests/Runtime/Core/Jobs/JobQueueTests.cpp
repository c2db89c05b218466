/*
 * Drives the job queue through submission, dependencies, parallel loops, helping waiters,
 * main-thread jobs, batches and shutdown, and then the process-wide queue behind the free
 * functions. The parameterised tests make a queue of their own for three worker counts; the global
 * ones create and destroy the shared queue, or run without one. Jobs report through atomic
 * counters in a struct on the test's stack, so a test has to see its jobs finished before that
 * struct goes out of scope. A token stands for a submitted group: waiting on it empties it, while
 * resetting it only lets go of it.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"

namespace {
// Worker counts: none (jobs run on the waiting thread), one, and more than the machine has cores.
class JobQueueWorkers : public ::testing::TestWithParam<int> {
 protected:
  // A new queue for each test, so one that shuts its queue down does not affect the next.
  void SetUp() override { m_Queue = std::make_unique<JobQueue>(GetParam(), -1, 0, "Tests", "Worker Thread"); }
  void TearDown() override { m_Queue.reset(); }
  JobQueue& Queue() { return *m_Queue; }
  std::unique_ptr<JobQueue> m_Queue;
};

// With one processor this gives 3, so the count never coincides with the 0 and 1 it is listed
// with, and the three suite names stay distinct.
int ManyWorkers() { return 2 * QueryProcessorCount() + 1; }

// The caller is the thread that constructs the counter, so it has to be made on the thread that
// submits and waits. The onCaller flag is only ever set, so it tells whether at least one run
// happened there.
struct Counter {
  std::atomic<int> runs{0};
  std::atomic<bool> onCaller{false};
  ThreadId caller = CurrentThreadId();
};
void CountRun(void* data) {
  Counter* c = static_cast<Counter*>(data);
  c->runs.fetch_add(1);
  if (pthread_equal(CurrentThreadId(), c->caller)) c->onCaller = true;
}
}  // namespace

TEST_P(JobQueueWorkers, SubmittedJobRunsOnceAndWaitClearsTheToken) {
  Counter counter;
  JobCompletionToken token;
  EXPECT_TRUE(IsJobCompleted(token));
  WaitForJobCompletion(token);  // an empty token returns at once
  // The casts give the braced list a single element type, without which the loop would not
  // compile.
  for (int flags : {int(kJobQueued), int(kJobImmediate), kJobQueued | kJobNoDefaultDependency}) {
    Queue().SubmitJob(token, &CountRun, &counter, flags);
    // The token stays non-empty even if a worker has already finished the job; only the wait
    // clears it.
    ASSERT_FALSE(token.IsEmpty());
    Queue().WaitForJobCompletion(token);
    EXPECT_TRUE(token.IsEmpty());
  }
  EXPECT_EQ(counter.runs.load(), 3);
  // With workers, either a worker or the waiter may take the job, so the thread is checked only
  // when there is no choice.
  if (GetParam() == 0) {
    EXPECT_TRUE(counter.onCaller.load()) << "without workers the waiter runs the job";
  }
}

// A helping thread's own submissions wake one worker fewer: what it then leaves behind must still
// reach a worker once the scope ends, or a waiter that does not help would wait for ever.
TEST_P(JobQueueWorkers, JobsAHelperSubmitsRunOnceWhetherItHelpsOrLeavesThemBehind) {
  if (GetParam() == 0) GTEST_SKIP() << "without workers nobody but a waiter runs a job";
  for (int flags : {int(kJobImmediate), int(kJobQueued)}) {
    Counter helped, left;
    JobCompletionToken token, leftToken;
    {
      JobHelpingScope helping(&Queue());
      Queue().SubmitJob(token, &CountRun, &helped, flags);
      Queue().WaitForJobCompletion(token);
      // A chain the helper releases itself: each link made ready wakes one worker fewer too.
      JobCompletionToken first, second;
      Queue().SubmitJob(first, &CountRun, &helped, flags);
      Queue().SubmitJobAfter(second, &CountRun, &helped, first, flags);
      Queue().WaitForJobCompletion(second);
      // The wait on the second link already implies that the first has finished, so its token can
      // be dropped without a wait.
      first.Reset();
      Queue().SubmitJob(leftToken, &CountRun, &left, flags);
    }
    // One single job and the chain of two make three runs.
    EXPECT_EQ(helped.runs.load(), 3);
    while (!JobQueue::IsJobCompleted(leftToken)) std::this_thread::yield();  // no help: a worker must run it
    EXPECT_EQ(left.runs.load(), 1);
    // This thread has not helped since the scope ended, so a run on it would mean the job was
    // taken before then.
    EXPECT_FALSE(left.onCaller.load());
    leftToken.Reset();
  }
}

namespace {
// Shared state of one parallel loop. The combine count starts at -1, so a combine that never ran
// cannot pass for one that ran after zero indices. The vector holds atomics, which cannot be
// moved, so its size is settled at construction and has to cover the indices submitted.
struct ParallelFor {
  explicit ParallelFor(int n) : visits(n) {}
  std::vector<std::atomic<int>> visits;
  std::atomic<int> done{0};
  std::atomic<int> combines{0};
  std::atomic<int> doneAtCombine{-1};
};
void Visit(void* data, unsigned index) {
  ParallelFor* p = static_cast<ParallelFor*>(data);
  p->visits[index].fetch_add(1);
  p->done.fetch_add(1);
}
void Combine(void* data) {
  ParallelFor* p = static_cast<ParallelFor*>(data);
  // Takes a snapshot of the finished indices at the moment the combine starts; a value below the
  // loop's length would show that it began too early.
  p->doneAtCombine = p->done.load();
  p->combines.fetch_add(1);
}
}  // namespace

TEST_P(JobQueueWorkers, ParallelForVisitsEachIndexOnceThenCombinesOnce) {
  for (int n : {1, 100, 1000}) {
    ParallelFor p(n);
    JobCompletionToken token;
    Queue().SubmitParallelForJob(token, &Visit, &p, n, &Combine);
    Queue().WaitForJobCompletion(token);
    for (int i = 0; i < n; ++i) ASSERT_EQ(p.visits[i].load(), 1) << "index " << i << " of " << n;
    EXPECT_EQ(p.combines.load(), 1);
    EXPECT_EQ(p.doneAtCombine.load(), n) << "combine runs after every index";
  }
  ParallelFor none(1);
  JobCompletionToken token;
  Queue().SubmitParallelForJob(token, &Visit, &none, 0, &Combine);
  Queue().WaitForJobCompletion(token);
  EXPECT_EQ(none.done.load(), 0);
  EXPECT_EQ(none.combines.load(), 1) << "no indices: the combine still runs once";
}

namespace {
// Three stages; every job of a stage records how many jobs of the previous stage had finished.
struct Stages {
  static constexpr int kJobs = 16;
  std::atomic<int> finished[3] = {};
  std::atomic<int> violations{0};
};
// Stage 0 has no predecessor, and the test on Stage keeps it from reading before the start of the
// array.
template <int Stage>
void StageJob(void* data, unsigned) {
  Stages* s = static_cast<Stages*>(data);
  if (Stage > 0 && s->finished[Stage - 1].load() != Stages::kJobs) s->violations.fetch_add(1);
  // The short spin comes before the job counts itself as finished, so a next stage released too
  // early is likely to find fewer than 16 and record a violation.
  std::atomic<int> spin{0};
  while (spin.fetch_add(1, std::memory_order_relaxed) < 200) {
  }
  s->finished[Stage].fetch_add(1);
}
}  // namespace

TEST_P(JobQueueWorkers, DependentGroupsRunOnlyAfterTheirWholeChainHasFinished) {
  for (int flags : {int(kJobQueued), int(kJobImmediate)}) {
    // The order in which threads take jobs differs between runs, so the chain is repeated to meet
    // more interleavings.
    for (int repeat = 0; repeat < 20; ++repeat) {
      Stages s;
      JobCompletionToken a, b, c;
      Queue().SubmitParallelForJob(a, &StageJob<0>, &s, Stages::kJobs, nullptr, flags);
      Queue().SubmitParallelForJobAfter(b, &StageJob<1>, &s, Stages::kJobs, nullptr, a, flags);
      Queue().SubmitParallelForJobAfter(c, &StageJob<2>, &s, Stages::kJobs, nullptr, b, flags);
      Queue().WaitForJobCompletion(c);  // only the last stage is waited for
      EXPECT_EQ(s.finished[2].load(), Stages::kJobs);
      ASSERT_EQ(s.violations.load(), 0) << "flags " << flags << " repeat " << repeat;
      EXPECT_TRUE(IsJobCompleted(a));
      EXPECT_TRUE(IsJobCompleted(b));
    }
  }
}

TEST_P(JobQueueWorkers, TokensOfRecycledGroupsStayFinished) {
  Counter counter;
  JobCompletionToken token, old;
  Queue().SubmitJob(token, &CountRun, &counter);
  // The copy has to be taken before the wait, because the wait empties the token it is given.
  old = token;
  Queue().WaitForJobCompletion(token);
  EXPECT_TRUE(IsJobCompleted(old));
  // Reuse the pooled groups many times; the old token never reads as pending again.
  for (int i = 0; i < 200; ++i) {
    Queue().SubmitJob(token, &CountRun, &counter);
    EXPECT_TRUE(IsJobCompleted(old));
  }
  Queue().WaitForJobCompletion(token);
  // The first job and the 200 of the loop make 201.
  EXPECT_EQ(counter.runs.load(), 201);
}

namespace {
struct Nested {
  JobQueue* queue;
  std::atomic<int> inner{0};
};
void Inner(void* data) { static_cast<Nested*>(data)->inner.fetch_add(1); }
void Outer(void* data, unsigned) {
  // A job that submits and waits helps instead of blocking its worker.
  Nested* n = static_cast<Nested*>(data);
  JobCompletionToken token;
  n->queue->SubmitJob(token, &Inner, n);
  n->queue->WaitForJobCompletion(token);
}
// The violation count is a plain int: only the submitter's own thread writes it, and the test
// reads it after that thread has exited.
struct Submitter {
  JobQueue* queue;
  Stages stages[10];
  int violations = 0;
};
void* SubmitChains(void* data) {
  Submitter* s = static_cast<Submitter*>(data);
  for (Stages& st : s->stages) {
    JobCompletionToken a, b, c;
    s->queue->SubmitParallelForJob(a, &StageJob<0>, &st, Stages::kJobs);
    s->queue->SubmitParallelForJobAfter(b, &StageJob<1>, &st, Stages::kJobs, nullptr, a);
    // The last stage is immediate while the others use the default flags, so its priority must not
    // let it overtake the group it depends on.
    s->queue->SubmitParallelForJobAfter(c, &StageJob<2>, &st, Stages::kJobs, nullptr, b, kJobImmediate);
    s->queue->WaitForJobCompletion(c);
    s->queue->WaitForJobCompletion(a);
    // Counts failed chains rather than failed jobs. It also catches a last stage that was reported
    // finished before all its 16 jobs had run.
    if (st.violations.load() != 0 || st.finished[2].load() != Stages::kJobs) ++s->violations;
  }
  return nullptr;
}
}  // namespace

TEST_P(JobQueueWorkers, ConcurrentSubmittersAndNestedWaitsAllComplete) {
  Nested nested{&Queue()};
  JobCompletionToken outer;
  // Each of the 64 outer jobs submits one inner job and waits for it, hence the 64 inner runs
  // expected below. Without workers, the waiting threads have to run both levels themselves.
  Queue().SubmitParallelForJob(outer, &Outer, &nested, 64);
  Submitter submitters[3];
  Thread threads[3];
  for (int i = 0; i < 3; ++i) {
    submitters[i].queue = &Queue();
    threads[i].Run(&SubmitChains, &submitters[i]);
  }
  // The threads must have exited before the violation counts are read and before the submitters
  // they point into are destroyed.
  for (Thread& t : threads) t.WaitForExit();
  Queue().WaitForJobCompletion(outer);
  EXPECT_EQ(nested.inner.load(), 64);
  for (Submitter& s : submitters) EXPECT_EQ(s.violations, 0);
}

namespace {
struct MainThreadProbe {
  std::atomic<int> runs{0};
  std::atomic<int> offMain{0};
};
void OnMain(void* data) {
  MainThreadProbe* p = static_cast<MainThreadProbe*>(data);
  if (!CurrentThreadIsMainThread()) p->offMain.fetch_add(1);
  p->runs.fetch_add(1);
}
}  // namespace

TEST_P(JobQueueWorkers, MainThreadJobsRunOnlyWhenTheMainThreadDrainsThem) {
  MainThreadProbe probe;
  JobCompletionToken first, second;
  Queue().SubmitJob(first, &OnMain, &probe, kJobMainThread);
  Queue().SubmitJob(second, &OnMain, &probe, kJobMainThread);
  // These calls come from the main thread itself, so it is the way of draining, not just the
  // thread, that decides whether a main-thread job runs.
  for (int i = 0; i < 50; ++i) Queue().ExecuteOneJob();  // other work never picks them up
  EXPECT_EQ(probe.runs.load(), 0);
  EXPECT_FALSE(IsJobCompleted(first));
  EXPECT_TRUE(Queue().ProcessMainThreadJobs());
  EXPECT_EQ(probe.runs.load(), 1) << "one group per call";
  EXPECT_TRUE(IsJobCompleted(first));
  Queue().WaitForJobCompletion(second);  // the main thread drains while it waits
  EXPECT_EQ(probe.runs.load(), 2);
  EXPECT_FALSE(Queue().ProcessMainThreadJobs());
  EXPECT_EQ(probe.offMain.load(), 0);

  // Left in the queue at shutdown, they still run.
  Queue().SubmitJob(first, &OnMain, &probe, kJobMainThread);
  // Letting go of the token does not cancel the job; the shutdown on this thread finds it still
  // queued and brings the count from 2 to 3.
  first.Reset();
  Queue().Shutdown(JobQueue::kShutdownImmediate);
  EXPECT_EQ(probe.runs.load(), 3);
}

namespace {
// Lets a test hold a worker inside a job: the job sets started once it has been taken, then stays
// there until the test sets open.
struct Gate {
  std::atomic<bool> started{false};
  std::atomic<bool> open{false};
  std::atomic<int> runs{0};
};
void WaitAtGate(void* data) {
  Gate* g = static_cast<Gate*>(data);
  g->started = true;
  while (!g->open.load()) std::this_thread::yield();
  g->runs.fetch_add(1);
}
}  // namespace

// A waiter that finds nothing to run sleeps: the end of the group it waits for wakes it, and a
// worker job held by a main-thread dependency sleeps until the main thread has run that group.
// The yields only make the sleeps likely; the outcome is the same whether they happen or not.
TEST_P(JobQueueWorkers, ASleepingWaiterWakesWhenItsGroupOrItsDependencyFinishes) {
  // Without workers nobody would take the job before the wait, and the loop that watches for
  // started would never end.
  if (GetParam() > 0) {
    for (int round = 0; round < 20; ++round) {
      Gate gate;
      JobCompletionToken token;
      Queue().SubmitJob(token, &WaitAtGate, &gate);
      while (!gate.started.load()) std::this_thread::yield();
      std::thread opener([&gate] {
        for (int i = 0; i < 200; ++i) std::this_thread::yield();
        gate.open = true;
      });
      Queue().WaitForJobCompletion(token);
      // The opener holds a reference to the gate, so it has to end before the gate goes out of
      // scope.
      opener.join();
      EXPECT_EQ(gate.runs.load(), 1);
    }
  }
  for (int round = 0; round < 20; ++round) {
    MainThreadProbe probe;
    Counter after;
    JobCompletionToken onMain, held;
    Queue().SubmitJob(onMain, &OnMain, &probe, kJobMainThread);
    Queue().SubmitJobAfter(held, &CountRun, &after, onMain);
    for (int i = 0; i < 200; ++i) std::this_thread::yield();
    EXPECT_EQ(after.runs.load(), 0) << "it waits for the main-thread group";
    // One call runs one group, so the loop goes on until a call reports that nothing was left.
    while (Queue().ProcessMainThreadJobs()) {
    }
    Queue().WaitForJobCompletion(held);
    onMain.Reset();
    EXPECT_EQ(probe.runs.load(), 1);
    EXPECT_EQ(after.runs.load(), 1);
  }
}

TEST_P(JobQueueWorkers, ShutdownWhenIdleFinishesQueuedWorkAndASecondCallDoesNothing) {
  if (GetParam() == 0) GTEST_SKIP() << "without workers nobody runs unwaited work";
  Counter counter;
  for (int i = 0; i < 100; ++i) {
    // The token dies at the end of each pass without a wait: a group has to run even when nobody
    // holds a token for it. Even passes submit immediate jobs and odd ones queued jobs, 50 of
    // each.
    JobCompletionToken token;
    Queue().SubmitJob(token, &CountRun, &counter, i % 2 ? kJobQueued : kJobImmediate);
  }
  Queue().Shutdown(JobQueue::kShutdownWhenIdle);
  EXPECT_EQ(counter.runs.load(), 100);
  Queue().Shutdown(JobQueue::kShutdownImmediate);  // nothing happens
  JobCompletionToken token;
  // The job has run by the time the call returns, so the count can be checked without a wait, and
  // the token has nothing to refer to.
  Queue().SubmitJob(token, &CountRun, &counter);  // after shutdown: runs on the caller
  EXPECT_EQ(counter.runs.load(), 101);
  EXPECT_TRUE(token.IsEmpty());
}

TEST_P(JobQueueWorkers, BatcherReleasesItsGroupsTogetherAndOnDestruction) {
  Counter counter;
  std::vector<JobCompletionToken> tokens(10);
  {
    JobGroupBatcher batcher(0, -1, &Queue());
    for (JobCompletionToken& t : tokens) batcher.Schedule(t, &CountRun, &counter);
    EXPECT_EQ(counter.runs.load(), 0) << "nothing is queued before the kick";
    batcher.Kick();
    for (int i = 0; i < 5; ++i) batcher.Schedule(tokens[i], &CountRun, &counter);  // waits for the old ones
  }
  for (JobCompletionToken& t : tokens) Queue().WaitForJobCompletion(t);
  EXPECT_EQ(counter.runs.load(), 15);
}

TEST_P(JobQueueWorkers, BatchTokenFinishesAfterEveryEntry) {
  Stages s;
  JobBatch batch(&Queue());
  // Announces the three entries added below. The empty token given to the first means that it
  // depends on nothing.
  batch.Begin(3);
  JobCompletionToken a = batch.AddParallelFor(&StageJob<0>, &s, Stages::kJobs, JobCompletionToken());
  JobCompletionToken b = batch.AddParallelFor(&StageJob<1>, &s, Stages::kJobs, a);
  // The token of the last entry is ignored, since the batch's own token covers it.
  batch.AddParallelFor(&StageJob<2>, &s, Stages::kJobs, b);
  batch.Submit();
  batch.Wait();
  EXPECT_EQ(s.finished[2].load(), Stages::kJobs);
  EXPECT_EQ(s.violations.load(), 0);
  EXPECT_TRUE(batch.GetToken().IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, JobQueueWorkers, ::testing::Values(0, 1, ManyWorkers()),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return param.param == 0   ? std::string("NoWorkers")
                                  : param.param == 1 ? std::string("OneWorker")
                                                     : std::string("MoreWorkersThanCores");
                         });

namespace {
// Has to be in place before the global queue is created, as the count is read then. On the way out
// the queue goes first, and only then is the override lifted with 0.
struct ProcessorCountScope {
  explicit ProcessorCountScope(int count) { SetProcessorCountOverride(count); }
  ~ProcessorCountScope() {
    DestroyJobQueue();
    SetProcessorCountOverride(0);
  }
};
}  // namespace

TEST(GlobalJobQueue, SizedProcessorsMinusOneAtMost128) {
  struct Case {
    int processors, workers;
  };
  // One processor leaves no worker, four leave 3, and 300 would leave 299 but are held to 128.
  for (Case c : {Case{1, 0}, Case{4, 3}, Case{300, 128}}) {
    ProcessorCountScope scope(c.processors);
    CreateJobQueue();
    ASSERT_NE(GetJobQueue(), nullptr);
    EXPECT_EQ(GetJobWorkerCount(), c.workers);
    EXPECT_STREQ(GetJobQueue()->GetGroupName(), "Velto Job System");
    EXPECT_STREQ(GetJobQueue()->GetThreadName(), "Worker Thread");
    Counter counter;
    JobCompletionToken token;
    SubmitJob(token, &CountRun, &counter);
    WaitForJobCompletion(token);
    EXPECT_EQ(counter.runs.load(), 1);
    if (c.workers == 0) {
      EXPECT_TRUE(counter.onCaller.load());
    }
  }
  EXPECT_EQ(GetJobQueue(), nullptr);
}

// Without an override the pools count the processors the process may run on: a run held to two
// of them gets one job worker and two background workers, not one per processor of the machine.
TEST(GlobalJobQueue, PoolsMadeOnAThreadHeldToTwoProcessorsCountTwo) {
  // A process id of 0 means the calling thread, here and in the call that sets the mask.
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one processor only";
  cpu_set_t two;
  CPU_ZERO(&two);
  // The check above guarantees two allowed processors, so the loop ends within the set.
  for (int cpu = 0, taken = 0; taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  // Both stay at -1 if the thread cannot set its mask or the background pool fails to start, so
  // the test then fails instead of passing unnoticed.
  int workers = -1, background = -1;
  // The mask is narrowed on a thread of its own so that the test's thread keeps its processors.
  // Threads started from the held one inherit its mask.
  std::thread held([&] {
    if (sched_setaffinity(0, sizeof(two), &two) != 0) return;
    CreateJobQueue();
    workers = GetJobWorkerCount();
    DestroyJobQueue();
    BackgroundJobQueue pool;
    if (pool.Init()) background = pool.GetJobQueue()->GetWorkerCount();
  });
  held.join();
  EXPECT_EQ(workers, 1);
  EXPECT_EQ(background, 2);
  EXPECT_EQ(GetJobQueue(), nullptr);
}

TEST(GlobalJobQueue, WithoutAQueueJobsRunAtOnceOnTheCaller) {
  // Relies on earlier tests having destroyed the global queue they made.
  ASSERT_EQ(GetJobQueue(), nullptr);
  Counter counter;
  JobCompletionToken token;
  SubmitJob(token, &CountRun, &counter);
  EXPECT_EQ(counter.runs.load(), 1);
  EXPECT_TRUE(counter.onCaller.load());
  EXPECT_TRUE(token.IsEmpty());
  ParallelFor p(10);
  SubmitParallelForJob(token, &Visit, &p, 10, &Combine);
  EXPECT_EQ(p.done.load(), 10);
  EXPECT_EQ(p.combines.load(), 1);
  EXPECT_FALSE(ProcessMainThreadJobs());
  EXPECT_FALSE(ExecuteOneJobIfAvailable());
}
