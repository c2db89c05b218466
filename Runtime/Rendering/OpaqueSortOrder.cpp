/*
 * Decides which of two opaque draws goes first by walking a fixed chain of keys: the first unequal
 * key settles the answer and the later ones are not read. Shaders and materials are compared by
 * instance id, so empty slots take part as well.
 */
#include "Runtime/Rendering/OpaqueSortOrder.h"

#include <cstring>

#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"

namespace {

// An empty slot counts as id 0.
int32_t InstanceIdOf(const Object* object) { return object ? object->GetInstanceID() : 0; }

// The top eight bits of the distance's IEEE-754 pattern: sign, and the exponent but its last bit.
uint32_t DistanceBucket(float distance) {
  uint32_t bits;
  std::memcpy(&bits, &distance, 4);
  // Each bucket spans a factor of four: -2.0 (0xC0000000) and -7.9 share 0xC0, while -8.0 falls in
  // 0xC1. Among negative distances the smaller bucket is the one closer to zero, which agrees with
  // the larger-first tie-break on sortDistance below.
  return bits >> 24;
}

}  // namespace

bool CompareOpaqueRenderObjects(const OpaqueSortOptions& options, const RenderObjectData& a, const RenderObjectData& b,
                                const OpaquePassKeys& passA, const OpaquePassKeys& passB) {
  if (a.globalSortKey != b.globalSortKey) return a.globalSortKey < b.globalSortKey;
  if (a.queue != b.queue) return a.queue < b.queue;
  if (passA.firstPass != passB.firstPass) return passA.firstPass;
  if (options.frontToBack) {
    const uint32_t bucketA = DistanceBucket(a.sortDistance), bucketB = DistanceBucket(b.sortDistance);
    if (bucketA != bucketB) return bucketA < bucketB;
  }
  if (a.lightmapIndices != b.lightmapIndices) return a.lightmapIndices < b.lightmapIndices;
  if (a.staticBatchIndex != b.staticBatchIndex) return a.staticBatchIndex > b.staticBatchIndex;
  if (options.shaderBeforeMaterial) {
    const int32_t shaderA = InstanceIdOf(a.shader), shaderB = InstanceIdOf(b.shader);
    if (shaderA != shaderB) return shaderA < shaderB;
  }
  const int32_t materialA = InstanceIdOf(a.material), materialB = InstanceIdOf(b.material);
  if (materialA != materialB) return materialA < materialB;
  if (passA.passIndex != passB.passIndex) return passA.passIndex < passB.passIndex;
  if (a.sortDistance != b.sortDistance) return a.sortDistance > b.sortDistance;
  if (a.canvasSortKey != b.canvasSortKey) return a.canvasSortKey > b.canvasSortKey;
  // Equal indices give false, so a draw never sorts before itself.
  return passA.recordIndex < passB.recordIndex;
}
