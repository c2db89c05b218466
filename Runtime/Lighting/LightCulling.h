#pragma once
// A camera's light culling: the global light list turned into the camera's active lights
// (directional lights with the main light first, then on-screen spot and point lights, then
// off-screen ones kept because they lie just outside the view, faded). Directional lights are
// handled on the calling thread; spot and point lights are tested against the culling planes
// by parallel jobs.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/SceneNodeCulling.h"

class CullResults;
class Light;
struct CullingParameters;
struct SharedLightData;
struct ShadowedLight;

/// What the light culling reads of the camera.
struct LightCullCamera {
  Vector3f position{0, 0, 0};
  Vector3f forward{0, 0, 1};
  float nearPlane = 0.3f;
  float farPlane = 1000.0f;
  Matrix4x4f worldToClip{Matrix4x4f::kInitIdentity};
  Plane planes[6] = {};
  int32_t planeCount = 0;
  uint32_t cullingMask = 0xFFFFFFFFu;
  float shadowDistance = 0.0f;
};
/// The camera data from its culling parameters (forward axis and planes from the near and far
/// culling planes) and the quality level's shadow distance.
LightCullCamera MakeLightCullCamera(const CullingParameters& parameters, float shadowDistance);

/// Not an area light, lit in real time, in the mask, bright enough and of a valid volume.
bool IsLightRelevant(const SharedLightData& light, uint32_t cullingMask);
/// The brightest directional light (luminance, x16 with shadows; "not important" never; the
/// first of equal scores), or -1.
int32_t FindMainLightIndex(Light* const* lights, size_t count);
/// The light volume's rectangle on screen as fractions of the viewport (x, y, width, height);
/// false when no part of it lies in front of the near plane.
bool CalculateLightScreenRect(const LightCullCamera& camera, const SharedLightData& light, Vector4f& rect);

/// One camera's culled lights: the records (each with a counted reference to its light's
/// settings) and the list the forward path reads.
struct CameraActiveLights {
  CameraActiveLights();
  ~CameraActiveLights();
  CameraActiveLights(const CameraActiveLights&) = delete;
  CameraActiveLights& operator=(const CameraActiveLights&) = delete;
  /// Releases the references and empties the list.
  void Clear();

  dynamic_array<ActiveLight> lights;
  PerObjectLightLists lists;
  /// The cull's shadow values, when it asked for shadows (results.shadowCullData points here),
  /// and its shadowed lights with their caster culling.
  ShadowCullData shadowCullData;
  dynamic_array<ShadowedLight*> shadowedLights;
  /// The shadowed-light record of an active light of this cull (null: not shadowed).
  ShadowedLight* FindShadowedLight(const ActiveLight& light) const;
};

/// The lighting state a cull's results own (made on first use).
CameraActiveLights& GetResultsLightingState(CullResults& results);

/// Culls the listed lights for the camera into `out` (cleared first). Without a queue the spot
/// and point jobs run here.
void CullLights(const LightCullCamera& camera, CameraActiveLights& out, JobQueue* queue = GetJobQueue());

/// The render loop's light-culling step for a camera's results (installed at start-up):
/// culls into state the results own and hands the forward path the list.
void CullLightsForResults(const CullingParameters& parameters, CullResults& results);
/// Start-up and shutdown of the lighting side: the light list, the light-culling step and the
/// cameras' culling services (LightingCullingServices).
void InstallLighting();
void UninstallLighting();
