#pragma once
// The engine's thread object over POSIX threads: every engine thread runs through it so
// that it gets its temporary allocator, its name, its priority and an orderly join.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "Runtime/Core/Threads/ThreadIdentity.h"

enum ThreadPriority : int32_t {
  kLowPriority = 0,
  kBelowNormalPriority = 1,
  kNormalPriority = 2,
  kHighPriority = 4,
};

class Thread {
 public:
  /// The routine of a thread: takes the user data, returns a pointer-sized result.
  using Routine = void* (*)(void* userData);

  Thread() = default;
  /// Releases nothing: join with WaitForExit first.
  ~Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  /// Clears the quit request and starts the routine on a new thread. A stack size of 0 keeps
  /// the system default. The processor mask is kept without effect on this platform.
  void Run(Routine routine, void* userData, size_t stackSize = 0, int32_t processorMask = -1);
  /// When asked to and running, requests quit first; then joins and clears the running flag.
  void WaitForExit(bool signalQuit = false);
  /// Requests quit (the routine polls IsQuitSignaled), with a full barrier.
  void SignalQuit();

  bool IsRunning() const { return m_Running.load(std::memory_order_seq_cst); }
  bool IsQuitSignaled() const { return m_QuitSignaled.load(std::memory_order_seq_cst); }

  /// One of ThreadPriority; applied at once when running.
  void SetPriority(int32_t priority);
  int32_t GetPriority() const { return m_Priority.load(std::memory_order_relaxed); }

  /// The name (not copied: it must outlive the thread). Set it before Run; the thread names
  /// itself when it starts (the kernel keeps only the first 15 characters).
  void SetName(const char* name) { m_Name = name; }
  const char* GetName() const { return m_Name; }

  int32_t GetProcessorMask() const { return m_ProcessorMask; }
  /// The scheduling priority the thread had right after creation.
  int32_t GetDefaultSchedulingPriority() const { return m_DefaultPriority.load(std::memory_order_relaxed); }
  /// The POSIX handle, null when not running or joined.
  pthread_t GetThreadHandle() const { return m_Handle.load(std::memory_order_relaxed); }
  bool IsCurrentThread() const;

 private:
  static void* RunThreadWrapper(void* self);
  void ApplyPriority();

  std::atomic<pthread_t> m_Handle{0};
  // Atomic: a running thread may set its own priority while Run is still finishing.
  std::atomic<int32_t> m_DefaultPriority{0};
  int32_t m_ProcessorMask = -1;
  void* m_UserData = nullptr;
  Routine m_Routine = nullptr;
  std::atomic<bool> m_Running{false};
  std::atomic<bool> m_QuitSignaled{false};
  std::atomic<int32_t> m_Priority{kNormalPriority};
  const char* m_Name = nullptr;
};

/// The scheduling priority that an engine priority maps to within a policy's bounds:
/// max for 4, the default for 2, halfway between min and the default for 1, min otherwise.
int ComputeSchedulingPriority(int32_t priority, int minPriority, int maxPriority, int defaultPriority);

/// Sleeps the calling thread with microsecond precision.
void ThreadSleep(double seconds);
/// The interval ThreadSleep waits: whole seconds rounded down, the fraction in microseconds
/// (expressed as nanoseconds); negative values give zero.
timespec ThreadSleepInterval(double seconds);

/// The name as the kernel can hold it: the first 15 characters.
void TruncateThreadNameForKernel(const char* name, char (&out)[16]);
