#pragma once
// How an engine thread that runs managed code joins the managed runtime. The thread's
// starter keeps the current managed domain; the thread attaches itself to it before its first
// managed access and detaches before it ends. The scripting host installs the hooks when it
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
