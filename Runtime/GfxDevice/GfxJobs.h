#pragma once
// The job-system calls the device makes: one group of jobs submitted together and a wait on
// its token. Until the engine's job system is part of the build, a small stand-in runs each
// group on a thread of its own, which keeps the device's hand-over between worker and
// device thread the same.

#if __has_include("Runtime/Core/Jobs/JobQueue.h")
#include "Runtime/Core/Jobs/JobQueue.h"
#else
#define VELTO_GFX_JOB_STANDIN 1

using JobFunc = void (*)(void* userData);

struct JobBatchEntry {
  JobFunc function;
  void* userData;
};

struct JobCompletionToken {
  void* group = nullptr;
  void Reset() { group = nullptr; }
  bool IsEmpty() const { return group == nullptr; }
};

/// Runs the jobs as one group; the token stands for the group until it is waited on.
void SubmitJobBatch(JobCompletionToken& token, const JobBatchEntry* jobs, int count, int flags = 0);
/// Waits until the group has finished and clears the token; an empty token returns at once.
void WaitForJobCompletion(JobCompletionToken& token);
#endif
