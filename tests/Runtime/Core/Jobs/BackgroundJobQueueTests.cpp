/*
 * Checks the two halves of the background queue: a worker pool that exists between Init and
 * Shutdown, and a list of callbacks run by whoever calls ExecuteMainThreadCallbacks. Callbacks may
 * be added before the pool exists, but they wait until it does. The order log needs no lock
 * because callbacks run on the test's own thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Jobs/JobQueue.h"

namespace {
struct CallLog {
  std::vector<int> order;
  BackgroundJobQueue* queue = nullptr;
};
struct Call {
  CallLog* log;
  int id;
};
void Record(void* data) {
  Call* call = static_cast<Call*>(data);
  call->log->order.push_back(call->id);
}
// Adds another callback while the list runs: it must wait for the next pass (and the lock
// must not be held while callbacks run, or this would deadlock).
void RecordAndAddAnother(void* data) {
  Call* call = static_cast<Call*>(data);
  call->log->order.push_back(call->id);
  // Static because the callback runs in a later pass, after this function has returned, and its
  // data must still exist then.
  static Call later{nullptr, 99};
  later.log = call->log;
  call->log->queue->AddMainThreadCallback(&Record, &later);
}
// Atomic because several workers may count at once.
void CountJob(void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }
}  // namespace

TEST(BackgroundJobQueue, PoolRunsJobsAndShutsDownOnce) {
  BackgroundJobQueue queue;
  EXPECT_FALSE(queue.IsInitialized());
  ASSERT_TRUE(queue.Init(2));
  EXPECT_FALSE(queue.Init(2));
  ASSERT_NE(queue.GetJobQueue(), nullptr);
  EXPECT_EQ(queue.GetJobQueue()->GetWorkerCount(), 2);
  EXPECT_STREQ(queue.GetJobQueue()->GetThreadName(), "BackgroundWorker");
  EXPECT_STREQ(queue.GetJobQueue()->GetGroupName(), "Background Workers");

  std::atomic<int> runs{0};
  JobCompletionToken token;
  queue.GetJobQueue()->SubmitParallelForJob(
      token, [](void* d, unsigned) { CountJob(d); }, &runs, 16);
  // The wait must come before the count is read, and before runs, a local that the jobs write to,
  // goes away.
  queue.GetJobQueue()->WaitForJobCompletion(token);
  EXPECT_EQ(runs.load(), 16);

  queue.Shutdown();
  EXPECT_FALSE(queue.IsInitialized());
  EXPECT_EQ(queue.GetJobQueue(), nullptr);
  queue.Shutdown();  // a second shutdown does nothing
  EXPECT_TRUE(queue.Init(1));
}

TEST(BackgroundJobQueue, MainThreadCallbacksRunInOrderOncePerPass) {
  BackgroundJobQueue queue;
  CallLog log;
  log.queue = &queue;
  Call first{&log, 1}, second{&log, 2};

  queue.AddMainThreadCallback(&Record, &first);
  queue.ExecuteMainThreadCallbacks();  // no pool yet: nothing runs
  EXPECT_TRUE(log.order.empty());

  // A pool with no workers is enough to let callbacks run.
  ASSERT_TRUE(queue.Init(0));
  queue.AddMainThreadCallback(&RecordAndAddAnother, &second);
  queue.ExecuteMainThreadCallbacks();
  // Callback 1 was kept from before Init, and 99, added during this pass, is not run yet.
  EXPECT_EQ(log.order, (std::vector<int>{1, 2}));
  queue.ExecuteMainThreadCallbacks();
  EXPECT_EQ(log.order, (std::vector<int>{1, 2, 99}));
  queue.ExecuteMainThreadCallbacks();  // empty list: nothing more
  EXPECT_EQ(log.order.size(), 3u);
}
