/*
 * Covers thread start, quit and join, names, priorities, sleep intervals, semaphores, the
 * recursive mutex and the processor counts. Helper routines take a small struct through their
 * single pointer argument and leave results in it, which the test reads after a join or a
 * semaphore signal. That order is what makes the plain fields usable across threads. The processor
 * override is shared by the process, so the tests set it back to 0 when they are done.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
// Receives its own Thread object and returns once quit is requested. A test that runs it has to
// ask for quit, or the join would never finish.
void* SpinUntilQuit(void* data) {
  Thread* self = static_cast<Thread*>(data);
  while (!self->IsQuitSignaled()) sched_yield();
  return nullptr;
}
}  // namespace

TEST(Thread, WaitForExitWithQuitStopsARoutineThatPollsTheFlag) {
  Thread thread;
  EXPECT_EQ(thread.GetPriority(), kNormalPriority);
  thread.Run(&SpinUntilQuit, &thread);
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_FALSE(thread.IsQuitSignaled());
  // Passing true requests quit and then joins. The request stays visible afterwards, until the
  // next Run clears it.
  thread.WaitForExit(true);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_TRUE(thread.IsQuitSignaled());
  EXPECT_EQ(thread.GetThreadHandle(), pthread_t(0));

  // A second run starts with the quit request cleared again.
  thread.Run(&SpinUntilQuit, &thread, 256 * 1024);
  EXPECT_FALSE(thread.IsQuitSignaled());
  // Requests quit in a separate step, so the plain WaitForExit after it can return.
  thread.SignalQuit();
  thread.WaitForExit();
  EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, WaitForExitOnANeverRunThreadOnlyClearsFlags) {
  LogCapture log;
  Thread thread;
  // With no thread running there is nothing to join or to ask to quit, so the flag stays false and
  // nothing is logged.
  thread.WaitForExit(true);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_FALSE(thread.IsQuitSignaled()) << "quit is requested only of a running thread";
  EXPECT_TRUE(log.Lines().empty());
}

namespace {
// isMain starts as true, so the expected false has to come from the thread itself.
struct NameProbe {
  Thread thread;
  char kernelName[32] = {};
  bool isMain = true;
};
void* ReadOwnName(void* data) {
  NameProbe* probe = static_cast<NameProbe*>(data);
  // The 32-byte buffer is larger than the 16 bytes Linux keeps for a thread name, so a shortened
  // result comes from the name that was set and not from this read.
  pthread_getname_np(pthread_self(), probe->kernelName, sizeof probe->kernelName);
  probe->isMain = CurrentThreadIsMainThread();
  return nullptr;
}
}  // namespace

TEST(Thread, NamesItselfWithTheFirstFifteenCharactersAndKeepsTheFullName) {
  static const char kName[] = "BatchDeleteObjectsAndMore";
  NameProbe probe;
  probe.thread.SetName(kName);
  probe.thread.Run(&ReadOwnName, &probe);
  probe.thread.WaitForExit();
  EXPECT_STREQ(probe.kernelName, "BatchDeleteObje");
  EXPECT_STREQ(probe.thread.GetName(), kName);
  EXPECT_FALSE(probe.isMain);
  EXPECT_TRUE(CurrentThreadIsMainThread());

  // Fifteen characters and the terminator. "Worker Thread" has 13 characters and passes through
  // whole, and a null name gives an empty string.
  char out[16];
  TruncateThreadNameForKernel("Worker Thread", out);
  EXPECT_STREQ(out, "Worker Thread");
  TruncateThreadNameForKernel(nullptr, out);
  EXPECT_STREQ(out, "");
}

namespace {
// The started semaphore holds the thread back until Run has returned, and done tells the test that
// the failed join is over.
struct SelfJoin {
  Thread thread;
  Semaphore started, done;
};
void* JoinSelf(void* data) {
  SelfJoin* s = static_cast<SelfJoin*>(data);
  s->started.WaitForSignal();  // the creator has finished Run
  EXPECT_TRUE(s->thread.IsCurrentThread());
  // Returns with a logged error instead of blocking, since pthread_join reports EDEADLK for the
  // calling thread.
  s->thread.WaitForExit();
  s->done.Signal();
  return nullptr;
}
}  // namespace

TEST(Thread, JoiningItselfLogsBothMessagesAndMarksTheThreadStopped) {
  LogCapture log;
  // Outlives the test: the thread, detached after its failed join, still finishes on its own.
  static SelfJoin* leaked = new SelfJoin;
  SelfJoin& s = *leaked;
  s.thread.SetName("VeltoPreload");
  s.thread.Run(&JoinSelf, &s);
  s.started.Signal();
  // Waits on the semaphore because the thread can no longer be joined: it was detached and its
  // handle is zero.
  s.done.WaitForSignal();
  ASSERT_EQ(log.Lines().size(), 2u);
  // A search limited to position 0 is a prefix test, so whatever the log adds after the message
  // does not matter.
  EXPECT_EQ(log.Lines()[0].rfind("***Thread 'VeltoPreload' tried to join itself!***", 0), 0u) << log.Lines()[0];
  EXPECT_EQ(log.Lines()[1].rfind("Error joining threads: " + std::to_string(EDEADLK), 0), 0u) << log.Lines()[1];
  EXPECT_FALSE(s.thread.IsRunning());
  EXPECT_EQ(s.thread.GetThreadHandle(), pthread_t(0));
}

TEST(Thread, PriorityMapsOntoThePolicyBounds) {
  struct Case {
    int32_t priority;
    int expected;
  };
  // Bounds 15..47 with a default of 31.
  const Case cases[] = {
      {kHighPriority, 47}, {kNormalPriority, 31}, {kBelowNormalPriority, 23}, {kLowPriority, 15}, {3, 15}, {-1, 15}};
  // High reaches the maximum, and below normal lands halfway between minimum and default: (15 +
  // 31) / 2 = 23. The plain values 3 and -1 stop at the minimum of 15.
  for (const Case& c : cases)
    EXPECT_EQ(ComputeSchedulingPriority(c.priority, 15, 47, 31), c.expected) << "priority " << c.priority;
}

TEST(Thread, NormalPriorityKeepsTheDefaultAndHighReachesThePolicyMaximum) {
  Thread thread;
  // The routine spins until told to quit, so the handle stays valid while its scheduling
  // parameters are read.
  thread.Run(&SpinUntilQuit, &thread);
  int policy = 0;
  sched_param parameters{};
  ASSERT_EQ(pthread_getschedparam(thread.GetThreadHandle(), &policy, &parameters), 0);
  EXPECT_EQ(parameters.sched_priority, thread.GetDefaultSchedulingPriority());
  thread.SetPriority(kHighPriority);
  EXPECT_EQ(thread.GetPriority(), kHighPriority);
  ASSERT_EQ(pthread_getschedparam(thread.GetThreadHandle(), &policy, &parameters), 0);
  // Compares with the maximum of the policy the thread really has, as filled in by the call above.
  // For Linux's SCHED_OTHER that maximum is 0.
  EXPECT_EQ(parameters.sched_priority, sched_get_priority_max(policy));
  thread.WaitForExit(true);
}

TEST(ThreadSleep, IntervalIsWholeSecondsAndMicroseconds) {
  struct Case {
    double seconds;
    time_t sec;
    long nsec;
  };
  // The time is rounded to the nearest microsecond before it is split: 2.9999996 s becomes 3000000
  // microseconds, so 3 s and 0 ns, while 0.4 microseconds becomes zero. Negative times give zero
  // as well.
  const Case cases[] = {{1.25, 1, 250000000}, {0, 0, 0},         {-3.5, 0, 0},
                        {0.000001, 0, 1000},  {2.9999996, 3, 0}, {0.0000004, 0, 0}};
  for (const Case& c : cases) {
    timespec t = ThreadSleepInterval(c.seconds);
    EXPECT_EQ(t.tv_sec, c.sec) << c.seconds;
    EXPECT_EQ(t.tv_nsec, c.nsec) << c.seconds;
  }
}

namespace {
// value is a plain int: ping hands it to the echo thread and pong hands it back, so the two never
// touch it together.
struct Handshake {
  Semaphore ping, pong;
  int value = 0;
};
void* Echo(void* data) {
  Handshake* h = static_cast<Handshake*>(data);
  // The count has to match the loop in the test; with fewer rounds here, the test would wait for a
  // pong that never comes.
  for (int i = 0; i < 100; ++i) {
    h->ping.WaitForSignal();
    h->value += 1;
    h->pong.Signal();
  }
  return nullptr;
}
}  // namespace

TEST(Semaphore, SignalsAccumulateAndHandOverBetweenThreads) {
  Semaphore s;
  EXPECT_TRUE(s.IsCreated());
  for (int i = 0; i < 3; ++i) s.Signal();
  for (int i = 0; i < 3; ++i) s.WaitForSignal();  // none of these may block
  s.Reset();
  EXPECT_TRUE(s.IsCreated());
  // Draining takes every pending signal without waiting and keeps the same semaphore.
  for (int i = 0; i < 3; ++i) s.Signal();
  s.Drain();
  s.Drain();  // nothing left: returns at once
  // One new signal after draining is enough for one wait, so the semaphore still works.
  s.Signal();
  s.WaitForSignal();
  EXPECT_TRUE(s.IsCreated());
  s.Destroy();
  EXPECT_FALSE(s.IsCreated());
  s.Drain();  // destroyed: nothing happens

  Handshake h;
  Thread thread;
  thread.Run(&Echo, &h);
  for (int i = 0; i < 100; ++i) {
    h.ping.Signal();
    h.pong.WaitForSignal();
    // Read between pong and the next ping, when the echo thread has finished this round's
    // increment and is not changing the value.
    ASSERT_EQ(h.value, i + 1);
  }
  thread.WaitForExit();
}

namespace {

// result stays 0 if the routine never ran, 1 means the lock was taken and released again, and 2
// means another thread held it.
struct MutexProbe {
  Mutex* mutex;
  int result = 0;
};
void* TryAndRelease(void* data) {
  MutexProbe* p = static_cast<MutexProbe*>(data);
  p->result = p->mutex->TryLock() ? 1 : 2;
  if (p->result == 1) p->mutex->Unlock();
  return nullptr;
}
}  // namespace

TEST(Mutex, IsRecursiveAndFreeAfterMatchingUnlocks) {
  Mutex mutex;
  mutex.Lock();
  EXPECT_TRUE(mutex.TryLock());
  MutexProbe held{&mutex};
  Thread other;
  // The attempt has to come from a second thread, because the owner's own TryLock succeeds on a
  // recursive mutex.
  other.Run(&TryAndRelease, &held);
  other.WaitForExit();
  EXPECT_EQ(held.result, 2) << "held by this thread";
  // Lock and the successful TryLock each count as one hold, so it takes two unlocks to release the
  // mutex.
  mutex.Unlock();
  mutex.Unlock();
  MutexProbe freed{&mutex};
  other.Run(&TryAndRelease, &freed);
  other.WaitForExit();
  EXPECT_EQ(freed.result, 1) << "two locks and two unlocks leave it free";
}

TEST(ProcessorCount, IsCachedFromTheSystemAndCanBeOverridden) {
  int system = QueryProcessorCount();
  EXPECT_GE(system, 1);
  EXPECT_EQ(GetProcessorCount(), system);
  EXPECT_EQ(EngineGetProcessorCount(), system);
  SetProcessorCountOverride(1);
  // The cached count follows the override at once, although it was already read above.
  EXPECT_EQ(GetProcessorCount(), 1);
  SetProcessorCountOverride(300);
  EXPECT_EQ(QueryProcessorCount(), 300);
  // Zero removes the override, and the query reports the system's count again.
  SetProcessorCountOverride(0);
  EXPECT_EQ(QueryProcessorCount(), system);
}

// A thread held to fewer processors (a taskset, a container's limit) counts those it may use;
// the override stands for the whole device.
TEST(ProcessorCount, TheUsableCountFollowsTheThreadsAffinitySet) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  EXPECT_EQ(QueryUsableProcessorCount(), std::min(CPU_COUNT(&allowed), QueryProcessorCount()));
  for (int wanted : {1, 2}) {
    // Skips a size that this machine or its limits cannot provide. It also ensures that the search
    // below finds enough processors and ends.
    if (CPU_COUNT(&allowed) < wanted) continue;
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (int cpu = 0, taken = 0; taken < wanted; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &fewer);
        ++taken;
      }
    int seen = 0, overridden = 0;
    // A separate thread takes the restriction, because sched_setaffinity with 0 changes the
    // calling thread, and the test thread should keep its full set.
    std::thread held([&] {
      // On failure seen stays 0, and the comparison with wanted fails after the join.
      if (sched_setaffinity(0, sizeof(fewer), &fewer) != 0) return;
      seen = QueryUsableProcessorCount();
      SetProcessorCountOverride(5);
      overridden = QueryUsableProcessorCount();
      SetProcessorCountOverride(0);
    });
    held.join();
    EXPECT_EQ(seen, wanted);
    // The override wins over the affinity set: 5 is reported even though the thread may use just
    // one or two processors.
    EXPECT_EQ(overridden, 5);
  }
}
