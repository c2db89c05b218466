#pragma once
// Rendering path 2, the legacy light pre-pass: a base pass writes normals and specular power
// of the objects with a pre-pass subshader into "Deferred NormalsSpec", a light pass gathers
// the lights into the "Light Buffer" (a 16 x 16 "Fake Light Buffer" when no light was drawn),
// and a final pass draws those objects again reading the light buffer. Objects without a
// pre-pass subshader come back in the leftover list for forward rendering. Main thread.
//
// The normals base pass draws into slot 7 sharing the camera target's depth-stencil; the lights'
// shadow maps are drawn from their jobs before the light buffer; every culled light is drawn with
// the graphics settings' legacy-deferred material into the "Light Buffer", else the 16 x 16 "Fake
// Light Buffer" (slot 8); after the final pass a real light buffer's surfaces get the device's
// surface-flag update (GfxDevice::UpdateSurfaceFlags, empty on OpenGL ES); objects without a
// pre-pass subshader are drawn forward after it; the stencil classification is DeferredStencil's.

#include <cstdint>

#include "Runtime/Rendering/DeferredStencil.h"
#include "Runtime/Rendering/RenderObjectData.h"

class EngineRenderLoop;
class Object;
struct ActiveLightList;

/// Built-in target slots the pre-pass fills.
constexpr int32_t kBuiltinTargetNormalsSpec = 7;
constexpr int32_t kBuiltinTargetLightBuffer = 8;

namespace LightPrePass {

struct Result {
  Object* depthTexture = nullptr;
  Object* depthNormalsTexture = nullptr;
  bool depthCopied = false;
  /// Whether a light was drawn into a real light buffer (else slot 8 holds the fake one).
  bool lightBufferCreated = false;
  /// Records drawn by the base and final passes.
  int32_t prePassObjectCount = 0;
  /// Leftover records handed to the depth pass (devices whose depth texture carries stencil).
  int32_t leftoverDepthRecords = 0;
};

/// The stable sort of the opaque list (in place) by the shared opaque order of records
/// (`CompareOpaqueRenderObjects`, OpaqueSortOrder.h) without the shader key.
void SortOpaqueList(RenderObjectDataList& opaque, bool frontToBack);

/// Draws the opaque list; `leftover` receives copies of the records it did not draw.
Result Render(EngineRenderLoop& loop, RenderObjectDataList& opaque, RenderObjectDataList& leftover,
              const ActiveLightList& lights);

}  // namespace LightPrePass
