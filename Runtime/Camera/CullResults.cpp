/*
 * Turns the culling services' output into what the render loop draws. CullScene schedules the
 * services' jobs, which fill the surviving index lists, and chains PrepareVisibleNodes behind them
 * to build the visible nodes and note renderers that need a callback. Meanwhile the calling thread
 * culls lights and invokes the engine's culling hooks. Once the conversion is done, it sends the
 * messages, calls the visibility hooks and copies the transforms. The installed services and the
 * hook table are shared by every cull.
 */
#include "Runtime/Camera/CullResults.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/MessageRegistry.h"

namespace {

SceneCullingServices s_NeutralCullingServices;
// Not null at any time: SetSceneCullingServices swaps null for the neutral object, so CullScene
// calls through it unchecked.
SceneCullingServices* s_CullingServices = &s_NeutralCullingServices;

constexpr int kMaxHooksPerType = 8;
// The hooks of a type are packed at the front of its row and the free slots behind them are null.
// HasRendererVisibilityHooks relies on this, as it looks at slot 0 alone.
RendererVisibilityHook s_Hooks[kRendererTypeCount][kMaxHooksPerType] = {};

constexpr int kMinimumIndicesPerBlock = 500;
constexpr int kMaxBlocks = 16;

/// The visible-node conversion of one cull: which indices of each block need a second look
/// (a script callback or a type with hooks).
struct VisibleNodeJobData {
  const CullingParameters* parameters = nullptr;
  CullResults* results = nullptr;
  bool typeHasHooks[kRendererTypeCount] = {};
  // Where each source begins in visibleNodes, a running sum of the surviving counts: counts of 3,
  // 0, 2, 0, 0 give starts of 0, 3, 3, 5, 5.
  size_t sourceStart[kCullingNodeSourceCount] = {};
  BlockRange blocks[kCullingNodeSourceCount][kMaxBlocks] = {};
  int blockCount[kCullingNodeSourceCount] = {};
  int32_t currentSource = 0;
  // One list per block, so that blocks running in parallel never append to the same array. The
  // entries are positions in the source's surviving list, not node indices.
  dynamic_array<int32_t> noted[kCullingNodeSourceCount][kMaxBlocks];
};

bool NeedsSecondLook(const VisibleNodeJobData& data, const SceneNode& node) {
  if (node.flags & 1u) return true;
  const uint8_t type = node.renderer ? node.renderer->GetRendererType() : 0;
  return type < kRendererTypeCount && data.typeHasHooks[type];
}

struct BlockJob {
  VisibleNodeJobData* data;
  int32_t source;
};

// Converts one block of a source's surviving indices. Blocks may run at the same time without a
// lock because each writes just the visible nodes of its own range and its own noted list.
void PrepareVisibleNodesBlock(void* userData, unsigned blockIndex) {
  BlockJob& job = *static_cast<BlockJob*>(userData);
  VisibleNodeJobData& data = *job.data;
  const int32_t source = job.source;
  const CullingNodeSource& nodes = data.parameters->sources[source];
  const dynamic_array<int32_t>& indices = data.results->surviving[source];
  const BlockRange& range = data.blocks[source][blockIndex];
  dynamic_array<int32_t>& noted = data.noted[source][blockIndex];
  // Position i of a source lands in slot sourceStart + i, so the output order doesn't depend on
  // which block finishes first.
  VisibleNode* visible = data.results->visibleNodes.data() + data.sourceStart[source];
  for (int64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i) {
    const SceneNode& node = nodes.nodes[indices[size_t(i)]];
    if (NeedsSecondLook(data, node)) noted.push_back(int32_t(i));
    visible[i].renderer = node.renderer;
    // The LOD side computes the fade; a node outside LOD groups has none.
    const CullingParameters& p = *data.parameters;
    // Group 0 means no LOD group, and the upper bound keeps the group inside the mask and fade
    // arrays: with a lodMaskCount of 4, groups 1 to 3 can fade.
    const bool fades = p.lodFades && p.computeLODFade && node.lodGroup != 0 && node.lodGroup < p.lodMaskCount;
    visible[i].lodFade = fades ? p.computeLODFade(node.lodGroup, node.lodIndexMask, p.lodMasks, p.lodFades) : 0.0f;
  }
}

// Runs as a job after culling, or directly from CullScene when there is no queue. It splits each
// source into blocks, waits for them, then gathers what they noted into the shared result lists.
void PrepareVisibleNodes(void* userData) {
  VisibleNodeJobData& data = *static_cast<VisibleNodeJobData*>(userData);
  CullResults& results = *data.results;
  size_t total = 0;
  for (int s = 0; s < kCullingNodeSourceCount; ++s) {
    data.sourceStart[s] = total;
    total += results.surviving[s].size();
  }
  // The array gets its full size before a block starts, since the blocks write through raw
  // pointers that a later resize could leave dangling.
  results.visibleNodes.resize_initialized(total, VisibleNode());
  // Hook presence is read once per type, so that the blocks and the gathering loop below decide by
  // the same answers.
  for (int t = 0; t < kRendererTypeCount; ++t) data.typeHasHooks[t] = HasRendererVisibilityHooks(t);

  // The blocks use these through pointers into this stack frame, so the function must not return
  // before the wait below.
  BlockJob jobs[kCullingNodeSourceCount];
  JobCompletionToken tokens[kCullingNodeSourceCount];
  JobQueue* queue = GetJobQueue();
  for (int s = 0; s < kCullingNodeSourceCount; ++s) {
    const int count = int(results.surviving[s].size());
    // An empty source keeps a block count of 0 and an empty token, which makes the wait and the
    // gathering loop pass over it.
    if (count == 0) continue;
    data.blockCount[s] = PrepareBlockRanges(data.blocks[s], count, kMinimumIndicesPerBlock);
    for (int b = 0; b < data.blockCount[s]; ++b) data.noted[s][b] = dynamic_array<int32_t>(kMemCulling);
    jobs[s] = BlockJob{&data, s};
    if (queue) {
      queue->SubmitParallelForJob(tokens[s], &PrepareVisibleNodesBlock, &jobs[s], data.blockCount[s]);
    } else {
      for (int b = 0; b < data.blockCount[s]; ++b) PrepareVisibleNodesBlock(&jobs[s], unsigned(b));
    }
  }
  for (int s = 0; s < kCullingNodeSourceCount; ++s)
    if (queue && !tokens[s].IsEmpty()) queue->WaitForJobCompletion(tokens[s]);

  // Gathering runs on one thread after the waits, so the shared lists need no lock. It goes by
  // source, then block, then position, which keeps the lists' order independent of job timing.
  for (int s = 0; s < kCullingNodeSourceCount; ++s) {
    const CullingNodeSource& nodes = data.parameters->sources[s];
    for (int b = 0; b < data.blockCount[s]; ++b) {
      for (int32_t position : data.noted[s][b]) {
        const SceneNode& node = nodes.nodes[results.surviving[s][size_t(position)]];
        // A renderer can enter both lists: the flag and the hooks of its type are tested
        // separately.
        if (node.flags & 1u) results.willRenderObjects.push_back(node.renderer);
        const uint8_t type = node.renderer->GetRendererType();
        if (type < kRendererTypeCount && data.typeHasHooks[type])
          results.rendererTypeLists[type].push_back(node.renderer);
      }
    }
  }
}

void SendWillRenderObject(CullResults& results) {
  RendererRegistry* registry = GetRendererRegistry();
  // Registration stays locked while the messages go out; CullScene runs the pending registrations
  // as its last step.
  if (registry) registry->LockRegistration();
  for (BaseRenderer* renderer : results.willRenderObjects)
    if (Component* component = renderer->GetOwnerComponent()) component->SendMessage(kOnWillRenderObject);
  if (registry) registry->UnlockRegistration();
}

}  // namespace

void SetCullingPlanes(CullingParameters& parameters, const Plane* planes, int32_t count) {
  // Planes beyond the twelfth are dropped and a negative count becomes 0.
  count = std::clamp(count, 0, kMaxCullingPlanes);
  for (int32_t i = 0; i < count; ++i) parameters.planes[i] = planes[i];
  parameters.planeCount = count;
  // With no planes the transposed copy keeps its old contents, as there is no last plane to
  // repeat; readers must go by planeCount.
  if (count == 0) return;
  for (int32_t group = 0; group < kMaxCullingPlanes / 4; ++group) {
    for (int32_t lane = 0; lane < 4; ++lane) {
      // The index stops at the last plane, so unused lanes hold a copy that cannot change the
      // outcome of testing against all planes. Six planes fill the groups as 0 1 2 3, 4 5 5 5 and
      // 5 5 5 5.
      const Plane& p = planes[std::min(group * 4 + lane, count - 1)];
      parameters.transposedPlanes[group][0][lane] = p.normal.x;
      parameters.transposedPlanes[group][1][lane] = p.normal.y;
      parameters.transposedPlanes[group][2][lane] = p.normal.z;
      parameters.transposedPlanes[group][3][lane] = p.distance;
    }
  }
}

CullResults::CullResults() : visibleNodes(kMemCulling), willRenderObjects(kMemCulling), activeLights(kMemCulling) {
  for (auto& list : surviving) list = dynamic_array<int32_t>(kMemCulling);
  for (auto& list : rendererTypeLists) list = dynamic_array<BaseRenderer*>(kMemCulling);
}

CullResults::~CullResults() {
  // Jobs may still be using these results and the lighting state, so the wait comes before the
  // release and before the members are destroyed.
  WaitForPendingJobs();
  if (releaseLightingState && lightingState) releaseLightingState(lightingState);
}

void CullResults::WaitForPendingJobs() {
  JobQueue* queue = GetJobQueue();
  for (JobCompletionToken* token : {&cullingToken, &visibleNodeToken, &shadowCasterToken}) {
    if (token->IsEmpty()) continue;
    if (queue) queue->WaitForJobCompletion(*token);
    // A token is reset once waited for, so a repeated call, such as the destructor's, skips it.
    token->Reset();
  }
}

// Takes the first free slot, which keeps registration order. The call has no effect for a null
// hook, a type out of range or a full row. A hook added twice takes two slots and is called twice.
void AddRendererVisibilityHook(int32_t rendererType, RendererVisibilityHook hook) {
  if (rendererType < 0 || rendererType >= kRendererTypeCount || !hook) return;
  for (RendererVisibilityHook& slot : s_Hooks[rendererType])
    if (!slot) {
      slot = hook;
      return;
    }
}

void RemoveRendererVisibilityHook(int32_t rendererType, RendererVisibilityHook hook) {
  if (rendererType < 0 || rendererType >= kRendererTypeCount) return;
  RendererVisibilityHook* hooks = s_Hooks[rendererType];
  // Drops every copy of the hook and moves the later ones down in order. The tail may still hold
  // old pointers after that, so the fill clears it to keep the row packed.
  RendererVisibilityHook* end = std::remove(hooks, hooks + kMaxHooksPerType, hook);
  std::fill(end, hooks + kMaxHooksPerType, nullptr);
}

bool HasRendererVisibilityHooks(int32_t rendererType) {
  return rendererType >= 0 && rendererType < kRendererTypeCount && s_Hooks[rendererType][0] != nullptr;
}

void CallRendererVisibilityHooks(int32_t rendererType, BaseRenderer* const* renderers, size_t count, Camera& camera) {
  if (count == 0 || !HasRendererVisibilityHooks(rendererType)) return;
  for (RendererVisibilityHook hook : s_Hooks[rendererType])
    if (hook) hook(renderers, count, camera);
}

SceneCullingServices::~SceneCullingServices() = default;

// The neutral version schedules nothing and leaves the surviving lists as they are; its empty
// token tells CullScene there is nothing to wait for.
JobCompletionToken SceneCullingServices::ScheduleSceneCullingJobs(const CullingParameters&, CullResults&) {
  return JobCompletionToken();
}

SceneCullingServices& GetSceneCullingServices() { return *s_CullingServices; }
void SetSceneCullingServices(SceneCullingServices* services) {
  s_CullingServices = services ? services : &s_NeutralCullingServices;
}

void CullScene(const CullingParameters& parameters, Camera& camera, CullResults& results) {
  SceneCullingServices& services = GetSceneCullingServices();
  JobQueue* queue = GetJobQueue();
  // This thread waits for every culling job below and runs what it waits for: a group of one
  // job wakes no worker, which would only find it taken.
  JobHelpingScope helping(queue);
  results.cullingToken = services.ScheduleSceneCullingJobs(parameters, results);

  // Lives on the heap until the conversion has finished. It points to the parameters and results,
  // so both must stay in place for that long.
  VisibleNodeJobData* data = NewWithLabel<VisibleNodeJobData>(kMemTempJobAlloc);
  data->parameters = &parameters;
  data->results = &results;
  if (queue) {
    // The conversion depends on the culling token because it reads the surviving lists that those
    // jobs write.
    queue->SubmitJobAfter(results.visibleNodeToken, &PrepareVisibleNodes, data, results.cullingToken);
  }

  // Lights are culled on this thread while the scene jobs run.
  if (parameters.cullShadowCasters) services.CullLightsAndShadows(parameters, results);

  // The engine's culling hooks see the culling output while the visible-node job may run.
  if (queue && !results.cullingToken.IsEmpty()) queue->WaitForJobCompletion(results.cullingToken);
  GetEngineEventCallbacks().cullingHooks.Invoke(results, parameters);
  if (queue) {
    queue->WaitForJobCompletion(results.visibleNodeToken);
  } else {
    // Without a queue the conversion runs here, after the culling hooks, and handles its blocks
    // inline.
    PrepareVisibleNodes(data);
  }
  DeleteWithLabel(data, kMemTempJobAlloc);

  // Must follow the wait above: the conversion fills the list of renderers to notify as well as
  // the per-type lists used next.
  SendWillRenderObject(results);

  for (int32_t type = 0; type < kRendererTypeCount; ++type) {
    const dynamic_array<BaseRenderer*>& list = results.rendererTypeLists[type];
    CallRendererVisibilityHooks(type, list.data(), list.size(), camera);
  }

  for (VisibleNode& node : results.visibleNodes) {
    if (!node.renderer) continue;
    // Transforms are read after the messages and visibility hooks, so the copies reflect what
    // those callbacks changed.
    node.transform = node.renderer->GetTransformInfo();
  }
  // Renderers that became drawable during the cull join the registry now.
  RunPendingRendererRegistrations(false);
}
