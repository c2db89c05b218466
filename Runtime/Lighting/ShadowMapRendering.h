#pragma once
// Drawing a shadow map: the viewport of each cascade tile, the bias vectors of the light's
// views, the sorted caster entries of one cascade or cube face, the runs of entries that draw as
// one batch, and the loop that draws every view of a job through its target's callbacks.
//
// Cube faces are drawn with the winding inverted. The caster entries' 64-bit keys are sorted with
// the render paths' job sort (ShadowCasterSort.h).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/ShadowCasterSort.h"

class GfxDevice;
class Matrix4x4f;
class ShadowMapJobHeader;
struct ShadowCasterPart;
struct ShadowCasterPassEntry;

/// Where a job's map is drawn. beginTarget binds and clears the map (face -1) or one cube face
/// before that target's views; endTarget follows its last view (may be null); drawPass draws one
/// caster pass under the view the loop has set.
struct ShadowMapDrawTarget {
  void* userData = nullptr;
  void (*beginTarget)(void* userData, const ShadowMapJobHeader& job, int32_t face) = nullptr;
  void (*endTarget)(void* userData, const ShadowMapJobHeader& job, int32_t face) = nullptr;
  void (*drawPass)(void* userData, const ShadowMapJobHeader& job, const ShadowCasterPart& part,
                   const ShadowCasterPassEntry& pass) = nullptr;
};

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

/// Draws a prepared job (its fence waited for): a directional light's active cascades each in
/// its tile, a spot light's one view, or a point light's six faces each into its own target
/// (with the device's winding inverted, the face views having no mirror).
/// Before each view's passes it sets the viewport, the view and projection and
/// "velto_LightShadowBias" (and for a cube "_LightPositionRange": the light's position and
/// inverse range) (normalBiasScale: GetNormalBiasScale's; doubledLocalBias: the
/// device doubles a local light's bias); the passes follow in sort order. Answers the passes
/// drawn.
int DrawShadowMapCasters(const ShadowMapJobHeader& job, GfxDevice& device, float normalBiasScale, bool doubledLocalBias,
                         const ShadowMapDrawTarget& target);

}  // namespace Shadows
