#pragma once
// The render paths' shadow maps through the lighting side: the shadow-caster pass of each
// material of a caster renderer (the pass lookup the shadow-map jobs use, installed by lighting
// start-up), the job of a shadowed light of a camera's cull over the receivers it lights, and
// the drawing of a prepared job into a temporary render texture (a cube for a point light)
// with each caster's pass, after which the receivers' cascade values are set (and set again
// from a cached map's data whenever it is read).
//
// A point light's cube of packed distances is unfiltered; the memory budget is net of the device's
// render-texture bytes.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Lighting/ShadowMapJob.h"

class AABB;
class CullResults;
struct ActiveLight;
struct CachedShadowData;
struct PassContext;
struct ShaderKeywordSet;

namespace Shadows {

/// The shadow-caster pass of every material slot of the renderer whose live shader has one; with
/// a replacement shader (instance id, 0 none) the caster pass of the replacement's subshader the
/// replacement tag picks for the slot's material, none when it picks none or that subshader casts
/// no shadows (safe on a worker: only objects already live are looked at).
void LookUpShadowCasterPasses(BaseRenderer& renderer, int32_t replacementShader, int32_t replacementTag,
                              dynamic_array<ShadowCasterPassEntry>& out);

/// The light's job for the cull (its preparation submitted), or null when the light is not a
/// shadowed light of the cull, or it has no casters, no format or no memory for a map. The
/// bounds of its culled casters bound the fit (the receivers' bounds are not used yet).
ShadowMapJobHeader* PrepareShadowMapJobForReceivers(CullResults& results, const ActiveLight& light,
                                                    const AABB& receivers);

/// Waits for the job's preparation and draws its casters into a temporary render texture of
/// the job's size and format; fills the map, its world-to-shadow matrices and split values, and
/// for a directional light sets the cascade values. The light's command buffers of event 0 run
/// once the first target is cleared, those of event 1 after the casters. False (nothing drawn, `out` untouched)
/// when the job has no caster pass or no texture could be had.
bool DrawShadowMapJob(ShadowMapJobHeader& job, PassContext& context, CachedShadowData& out);

/// The cascade values of a directional light's map (drawn now or taken from a camera's cache);
/// nothing for other lights.
void SetCachedCascadeValues(const CachedShadowData& data, ShaderKeywordSet& keywords);

}  // namespace Shadows
