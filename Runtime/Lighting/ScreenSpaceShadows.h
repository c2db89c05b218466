#pragma once
// Screen-space shadow collection: a directional light's cascaded shadow map resolved against
// the camera's depth texture into a screen-sized 8-bit texture ("Screenspace ShadowMap") by the
// collect shader's full-screen pass, so that the light's receivers read one texture with
// SHADOWS_SCREEN instead of the cascades. Main thread.
//
// The collect material is the hidden "Hidden/Internal-PrePassCollectShadows" (pass 0, and the
// "PCF_5x5" filter pass for soft shadows); the light's map goes back to the pool outside stereo.

#include <cstdint>

class Camera;
class Object;
struct ActiveLight;
struct GpuCapabilities;
struct PassContext;
struct ShadowSetupSettings;

namespace Shadows {

/// The collect shader's pass for a shadow type: the pass tagged "ShadowmapFilter" = "PCF_5x5"
/// for soft shadows when screen-space collection is usable and the device's shader level is 30
/// or more (only when its index is 1 or more), else pass 0. `filterPass` is that tagged pass's
/// index (-1 none).
int32_t ChooseCollectPass(int32_t shadowType, bool useScreenSpaceShadows, int32_t shaderLevel, int32_t filterPass);

/// Resolves the light's shadow map (whose cascade values are set) into a new screen-sized
/// temporary texture the caller releases after the light; the map itself goes back to the pool
/// unless the camera renders in stereo. The light's command buffers of event 2 run before the
/// collect pass, those of event 3 last. On return the keyword set holds the receivers'
/// screen-space variant.
Object* RenderScreenSpaceShadowMap(Camera& camera, const ActiveLight& light, Object* shadowMap, int32_t shadowType,
                                   PassContext& context, const ShadowSetupSettings& settings,
                                   const GpuCapabilities& caps);

/// The collect material (made on first use; null while the shader is missing).
Object* GetCollectShadowsMaterial();

}  // namespace Shadows
