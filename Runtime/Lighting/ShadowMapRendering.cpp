#include "Runtime/Lighting/ShadowMapRendering.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Lighting/ShadowMapJob.h"

namespace Shadows {

RectInt GetCascadeTileViewport(const ShadowMapJobHeader& job, int32_t row, int32_t column) {
  RectInt rect{column * job.tileWidth, row * job.tileHeight, job.tileWidth, job.tileHeight};
  if (job.cascadeCount == 1) rect = RectInt{rect.x + 1, rect.y + 1, rect.width - 2, rect.height - 2};
  return rect;
}

float GetNormalBiasScale(int32_t shadowType, int32_t shaderLevel, bool useScreenSpaceShadowsSetting,
                         bool screenSpaceShadows) {
  return shadowType == 2 && shaderLevel >= 30 && useScreenSpaceShadowsSetting && screenSpaceShadows ? 2.5f : 1.0f;
}

Vector4f GetDirectionalShadowBias(float bias, float projectionM22, float normalBias, float normalBiasScale,
                                  float texelSizeX, float texelSizeY) {
  return Vector4f(-(bias * projectionM22), 1.0f, normalBias * normalBiasScale * std::max(texelSizeX, texelSizeY), 0.0f);
}

Vector4f GetLocalShadowBias(float bias, bool doubled) { return Vector4f(doubled ? 2.0f * bias : bias, 0, 0, 0); }

size_t BuildCasterSortEntries(const ShadowMapJobHeader& job, int32_t index, const Matrix4x4f& viewProjection,
                              dynamic_array<ShadowCasterSortEntry>& out) {
  out.clear();
  const uint32_t bit = 1u << index;
  for (size_t p = 0; p < job.casterParts.size(); ++p) {
    const ShadowCasterPart& part = job.casterParts[p];
    if (!(part.cascadeMask & bit)) continue;
    const Vector3f c = part.bounds->GetCenter();
    const Matrix4x4f& m = viewProjection;
    const float z = m.Get(2, 0) * c.x + m.Get(2, 1) * c.y + m.Get(2, 2) * c.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * c.x + m.Get(3, 1) * c.y + m.Get(3, 2) * c.z + m.Get(3, 3);
    const float depth = w != 0.0f ? std::clamp(z / w, 0.0f, 1.0f) : 0.0f;
    for (size_t e = part.firstPass; e < part.endPass; ++e) {
      const uint64_t key = MakeCasterSortKey(depth, part.sortingValue, job.passEntries[e].shaderId, part.twoSided);
      out.push_back(ShadowCasterSortEntry{key, int32_t(p), int64_t(e)});
    }
  }
  SortCasterKeys(out.data(), out.size());
  return out.size();
}

bool SameLODFadeBucket(float a, float b) {
  if ((a > 0.0f) != (b > 0.0f) || (a < 0.0f) != (b < 0.0f)) return false;
  if (a > 0.0f) return int32_t(a * 16.0f) == int32_t(b * 16.0f);
  if (a < 0.0f) return std::fabs(a - b) <= 1e-6f;
  return true;
}

bool JoinsCasterBatch(const ShadowMapJobHeader& job, const ShadowCasterSortEntry& first,
                      const ShadowCasterSortEntry& entry) {
  const ShadowCasterPart& a = job.casterParts[size_t(first.casterPartIndex)];
  const ShadowCasterPart& b = job.casterParts[size_t(entry.casterPartIndex)];
  return (first.key >> 32) == (entry.key >> 32) && a.batchGroup == b.batchGroup &&
         SameLODFadeBucket(a.lodFade, b.lodFade);
}

}  // namespace Shadows
