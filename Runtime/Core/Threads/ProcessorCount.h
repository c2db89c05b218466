#pragma once
// Number of processors, read once from the system and cached. The job system sizes its
// worker pool from it.

/// The system's number of online processors (at least 1), read on first call and cached;
/// a test override set with SetProcessorCountOverride takes precedence.
int QueryProcessorCount();
/// Both forward to QueryProcessorCount.
int GetProcessorCount();
int EngineGetProcessorCount();
/// Pretends the device has `count` processors (count <= 0 removes the override).
void SetProcessorCountOverride(int count);
