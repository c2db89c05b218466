#pragma once
// A camera's renderer culling on job workers: one parallel-for per non-empty node list over
// blocks of at least 256 renderers (at most 16), each block writing its survivors in place at
// its own start in the list's output, and a completion step that moves the survivors of the
// later blocks down behind block 0's. LightingCullingServices is what the lighting side
// installs as the cameras' culling services (these jobs, light culling, the LOD selection).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Rendering/SceneNodeCulling.h"

class CullResults;
struct CullingParameters;

constexpr int kMinimumRenderersPerCullingJob = 256;

struct BlockRange;

/// The blocks of one list of `count` renderers with `workerCount` workers (one without
/// workers); answers the block count.
int PrepareRendererCullingBlocks(BlockRange* blocks, int count, int workerCount);

/// Moves the survivors each block wrote at its own start in `indices` down behind block 0's;
/// answers how many there are in all.
size_t CompactBlockSurvivors(int32_t* indices, const BlockRange* blocks, const size_t* kept, int blockCount);

/// The node lists of the parameters that have renderers.
int CountNonEmptyRendererLists(const CullingParameters& parameters);

/// Schedules the culling of every non-empty list after `dependency`; every list's output is
/// results.surviving[list]. jobFence is the token to wait on (empty when nothing was
/// scheduled). Without a queue the work runs here.
void ScheduleRendererCullingJobs(JobCompletionToken& jobFence, const JobCompletionToken& dependency,
                                 const CullingParameters& parameters, CullResults& results,
                                 JobQueue* queue = GetJobQueue());

/// The cameras' culling services of the lighting side: the LOD selection, the culling groups'
/// update for the camera before its renderer-culling jobs, light culling and the camera's
/// shadow culling record.
class LightingCullingServices : public SceneNodeCullingServices {
 public:
  void PrepareCulling(Camera& camera, CullingParameters& parameters) override;
  JobCompletionToken ScheduleSceneCullingJobs(const CullingParameters& parameters, CullResults& results) override;
  void CullLightsAndShadows(const CullingParameters& parameters, CullResults& results) override;

 private:
  /// The camera whose cull is being prepared (main thread, one cull at a time).
  Camera* m_Camera = nullptr;
};
