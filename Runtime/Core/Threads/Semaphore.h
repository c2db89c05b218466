#pragma once
// Counting semaphore over a POSIX semaphore, created with count 0. Signals accumulate;
// each wait consumes one.

#include <semaphore.h>

class Semaphore {
 public:
  /// Created with count 0.
  Semaphore() { Create(); }
  ~Semaphore() { Destroy(); }
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  /// Makes the semaphore with count 0 (replacing one that exists).
  void Create();
  /// Releases the semaphore; waiting or signalling afterwards is an error until Create.
  void Destroy();
  /// Releases the semaphore and creates a fresh one with count 0 (nobody may be waiting).
  void Reset() {
    Destroy();
    Create();
  }
  /// Waits without time-out until a signal is available and consumes it.
  void WaitForSignal();
  /// Adds one signal.
  void Signal();
  /// Consumes every signal available without waiting: the count goes back to 0 while the
  /// semaphore stays the same object (safe against a concurrent Signal, unlike Reset).
  void Drain();
  bool IsCreated() const { return m_Created; }

 private:
  sem_t m_Handle;
  bool m_Created = false;
};
