/*
 * Runs each submitted group of jobs in order on one new thread, and joins that thread when its
 * token is waited on.
 */
#include "Runtime/GfxDevice/GfxJobs.h"

#ifdef VELTO_GFX_JOB_STANDIN
#include <thread>

#include "Runtime/Core/Containers/dynamic_array.h"

namespace {
struct StandInGroup {
  dynamic_array<JobBatchEntry> jobs{kMemGfxDevice};
  std::thread thread;
};
}  // namespace

void SubmitJobBatch(JobCompletionToken& token, const JobBatchEntry* jobs, int count, int /*flags*/) {
  // A token that still holds a group is waited on first, because overwriting it would lose the
  // only pointer to a joinable thread.
  WaitForJobCompletion(token);
  if (count <= 0) return;
  StandInGroup* group = NewWithLabel<StandInGroup>(kMemGfxDevice);
  group->jobs.assign(jobs, jobs + count);
  group->thread = std::thread([group] {
    for (const JobBatchEntry& job : group->jobs) job.function(job.userData);
  });
  token.group = group;
}

void WaitForJobCompletion(JobCompletionToken& token) {
  StandInGroup* group = static_cast<StandInGroup*>(token.group);
  if (!group) return;
  group->thread.join();
  DeleteWithLabel(group, kMemGfxDevice);
  token.Reset();
}
#endif
