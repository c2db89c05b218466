#pragma once
// The surface inputs of a system in this kit: an albedo buffer and an emissive buffer hold one
// RGBA float colour per input point; the dynamic material workspace holds, per material
// cluster, its 32-byte key, whether its emission is dynamic and its emissive colour. Buffers
// live in memory the host allocates (sizes from the Calc functions) and are built in place.

#include <cstddef>
#include <cstdint>

#include "Platform/Enlighten/GeoContainers.h"

namespace Enlighten {

struct AlbedoBuffer {
  int32_t pointCount;
  int32_t reserved[3];
  float* Colours() { return reinterpret_cast<float*>(this + 1); }
  const float* Colours() const { return reinterpret_cast<const float*>(this + 1); }
};
struct EmissiveBuffer {
  int32_t pointCount;
  int32_t reserved[3];
  float* Colours() { return reinterpret_cast<float*>(this + 1); }
  const float* Colours() const { return reinterpret_cast<const float*>(this + 1); }
};
struct DynamicMaterialCluster {
  uint8_t key[32];
  int32_t dynamicEmission;
  float emissive[3];
};
struct DynamicMaterialWorkspace {
  int32_t clusterCount;
  int32_t reserved[3];
  DynamicMaterialCluster* Clusters() { return reinterpret_cast<DynamicMaterialCluster*>(this + 1); }
  const DynamicMaterialCluster* Clusters() const { return reinterpret_cast<const DynamicMaterialCluster*>(this + 1); }
};

/// Material clusters of the material data (32-byte keys).
int32_t GetMaterialClusterCount(const ClusterAlbedoWorkspaceMaterialData* data);

size_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
/// White for every point; null without a workspace or memory.
AlbedoBuffer* CreateAlbedoBuffer(void* memory, const InputWorkspace* workspace);
size_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
/// Black for every point.
EmissiveBuffer* CreateEmissiveBuffer(void* memory, const InputWorkspace* workspace);
size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data);
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(void* memory, const ClusterAlbedoWorkspaceMaterialData* data);
size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data);

/// Each point's colour becomes the mean of the RGBA8 texels (width x height of the output
/// size) that the core maps to it; points no texel shows keep theirs. False on a size mismatch.
bool InitialiseAlbedoBufferFromTexture(const RadSystemCore* core, const uint8_t* rgba8, int32_t width, int32_t height,
                                       AlbedoBuffer* buffer);
bool InitialiseEmissiveBufferFromTexture(const RadSystemCore* core, const uint8_t* rgba8, int32_t width, int32_t height,
                                         float scale, EmissiveBuffer* buffer);
/// Marks the clusters with this key as having a dynamic emissive colour; false when none has it.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace, const uint8_t key[32]);
/// Sets the emissive colour of the dynamic clusters with this key; false when none matched.
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const uint8_t key[32], const float colour[3]);
/// Albedo of dynamic materials is not animated in this kit: the buffer stays as it is.
bool UpdateAlbedoBuffer(const DynamicMaterialWorkspace* workspace, const InputWorkspace* input, AlbedoBuffer* buffer);
/// Points of dynamic clusters take their cluster's emissive colour.
bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace* workspace, const InputWorkspace* input,
                          EmissiveBuffer* buffer);

/// The lit colour of point i from a lighting copy (CopyInputLightingBufferInfo): RGB.
bool GetInputWorkspaceLitDebugPoint(const float* litColours, int32_t pointCount, int32_t index, float colour[3]);

}  // namespace Enlighten
