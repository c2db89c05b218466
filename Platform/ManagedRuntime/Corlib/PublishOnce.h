#pragma once
// Lazily made shared objects kept in a managed static field: the first caller makes the
// object and publishes it; a caller that loses the race drops its own object (the collector
// reclaims it) and returns the published one.

#include <atomic>

template <class T, class Make>
T* PublishOnce(T*& slot, Make make) {
  std::atomic_ref<T*> shared(slot);
  if (T* existing = shared.load(std::memory_order_acquire)) return existing;
  T* expected = nullptr;
  shared.compare_exchange_strong(expected, make(), std::memory_order_acq_rel);
  return shared.load(std::memory_order_acquire);
}
