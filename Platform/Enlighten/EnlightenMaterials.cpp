/*
 * Builds and fills the per-point surface colours and per-cluster material records that the
 * lighting solve reads. The host asks a Calc function for a size, allocates, and passes the memory
 * to the matching Create function, which lays a 16-byte header and its array into it. Albedo and
 * emission can then be averaged from textures through the core's texel-to-point map. For changing
 * emission, a cluster is first marked dynamic by key, then given a colour, and
 * UpdateEmissiveBuffer copies that colour to the cluster's points.
 */
#include "Platform/Enlighten/EnlightenMaterials.h"

#include <cstring>
#include <vector>

namespace Enlighten {
namespace {

// A 16-byte header plus four floats per point: 10 points take 16 + 10 * 16 = 176 bytes.
size_t PointBufferSize(const InputWorkspace* workspace) {
  if (!workspace) return 0;
  return 16 + size_t(GetNumberOfPointsInInputWorkspace(workspace)) * 16;
}

// Alpha is 1 whatever the value, so black is 0, 0, 0, 1.
void FillColours(float* colours, int32_t count, float value) {
  for (int32_t i = 0; i < count; ++i) {
    colours[i * 4 + 0] = colours[i * 4 + 1] = colours[i * 4 + 2] = value;
    colours[i * 4 + 3] = 1.0f;
  }
}

/// Means of the texels each point shows; points no texel shows are left alone.
bool AverageTexelsPerPoint(const RadSystemCore* core, const uint8_t* rgba8, int32_t width, int32_t height, float scale,
                           int32_t pointCount, float* colours) {
  if (!core || !rgba8 || width != core->header.outputWidth || height != core->header.outputHeight) return false;
  const int32_t* points = GetTexelPoints(*core);
  if (!points) return false;
  // Summed in double, so that many small texel values add up with little rounding loss.
  std::vector<double> sums(size_t(pointCount) * 3, 0.0);
  std::vector<int32_t> counts(size_t(pointCount), 0);
  for (int64_t t = 0; t < int64_t(width) * height; ++t) {
    const int32_t p = points[t];
    // Texels that map to no point, or to one beyond the buffer, are left out of the means.
    if (p < 0 || p >= pointCount) continue;
    for (int c = 0; c < 3; ++c) sums[size_t(p) * 3 + size_t(c)] += rgba8[t * 4 + c] / 255.0;
    ++counts[size_t(p)];
  }
  for (int32_t p = 0; p < pointCount; ++p) {
    if (counts[size_t(p)] == 0) continue;
    // Only RGB is written. Two texels with red 255 and 0 average to 0.5, and a scale of 2 stores
    // 1.0.
    for (int c = 0; c < 3; ++c) colours[p * 4 + c] = float(sums[size_t(p) * 3 + size_t(c)] / counts[size_t(p)]) * scale;
  }
  return true;
}

}  // namespace

// Whole 32-byte keys only: a 70-byte block counts as 2 clusters. Missing data or an empty block
// pointer gives 0.
int32_t GetMaterialClusterCount(const ClusterAlbedoWorkspaceMaterialData* data) {
  return data && data->blocks[0].data ? data->blocks[0].length / 32 : 0;
}

size_t CalcAlbedoBufferSize(const InputWorkspace* workspace) { return PointBufferSize(workspace); }
size_t CalcEmissiveBufferSize(const InputWorkspace* workspace) { return PointBufferSize(workspace); }

AlbedoBuffer* CreateAlbedoBuffer(void* memory, const InputWorkspace* workspace) {
  if (!memory || !workspace) return nullptr;
  auto* buffer = static_cast<AlbedoBuffer*>(memory);
  // Clears just the header; FillColours then writes the whole array behind it.
  std::memset(buffer, 0, sizeof(*buffer));
  buffer->pointCount = GetNumberOfPointsInInputWorkspace(workspace);
  FillColours(buffer->Colours(), buffer->pointCount, 1.0f);
  return buffer;
}

EmissiveBuffer* CreateEmissiveBuffer(void* memory, const InputWorkspace* workspace) {
  if (!memory || !workspace) return nullptr;
  auto* buffer = static_cast<EmissiveBuffer*>(memory);
  std::memset(buffer, 0, sizeof(*buffer));
  buffer->pointCount = GetNumberOfPointsInInputWorkspace(workspace);
  FillColours(buffer->Colours(), buffer->pointCount, 0.0f);
  return buffer;
}

// Each cluster record is 48 bytes (key 32, flag 4, colour 12), so 3 clusters need 16 + 144 = 160.
size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data) {
  if (!data) return 0;
  return 16 + size_t(GetMaterialClusterCount(data)) * sizeof(DynamicMaterialCluster);
}

DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(void* memory, const ClusterAlbedoWorkspaceMaterialData* data) {
  if (!memory || !data) return nullptr;
  auto* workspace = static_cast<DynamicMaterialWorkspace*>(memory);
  // Zeroing the whole workspace starts each cluster as not dynamic with a black emissive colour;
  // the keys are then copied in, so the material data need not outlive this call for them.
  std::memset(workspace, 0, CalcDynamicMaterialWorkspaceSize(data));
  workspace->clusterCount = GetMaterialClusterCount(data);
  const auto* keys = static_cast<const uint8_t*>(data->blocks[0].data);
  for (int32_t i = 0; i < workspace->clusterCount; ++i) std::memcpy(workspace->Clusters()[i].key, keys + i * 32, 32);
  return workspace;
}

size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data) {
  return size_t(GetMaterialClusterCount(data)) * 4;
}

bool InitialiseAlbedoBufferFromTexture(const RadSystemCore* core, const uint8_t* rgba8, int32_t width, int32_t height,
                                       AlbedoBuffer* buffer) {
  return buffer && AverageTexelsPerPoint(core, rgba8, width, height, 1.0f, buffer->pointCount, buffer->Colours());
}

bool InitialiseEmissiveBufferFromTexture(const RadSystemCore* core, const uint8_t* rgba8, int32_t width, int32_t height,
                                         float scale, EmissiveBuffer* buffer) {
  return buffer && AverageTexelsPerPoint(core, rgba8, width, height, scale, buffer->pointCount, buffer->Colours());
}

// Goes on after a match, so clusters that share a key are all marked. This must come before
// SetMaterialEmissiveColour, which skips unmarked clusters.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace, const uint8_t key[32]) {
  if (!workspace) return false;
  bool found = false;
  for (int32_t i = 0; i < workspace->clusterCount; ++i) {
    DynamicMaterialCluster& cluster = workspace->Clusters()[i];
    if (std::memcmp(cluster.key, key, 32) != 0) continue;
    cluster.dynamicEmission = 1;
    found = true;
  }
  return found;
}

bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const uint8_t key[32], const float colour[3]) {
  if (!workspace) return false;
  bool found = false;
  for (int32_t i = 0; i < workspace->clusterCount; ++i) {
    DynamicMaterialCluster& cluster = workspace->Clusters()[i];
    if (!cluster.dynamicEmission || std::memcmp(cluster.key, key, 32) != 0) continue;
    std::memcpy(cluster.emissive, colour, sizeof(cluster.emissive));
    found = true;
  }
  return found;
}

bool UpdateAlbedoBuffer(const DynamicMaterialWorkspace* workspace, const InputWorkspace* input, AlbedoBuffer* buffer) {
  return workspace && input && buffer;
}

// Points of other clusters keep what they had, for example their texture means. A cluster marked
// dynamic but not yet given a colour turns its points black.
bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace* workspace, const InputWorkspace* input,
                          EmissiveBuffer* buffer) {
  if (!workspace || !input || !buffer) return false;
  const InputPoint* points = GetInputPoints(*input);
  const int32_t count = GetNumberOfPointsInInputWorkspace(input);
  for (int32_t p = 0; p < count && p < buffer->pointCount; ++p) {
    const int32_t c = points[p].cluster;
    if (c < 0 || c >= workspace->clusterCount || !workspace->Clusters()[c].dynamicEmission) continue;
    // 12 bytes are the three colour floats; the point's alpha stays.
    std::memcpy(buffer->Colours() + p * 4, workspace->Clusters()[c].emissive, 12);
  }
  return true;
}

// Lit colours are packed three floats per point, unlike the four of the buffers above: index 2
// reads floats 6 to 8.
bool GetInputWorkspaceLitDebugPoint(const float* litColours, int32_t pointCount, int32_t index, float colour[3]) {
  if (!litColours || index < 0 || index >= pointCount) return false;
  std::memcpy(colour, litColours + index * 3, 12);
  return true;
}

}  // namespace Enlighten
