#pragma once
// How an engine thread that runs managed code joins the managed runtime. The thread's
// starter keeps the current managed domain; the thread attaches itself to it before its first
// managed access and detaches before it ends. The job system's workers (and any thread that
// helps run jobs) attach before their first job once a host is installed. The scripting host installs the hooks when it
// starts; without them there is no domain and attaching does nothing.

/// What the scripting host provides (domains are the runtime's, opaque here).
struct ManagedThreadHooks {
  void* (*currentDomain)();
  void (*attachCurrentThread)(void* domain);
  void (*detachCurrentThread)();
};
/// Installs the hooks (null removes them); the table must outlive its use.
void SetManagedThreadHooks(const ManagedThreadHooks* hooks);

/// The current managed domain, or null when no scripting host is installed.
void* GetCurrentManagedDomain();
/// Attaches the calling thread to the domain (nothing for a null domain or without hooks).
void AttachCurrentThreadToManagedDomain(void* domain);
/// Detaches the calling thread from the managed runtime (nothing without hooks).
void DetachCurrentThreadFromManagedRuntime();
/// Attaches the calling thread to the current managed domain unless it already is: the first
/// thing a pool thread does before running work that may touch managed memory (a job's data
/// may hold managed objects whose only other reference goes away meanwhile). One thread-local
/// test when attached; nothing without a scripting host.
void EnsureCurrentThreadAttachedToManagedRuntime();
/// Detaches the calling thread when EnsureCurrentThreadAttachedToManagedRuntime attached it.
void DetachCurrentThreadAttachedOnDemand();
