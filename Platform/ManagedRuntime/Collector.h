#pragma once
// The runtime's private interface to the collector.

#include <cstddef>

struct ManagedObject;

/// Starts the collector on the main thread (once); other threads must not be first.
void EnsureCollectorStarted();
/// Registers the calling thread with the collector when it is not yet (threads that touch
/// managed objects without attaching are registered on their first allocation).
void EnsureThreadRegistered();
/// Memory from the collector's heap, zeroed. Scanned memory may hold managed references.
void* AllocateManagedMemory(size_t size, bool scanned);
/// Scanned memory that is never collected (a root until freed).
void* AllocateUncollectableMemory(size_t size);
void FreeUncollectableMemory(void* p);
void RegisterManagedFinalizer(ManagedObject* object);
