#pragma once
// One camera's cull: the parameters the camera writes (frustum, layer distances, flags, the node
// sources to walk), the results the render loop reads (surviving indices per node source, the
// visible render nodes with copies of their renderers' transforms, the renderers that asked for
// "OnWillRenderObject", per-type lists for visibility hooks, the active lights), and the scene
// culling pass that fills them on job-system workers (CullScene). The culling jobs themselves
// and light culling belong to the lighting side, which installs SceneCullingServices; without
// them nothing survives a cull. Main thread, except the jobs.

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector3f.h"

class Camera;
struct PerObjectLightLists;

/// Node sources a cull walks: the scene's renderers, the registry's one-frame renderers, the
/// camera's one-frame renderers, and two sources of modules not in this program.
enum CullingNodeSourceIndex : int32_t {
  kCullingSourceScene = 0,
  kCullingSourceRegistryIntermediate = 1,
  kCullingSourceCameraIntermediate = 2,
  kCullingSourceExtraA = 3,
  kCullingSourceExtraB = 4,
  kCullingNodeSourceCount = 5,
};

/// Layer cull modes: none, planar far distances per layer, spherical distances per layer.
enum LayerCullMode : int32_t { kLayerCullNone = 0, kLayerCullPlanar = 1, kLayerCullSpherical = 2 };

struct CullingNodeSource {
  const SceneNode* nodes = nullptr;
  const AABB* bounds = nullptr;
  size_t count = 0;
};

/// A cull tests against at most 12 planes (a shadowed light's caster planes take up to 10).
constexpr int32_t kMaxCullingPlanes = 12;

struct CullingParameters {
  bool isOrthographic = false;
  Vector3f position{0, 0, 0};
  float fieldOfView = 0.0f;
  float orthographicSize = 0.0f;
  int32_t pixelHeight = 0;
  Plane planes[kMaxCullingPlanes] = {};
  int32_t planeCount = 0;
  /// The planes again, four at a time: x of four planes, then y, z and w (the last group
  /// repeats the last plane).
  float transposedPlanes[kMaxCullingPlanes / 4][4][4] = {};
  uint32_t cullingMask = 0;
  Matrix4x4f worldToClip{Matrix4x4f::kInitIdentity};
  Vector3f lodPosition{0, 0, 0};
  float layerCullDistances[32] = {};
  int32_t layerCullMode = kLayerCullNone;
  /// The plane normal of planar layer culling (the far plane's); its distance is the layer's.
  Vector3f layerCullPlaneNormal{0, 0, 1};
  /// The LOD selection of this camera: the active level mask of each LOD group (none: every
  /// node under LOD control is shown).
  const uint8_t* lodMasks = nullptr;
  size_t lodMaskCount = 0;
  /// The cross-fade value of each LOD group (as many as masks; none: no fading) and the LOD
  /// side's fade of a node from its group, its level bits and the selection.
  const float* lodFades = nullptr;
  float (*computeLODFade)(uint32_t group, uint32_t levelMask, const uint8_t* masks, const float* fades) = nullptr;
  const void* occlusionData = nullptr;
  int32_t eyeSelector = 0;
  bool cullShadowCasters = false;
  /// Leaves renderers with a baked lightmap out as casters of lights lightmapped in real time.
  bool excludeLightmappedShadowCasters = false;
  /// The last filter of every culling block, renderers and shadow casters (null: none).
  UserCullingCallback userCullingCallback = nullptr;
  void* userCullingData = nullptr;
  bool isForward = true;
  int32_t renderingPath = 1;
  CullingNodeSource sources[kCullingNodeSourceCount];
};

/// Copies the planes into the parameters, stores their count and their transposed form.
void SetCullingPlanes(CullingParameters& parameters, const Plane* planes, int32_t count);

/// A visible renderer as the render loop draws it.
struct VisibleNode {
  TransformInfo transform;
  BaseRenderer* renderer = nullptr;
  float lodFade = 0.0f;
};

class CullResults {
 public:
  CullResults();
  ~CullResults();
  CullResults(const CullResults&) = delete;
  CullResults& operator=(const CullResults&) = delete;

  /// Waits for every job the results still hold.
  void WaitForPendingJobs();

  CullingParameters parameters;
  /// Put into the parameters by the cull (a cubemap render's custom culling).
  UserCullingCallback customCullingCallback = nullptr;
  void* customCullingData = nullptr;
  JobCompletionToken cullingToken;
  JobCompletionToken visibleNodeToken;
  JobCompletionToken shadowCasterToken;
  /// Per node source, the indices that survived culling.
  dynamic_array<int32_t> surviving[kCullingNodeSourceCount];
  /// Visible nodes, sources in order.
  dynamic_array<VisibleNode> visibleNodes;
  dynamic_array<BaseRenderer*> willRenderObjects;
  dynamic_array<BaseRenderer*> rendererTypeLists[kRendererTypeCount];
  /// The camera's active lights (opaque records of the lighting side), main light first.
  dynamic_array<const void*> activeLights;
  bool anyLightCastsShadows = false;
  /// The forward lights of the visible nodes (the lighting side's, not owned): the active-light
  /// list and, once its job ran, each node's slice of scored lights. Null: no lights.
  PerObjectLightLists* perObjectLights = nullptr;
  /// What the lighting side keeps for this cull (its active-light records and their counted
  /// references), released with the results.
  void* lightingState = nullptr;
  void (*releaseLightingState)(void* state) = nullptr;
  /// Replacement shader (instance id, 0 none) and tag id (-1 none).
  int32_t replacementShader = 0;
  int32_t replacementTag = -1;
  void* shadowCullData = nullptr;
  /// Set when a cull completed.
  bool isValid = false;
};

/// Called for visible renderers of one type with the camera (main thread, after culling).
using RendererVisibilityHook = void (*)(BaseRenderer* const* renderers, size_t count, Camera& camera);
void AddRendererVisibilityHook(int32_t rendererType, RendererVisibilityHook hook);
void RemoveRendererVisibilityHook(int32_t rendererType, RendererVisibilityHook hook);
/// Whether the type has a hook (false for a type out of range).
bool HasRendererVisibilityHooks(int32_t rendererType);
/// Calls the type's hooks in registration order with the renderers (none for an empty list).
void CallRendererVisibilityHooks(int32_t rendererType, BaseRenderer* const* renderers, size_t count, Camera& camera);

/// The culling jobs and light culling of the lighting side.
class SceneCullingServices {
 public:
  virtual ~SceneCullingServices();
  /// Completes the camera's parameters before its cull (the level-of-detail selection).
  virtual void PrepareCulling(Camera& /*camera*/, CullingParameters& /*parameters*/) {}
  /// Schedules culling of every non-empty node source, each writing its surviving indices into
  /// results.surviving[source]; answers the token to wait on (empty: nothing scheduled).
  virtual JobCompletionToken ScheduleSceneCullingJobs(const CullingParameters& parameters, CullResults& results);
  /// Culls the lights for the camera into the results' active lights.
  virtual void CullLightsAndShadows(const CullingParameters& /*parameters*/, CullResults& /*results*/) {}
};
SceneCullingServices& GetSceneCullingServices();
/// Installs services (null puts the neutral ones back); the caller keeps ownership.
void SetSceneCullingServices(SceneCullingServices* services);

/// The scene part of a camera's cull: jobs, visible nodes, "OnWillRenderObject", hooks.
void CullScene(const CullingParameters& parameters, Camera& camera, CullResults& results);
