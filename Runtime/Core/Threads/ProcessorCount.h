#pragma once
// Number of processors, read once from the system and cached, and the number this process
// may run on, which the job system sizes its worker pool from.

/// The system's number of online processors (at least 1), read on first call and cached;
/// a test override set with SetProcessorCountOverride takes precedence.
int QueryProcessorCount();
/// Both forward to QueryProcessorCount.
int GetProcessorCount();
int EngineGetProcessorCount();
/// The processors the calling thread may run on (its affinity set, as a taskset or a container's
/// CPU limit leaves it), at most QueryProcessorCount and at least 1; the override takes
/// precedence. Read on each call: a worker for a processor the process may not use only adds
/// hand-offs and wake-ups.
int QueryUsableProcessorCount();
/// Pretends the device has `count` processors (count <= 0 removes the override).
void SetProcessorCountOverride(int count);
