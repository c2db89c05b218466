#pragma once
// A light's shadow map for one camera: the job record that shadow set-up makes for a shadowed
// light (size, format, cascade splits), the preparation job that turns the light's culled
// casters into caster parts with their passes and fits the light's projections (directional
// cascades laid out as tiles of one texture, six cube faces of a point light, a spot light's
// frustum), and the cascade values the receivers read. The record is reference counted: the
// render paths hold it until the map has been drawn.
//
// The preparation job runs on a worker; its fence is the job's fence. The main thread reads the
// job only after waiting for it.
//
// The fit follows the receivers' bounds the render path hands in, and gives the casters' cascade
// masks. The engine record's after-caster-culling callbacks see each light's culled casters, and
// each renderer type's visibility hooks see the job's casters of their type with the camera. The
// caster passes come from the lookup lighting start-up installs: each live material's shadow-caster
// pass, or under a replacement shader the caster pass of the subshader its tag picks, read on the
// worker without loading anything.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Rendering/SceneNodeCulling.h"

class BaseRenderer;
class Camera;
class Object;
struct ActiveLight;
struct GpuCapabilities;
struct ShaderKeywordSet;
struct ShadowedLight;
struct ShadowSetupSettings;

/// One pass a caster draws into the map.
struct ShadowCasterPassEntry {
  int32_t subMeshIndex = 0;
  int32_t passIndex = 0;
  Object* shader = nullptr;
  Object* material = nullptr;
  /// The shader's unique id (its sort key's shader bits).
  uint32_t shaderId = 0;
  /// The subshader whose caster pass `passIndex` is (-1: the shader's own caster pass of its
  /// active subshader); a replacement shader's is the one the replacement tag chose.
  int32_t subShaderIndex = -1;
};

/// One caster in the map: its bounds, LOD fade, record, the cascades it reaches (bit k: cascade
/// k; a point light's faces reuse bit 0) and its pass entries [firstPass, endPass).
struct ShadowCasterPart {
  const AABB* bounds = nullptr;
  float lodFade = 0.0f;
  int32_t casterIndex = 0;
  uint32_t cascadeMask = 1;
  size_t firstPass = 0;
  size_t endPass = 0;
  /// From the caster's renderer: its sorting value, batching group and two-sided flag.
  uint16_t sortingValue = 0;
  int32_t batchGroup = 0;
  bool twoSided = false;
};

/// A caster renderer of the light: its node list and index.
struct ShadowCasterRecord {
  BaseRenderer* renderer = nullptr;
  int32_t list = 0;
  int32_t node = 0;
};

/// One tile of a directional light's map.
struct ShadowCascadeInfo {
  bool active = false;
  /// The light's axes at the view origin.
  Matrix4x4f lightMatrix{Matrix4x4f::kInitIdentity};
  Matrix4x4f worldToLightView{Matrix4x4f::kInitIdentity};
  Matrix4x4f projection{Matrix4x4f::kInitIdentity};
  Matrix4x4f worldToClip{Matrix4x4f::kInitIdentity};
  Matrix4x4f worldToShadow{Matrix4x4f::kInitIdentity};
  Vector3f sphereCenter{0, 0, 0};
  float sphereRadius = 0.0f;
  float texelSizeX = 0.0f;
  float texelSizeY = 0.0f;
  float cameraNear = 0.0f;
  float cameraFar = 0.0f;
  float lightNear = 0.0f;
  float lightFar = 0.0f;
};

/// How a caster's materials name their shadow-caster passes (the render side installs it; none:
/// no caster has passes, so no map is drawn).
using ShadowCasterPassLookup = void (*)(BaseRenderer& renderer, int32_t replacementShader, int32_t replacementTag,
                                        dynamic_array<ShadowCasterPassEntry>& out);
void SetShadowCasterPassLookup(ShadowCasterPassLookup lookup);

class ShadowMapJobHeader {
 public:
  ShadowMapJobHeader();
  void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
  /// The last release destroys the record.
  void Release();

  const ActiveLight* light = nullptr;
  const ShadowedLight* shadowedLight = nullptr;
  ShadowCullData cullData;
  MinMaxAABB casterBounds;

  int32_t width = 0;
  int32_t height = 0;
  bool cube = false;
  int32_t resolutionShift = 0;
  int32_t format = 0;
  MinMaxAABB inViewBounds;

  dynamic_array<ShadowCasterPart> casterParts;
  dynamic_array<ShadowCasterPassEntry> passEntries;

  int32_t lightType = 1;
  float lightRange = 10.0f;
  int32_t shadowType = 1;
  float bias = 0.05f;
  float normalBias = 0.4f;
  float nearPlane = 0.2f;
  float spotCotangent = 1.0f;
  Vector3f lightPosition{0, 0, 0};
  Vector3f lightDirection{0, 0, 1};
  /// The light's axes (right, up, forward) and its world-to-local matrix.
  Vector3f lightRight{1, 0, 0};
  Vector3f lightUp{0, 1, 0};
  Matrix4x4f lightWorldToLocal{Matrix4x4f::kInitIdentity};

  dynamic_array<ShadowCasterRecord> casters;

  Matrix4x4f worldToShadow[4];
  Object* shadowMap = nullptr;
  JobCompletionToken fence;

  ShadowCascadeInfo cascades[4];
  Vector4f splitSpheres[4];
  float splitDistances[5] = {};
  float splitFractions[5] = {};
  int32_t atlasColumns = 1;
  int32_t atlasRows = 1;
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  int32_t cascadeCount = 1;

  Matrix4x4f faceViews[6];
  Matrix4x4f faceProjections[6];
  Vector3f faceDirections[6];
  Matrix4x4f spotView{Matrix4x4f::kInitIdentity};
  Matrix4x4f spotProjection{Matrix4x4f::kInitIdentity};
  float fieldOfView = 60.0f;
  float aspect = 1.0f;
  /// Stable fit (1) or close fit (0), and the quality level's near-plane offset.
  int32_t projection = 1;
  float nearPlaneOffset = 2.0f;

 private:
  ~ShadowMapJobHeader() = default;
  std::atomic<int32_t> m_RefCount{1};
};

namespace Shadows {

/// The job of a shadowed light for the camera, its preparation job submitted; none when the
/// light has no casters in view, its device lacks a fitting format, or the memory budget
/// shrinks the map below 5 x 5. Waits for the light's caster culling.
ShadowMapJobHeader* PrepareShadowMapJob(const ShadowCullData& cullData, const ActiveLight& light,
                                        ShadowedLight& shadowed, const MinMaxAABB& casterBounds,
                                        const ShadowSetupSettings& settings, const GpuCapabilities& caps,
                                        float cameraFieldOfView, float cameraAspect, bool orthographicCamera,
                                        int64_t usedVideoBytes, JobQueue* queue = GetJobQueue());
/// For each renderer type with visibility hooks, the job's casters of that type (in list and
/// visibility order) handed to its hooks with the camera.
void InvokeCasterTypeCallbacks(const ShadowMapJobHeader& job, Camera& camera);
/// The preparation job's body.
void ComputeShadowMapJob(ShadowMapJobHeader& job);
/// Masks each caster part with the cascades it can reach.
void CullCasterPartsByCascade(ShadowMapJobHeader& job);
/// The directional light's world-to-shadow matrices, splits and spheres into the device's
/// built-in values, and SHADOWS_SINGLE_CASCADE below two cascades.
void SetCascadeMatrices(const Matrix4x4f* worldToShadow, int32_t cascadeCount, const float* splitDistances,
                        const Vector4f* splitSpheres, ShaderKeywordSet& keywords);
/// The point light's view of cube face i (0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z) and its
/// projection for the light's range and near plane.
Matrix4x4f CubeFaceView(int32_t face, const Vector3f& lightPosition);
Matrix4x4f CubeFaceProjection(float range, float nearPlane);
float CubeFaceNear(float range, float nearPlane);

}  // namespace Shadows
