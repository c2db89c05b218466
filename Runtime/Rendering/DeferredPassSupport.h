#pragma once
// Small pieces deferred shading and the light pre-pass share in their object passes and around
// them: a node's batch entry, a pass's draw settings, the view-axis reach of a node's bounds, the
// bounds of the shadow receivers a pass met, and the light-layer stencil map of the lights.
// Inline: they run once an object or a pass inside the passes' loops. Main thread.

#include <cmath>
#include <cstdint>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DrawBatchFrame.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Rendering/DeferredStencil.h"
#include "Runtime/Rendering/DrawBatcher.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderObjectData.h"
#include "Runtime/ShaderValues/GpuProgramDescription.h"

/// The batcher's entry for a visible node: its world matrix, transform type and renderer.
inline DrawBatchNode MakeDeferredBatchNode(const VisibleNode& node) {
  DrawBatchNode batchNode;
  batchNode.worldMatrix = node.transform.worldMatrix;
  batchNode.transformType = node.transform.transformType;
  batchNode.renderer = node.renderer;
  return batchNode;
}

/// The draw settings of an applied pass: its channel bindings, batchable unless the record's
/// shader disables batching at the LOD fade.
inline DrawBatchPass MakeDeferredDrawPass(const ChannelBindings& bindings, const RenderObjectData& record,
                                          float lodFade) {
  DrawBatchPass drawPass;
  for (int32_t target = 0; target < kChannelBindingTargetCount; ++target)
    if (bindings.targetMask & (1u << target)) drawPass.channels.Assign(target, bindings.targets[target]);
  drawPass.flags = record.shader->GetDisableBatching(lodFade) ? 0u : 1u;
  return drawPass;
}

/// How far the bounds reach along the view axis from their centre (their extent projected on it).
inline float ViewAxisReach(const Matrix4x4f& view, const AABB& bounds) {
  const Vector3f& extent = bounds.GetExtent();
  return std::fabs(view.Get(2, 0)) * extent.x + std::fabs(view.Get(2, 1)) * extent.y +
         std::fabs(view.Get(2, 2)) * extent.z;
}

/// Binds the texture's shader source under the property id; nothing for a null texture or one
/// without a source.
inline void BindDeferredTexture(PassContext& context, int32_t id, Object* texture) {
  ShaderTextureSource source;
  if (texture && GetCameraServices().GetShaderTextureSource(*texture, source))
    context.properties.SetTextureId(id, source.textureId, source.dimension);
}

/// The bounds of the shadow receivers a pass met.
struct ShadowReceiverBounds {
  AABB bounds = AABB::zero;
  bool empty = true;

  void Grow(const AABB& more) {
    if (empty) {
      bounds = more;
      empty = false;
    } else {
      bounds.Encapsulate(more.GetMin());
      bounds.Encapsulate(more.GetMax());
    }
  }
  /// The box the lights' shadow jobs cover: the receivers grown by 0.01, or an inverted box
  /// (over which no light gets a job) when there were none.
  AABB JobBounds() const {
    if (empty) return AABB(Vector3f(0, 0, 0), Vector3f(-1, -1, -1));
    return AABB(bounds.GetCenter(), bounds.GetExtent() + Vector3f(0.01f, 0.01f, 0.01f));
  }
};

/// The stencil's light-layer bits for the layers the lights (the first 64) leave out.
inline void BuildLightsLayerStencilMap(const ActiveLightList& lights, LightLayerStencilMap& layers) {
  uint32_t masks[64];
  int32_t maskCount = 0;
  for (int32_t i = 0; i < lights.GetCount() && maskCount < 64 && lights.lights; ++i)
    masks[maskCount++] = lights.lights[i].cullingMask;
  BuildLightLayerStencilMap(GetLightExcludedLayerMask(masks, maskCount), layers);
}

/// Whether the main light is a directional light that casts shadows.
inline bool MainLightCastsShadows(const ActiveLightList& lights) {
  return lights.hasMainLight && lights.lights && lights.GetCount() > 0 && lights.lights[0].type == 1 &&
         lights.lights[0].shadowType != 0;
}
