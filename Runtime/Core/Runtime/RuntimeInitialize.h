#pragma once
// Bringing the core runtime up and down on the main thread.
//
// Global services register initialisation and clean-up callbacks in a fixed table from static
// initialisers (StartupCallbacks.h); clean-up runs them in reverse, then the file-system hook, the
// final allocator maintenance, the log system's release and the allocator teardown.

/// Records the main thread, gives it its temporary allocator (which sets the allocators up),
/// creates the file system and runs the start-up callbacks. Later calls do nothing.
void InitializeRuntime();
/// Runs the shutdown callbacks, releases the file system, runs the final frame maintenance,
/// releases the log system and tears the allocators down. Does nothing unless initialised.
void CleanupRuntime();

/// The file system lives in a library above the core; it hands its creation and destruction
/// here (before InitializeRuntime) so that the runtime brings it up before the start-up
/// callbacks and down after the shutdown callbacks. Either may be null.
using RuntimeServiceHook = void (*)();
void SetFileSystemHooks(RuntimeServiceHook create, RuntimeServiceHook destroy);
