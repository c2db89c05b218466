#pragma once
// Bringing the core runtime up and down on the main thread.

/// Records the main thread, gives it its temporary allocator, creates the file system and
/// runs the start-up callbacks once.
void InitializeRuntime();
/// Runs the shutdown callbacks, releases the log system and tears the allocators down.
void CleanupRuntime();
