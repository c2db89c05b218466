/*
 * Forwards attach and detach requests to one process-wide hook table, and remembers per thread
 * which table an on-demand attach went through, so that repeated requests end at a comparison.
 */
#include "Runtime/Core/Threads/ManagedThreadHooks.h"

#include <atomic>

namespace {
std::atomic<const ManagedThreadHooks*> g_Hooks{nullptr};
// The hooks the calling thread attached through (another host, or one installed anew, attaches
// it again).
thread_local const ManagedThreadHooks* t_AttachedThrough = nullptr;
}  // namespace

void SetManagedThreadHooks(const ManagedThreadHooks* hooks) { g_Hooks.store(hooks, std::memory_order_release); }

void* GetCurrentManagedDomain() {
  const ManagedThreadHooks* hooks = g_Hooks.load(std::memory_order_acquire);
  return hooks ? hooks->currentDomain() : nullptr;
}

void AttachCurrentThreadToManagedDomain(void* domain) {
  const ManagedThreadHooks* hooks = g_Hooks.load(std::memory_order_acquire);
  // This attach is not recorded in t_AttachedThrough, so its caller has to detach explicitly.
  if (hooks && domain) hooks->attachCurrentThread(domain);
}

void DetachCurrentThreadFromManagedRuntime() {
  t_AttachedThrough = nullptr;
  if (const ManagedThreadHooks* hooks = g_Hooks.load(std::memory_order_acquire)) hooks->detachCurrentThread();
}

void EnsureCurrentThreadAttachedToManagedRuntime() {
  const ManagedThreadHooks* hooks = g_Hooks.load(std::memory_order_acquire);
  if (hooks == t_AttachedThrough || !hooks) return;
  if (void* domain = hooks->currentDomain()) {
    hooks->attachCurrentThread(domain);
    // Set only after an actual attach: while the domain is null, the next call tries again.
    t_AttachedThrough = hooks;
  }
}

void DetachCurrentThreadAttachedOnDemand() {
  if (t_AttachedThrough) DetachCurrentThreadFromManagedRuntime();
}
