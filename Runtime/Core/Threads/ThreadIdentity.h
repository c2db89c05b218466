#pragma once
// Which thread is the main thread: the one that ran the static initialisers, recorded
// again by the runtime's initialisation.

#include <pthread.h>

using ThreadId = pthread_t;

/// The calling thread's POSIX id.
ThreadId CurrentThreadId();
/// Records the calling thread as the main thread.
void SetCurrentThreadAsMainThread();
ThreadId GetMainThreadId();
bool CurrentThreadIsMainThread();
