#pragma once
// Steps deferred shading and the light pre-pass share around their main passes: combining the
// depth and normals they produced into the camera's "Camera DepthNormals" texture for cameras
// that ask for depth-normals. Main thread.

#include <cstdint>

class EngineRenderLoop;
class Object;

/// Built-in target slot of the depth-normals texture.
constexpr int32_t kBuiltinTargetDepthNormals = 4;

/// Finds "Hidden/Internal-CombineDepthNormals" on first use (kept with its material for the
/// program run; without the shader null, tried again next time), clears "Camera DepthNormals"
/// to (0.5, 0.5, 1, 1), draws the combine pass over it, registers it as built-in target 4 and
/// binds it as "_CameraDepthNormalsTexture" and "_LastCameraDepthNormalsTexture".
Object* CombineDepthNormals(EngineRenderLoop& loop);
/// Forgets the combine material (clean-up).
void ForgetCombineDepthNormalsMaterial();
