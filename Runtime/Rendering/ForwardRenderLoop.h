#pragma once
// Forward rendering of one list of render-object records: for each record its lights (the
// per-object light lists), the shader passes that run, the shadow receivers of shadowed
// lights; the pass list sorted on job workers (opaque: by state, transparent: farther first);
// then the passes drawn in order, consecutive draws of equal state batched, the queue hooks
// (Renderable objects of the camera list) interleaved by queue, and command-buffer events
// 10 / 11 (opaque) or 16 / 17 (transparent) around the drawing. Main thread, except the sort.
//
// Per-object light blocks come from PerObjectLights through ForwardLights (main light, pixel budget
// with the border fades, four vertex lights, the rest folded into the ambient harmonics; the scene
// ambient probe from the camera services). State-equal batching goes through DrawBatcher:
// renderers' own property sheets count as one state when their contents agree, so the sprites of
// one atlas and material reach SpriteRenderer::RenderMultiple as one batch. Additive passes run per
// pixel light. ForwardShadows keeps the shadowed lights and receiver bounds and the maps the
// lighting side draws for their shadow-map jobs (given back to the pool after the pass without a
// cache to keep them), through the Shadows:: operations of the installed ShadowServices ("no
// shadows" without them); with the graphics settings' "useScreenSpaceShadows" a directional light's
// map is collected on screen before the receivers draw (forward: as its map is drawn; pre-pass and
// deferred: DeferredLighting::CollectScreenSpaceShadows after the depth texture is bound, before
// the light target is), the collection standing in the camera's cache for the map outside stereo.

#include <cstdint>

#include "Runtime/Camera/DrawBatchFrame.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/ForwardShadows.h"
#include "Runtime/Rendering/RenderObjectData.h"

class EngineRenderLoop;
struct ActiveLightList;
namespace Glintform {
class Pass;
}

/// One pass to draw: bits 0-7 of passWord the pass index, bits 8-15 its light mode, bit 24 the
/// first accepted pass of its object, bit 25 the object has two or more accepted passes.
struct ForwardPassEntry {
  Glintform::Pass* pass;
  int32_t recordIndex;
  uint32_t passWord;

  static constexpr uint32_t kFirstPassBit = 1u << 24;
  static constexpr uint32_t kMultiPassBit = 1u << 25;
  int32_t GetPassIndex() const { return int32_t(passWord & 0xFF); }
  int32_t GetLightMode() const { return int32_t((passWord >> 8) & 0xFF); }
};

/// Storage the forward calls of one render loop reuse (sizes reset, capacity kept).
struct ForwardScratch {
  dynamic_array<int32_t> lightBlockOffset = dynamic_array<int32_t>(kMemRenderer);
  dynamic_array<uint8_t> lightData = dynamic_array<uint8_t>(kMemRenderer);
  dynamic_array<ForwardPassEntry> passes = dynamic_array<ForwardPassEntry>(kMemRenderer);
  ForwardShadowState shadows;
};

/// Camera set-up flags of the call after a deferred path (the target texture is not copied).
constexpr uint32_t kForwardAfterDeferredSetupFlags = 128;

namespace ForwardRenderLoop {
/// Draws the list. Opaque: queue hooks and events of the opaque range, shadow receivers
/// collected; flushEveryObject: objects outside a static batch never batch; clearTarget: the
/// camera clears first; setupFlags go to the camera's set-up when shadow maps were rendered.
void Render(EngineRenderLoop& loop, RenderObjectDataList& objects, bool opaque, bool flushEveryObject, bool clearTarget,
            uint32_t setupFlags);
}  // namespace ForwardRenderLoop

/// Whether a pass runs for an object (required options in the mask, light mode fit for the
/// subshader kind and the object's lightmap state and pixel lights).
bool AcceptForwardPass(const Glintform::Pass& pass, uint32_t requiredOptionMask, bool lightmapped, bool rgbmDecoding,
                       bool vertexLitSubShader, bool hasPixelLights);

/// The opaque and transparent orders of pass entries over the records; the opaque one is the
/// shared opaque order (`CompareOpaqueRenderObjects`, OpaqueSortOrder.h) with the shader and
/// the pass keys.
struct ForwardOpaqueLess {
  const RenderObjectData* records;
  bool frontToBack;
  bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const;
};
struct ForwardTransparentLess {
  const RenderObjectData* records;
  bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const;
};
