/*
 * Builds, for a list of visible renderers, the lights that reach each one, sorted by descending
 * score. The calling thread splits the renderers into blocks and marks those that need lights;
 * each block then tests and scores lights into its own pair list, and a final step joins the lists
 * into one pair array with an offset table. With a queue the blocks run as jobs, so the renderers
 * and both output arrays must stay alive and untouched until the fence has been waited for.
 */
#include "Runtime/Rendering/PerObjectLights.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"

namespace {

constexpr int kMaxLightJobs = 16;
constexpr int32_t kRenderQueueTransparentFrom = 2500;

// One contiguous run of renderers. Its private pair list lets blocks append without locking.
struct LightJob {
  int32_t start = 0;
  int32_t count = 0;
  dynamic_array<PerObjectLightPair> pairs = dynamic_array<PerObjectLightPair>(kMemTempJobAlloc);
};

// State shared by the blocks, freed by CombineLights. Blocks write only their own job, their own
// offsets entries and their own renderer records.
struct LightJobData {
  VisibleRendererRecord* renderers = nullptr;
  size_t rendererCount = 0;
  ActiveLightList lights;
  PerObjectLightSettings settings;
  dynamic_array<uint32_t> needsLights = dynamic_array<uint32_t>(kMemTempJobAlloc);
  dynamic_array<int32_t> offsets = dynamic_array<int32_t>(kMemTempJobAlloc);
  LightJob jobs[kMaxLightJobs];
  int jobCount = 0;
  dynamic_array<PerObjectLightPair>* outPairs = nullptr;
  dynamic_array<int32_t>* outOffsets = nullptr;
};

// One bit per renderer in 32-bit words: renderer 37 is bit 5 of word 1.
bool NeedsBit(const LightJobData& data, size_t i) { return (data.needsLights[i >> 5] >> (i & 31)) & 1u; }

/// Whether a material makes its renderer need per-object lights on a deferred kind of path.
bool MaterialNeedsLights(Material& material, int32_t path) {
  // Strictly above the limit: queue 2500 still goes on to the shader check, 2501 needs lights at
  // once.
  if (material.GetRenderQueue() > kRenderQueueTransparentFrom) return true;
  Shader* shader = material.GetShader();
  const Glintform::LoadedShader* loaded = shader ? shader->GetLoadedShader() : nullptr;
  if (!loaded) return true;
  // Light-mode groups: 3 light pre-pass, 4 deferred.
  return loaded->renderPathSubShaders[path == 2 ? 3 : 4] < 0;
}

bool RendererNeedsLights(const BaseRenderer& renderer, int32_t path) {
  for (int32_t slot = 0; slot < renderer.GetMaterialCount(); ++slot) {
    Material* material = PPtr<Material>(renderer.GetMaterial(slot)).Dereference();
    // An empty slot is judged by the default material; one material that needs lights is enough
    // for the whole renderer.
    if (!material) material = Material::GetDefault();
    if (material && MaterialNeedsLights(*material, path)) return true;
  }
  return false;
}

bool SpotReaches(const ActiveLight& light, const VisibleRendererRecord& r) {
  const Vector3f d = light.bounds.GetCenter() - r.worldAABB.GetCenter();
  const Vector3f e = light.bounds.GetExtent() + r.worldAABB.GetExtent();
  // Cheap rejection by world-space boxes before any matrix is built; boxes that merely touch do
  // not count as overlapping.
  if (!(std::fabs(d.x) < e.x && std::fabs(d.y) < e.y && std::fabs(d.z) < e.z)) return false;
  Matrix4x4f projection;
  // The near plane scales with the range but stays at least 0.0001: range 50 gives 0.0005, range 5
  // gives 0.0001.
  projection.SetPerspectiveCotan(light.spotCotangent, std::max(light.range * 0.00001f, 0.0001f), light.range);
  Matrix4x4f flip;
  flip.SetScale(Vector3f(1, 1, -1));
  Plane planes[6];
  // Including localToWorld puts the planes in the renderer's local space, so its local box can be
  // tested directly.
  ExtractFrustumPlanes(projection * flip * light.worldToLight * r.localToWorld, planes);
  return IntersectAABBFrustum(r.localAABB, planes);
}

bool PointReaches(const ActiveLight& light, const VisibleRendererRecord& r) {
  return SphereIntersectsAABB(r.worldAABB, light.sphere) &&
         IntersectTransformedAABBSphere(r.localAABB, r.localToWorld, r.transformType, light.sphere);
}

// Ranks a light for one renderer. Type 1 has no distance falloff; the others fade with the squared
// distance to the box centre: importance 1, range 10 and distance 2 give 1 / (1 + 25 * 4 / 100) =
// 0.5. The render-mode offset of 1000 is added last, so the falloff does not scale it.
float Score(const ActiveLight& light, const VisibleRendererRecord& r) {
  float score = light.importance;
  if (light.type == 1) {
    if (light.shadowType != 0) score *= 16.0f;
  } else {
    const float d2 = SqrMagnitude(r.worldAABB.GetCenter() - light.position);
    const float range2 = light.range * light.range;
    score *= 1.0f / (1.0f + 25.0f * d2 / (range2 > 0.0f ? range2 : 1e-20f));
  }
  if (light.renderMode == 1) score += 1000.0f;
  if (light.renderMode == 2) score -= 1000.0f;
  return score;
}

}  // namespace

bool IsLightmappedForLights(const BaseRenderer& renderer, const PerObjectLightSettings& settings) {
  if (renderer.GetLightmapIndex() < 0xFFFE) return true;
  // Indirect light from real-time global illumination counts as lightmapped on the paths that
  // light objects per pass, when the data it needs is loaded and the renderer has no lightmap.
  if (settings.renderingPath == 0 || renderer.GetRealtimeLightmapIndex() < 0xFFFE) return false;
  const uint8_t mode = renderer.GetGIMode();
  return (mode == 1 && settings.hasGIProbeSets) || (mode == 2 && settings.hasGISystems);
}

namespace {

void LightBlock(void* userData, unsigned index) {
  auto* data = static_cast<LightJobData*>(userData);
  LightJob& job = data->jobs[index];
  const ActiveLightList& lights = data->lights;
  const int32_t lightCount = lights.GetCount();
  for (int32_t k = 0; k < job.count; ++k) {
    const size_t i = size_t(job.start + k);
    VisibleRendererRecord& r = data->renderers[i];
    // Relative to this block's pair list until CombineLights rebases it. It is written before the
    // skip below, so a skipped renderer still gets a valid, empty range.
    data->offsets[i] = int32_t(job.pairs.size());
    r.lateGroup = 0;
    if (!NeedsBit(*data, i) || !r.renderer) continue;
    const uint32_t layerBit = 1u << (r.renderer->GetLayer() & 31);
    const bool lightmapped = IsLightmappedForLights(*r.renderer, data->settings);
    const size_t first = job.pairs.size();
    bool late = false;
    // Lights are stored group after group, and groupEnd is the index just past the current group.
    // With counts 1, 2, 0, 3, light 3 moves the end from 3 over the empty group to 6, landing in
    // group 3.
    int32_t group = 0, groupEnd = lights.groupCounts[0];
    for (int32_t l = 0; l < lightCount; ++l) {
      while (l >= groupEnd && group < 4) groupEnd += lights.groupCounts[++group];
      const ActiveLight& light = lights.lights[l];
      if (lightmapped && light.bakeMode == 1) continue;
      if (!(light.cullingMask & layerBit)) continue;
      // Group 0 reaches every renderer without a bounds test; groups 1 and 3 take the spot test, 2
      // and 4 the point test.
      const bool reaches = group == 0                   ? true
                           : (group == 1 || group == 3) ? SpotReaches(light, r)
                                                        : PointReaches(light, r);
      if (!reaches) continue;
      job.pairs.push_back(PerObjectLightPair{l, Score(light, r)});
      if (group >= 3) late = true;
    }
    // Sorts only the pairs this renderer just added; those of earlier renderers in the block stay
    // in place.
    std::sort(job.pairs.begin() + ptrdiff_t(first), job.pairs.end(),
              [](const PerObjectLightPair& a, const PerObjectLightPair& b) { return a.score > b.score; });
    r.lateGroup = late ? 1 : 0;
  }
}

void CombineLights(void* userData) {
  auto* data = static_cast<LightJobData*>(userData);
  size_t total = 0;
  for (int j = 0; j < data->jobCount; ++j) total += data->jobs[j].pairs.size();
  dynamic_array<PerObjectLightPair>& pairs = *data->outPairs;
  dynamic_array<int32_t>& offsets = *data->outOffsets;
  pairs.clear();
  pairs.reserve(total);
  offsets.resize_uninitialized(data->rendererCount + 1);
  for (int j = 0; j < data->jobCount; ++j) {
    const LightJob& job = data->jobs[j];
    const int32_t base = int32_t(pairs.size());
    // Shifts block offsets by the pairs already joined: after a block with 7 pairs, local offsets
    // 0 and 3 become 7 and 10.
    for (int32_t k = 0; k < job.count; ++k)
      offsets[size_t(job.start + k)] = data->offsets[size_t(job.start + k)] + base;
    for (const PerObjectLightPair& pair : job.pairs) pairs.push_back(pair);
  }
  // The extra last entry closes the final range, so renderer i owns the pairs from offsets[i] up
  // to offsets[i + 1].
  offsets[data->rendererCount] = int32_t(pairs.size());
  DeleteWithLabel(data, kMemTempJobAlloc);
}

}  // namespace

void CullPerObjectLights(VisibleRendererRecord* renderers, size_t rendererCount, const ActiveLightList& lights,
                         const PerObjectLightSettings& settings, dynamic_array<PerObjectLightPair>& pairs,
                         dynamic_array<int32_t>& offsets, JobCompletionToken& fence, JobQueue* queue) {
  const int32_t lightCount = lights.GetCount();
  // With nothing to cull, the outputs and the fence are left as they were.
  if (rendererCount == 0 || lightCount <= 0 || !lights.lights) return;
  auto* data = NewWithLabel<LightJobData>(kMemTempJobAlloc);
  data->renderers = renderers;
  data->rendererCount = rendererCount;
  data->lights = lights;
  data->settings = settings;
  data->outPairs = &pairs;
  data->outOffsets = &offsets;
  data->offsets.resize_uninitialized(rendererCount);

  // One unit per 500 light-renderer tests, rounded up, sets the smallest block size: 20 lights and
  // 1000 renderers make 40 units, so at least 25 renderers per block.
  const int units = int((int64_t(lightCount) * int64_t(rendererCount) + 499) / 500);
  const int minimum = std::max(1, int(rendererCount) / std::max(units, 1));
  BlockRange ranges[kMaxLightJobs];
  data->jobCount = queue ? PrepareBlockRanges(ranges, int(rendererCount), minimum)
                         : SplitWorkIntoBlocks(ranges, int(rendererCount), 1);
  for (int j = 0; j < data->jobCount; ++j) {
    data->jobs[j].start = int32_t(ranges[j].startIndex);
    data->jobs[j].count = int32_t(ranges[j].rangeSize);
    data->jobs[j].pairs.reserve(size_t(5 * ranges[j].rangeSize));
  }

  data->needsLights.resize_initialized((rendererCount + 31) / 32, 0u);
  // Paths 0 and 1 mark all renderers without looking at materials. The bits are finished before
  // any block starts, because blocks share words and only read them.
  const bool everyRenderer = settings.renderingPath == 0 || settings.renderingPath == 1;
  for (size_t i = 0; i < rendererCount; ++i) {
    const bool needs =
        everyRenderer || (renderers[i].renderer && RendererNeedsLights(*renderers[i].renderer, settings.renderingPath));
    if (needs) data->needsLights[i >> 5] |= 1u << (i & 31);
  }

  if (queue) {
    queue->SubmitParallelForJob(fence, &LightBlock, data, data->jobCount, &CombineLights);
  } else {
    for (int j = 0; j < data->jobCount; ++j) LightBlock(data, unsigned(j));
    CombineLights(data);
  }
}
