#pragma once
// The per-node tests of scene culling, shadow-caster culling and culling groups, and the
// filters that apply them to index lists: each filter either builds a list of node indices
// from a range or compacts a list in place, keeping the input order, and answers the count
// kept. Pure functions over read-only inputs; culling jobs call them from worker threads.
// The lighting side's culling jobs run them (Runtime/Lighting/RendererCulling.h).
//
// The culling tests run on job workers through the installed SceneCullingServices.

#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Sphere.h"

class Camera;

/// One camera cull's shadow values (the lighting side's shadow set-up fills it) and what a
/// shadowed light's culling reads of the shadow range.
struct ShadowCullData {
  Camera* camera = nullptr;
  Matrix4x4f clipToWorld{Matrix4x4f::kInitIdentity};
  /// The camera's world-to-clip matrix, or one rebuilt from its plain parameters when its
  /// projection is neither a plain perspective nor an orthographic one.
  Matrix4x4f shadowWorldToClip{Matrix4x4f::kInitIdentity};
  Matrix4x4f cameraWorldToClip{Matrix4x4f::kInitIdentity};
  Vector3f viewDirection{0, 0, 0};
  float viewWidth = 0.0f;
  float viewHeight = 0.0f;
  /// Left, right, bottom, top, near, far (normals inwards): far at the camera's far distance,
  /// then far at the shadow distance.
  Plane cameraPlanes[6] = {};
  Plane shadowPlanes[6] = {};
  float shadowDistance = 0.0f;
  float cameraNear = 0.0f;
  float cameraFar = 0.0f;
  float shadowDistanceOverFar = 0.0f;
  /// The camera's replacement shader (instance id, 0 none) and tag (-1 none).
  int32_t replacementShader = 0;
  int32_t replacementTag = -1;
  Vector3f cameraPosition{0, 0, 0};
  float layerCullDistances[32] = {};
  bool layerCullSpherical = false;
  float planeOffset = 0.0f;
  Plane plane{0, 0, 1, 0};
  Vector3f sphereCenter{0, 0, 0};
  float sphereRadius = 0.0f;
  float sphereRadiusSquared = 0.0f;
  float innerRadiusSquared = 0.0f;
  bool useSphere = false;
};

/// One light's shadow-caster culling: the range, the layers and the light's volume.
struct ShadowCasterCullingRecord {
  const ShadowCullData* shadowData = nullptr;
  bool excludeLightmapped = false;
  uint32_t layerMask = 0xFFFFFFFFu;
  /// Point lights.
  Sphere sphere{Vector3f(0, 0, 0), 0.0f};
  /// Spot lights: the light's projection and world-to-light matrices, and its world planes.
  Matrix4x4f lightProjection{Matrix4x4f::kInitIdentity};
  Matrix4x4f worldToLight{Matrix4x4f::kInitIdentity};
  Plane planes[6] = {};
};

// --- node tests ----------------------------------------------------------------------------------
bool IsNodeVisibleByLayerAndLOD(const SceneNode& node, const CullingParameters& parameters);
bool IsWithinLayerCullDistance(const AABB& bounds, const SceneNode& node, const CullingParameters& parameters);
bool IsShadowCasterInRange(const ShadowCasterCullingRecord& record, const SceneNode& node, const AABB& bounds);
namespace Shadows {
bool IsReceiverVisible(const ShadowCullData& data, const AABB& bounds);
}

// --- filters -------------------------------------------------------------------------------------
size_t CullNodeRangeByPlanes(const CullingParameters& parameters, const AABB* bounds, int32_t start, int32_t end,
                             int32_t* out);
size_t FilterIndicesByPlanes(const CullingParameters& parameters, const AABB* bounds, int32_t* indices, size_t count);
size_t CullNodeRangeByLayerAndLOD(const CullingParameters& parameters, const SceneNode* nodes, int32_t start,
                                  int32_t end, int32_t* out);
size_t FilterIndicesByLayerCullDistance(const CullingParameters& parameters, const SceneNode* nodes, const AABB* bounds,
                                        int32_t* indices, size_t count);
size_t FilterIndicesByLayerLODAndDistance(const CullingParameters& parameters, const SceneNode* nodes,
                                          const AABB* bounds, int32_t* indices, size_t count);
size_t FilterShadowCasters(const ShadowCasterCullingRecord& record, const SceneNode* nodes, const AABB* bounds,
                           int32_t* indices, size_t count);
size_t FilterPointLightShadowCasters(const ShadowCasterCullingRecord& record, const SceneNode* nodes,
                                     const AABB* bounds, int32_t* indices, size_t count);
size_t FilterSpotLightShadowCasters(const ShadowCasterCullingRecord& record, const SceneNode* nodes, const AABB* bounds,
                                    int32_t* indices, size_t count);
/// flags[i] |= bit where sphere i is not wholly outside a culling plane; elsewhere the bit is
/// cleared when `clear` is set.
void UpdateSphereVisibilityFlags(const CullingParameters& parameters, const Sphere* spheres, uint8_t* flags,
                                 size_t count, uint8_t bit, bool clear);

/// One block of a scene-culling job: layer and LOD, then planes, then layer distances.
size_t CullSceneNodeBlock(const CullingParameters& parameters, const CullingNodeSource& source, int32_t start,
                          int32_t end, int32_t* out);

/// The cameras' culling services as far as the render side goes: the LOD selection. The
/// renderer-culling jobs are the lighting side's (LightingCullingServices; these schedule
/// none), and lights are culled by its function (SetSceneLightCulling; none installed: no
/// lights).
class SceneNodeCullingServices : public SceneCullingServices {
 public:
  void CullLightsAndShadows(const CullingParameters& parameters, CullResults& results) override;
  /// The camera's level-of-detail selection from the LOD group manager (none without groups).
  void PrepareCulling(Camera& camera, CullingParameters& parameters) override;

 private:
  int32_t m_LastFrameCount = -1;
  double m_LastFrameTime = 0.0;
  float m_FrameDelta = 0.0f;
};
/// Installs the process's scene-culling services (engine start-up) and takes them out.
void InstallSceneNodeCulling();
/// The lighting side's per-camera light culling (null takes it out).
using SceneLightCullingFunction = void (*)(const CullingParameters& parameters, CullResults& results);
void SetSceneLightCulling(SceneLightCullingFunction function);
void UninstallSceneNodeCulling();
