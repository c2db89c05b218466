#pragma once
// What drawing a shadow map decides before any draw: the viewport of each cascade tile, the
// bias vectors of the light's views, the sorted caster entries of one cascade or cube face and
// the runs of entries that draw as one batch.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/ShadowCasterSort.h"

class Matrix4x4f;
class ShadowMapJobHeader;
struct ShadowCasterPart;

namespace Shadows {

/// Tile (row, column) of a directional map; inset by one pixel on every side with one cascade,
/// so that a border of cleared depth stays around it.
RectInt GetCascadeTileViewport(const ShadowMapJobHeader& job, int32_t row, int32_t column);
/// The normal-bias factor: 2.5 for soft shadows collected on screen on a shader-level-30 device
/// with the graphics setting on, else 1.
float GetNormalBiasScale(int32_t shadowType, int32_t shaderLevel, bool useScreenSpaceShadowsSetting,
                         bool screenSpaceShadows);
/// A directional cascade's "velto_LightShadowBias": (-(bias x m22 of the device projection), 1,
/// normal bias x the larger texel size, 0).
Vector4f GetDirectionalShadowBias(float bias, float projectionM22, float normalBias, float normalBiasScale,
                                  float texelSizeX, float texelSizeY);
/// A spot or point light's: (bias, 0, 0, 0), doubled on devices that ask for it.
Vector4f GetLocalShadowBias(float bias, bool doubled);

/// One entry per pass of every caster part whose mask has bit `index`, keyed by the depth of
/// its bounds' centre under the view-projection; sorted. Answers the entry count.
size_t BuildCasterSortEntries(const ShadowMapJobHeader& job, int32_t index, const Matrix4x4f& viewProjection,
                              dynamic_array<ShadowCasterSortEntry>& out);
/// Whether two LOD fade values fall in one batch bucket.
bool SameLODFadeBucket(float a, float b);
/// Whether the entry joins the batch that started with `first`.
bool JoinsCasterBatch(const ShadowMapJobHeader& job, const ShadowCasterSortEntry& first,
                      const ShadowCasterSortEntry& entry);

}  // namespace Shadows
