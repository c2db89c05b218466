/*
 * Starts, joins and prioritises POSIX threads, and sleeps for a given time. Run stores the routine
 * and its argument, then creates a thread that enters RunThreadWrapper, which sets up the memory
 * manager, names the thread, runs the routine and clears m_Running. Creator and thread share the
 * handle, the flags and the priorities through atomics. WaitForExit joins the thread and drops its
 * handle.
 */
#include "Runtime/Core/Threads/Thread.h"

#include <dlfcn.h>
#include <sched.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace {
using SetThreadNameFunction = int (*)(pthread_t, const char*);

// Looked up by name in the images already loaded, so that systems without it still run
// (their threads stay unnamed).
SetThreadNameFunction LookUpSetThreadName() {
  static const SetThreadNameFunction function =
      reinterpret_cast<SetThreadNameFunction>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
  return function;
}

void LogThreadError(const char* message, int line) { EmitLogEntry(message, 0, __FILE__, line, kLogModeError, 0, 0, 0); }
}  // namespace

// The kernel holds 15 characters plus the terminator, and pthread_setname_np rejects a longer name
// instead of cutting it. A 20-character name keeps its first 15; null gives an empty string.
void TruncateThreadNameForKernel(const char* name, char (&out)[16]) {
  size_t n = name ? strnlen(name, sizeof out - 1) : 0;
  if (n) memcpy(out, name, n);
  out[n] = '\0';
}

void* Thread::RunThreadWrapper(void* self) {
  Thread* thread = static_cast<Thread*>(self);
  // The creator stores the same handle once pthread_create returns; storing it here too
  // lets the routine ask IsCurrentThread before that.
  thread->m_Handle.store(pthread_self(), std::memory_order_relaxed);
  GetMemoryManager().ThreadInitialize(0);
  if (thread->m_Name) {
    if (SetThreadNameFunction setName = LookUpSetThreadName()) {
      char kernelName[16];
      TruncateThreadNameForKernel(thread->m_Name, kernelName);
      setName(pthread_self(), kernelName);
    }
  }
  void* result = thread->m_Routine(thread->m_UserData);
  // The owner may destroy the object as soon as it sees this: touch nothing of it afterwards.
  thread->m_Running.store(false, std::memory_order_seq_cst);
  GetMemoryManager().ThreadCleanup();
  return result;
}

void Thread::Run(Routine routine, void* userData, size_t stackSize, int32_t processorMask) {
  m_QuitSignaled.store(false, std::memory_order_seq_cst);
  m_Routine = routine;
  m_UserData = userData;
  m_ProcessorMask = processorMask;
  // Set before pthread_create, because a short routine may finish before that call returns, and a
  // later store would overwrite its false.
  m_Running.store(true, std::memory_order_seq_cst);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (stackSize != 0) pthread_attr_setstacksize(&attributes, stackSize);
  pthread_t handle = 0;
  int error = pthread_create(&handle, &attributes, &RunThreadWrapper, this);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    m_Running.store(false, std::memory_order_seq_cst);
    char message[512];
    snprintf(message, sizeof message, "Failed to create thread '%s': %d", m_Name ? m_Name : "", error);
    LogThreadError(message, __LINE__);
    return;
  }

  m_Handle.store(handle, std::memory_order_relaxed);
  // The priority the thread was created with is what kNormalPriority maps to, so it is read before
  // ApplyPriority can change it.
  int policy = 0;
  sched_param parameters{};
  if (pthread_getschedparam(handle, &policy, &parameters) == 0)
    m_DefaultPriority.store(parameters.sched_priority, std::memory_order_relaxed);
  if (m_Priority.load(std::memory_order_relaxed) != kNormalPriority) ApplyPriority();
}

void Thread::SignalQuit() { m_QuitSignaled.store(true, std::memory_order_seq_cst); }

void Thread::WaitForExit(bool signalQuit) {
  // Signalling only raises a flag, which the routine has to notice itself; the join below waits
  // without a time-out.
  if (IsRunning() && signalQuit) SignalQuit();
  if (pthread_t handle = m_Handle.load(std::memory_order_relaxed)) {
    if (pthread_equal(handle, pthread_self())) {
      // A thread cannot join itself (the join would report EDEADLK). Nobody can join it once
      // its handle is dropped, so detach it: its resources are released when it ends.
      char message[512];
      snprintf(message, sizeof message, "***Thread '%s' tried to join itself!***", m_Name ? m_Name : "");
      LogThreadError(message, __LINE__);
      snprintf(message, sizeof message, "Error joining threads: %d", EDEADLK);
      LogThreadError(message, __LINE__);
      pthread_detach(handle);
    } else if (int error = pthread_join(handle, nullptr)) {
      char message[64];
      snprintf(message, sizeof message, "Error joining threads: %d", error);
      LogThreadError(message, __LINE__);
    }
    // A handle may be joined or detached only once; with it cleared, a second WaitForExit skips
    // the join.
    m_Handle.store(0, std::memory_order_relaxed);
  }
  m_Running.store(false, std::memory_order_seq_cst);
}

void Thread::SetPriority(int32_t priority) {
  if (priority == m_Priority.load(std::memory_order_relaxed)) return;
  m_Priority.store(priority, std::memory_order_relaxed);
  // Before the thread runs the value is only stored, and Run applies it.
  if (IsRunning() && GetThreadHandle()) ApplyPriority();
}

bool Thread::IsCurrentThread() const {
  pthread_t handle = GetThreadHandle();
  return handle && pthread_equal(handle, pthread_self()) != 0;
}

int ComputeSchedulingPriority(int32_t priority, int minPriority, int maxPriority, int defaultPriority) {
  switch (priority) {
    case kHighPriority: return maxPriority;
    case kNormalPriority: return defaultPriority;
    // Halfway between minimum and default: 1 and 50 give 1 + 49 / 2 = 25. Under a policy whose
    // minimum, maximum and default are all 0, every level yields 0 and ApplyPriority changes
    // nothing.
    case kBelowNormalPriority: return minPriority + (defaultPriority - minPriority) / 2;
    default: return minPriority;
  }
}

void Thread::ApplyPriority() {
  int policy = 0;
  sched_param parameters{};
  pthread_t handle = GetThreadHandle();
  if (!handle || pthread_getschedparam(handle, &policy, &parameters) != 0) return;
  int target =
      ComputeSchedulingPriority(m_Priority.load(std::memory_order_relaxed), sched_get_priority_min(policy),
                                sched_get_priority_max(policy), m_DefaultPriority.load(std::memory_order_relaxed));
  if (target == parameters.sched_priority) return;
  parameters.sched_priority = target;
  pthread_setschedparam(handle, policy, &parameters);
}

timespec ThreadSleepInterval(double seconds) {
  timespec interval{0, 0};
  // Written as a negation so that NaN gives a zero interval too.
  if (!(seconds > 0)) return interval;
  double whole = std::floor(seconds);
  long long micros = std::llround((seconds - whole) * 1e6);
  // Rounding can reach a full second, which tv_nsec must not hold: 1.9999996 gives 1 s and 1000000
  // microseconds, carried to 2 s and 0 ns.
  if (micros >= 1000000) {
    whole += 1;
    micros -= 1000000;
  }
  interval.tv_sec = static_cast<time_t>(whole);
  interval.tv_nsec = static_cast<long>(micros) * 1000;
  return interval;
}

void ThreadSleep(double seconds) {
  timespec remaining = ThreadSleepInterval(seconds);
  // When a signal interrupts it, nanosleep stores the time left, so the repeat sleeps only the
  // rest.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}
