/*
 * Culls a camera's node lists in blocks that share one index array per list, and then builds the
 * list of shadowed lights. A heap record per list carries the work: block jobs fill in its
 * survivor counts, and the completion step closes the gaps, shrinks the output and frees the
 * record. LightingCullingServices remembers the camera in PrepareCulling, and its two later steps
 * read it, so that call has to come first. The jobs keep pointers into the culling parameters and
 * results, which must outlive the returned token.
 */
#include "Runtime/Lighting/RendererCulling.h"

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Lighting/CullingGroups.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Runtime/Lighting/ShadowSetup.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"

namespace {

// Sizes both arrays in the job record; a larger block count would write past their ends.
constexpr int kMaxCullingBlocks = 16;

/// One list's culling: its blocks and, per block, how many renderers survived.
struct RendererCullingJobData {
  const CullingParameters* parameters = nullptr;
  const CullingNodeSource* list = nullptr;
  dynamic_array<int32_t>* output = nullptr;
  int32_t listIndex = 0;
  BlockRange blocks[kMaxCullingBlocks] = {};
  size_t kept[kMaxCullingBlocks] = {};
  int32_t blockCount = 0;
};

// Blocks need no lock: a block starting at 256 writes its first survivor to output[256] and its
// count to its own kept slot.
void CullRendererBlockJob(void* userData, unsigned blockIndex) {
  auto& data = *static_cast<RendererCullingJobData*>(userData);
  const BlockRange& block = data.blocks[blockIndex];
  const int32_t start = int32_t(block.startIndex);
  int32_t* out = data.output->data() + start;
  size_t kept = CullSceneNodeBlock(*data.parameters, *data.list, start, start + int32_t(block.rangeSize), out);
  // The callback edits the survivors in place, and its answer replaces the count, so the entries
  // it keeps must sit at the front of out. Blocks can call it from several workers at once.
  if (data.parameters->userCullingCallback)
    kept = data.parameters->userCullingCallback(data.list->nodes, data.list->bounds, out, kept,
                                                data.parameters->userCullingData);
  data.kept[blockIndex] = kept;
}

// Must run after the last block, since it reads every kept count; the record is gone afterwards.
void CombineRendererCullResults(void* userData) {
  auto* data = static_cast<RendererCullingJobData*>(userData);
  data->output->resize_uninitialized(
      CompactBlockSurvivors(data->output->data(), data->blocks, data->kept, data->blockCount));
  DeleteWithLabel(data, kMemTempJobAlloc);
}

bool ListHasRenderers(const CullingNodeSource& list) { return list.count > 0 && list.nodes && list.bounds; }

}  // namespace

// With starts 0, 256 and 512 and kept counts 100, 50 and 10, block 1 moves to 100..149, block 2 to
// 150..159, and the answer is 160.
size_t CompactBlockSurvivors(int32_t* indices, const BlockRange* blocks, const size_t* kept, int blockCount) {
  size_t total = blockCount > 0 ? kept[0] : 0;
  for (int b = 1; b < blockCount; ++b) {
    const int32_t* from = indices + blocks[b].startIndex;
    // Copying upwards matters because the ranges may overlap: the target stays at or below the
    // source while earlier blocks keep no more than their size.
    for (size_t i = 0; i < kept[b]; ++i) indices[total + i] = from[i];
    total += kept[b];
  }
  return total;
}

int PrepareRendererCullingBlocks(BlockRange* blocks, int count, int workerCount) {
  return SplitWorkIntoBlocks(blocks, count, ComputeJobCount(count, kMinimumRenderersPerCullingJob, workerCount));
}

int CountNonEmptyRendererLists(const CullingParameters& parameters) {
  int count = 0;
  for (const CullingNodeSource& list : parameters.sources) count += ListHasRenderers(list) ? 1 : 0;
  return count;
}

void ScheduleRendererCullingJobs(JobCompletionToken& jobFence, const JobCompletionToken& dependency,
                                 const CullingParameters& parameters, CullResults& results, JobQueue* queue) {
  jobFence.Reset();
  const int lists = CountNonEmptyRendererLists(parameters);
  if (lists == 0) return;
  JobBatch batch(queue);
  // The batch is told how many parallel-fors to expect, so the loop must skip lists by the same
  // test that counted them.
  if (queue) batch.Begin(lists);
  for (int32_t s = 0; s < kCullingNodeSourceCount; ++s) {
    const CullingNodeSource& list = parameters.sources[s];
    if (!ListHasRenderers(list)) continue;
    auto* data = NewWithLabel<RendererCullingJobData>(kMemTempJobAlloc);
    data->parameters = &parameters;
    data->list = &list;
    data->output = &results.surviving[s];
    data->listIndex = s;
    // Full size up front, since blocks write through data() and the array must not move while they
    // run.
    data->output->resize_uninitialized(list.count);
    data->blockCount = PrepareRendererCullingBlocks(data->blocks, int(list.count), queue ? queue->GetWorkerCount() : 0);
    if (queue) {
      // From here the record belongs to the batch, whose completion step deletes it.
      batch.AddParallelFor(&CullRendererBlockJob, data, data->blockCount, dependency, &CombineRendererCullResults);
    } else {
      for (int32_t b = 0; b < data->blockCount; ++b) CullRendererBlockJob(data, unsigned(b));
      CombineRendererCullResults(data);
    }
  }
  if (!queue) return;
  batch.Submit();
  jobFence = batch.GetToken();
}

void LightingCullingServices::PrepareCulling(Camera& camera, CullingParameters& parameters) {
  m_Camera = &camera;
  SceneNodeCullingServices::PrepareCulling(camera, parameters);
}

JobCompletionToken LightingCullingServices::ScheduleSceneCullingJobs(const CullingParameters& parameters,
                                                                     CullResults& results) {
  if (CullingGroups* groups = GetCullingGroups())
    groups->UpdateForCamera(parameters, m_Camera ? m_Camera->GetInstanceID() : 0);
  JobCompletionToken fence;
  ScheduleRendererCullingJobs(fence, JobCompletionToken(), parameters, results);
  return fence;
}

void LightingCullingServices::CullLightsAndShadows(const CullingParameters& parameters, CullResults& results) {
  SceneNodeCullingServices::CullLightsAndShadows(parameters, results);
  if (!m_Camera) return;
  CameraActiveLights& state = GetResultsLightingState(results);
  const ShadowSetupSettings settings = Shadows::GetSettings();
  Shadows::PrepareCullData(Shadows::GetCameraValues(*m_Camera), settings, results.replacementShader,
                           results.replacementTag, state.shadowCullData);
  results.shadowCullData = &state.shadowCullData;
  // The shadowed lights: those whose shadows reach the view, and off-screen spot and point
  // lights kept because theirs can.
  const GpuCapabilities& caps = GetGpuCapabilities();
  // The shadowed lights keep the addresses of these elements, so state.lights must not grow or
  // move while they are in use.
  for (const ActiveLight& light : state.lights) {
    if (light.shadowType == 0 || !Shadows::EnabledForLight(light.type, settings, caps)) continue;
    const bool offScreen = light.offScreen && light.inShadowRange;
    if (!light.shadowVisible && !offScreen) continue;
    // Allocated singly because the jobs hold its address and it cannot be copied; the pointer
    // array may grow without moving it.
    auto* shadowed = NewWithLabel<ShadowedLight>(kMemCulling);
    shadowed->light = &light;
    shadowed->offScreen = !light.shadowVisible;
    state.shadowedLights.push_back(shadowed);
  }
  Shadows::PrepareLightData(state.shadowedLights.data(), state.shadowedLights.size(), state.shadowCullData, parameters);
}
