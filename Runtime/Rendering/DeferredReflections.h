#pragma once
// Deferred shading's screen-space reflections: the default (sky) reflection over the whole
// screen, then every reflection probe as a box volume (stencil-marked when it lies inside the
// depth range, its back faces when it holds the camera, a quad when it spans the whole range),
// all into a "Deferred Reflections" buffer with pass 0 of the reflections material; pass 1 then
// adds the buffer into the light buffer before the lights. Main thread.

#include <cstdint>

class Camera;
class EngineRenderLoop;
class GfxDevice;
class Object;
class RenderTexture;
struct PassContext;
struct ReflectionProbe;

/// Built-in target slot of the reflections buffer.
constexpr int32_t kBuiltinTargetReflections = 14;

namespace DeferredReflections {

/// ARGBHalf (2) for an HDR camera where the device renders to it, else ARGB2101010 (8) where it
/// does, else ARGB32 (0).
int32_t ChooseFormat(bool hdr);

/// Lower importance first; at equal importance the larger box first, so smaller boxes blend over.
bool CompareProbesForDrawing(const ReflectionProbe* a, const ReflectionProbe* b);

/// Draws the reflections into a new buffer (registered as the loop's built-in target 14) bound
/// with the camera target's depth-stencil; null (logged "Failed to create RenderTexture with
/// format %d") when no buffer can be had.
Object* Render(EngineRenderLoop& loop, Camera& camera, GfxDevice& device, PassContext& context,
               RenderTexture* cameraTarget, Object& material);

/// Adds the buffer into the light buffer with pass 1 (only when the shader has two passes).
/// Answers whether it drew.
bool Composite(Camera& camera, GfxDevice& device, PassContext& context, Object* reflections, Object* lightBuffer,
               RenderTexture* cameraTarget, Object& material, bool hdr);

/// Counters of the probe draws since the last reset (tests).
struct ReflectionStats {
  int32_t probeDraws = 0;
  int32_t markingDraws = 0;
  int32_t quadDraws = 0;
  int32_t composites = 0;
};
ReflectionStats& GetReflectionStats();

}  // namespace DeferredReflections
