#pragma once
// The runtime's private interface to the collector.

#include <cstddef>

#include "Platform/ManagedRuntime/RuntimeApi.h"

struct ManagedObject;

/// Starts the collector on the main thread (once); other threads must not be first.
void EnsureCollectorStarted();
/// Registers the calling thread when it is not yet. Every entry that hands a thread a managed
/// reference (allocation, handle reads, invocation, liveness walks) calls it first, so that
/// no reference sits on a stack the collector does not scan.
inline void EnsureThreadRegistered() {
  if (!managed_detail::t_ThreadRegisteredWithCollector) [[unlikely]]
    managed_detail::RegisterThreadWithCollector();
}
/// The calling thread holds no managed reference until it next enters the runtime: the
/// collector stops scanning its stack (and, under ThreadSanitizer, stops being held off by
/// it) until EnsureThreadRegistered registers it again. For a thread that waits long between
/// pieces of managed work, so that what its last piece left on its stack is not kept.
void UnregisterThreadUntilNextUse();
/// Returns once the asynchronous-call worker has run every queued call and waits with nothing
/// of them on a stack the collector scans (at once when no call was ever begun): for a caller
/// that must see what the calls used become collectable.
void WaitUntilAsyncCallsRest();
/// Memory from the collector's heap, zeroed. Scanned memory may hold managed references.
void* AllocateManagedMemory(size_t size, bool scanned);
/// Scanned memory that is never collected (a root until freed).
void* AllocateUncollectableMemory(size_t size);
void FreeUncollectableMemory(void* p);
void RegisterManagedFinalizer(ManagedObject* object);
