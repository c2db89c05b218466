/*
 * Draws the views of a prepared shadow map job. DrawShadowMapCasters picks them by the kind of
 * map: six cube faces, the active cascade tiles, or one spot view. DrawShadowView then sets the
 * device state, has the casters' passes keyed and sorted, and hands them to drawPass one at a
 * time. The entries are indices into the job's part and pass arrays, so those must not change
 * during drawing.
 */
#include "Runtime/Lighting/ShadowMapRendering.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ShadowMapJob.h"

namespace {

// The built-in vectors "velto_LightShadowBias" and "_LightPositionRange".
constexpr int32_t kLightShadowBias = 50;
constexpr int32_t kLightPositionRange = 42;

/// One view: viewport, matrices, bias, then the passes of the casters with bit `index`.
int DrawShadowView(const ShadowMapJobHeader& job, GfxDevice& device, const RectInt& viewport, const Matrix4x4f& view,
                   const Matrix4x4f& projection, int32_t index, const Vector4f& bias, const ShadowMapDrawTarget& target,
                   dynamic_array<ShadowCasterSortEntry>& entries) {
  device.SetViewport(viewport);
  device.SetViewMatrix(view);
  device.SetProjectionMatrix(projection);
  device.GetBuiltinParamValues().SetVectorParam(kLightShadowBias, bias);
  // The array is reused from view to view; BuildCasterSortEntries empties it first, so no view
  // sees the entries of the one before.
  Shadows::BuildCasterSortEntries(job, index, projection * view, entries);
  for (const ShadowCasterSortEntry& entry : entries)
    target.drawPass(target.userData, job, job.casterParts[size_t(entry.casterPartIndex)],
                    job.passEntries[size_t(entry.passEntryIndex)]);
  return int(entries.size());
}

void EndTarget(const ShadowMapJobHeader& job, const ShadowMapDrawTarget& target, int32_t face) {
  if (target.endTarget) target.endTarget(target.userData, job, face);
}

}  // namespace

namespace Shadows {

RectInt GetCascadeTileViewport(const ShadowMapJobHeader& job, int32_t row, int32_t column) {
  RectInt rect{column * job.tileWidth, row * job.tileHeight, job.tileWidth, job.tileHeight};
  // A 1024 x 1024 tile becomes (1, 1, 1022, 1022). With more cascades the tiles keep their full
  // size.
  if (job.cascadeCount == 1) rect = RectInt{rect.x + 1, rect.y + 1, rect.width - 2, rect.height - 2};
  return rect;
}

float GetNormalBiasScale(int32_t shadowType, int32_t shaderLevel, bool useScreenSpaceShadowsSetting,
                         bool screenSpaceShadows) {
  return shadowType == 2 && shaderLevel >= 30 && useScreenSpaceShadowsSetting && screenSpaceShadows ? 2.5f : 1.0f;
}

Vector4f GetDirectionalShadowBias(float bias, float projectionM22, float normalBias, float normalBiasScale,
                                  float texelSizeX, float texelSizeY) {
  // Only the larger texel side counts: normal bias 0.4, scale 1 and texels of 0.02 x 0.01 give 0.4
  // * 0.02 = 0.008 in z.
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
    // The depth only feeds the sort key, so a centre outside the view is clamped, not dropped. A w
    // of exactly 0 takes depth 0, which avoids the division.
    const float depth = w != 0.0f ? std::clamp(z / w, 0.0f, 1.0f) : 0.0f;
    for (size_t e = part.firstPass; e < part.endPass; ++e) {
      const uint64_t key = MakeCasterSortKey(depth, part.sortingValue, job.passEntries[e].shaderId, part.twoSided);
      out.push_back(ShadowCasterSortEntry{key, int32_t(p), int64_t(e)});
    }
  }
  SortCasterKeys(out.data(), out.size());
  return out.size();
}

// Signs must agree first, so a fade of 0 matches only 0. Positive fades share a bucket per
// sixteenth: 0.50 and 0.55 both give 8, 0.57 gives 9. Negative fades must agree to within 1e-6.
bool SameLODFadeBucket(float a, float b) {
  if ((a > 0.0f) != (b > 0.0f) || (a < 0.0f) != (b < 0.0f)) return false;
  if (a > 0.0f) return int32_t(a * 16.0f) == int32_t(b * 16.0f);
  if (a < 0.0f) return std::fabs(a - b) <= 1e-6f;
  return true;
}

// Compares with the entry that opened the batch, not the one before, so small fade differences
// can't add up along a run. Only the upper 32 bits of the keys have to match.
bool JoinsCasterBatch(const ShadowMapJobHeader& job, const ShadowCasterSortEntry& first,
                      const ShadowCasterSortEntry& entry) {
  const ShadowCasterPart& a = job.casterParts[size_t(first.casterPartIndex)];
  const ShadowCasterPart& b = job.casterParts[size_t(entry.casterPartIndex)];
  return (first.key >> 32) == (entry.key >> 32) && a.batchGroup == b.batchGroup &&
         SameLODFadeBucket(a.lodFade, b.lodFade);
}

int DrawShadowMapCasters(const ShadowMapJobHeader& job, GfxDevice& device, float normalBiasScale, bool doubledLocalBias,
                         const ShadowMapDrawTarget& target) {
  dynamic_array<ShadowCasterSortEntry> entries(kMemTempAlloc);
  const Vector4f localBias = GetLocalShadowBias(job.bias, doubledLocalBias);
  int drawn = 0;
  if (job.cube) {
    // The casters of a cube map write their distance to the light over its range.
    device.GetBuiltinParamValues().SetVectorParam(
        kLightPositionRange, Vector4f(job.lightPosition.x, job.lightPosition.y, job.lightPosition.z,
                                      1.0f / std::max(job.lightRange, 0.0001f)));
    // The face views turn the world as the cube's faces are laid out, without the mirror of a
    // camera's view: their triangles wind the other way.
    const bool inverted = device.GetUserInvertedWinding();
    // Flipped relative to the caller's state and put back after the loop, or later draws would
    // keep the cube's winding.
    device.SetInvertedWinding(!inverted);
    for (int32_t face = 0; face < 6; ++face) {
      target.beginTarget(target.userData, job, face);
      // Index 0 for each face: a caster with bit 0 goes into all six, and only its sort depth
      // differs between them.
      drawn += DrawShadowView(job, device, RectInt{0, 0, job.width, job.height}, job.faceViews[face],
                              job.faceProjections[face], 0, localBias, target, entries);
      EndTarget(job, target, face);
    }
    device.SetInvertedWinding(inverted);
    return drawn;
  }
  target.beginTarget(target.userData, job, -1);
  if (job.lightType == kLightDirectional) {
    for (int32_t row = 0; row < job.atlasRows; ++row) {
      for (int32_t column = 0; column < job.atlasColumns; ++column) {
        const int32_t index = row * job.atlasColumns + column;
        // The reference is taken before the range check, so rows times columns must not exceed the
        // job's four cascades. Tiles count row by row: with two columns, row 1, column 0 is
        // cascade 2.
        const ShadowCascadeInfo& cascade = job.cascades[index];
        if (index >= job.cascadeCount || !cascade.active) continue;
        // Set ahead of DrawShadowView because the bias needs m22 of the device's form of this
        // projection; read earlier, it would still belong to the view before.
        device.SetProjectionMatrix(cascade.projection);
        const Vector4f bias =
            GetDirectionalShadowBias(job.bias, device.GetDeviceProjectionMatrix().Get(2, 2), job.normalBias,
                                     normalBiasScale, cascade.texelSizeX, cascade.texelSizeY);
        drawn += DrawShadowView(job, device, GetCascadeTileViewport(job, row, column), cascade.worldToLightView,
                                cascade.projection, index, bias, target, entries);
      }
    }
  } else {
    drawn += DrawShadowView(job, device, RectInt{0, 0, job.width, job.height}, job.spotView, job.spotProjection, 0,
                            localBias, target, entries);
  }
  EndTarget(job, target, -1);
  return drawn;
}

}  // namespace Shadows
