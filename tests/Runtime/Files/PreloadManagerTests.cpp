/*
 * Runs a PreloadManager with its real loading thread but a faked clock and sleep, and checks the
 * order, frame budget, reference counts and shutdown of the operations it is given. A test queues
 * TestOperations, starts the thread by a frame step, a wait or StartThreadIfNeeded, and integrates
 * the performed operations on its own thread through UpdateFromMainThread, WaitForAllOperations or
 * Stop. Both threads write to one locked OperationLog, whose "perform:" and "integrate:" entries
 * show the order of the work. The last test also installs thread hooks, which have to be in place
 * before the thread starts and until it has stopped.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/ManagedThreadHooks.h"
#include "Runtime/Files/PreloadManager.h"
#include "tests/Runtime/Files/PreloadTestSupport.h"

namespace {

class PreloadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeTime::Install(m_Manager); }
  void TearDown() override {
    FakeTime::OnSleep() = nullptr;  // it may capture the test's locals
    // m_Log is declared after m_Manager and so is destroyed before it. Stopping here ends the
    // loading thread while the log it writes to still exists.
    m_Manager.Stop();
  }

  // The creation reference stays with the test through m_Operations and the queue takes a second
  // one, so the returned pointer stays valid after the manager has let go of the operation. The
  // priority is set first, so that it is already in place when the operation is added.
  TestOperation* Queue(const std::string& name, int32_t priority = 0) {
    auto* operation = new TestOperation(m_Log, name);
    operation->SetPriority(priority);
    m_Manager.AddOperation(operation);
    m_Operations.push_back(operation);
    return operation;
  }
  // Gives up the test's own references. Pointers returned by Queue may dangle afterwards, so this
  // comes after the last check that uses them.
  void ReleaseAll() {
    for (TestOperation* operation : m_Operations) operation->Release();
    m_Operations.clear();
  }

  PreloadManager m_Manager;
  OperationLog m_Log;
  std::vector<TestOperation*> m_Operations;
};

TEST_F(PreloadManagerTest, QueueingLeavesTheThreadStoppedUntilTheNextStep) {
  TestOperation* a = Queue("a");
  EXPECT_EQ(a->GetRetainCount(), 2) << "the queue holds its own reference";
  EXPECT_FALSE(m_Manager.GetThread().IsRunning());
  EXPECT_STREQ(m_Manager.GetThread().GetName(), "VeltoPreload");
  EXPECT_EQ(m_Manager.GetThread().GetPriority(), kBelowNormalPriority);

  m_Manager.UpdateFromMainThread();
  EXPECT_TRUE(m_Manager.GetThread().IsRunning());
  a->WaitUntilPerformed();
  m_Manager.UpdateFromMainThread();  // (the first frame may already have integrated it)
  EXPECT_TRUE(a->IsDone());
  EXPECT_EQ(a->GetRetainCount(), 1);
  EXPECT_FALSE(m_Manager.HasOperations());
  EXPECT_EQ(a->m_LastBudget, 4) << "below-normal priority gives 4 ms a frame";
  ReleaseAll();
}

TEST_F(PreloadManagerTest, HigherPriorityIsPerformedFirstAndEqualPrioritiesInQueueOrder) {
  Queue("a");
  Queue("b");
  Queue("c", 5);
  Queue("d");
  // The thread is first started here, with all four already queued, so its first pick sees c's
  // priority 5. The other three share priority 0 and keep the order a, b, d.
  m_Manager.WaitForAllOperations();
  EXPECT_EQ(m_Log.Text("perform:"), "perform:c perform:a perform:b perform:d");
  EXPECT_EQ(m_Log.Text("integrate:"), "integrate:c integrate:a integrate:b integrate:d");
  ReleaseAll();
}

TEST_F(PreloadManagerTest, AHeadThatMayNotActivateBlocksEveryLaterOperation) {
  TestOperation* a = Queue("a");
  TestOperation* b = Queue("b");
  a->m_AllowActivation = false;
  // Started without a frame step, so both operations can be performed while nothing is integrated
  // yet.
  m_Manager.StartThreadIfNeeded(false);
  a->WaitUntilPerformed();
  b->WaitUntilPerformed();
  for (int frame = 0; frame < 3; ++frame) m_Manager.UpdateFromMainThread();
  EXPECT_FALSE(a->IsDone());
  EXPECT_FALSE(b->IsDone()) << "integration keeps the order the thread took them in";

  a->SetAllowSceneActivation(true);
  m_Manager.UpdateFromMainThread();
  EXPECT_TRUE(a->IsDone());
  EXPECT_TRUE(b->IsDone());
  ReleaseAll();
}

TEST_F(PreloadManagerTest, WaitingForAllForcesActivationAndRestoresThePriority) {
  TestOperation* a = Queue("a");
  a->m_AllowActivation = false;
  int32_t priorityDuringWait = -1;
  // The fake sleep runs inside the wait, which lets the test sample the raised priority before it
  // is put back. A value still at -1 would mean that the wait never slept.
  FakeTime::OnSleep() = [&] { priorityDuringWait = m_Manager.GetThread().GetPriority(); };
  m_Manager.WaitForAllOperations();
  EXPECT_TRUE(a->IsDone());
  EXPECT_EQ(priorityDuringWait, kHighPriority);
  EXPECT_EQ(m_Manager.GetThread().GetPriority(), kBelowNormalPriority);
  // An ASSERT, because the next two checks index the vector. The wait sleeps 10 ms the first time
  // and 1 ms the second.
  ASSERT_GE(FakeTime::Sleeps().size(), 2u);
  EXPECT_DOUBLE_EQ(FakeTime::Sleeps()[0], 0.010);
  EXPECT_DOUBLE_EQ(FakeTime::Sleeps()[1], 0.001);
  EXPECT_EQ(a->m_LastBudget, PreloadManager::kUnlimitedBudget);
  ReleaseAll();
}

TEST_F(PreloadManagerTest, ASynchronousOperationMakesTheNextFrameIntegrateEverything) {
  Queue("a");
  // The synchronous operation sits in the middle on purpose: the one frame below has to finish a
  // before it and c after it as well.
  Queue("b")->m_Synchronous = true;
  Queue("c");
  m_Manager.UpdateFromMainThread();
  EXPECT_FALSE(m_Manager.HasOperations());
  EXPECT_EQ(m_Log.Text("integrate:"), "integrate:a integrate:b integrate:c");
  ReleaseAll();
}

TEST_F(PreloadManagerTest, TheFrameBudgetBoundsHowManyOperationsIntegrate) {
  struct Case {
    uint64_t stepCostMs;
    // How many of the five operations the first frame integrates. With 1 ms steps four of them use
    // up the 4 ms exactly and the fifth is left over.
    int expectedFirstFrame;
  };
  // 4 ms budget: 3 ms steps leave 1 ms for a second; a 5 ms step still integrates alone.
  for (Case c : {Case{3, 2}, Case{5, 1}, Case{1, 4}}) {
    SCOPED_TRACE(c.stepCostMs);
    m_Log.Clear();
    for (int i = 0; i < 5; ++i)
      Queue("op" + std::to_string(i))->m_OnIntegrate = [c] { FakeTime::AdvanceMilliseconds(c.stepCostMs); };
    m_Manager.StartThreadIfNeeded(false);
    // With all five performed beforehand, the count below depends on the budget alone and not on
    // how far the thread has got.
    for (TestOperation* operation : m_Operations) operation->WaitUntilPerformed();
    m_Manager.UpdateFromMainThread();
    int done = 0;
    for (TestOperation* operation : m_Operations) done += operation->IsDone() ? 1 : 0;
    EXPECT_EQ(done, c.expectedFirstFrame);
    // Integrates what the single frame left over, so that the next case starts with an empty
    // queue.
    m_Manager.WaitForAllOperations();
    ReleaseAll();
  }
}

TEST(PreloadManagerBudget, FollowsTheLoadingThreadPriority) {
  // Indexed by priority, except that the last entry is for -1, which the loop passes in place of
  // 6. Priorities 3, 5 and -1 get 4 ms, the same as priority 1.
  const int32_t expected[] = {2, 4, 10, 4, 50, 4, 4};
  for (int32_t priority = 0; priority < 7; ++priority)
    EXPECT_EQ(PreloadManager::GetBudgetForPriority(priority == 6 ? -1 : priority), expected[priority]);
}

TEST_F(PreloadManagerTest, CompletionRunsTheCallbackAfterIntegration) {
  TestOperation* a = Queue("a");
  static int calls = 0, cleanups = 0;
  // The captureless callbacks count in statics, which keep their values when the test is repeated
  // in one process, hence the reset.
  calls = cleanups = 0;
  // Without an owner the callback is not called, but the cleanup is.
  a->SetCompletionCallback([](Object*, void*) { ++calls; }, nullptr, nullptr, [](void*) { ++cleanups; });
  m_Manager.WaitForAllOperations();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(cleanups, 1);
  EXPECT_FALSE(a->HasCompletionCallback());
  ReleaseAll();
}

TEST_F(PreloadManagerTest, StoppingDropsUnperformedOperationsWithTheirCleanups) {
  Semaphore gate;
  TestOperation* a = Queue("a");
  // Perform logs and then blocks at the gate, so the thread cannot go on to b. The spin below ends
  // when a has been taken and the count drops from 2 to 1.
  a->m_Gate = &gate;
  TestOperation* b = Queue("b");
  static int callbacks = 0, cleanups = 0;
  callbacks = cleanups = 0;
  b->SetCompletionCallback([](Object*, void*) { ++callbacks; }, nullptr, nullptr, [](void*) { ++cleanups; });
  m_Manager.StartThreadIfNeeded(false);
  while (m_Manager.GetQueuedCount() != 1) std::this_thread::yield();
  // The stop's drain loop lets the thread finish "a"; "b" is never performed.
  FakeTime::OnSleep() = [&] { gate.Signal(); };
  m_Manager.Stop();
  EXPECT_FALSE(m_Manager.GetThread().IsRunning());
  EXPECT_TRUE(a->IsDone());
  EXPECT_EQ(b->GetState(), PreloadManagerOperation::kStateQueued);
  // The manager's reference is gone although b was never performed; what remains is the test's
  // own.
  EXPECT_EQ(b->GetRetainCount(), 1);
  EXPECT_EQ(callbacks, 0);
  EXPECT_EQ(cleanups, 1);
  EXPECT_EQ(m_Log.Text(), "perform:a integrate:a");
  ReleaseAll();
}

TEST_F(PreloadManagerTest, StoppingWhileTheThreadWaitsForIntegrationDoesNotDeadlock) {
  TestOperation* a = Queue("a");
  // Without overlap the thread parks after performing a until a is integrated. Stop has to
  // integrate it on this thread before the loading thread can end, and b is never taken.
  a->m_Overlap = false;
  Queue("b");
  m_Manager.StartThreadIfNeeded(false);
  a->WaitUntilPerformed();
  m_Manager.Stop();
  EXPECT_TRUE(a->IsDone());
  EXPECT_EQ(m_Log.Text(), "perform:a integrate:a") << "the thread parked at the integration semaphore";
  ReleaseAll();
}

TEST_F(PreloadManagerTest, AnOperationThatMayNotOverlapHoldsTheThreadUntilIntegrated) {
  TestOperation* a = Queue("a");
  a->m_Overlap = false;
  TestOperation* b = Queue("b");
  m_Manager.StartThreadIfNeeded(false);
  a->WaitUntilPerformed();
  EXPECT_EQ(b->GetState(), PreloadManagerOperation::kStateQueued);
  EXPECT_EQ(m_Manager.GetQueuedCount(), 1u) << "b is not taken while a awaits integration";
  m_Manager.UpdateFromMainThread();
  EXPECT_TRUE(a->IsDone());
  // Integrating a has let the thread go on, so b is performed only now and the log alternates
  // strictly.
  m_Manager.WaitForAllOperations();
  EXPECT_EQ(m_Log.Text(), "perform:a integrate:a perform:b integrate:b");
  ReleaseAll();
}

TEST_F(PreloadManagerTest, TimeSlicedWorkLeftKeepsTheHeadQueued) {
  TestOperation* a = Queue("a");
  // While IntegrateTimeSliced returns false the operation is not completed and stays at the head;
  // a later frame asks it again.
  a->m_TimeSlicedDone = false;
  m_Manager.StartThreadIfNeeded(false);
  a->WaitUntilPerformed();
  m_Manager.UpdateFromMainThread();
  EXPECT_FALSE(a->IsDone());
  a->m_TimeSlicedDone = true;
  m_Manager.UpdateFromMainThread();
  EXPECT_TRUE(a->IsDone());
  ReleaseAll();
}

}  // namespace

namespace {
// What the loading thread asked of the scripting host, in order.
struct ThreadHookLog {
  // Needed because the hooks are called on the loading thread.
  std::mutex m_Mutex;
  std::vector<std::string> m_Calls;
  void Add(std::string call) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls.push_back(std::move(call));
  }
};
ThreadHookLog& HookLog() {
  static ThreadHookLog log;
  return log;
}
// Stands for the managed domain by its address; the value is never read.
int s_Domain = 0;
std::string CurrentThreadName() {
  // Linux thread names have at most 15 characters and a terminator, so 16 bytes are enough;
  // VeltoPreload takes 12 of them.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}
void* FakeDomain() { return &s_Domain; }
// Notes whether the pointer handed in is the one FakeDomain returned, so a wrong domain shows up
// in the compared text.
void FakeAttach(void* domain) {
  HookLog().Add(std::string("attach ") + CurrentThreadName() + (domain == &s_Domain ? " to the domain" : ""));
}
void FakeDetach() { HookLog().Add(std::string("detach ") + CurrentThreadName()); }
const ManagedThreadHooks kFakeHooks = {&FakeDomain, &FakeAttach, &FakeDetach};
}  // namespace

TEST_F(PreloadManagerTest, TheLoadingThreadAttachesToTheManagedDomainFirstAndDetachesWhenItStops) {
  // No lock is taken, as the loading thread has not been started yet.
  HookLog().m_Calls.clear();
  SetManagedThreadHooks(&kFakeHooks);
  TestOperation* a = Queue("a");
  m_Manager.UpdateFromMainThread();
  a->WaitUntilPerformed();
  m_Manager.Stop();
  // Taken out after Stop, since the detach hook is called while the thread is ending.
  SetManagedThreadHooks(nullptr);
  EXPECT_EQ(HookLog().m_Calls, (std::vector<std::string>{"attach VeltoPreload to the domain", "detach VeltoPreload"}));
  ReleaseAll();
}
