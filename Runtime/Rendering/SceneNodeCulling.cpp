/*
 * Decides which scene nodes a camera or a shadow-casting light has to consider. Range functions
 * turn a span of node indices into a list of survivors, and filter functions shrink such a list in
 * place, so tests can be chained on one buffer. CullSceneNodeBlock is that chain for a camera.
 * PrepareCulling fills the LOD fields of the parameters that the layer and LOD test reads, so it
 * has to run before the nodes are culled. Light culling is handed to a function that is set from
 * outside.
 */
#include "Runtime/Rendering/SceneNodeCulling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Rendering/LODGroupManager.h"

namespace {

/// The parameters' culling planes in groups of four.
struct PreparedPlanes {
  // The array has room for kMaxCullingPlanes planes, so the parameters' plane count must not
  // exceed that. It must stay declared before paddedCount, whose initializer writes into it:
  // members are initialized in declaration order.
  OptimizedPlaneGroup groups[kMaxCullingPlanes / 4];
  int paddedCount = 0;
  explicit PreparedPlanes(const CullingParameters& parameters)
      : paddedCount(PrepareOptimizedPlanes(parameters.planes, parameters.planeCount, groups)) {}
};

// A box that straddles the plane is not behind it, so callers keep objects that are only partly
// beyond a limit.
bool BoxEntirelyBehind(const AABB& box, const Vector3f& normal, float distance) {
  const Plane plane(normal, distance);
  return !IntersectAABBPlanes(box, &plane, 1);
}

// Survivors keep their order. The write position never passes the read position, so the list can
// be its own output; entries from the returned count onwards are leftovers.
template <class Keep>
size_t Compact(int32_t* indices, size_t count, Keep keep) {
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i)
    if (keep(indices[i])) indices[kept++] = indices[i];
  return kept;
}

/// Lightmap indices 0xFFFE and 0xFFFF both mean "no baked lightmap".
bool HasBakedLightmap(const BaseRenderer& renderer) { return renderer.GetLightmapIndex() < 0xFFFE; }

}  // namespace

bool IsNodeVisibleByLayerAndLOD(const SceneNode& node, const CullingParameters& parameters) {
  // The layer limit is tested before the shift below, since shifting a 32-bit value by 32 or more
  // is undefined.
  if (!node.renderer || node.disabled || node.layer > 31) return false;
  if (!(parameters.cullingMask & (1u << node.layer))) return false;
  // A node with no LOD bits, or parameters without masks, is not subject to LOD selection.
  // Otherwise one shared bit is enough: node bits 0010 against a group mask of 0110 is visible,
  // against 0100 it is not. A group index beyond the mask array hides the node.
  if (node.lodIndexMask == 0 || !parameters.lodMasks) return true;
  if (node.lodGroup >= parameters.lodMaskCount) return false;
  return (parameters.lodMasks[node.lodGroup] & node.lodIndexMask) != 0;
}

bool IsWithinLayerCullDistance(const AABB& bounds, const SceneNode& node, const CullingParameters& parameters) {
  const float distance = parameters.layerCullDistances[node.layer & 31];
  if (parameters.layerCullMode == kLayerCullSpherical) {
    // Zero means no limit in this mode. The distance is measured to the centre of the box: with a
    // limit of 50, a centre 40 away passes (1600 <= 2500) and one 60 away fails, even if the box
    // reaches closer.
    if (distance == 0.0f) return true;
    return SqrMagnitude(bounds.GetCenter() - parameters.position) <= distance * distance;
  }
  if (parameters.layerCullMode == kLayerCullPlanar)
    return !BoxEntirelyBehind(bounds, parameters.layerCullPlaneNormal, distance);
  return true;
}

// The cheap renderer and layer tests come before any distance work. Without shadow data, or with a
// layer distance of 0, the caster has no distance limit. The filters below rely on a true result
// meaning that node.renderer is not null.
bool IsShadowCasterInRange(const ShadowCasterCullingRecord& record, const SceneNode& node, const AABB& bounds) {
  const BaseRenderer* renderer = node.renderer;
  if (!renderer || renderer->GetShadowCastingMode() == 0) return false;
  if (record.excludeLightmapped && HasBakedLightmap(*renderer)) return false;
  if (node.layer > 31 || !(record.layerMask & (1u << node.layer))) return false;
  const ShadowCullData* data = record.shadowData;
  if (!data) return true;
  const float distance = data->layerCullDistances[node.layer];
  if (distance == 0.0f) return true;
  if (data->layerCullSpherical) return SqrMagnitude(bounds.GetCenter() - data->cameraPosition) <= distance * distance;
  // The layer distance is relative to the camera data's own offset: a limit of 30 with an offset
  // of 10 tests against a plane distance of 40.
  return !BoxEntirelyBehind(bounds, data->plane.normal, distance + data->planeOffset);
}

bool Shadows::IsReceiverVisible(const ShadowCullData& data, const AABB& bounds) {
  if (data.useSphere) {
    // A centre inside the inner radius is accepted at once; only boxes further out need the sphere
    // and box test.
    if (SqrMagnitude(bounds.GetCenter() - data.sphereCenter) < data.innerRadiusSquared) return true;
    return SphereIntersectsAABB(bounds, Sphere(data.sphereCenter, data.sphereRadius));
  }
  return !BoxEntirelyBehind(bounds, data.plane.normal, data.plane.distance);
}

// Writes absolute node indices, not offsets from `start`: for the range 100 to 103 with 101
// culled, `out` holds 100, 102 and the function returns 2. `out` needs room for end - start
// entries.
size_t CullNodeRangeByPlanes(const CullingParameters& parameters, const AABB* bounds, int32_t start, int32_t end,
                             int32_t* out) {
  const PreparedPlanes planes(parameters);
  size_t kept = 0;
  for (int32_t i = start; i < end; ++i)
    if (IntersectAABBOptimizedPlanes(bounds[i], planes.groups, planes.paddedCount)) out[kept++] = i;
  return kept;
}

size_t FilterIndicesByPlanes(const CullingParameters& parameters, const AABB* bounds, int32_t* indices, size_t count) {
  const PreparedPlanes planes(parameters);
  return Compact(indices, count,
                 [&](int32_t i) { return IntersectAABBOptimizedPlanes(bounds[i], planes.groups, planes.paddedCount); });
}

size_t CullNodeRangeByLayerAndLOD(const CullingParameters& parameters, const SceneNode* nodes, int32_t start,
                                  int32_t end, int32_t* out) {
  size_t kept = 0;
  for (int32_t i = start; i < end; ++i)
    if (IsNodeVisibleByLayerAndLOD(nodes[i], parameters)) out[kept++] = i;
  return kept;
}

size_t FilterIndicesByLayerCullDistance(const CullingParameters& parameters, const SceneNode* nodes, const AABB* bounds,
                                        int32_t* indices, size_t count) {
  return Compact(indices, count, [&](int32_t i) { return IsWithinLayerCullDistance(bounds[i], nodes[i], parameters); });
}

size_t FilterIndicesByLayerLODAndDistance(const CullingParameters& parameters, const SceneNode* nodes,
                                          const AABB* bounds, int32_t* indices, size_t count) {
  return Compact(indices, count, [&](int32_t i) {
    return IsNodeVisibleByLayerAndLOD(nodes[i], parameters) &&
           IsWithinLayerCullDistance(bounds[i], nodes[i], parameters);
  });
}

size_t FilterShadowCasters(const ShadowCasterCullingRecord& record, const SceneNode* nodes, const AABB* bounds,
                           int32_t* indices, size_t count) {
  return Compact(indices, count, [&](int32_t i) { return IsShadowCasterInRange(record, nodes[i], bounds[i]); });
}

size_t FilterPointLightShadowCasters(const ShadowCasterCullingRecord& record, const SceneNode* nodes,
                                     const AABB* bounds, int32_t* indices, size_t count) {
  return Compact(indices, count, [&](int32_t i) {
    return IsShadowCasterInRange(record, nodes[i], bounds[i]) && SphereIntersectsAABB(bounds[i], record.sphere);
  });
}

size_t FilterSpotLightShadowCasters(const ShadowCasterCullingRecord& record, const SceneNode* nodes, const AABB* bounds,
                                    int32_t* indices, size_t count) {
  // Computed once, because it is the same for every caster; only the world matrix differs.
  const Matrix4x4f lightMatrix = record.lightProjection * record.worldToLight;
  return Compact(indices, count, [&](int32_t i) {
    if (!IsShadowCasterInRange(record, nodes[i], bounds[i])) return false;
    if (!IntersectAABBFrustum(bounds[i], record.planes)) return false;
    const TransformInfo& transform = nodes[i].renderer->PeekTransformInfo();
    Plane local[6];
    // The planes come from the light matrix times the object's world matrix, so they lie in the
    // object's own space and the local box can be tested directly. For a rotated object this box
    // is tighter than the world box, so casters that passed the coarser test above can still be
    // dropped.
    ExtractFrustumPlanes(lightMatrix * transform.worldMatrix, local);
    return IntersectAABBFrustum(transform.localAABB, local);
  });
}

// Touches only the given bit, so several views can share one flag byte. With bit 0x02, flags 0x05
// become 0x07 for a visible sphere; a hidden one goes from 0x07 to 0x05 only if `clear` is set.
// Without `clear`, results of successive calls add up.
void UpdateSphereVisibilityFlags(const CullingParameters& parameters, const Sphere* spheres, uint8_t* flags,
                                 size_t count, uint8_t bit, bool clear) {
  const PreparedPlanes planes(parameters);
  for (size_t i = 0; i < count; ++i) {
    if (IntersectSphereOptimizedPlanes(spheres[i], planes.groups, planes.paddedCount))
      flags[i] = uint8_t(flags[i] | bit);
    else if (clear)
      flags[i] = uint8_t(flags[i] & ~bit);
  }
}

// The layer and LOD test runs first because it builds the list from node fields alone; the plane
// and distance filters then work on fewer entries. `out` must hold end - start indices, as the
// first step may keep them all.
size_t CullSceneNodeBlock(const CullingParameters& parameters, const CullingNodeSource& source, int32_t start,
                          int32_t end, int32_t* out) {
  size_t count = CullNodeRangeByLayerAndLOD(parameters, source.nodes, start, end, out);
  count = FilterIndicesByPlanes(parameters, source.bounds, out, count);
  return FilterIndicesByLayerCullDistance(parameters, source.nodes, source.bounds, out, count);
}

namespace {
SceneNodeCullingServices s_Services;
}  // namespace

void SceneNodeCullingServices::PrepareCulling(Camera& camera, CullingParameters& parameters) {
  LODGroupManager* lod = GetLODGroupManager();
  // Entry 0 of the groups is the placeholder: with no real group there is nothing to select.
  if (!lod || lod->GetGroupCount() <= 1) {
    // Null masks make the layer and LOD test skip LOD selection, and clearing all four fields
    // keeps values from an earlier use of the parameters from being read.
    parameters.lodMasks = nullptr;
    parameters.lodMaskCount = 0;
    parameters.lodFades = nullptr;
    parameters.computeLODFade = nullptr;
    return;
  }
  // Cross-fades advance by the frame's time step, the same for every camera of the frame.
  const FrameTimeSource& time = GetFrameTimeSource();
  // Only the first camera of a frame computes the step. If frame 7 is at 1.00 s and frame 8 at
  // 1.02 s, the first camera of frame 8 stores 0.02 and the others reuse it. The step must be
  // taken before the last time is overwritten. A negative last count gives 0, and so does a clock
  // that went backwards.
  if (time.GetFrameCount() != m_LastFrameCount) {
    m_FrameDelta = m_LastFrameCount < 0 ? 0.0f : float(std::max(0.0, time.GetFrameTime() - m_LastFrameTime));
    m_LastFrameTime = time.GetFrameTime();
    m_LastFrameCount = time.GetFrameCount();
  }
  LODCameraParameters cameraParameters;
  cameraParameters.orthographic = parameters.isOrthographic;
  cameraParameters.position = parameters.lodPosition;
  cameraParameters.fieldOfView = parameters.fieldOfView;
  cameraParameters.orthographicSize = parameters.orthographicSize;
  const LODResults selection = lod->UpdateCamera(cameraParameters, &camera, m_FrameDelta);
  parameters.lodMasks = selection.masks;
  parameters.lodMaskCount = selection.count;
  parameters.lodFades = selection.fades;
  parameters.computeLODFade = &ComputeLODFade;
}

namespace {
// While this is null, light and shadow culling does nothing and the results stay as they were
// passed in.
SceneLightCullingFunction s_LightCulling = nullptr;
}

void SetSceneLightCulling(SceneLightCullingFunction function) { s_LightCulling = function; }

void SceneNodeCullingServices::CullLightsAndShadows(const CullingParameters& parameters, CullResults& results) {
  if (s_LightCulling) s_LightCulling(parameters, results);
}

void InstallSceneNodeCulling() { SetSceneCullingServices(&s_Services); }
void UninstallSceneNodeCulling() {
  // Removes the services only while these are the installed ones, so a set installed later by
  // other code stays in place.
  if (&GetSceneCullingServices() == &s_Services) SetSceneCullingServices(nullptr);
}
