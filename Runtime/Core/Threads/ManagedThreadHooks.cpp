#include "Runtime/Core/Threads/ManagedThreadHooks.h"

#include <atomic>

namespace {
std::atomic<const ManagedThreadHooks*> g_Hooks{nullptr};
}  // namespace

void SetManagedThreadHooks(const ManagedThreadHooks* hooks) {
  g_Hooks.store(hooks, std::memory_order_release);
}

void* GetCurrentManagedDomain() {
  const ManagedThreadHooks* hooks = g_Hooks.load(std::memory_order_acquire);
  return hooks ? hooks->currentDomain() : nullptr;
}

void AttachCurrentThreadToManagedDomain(void* domain) {
  const ManagedThreadHooks* hooks = g_Hooks.load(std::memory_order_acquire);
  if (hooks && domain) hooks->attachCurrentThread(domain);
}

void DetachCurrentThreadFromManagedRuntime() {
  if (const ManagedThreadHooks* hooks = g_Hooks.load(std::memory_order_acquire)) hooks->detachCurrentThread();
}
