/*
 * Keeps the main thread's id in one atomic, so other threads can read a newly recorded id without
 * a lock.
 */
#include "Runtime/Core/Threads/ThreadIdentity.h"

#include <atomic>

namespace {
std::atomic<ThreadId> g_MainThread{pthread_self()};
}

ThreadId CurrentThreadId() { return pthread_self(); }
void SetCurrentThreadAsMainThread() { g_MainThread.store(pthread_self(), std::memory_order_release); }
ThreadId GetMainThreadId() { return g_MainThread.load(std::memory_order_acquire); }
// POSIX leaves pthread_t opaque, so ids are compared with pthread_equal.
bool CurrentThreadIsMainThread() { return pthread_equal(pthread_self(), GetMainThreadId()) != 0; }
