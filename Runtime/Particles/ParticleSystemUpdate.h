#pragma once
// The per-frame particle update: the list of systems to update, the two player-loop hooks that
// start their jobs (after the script update) and finish them (before rendering), and the module
// interface through which cameras wait for the jobs.

#include <cstdint>

class JobQueue;
struct JobBatchEntry;
class ParticleSystem;

/// The frame's delta time the begin hook reads; the time manager's by default.
using ParticleFrameClock = float (*)();
void SetParticleFrameClock(ParticleFrameClock clock);

/// The current time (seconds) that suspension and the wind's pulsing read; the time manager's by default.
using ParticleCurrentTimeClock = double (*)();
void SetParticleCurrentTimeClock(ParticleCurrentTimeClock clock);
double GetParticleCurrentTime();

/// The queue the update jobs go to; the engine's global queue when null.
void SetParticleJobQueue(JobQueue* queue);

void ParticlesBeginUpdateHook();
void ParticlesEndUpdateHook();

/// Orders one batch's entries: at most 64 are sorted by live particle count, largest first;
/// longer batches keep list order.
void OrderParticleUpdateEntries(JobBatchEntry* entries, int32_t count);

/// The systems in the update list (tests and the renderer's preparation).
int32_t GetParticleSystemListCount();
ParticleSystem* GetParticleSystemListEntry(int32_t index);
/// Whether this frame's jobs were submitted and not yet finished.
bool AreParticleUpdateJobsRunning();

/// Adds the module interface's creation and destruction to the engine's module lists.
void RegisterParticlesModule();
