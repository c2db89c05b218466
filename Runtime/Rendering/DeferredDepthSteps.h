#pragma once
// Steps deferred shading and the light pre-pass share around their main passes: copying the
// camera depth into "Deferred Depth" on OpenGL ES 3 (and desktop core) devices, binding it (or
// the camera target's own depth texture) as "_CameraDepthTexture", and combining the depth and
// normals they produced into the camera's "Camera DepthNormals" texture for cameras that ask for
// depth-normals. Main thread.
//
// "Deferred Depth" is copied on OpenGL ES 3 and bound as the camera depth texture; on OpenGL ES 2.0
// the pre-pass base depth is drawn again into "Deferred BasePassDepth". Also the leftover objects'
// depth, the depth-normals combine, and the frame values both paths write: "velto_Ambient" from the
// render settings' ambient sky colour and the shadow fade in "velto_LightmapFade".

#include <cstdint>

#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Rendering/RenderObjectData.h"

class Camera;
class EngineRenderLoop;
class GfxDevice;
class Object;
class RenderTexture;

/// Built-in target slot of the depth copy.
constexpr int32_t kBuiltinTargetDeferredDepth = 5;

struct DeferredDepthCopy {
  Object* texture = nullptr;
  TextureID textureId;
  bool copied = false;
};
/// Only on renderers 11 and 17: "Deferred Depth" (the camera target's depth format, a depth
/// texture) takes the bound depth buffer and is registered as built-in target 5. Elsewhere
/// nothing is made and the outputs stay unset.
DeferredDepthCopy CopyDeferredDepth(EngineRenderLoop& loop, RenderTexture* cameraTarget);
/// "_CameraDepthTexture" and "_LastCameraDepthTexture": the copy, else the camera target's own
/// depth texture (nothing when the device has no depth textures or neither exists).
void BindCameraDepthTexture(const DeferredDepthCopy& copy, RenderTexture* cameraTarget);

/// Built-in target slot of the depth-normals texture.
constexpr int32_t kBuiltinTargetDepthNormals = 4;

/// Draws the depth of the objects a path left to forward rendering into the camera target's
/// depth buffer, through `colorTarget`'s colour surface: every one of them with `allObjects`,
/// else only those that receive shadows and whose shader has a shadow-caster subshader. Answers
/// the number of records handed to the depth pass.
int32_t RenderLeftoverDepth(RenderTexture* cameraTarget, const RenderObjectDataList& leftover, Object* colorTarget,
                            bool allObjects);

/// Finds "Hidden/Internal-CombineDepthNormals" on first use (kept with its material for the
/// program run; without the shader null, tried again next time), clears "Camera DepthNormals"
/// to (0.5, 0.5, 1, 1), draws the combine pass over it, registers it as built-in target 4 and
/// binds it as "_CameraDepthNormalsTexture" and "_LastCameraDepthNormalsTexture".
Object* CombineDepthNormals(EngineRenderLoop& loop);

/// Built-in target slot of the base-pass depth.
constexpr int32_t kBuiltinTargetBasePassDepth = 6;
/// The light pre-pass on devices without a depth copy: "Deferred BasePassDepth" (a depth
/// texture) cleared, then every record drawn once per pass of its shader's pre-pass base
/// subshader, unbatched. Registered as built-in target 6; null when it cannot be made.
Object* RenderBasePassDepth(EngineRenderLoop& loop, const RenderObjectDataList& opaque);

/// The ambient sky colour (already times the intensity) as the lighting shaders read it: in
/// linear colour space r, g and b go from gamma to linear, alpha stays.
Vector4f ComputeDeferredAmbient(const Vector4f& skyColorScaled, bool linearColorSpace);
/// The frame values both paths write before their passes: the camera's shadow fade vector
/// (strength 1; the fade centre is written on the way), returned, and "velto_Ambient" from the
/// render settings (zero without settings).
Vector4f SetupDeferredFrameValues(Camera& camera, GfxDevice& device);
/// "velto_LightmapFade".
void SetLightmapFade(GfxDevice& device, const Vector4f& fade);
