#pragma once
// The render paths' shadow maps through the lighting side: the shadow-caster pass of each
// material of a caster renderer (the pass lookup the shadow-map jobs use, installed by lighting
// start-up), the job of a shadowed light of a camera's cull over the receivers it lights, and
// the drawing of a prepared job into a temporary render texture (a cube for a point light)
// with each caster's pass, after which the receivers' cascade values are set.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Lighting/ShadowMapJob.h"

class AABB;
class CullResults;
struct ActiveLight;
struct CachedShadowData;
struct PassContext;

namespace Shadows {

/// The shadow-caster pass of every material slot of the renderer whose live shader has one
/// (safe on a worker: only objects already live are looked at).
void LookUpShadowCasterPasses(BaseRenderer& renderer, int32_t replacementShader, int32_t replacementTag,
                              dynamic_array<ShadowCasterPassEntry>& out);

/// The light's job for the cull (its preparation submitted), or null when the light is not a
/// shadowed light of the cull, or it has no casters, no format or no memory for a map. The
/// bounds of its culled casters bound the fit (the receivers' bounds are not used yet).
ShadowMapJobHeader* PrepareShadowMapJobForReceivers(CullResults& results, const ActiveLight& light,
                                                    const AABB& receivers);

/// Waits for the job's preparation and draws its casters into a temporary render texture of
/// the job's size and format; fills the map, its world-to-shadow matrices and split values, and
/// for a directional light sets the cascade values. False (nothing drawn, `out` untouched)
/// when the job has no caster pass or no texture could be had.
bool DrawShadowMapJob(ShadowMapJobHeader& job, PassContext& context, CachedShadowData& out);

}  // namespace Shadows
