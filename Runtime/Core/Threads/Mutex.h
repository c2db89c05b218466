#pragma once
// Recursive mutex over a POSIX mutex, and its scoped lock.

#include <pthread.h>

class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() { pthread_mutex_lock(&m_Mutex); }
  void Unlock() { pthread_mutex_unlock(&m_Mutex); }
  /// True when acquired.
  bool TryLock() { return pthread_mutex_trylock(&m_Mutex) == 0; }

  // Standard Lockable names, so std::lock_guard and std::unique_lock work too.
  void lock() { Lock(); }
  void unlock() { Unlock(); }
  bool try_lock() { return TryLock(); }

 private:
  pthread_mutex_t m_Mutex;
};

class MutexLock {
 public:
  explicit MutexLock(Mutex& m) : m_Mutex(m) { m_Mutex.Lock(); }
  ~MutexLock() { m_Mutex.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& m_Mutex;
};
