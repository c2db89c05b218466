#pragma once
// Per-object light lists: after a camera is culled, for every visible renderer the active lights
// that reach it, scored by importance and sorted highest first, as one flat list of
// (light index, score) pairs plus one offset per renderer (renderer i owns
// pairs[offsets[i] .. offsets[i + 1])). The forward path shades each renderer with its slice.
// The work runs as a parallel job over blocks of renderers and a combine step; the outputs may
// be read once the fence is done.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Sphere.h"

class BaseRenderer;

/// A visible renderer as the light lists read it; `lateGroup` is written (reached by a light of
/// group 4 or 5).
struct VisibleRendererRecord {
  Matrix4x4f localToWorld{Matrix4x4f::kInitIdentity};
  AABB worldAABB = AABB::zero;
  AABB localAABB = AABB::zero;
  int32_t transformType = 0;
  BaseRenderer* renderer = nullptr;
  uint8_t lateGroup = 0;
};

struct SharedLightData;

/// A culled light as the light lists read it (one per light that survived a camera's light
/// culling; the lighting side fills it).
struct ActiveLight {
  /// The light's settings (a counted reference held by the lighting side; null in fixtures).
  const SharedLightData* lightData = nullptr;
  /// Some of the light's shadows can reach the view.
  bool inShadowRange = true;
  bool onScreen = true;
  /// Kept only because the light is near the view (faded by `fade`).
  bool offScreen = false;
  bool reachesNearPlane = false;
  bool reachesFarPlane = false;
  bool hasCookie = false;
  /// Instance id of the texture bound as "_LightTexture0" for the light (its cookie, else the
  /// attenuation texture of a point light or the scene's spot cookie; 0 none).
  int32_t lightTexture = 0;
  /// 0 not lightmapped, 1 baked and lit in real time, 2 baked only (or area).
  int32_t bakeType = 0;
  /// The light's index in the camera's spot and point list (-1 directional).
  int32_t lightIndex = -1;
  float fade = 1.0f;
  /// Full cone angle in degrees (spot lights) and the world size of a directional cookie.
  float spotAngle = 30.0f;
  float cookieSize = 10.0f;
  /// 0 spot, 1 directional, 2 point, 3 area.
  int32_t type = 1;
  /// 0 none, 1 hard, 2 soft.
  int32_t shadowType = 0;
  Vector3f position{0, 0, 0};
  float range = 10.0f;
  float spotCotangent = 1.0f;
  Matrix4x4f worldToLight{Matrix4x4f::kInitIdentity};
  /// 0 realtime, 1 baked only, 2 mixed.
  int32_t bakeMode = 0;
  uint32_t cullingMask = 0xFFFFFFFFu;
  AABB bounds = AABB::zero;
  Sphere sphere{Vector3f(0, 0, 0), 0.0f};
  /// 0 automatic, 1 important, 2 not important.
  int32_t renderMode = 0;
  /// Intensity x (0.3 r + 0.59 g + 0.11 b).
  float importance = 1.0f;
  // What forward drawing reads of the light.
  /// The colour times the intensity (in the active colour space).
  Vector4f color{1, 1, 1, 1};
  /// The colour times the intensity converted to linear space (what the ambient harmonics take).
  Vector4f linearColor{1, 1, 1, 1};
  /// World direction the light shines along (directional and spot lights).
  Vector3f direction{0, 0, 1};
  /// The light's volume on screen, normalised (x, y, width, height).
  Vector4f screenRect{0, 0, 1, 1};
  int32_t instanceID = 0;
  float shadowStrength = 1.0f;
  /// The light may be the main light of the objects it reaches.
  bool isMain = true;
  /// Shadow casters of this light are visible to the camera.
  bool shadowVisible = false;
};

/// The camera's active lights in five consecutive groups: directional (main light first),
/// spot, point, spot, point.
struct ActiveLightList {
  const ActiveLight* lights = nullptr;
  int32_t groupCounts[5] = {};
  /// The first directional entry is the camera's main light.
  bool hasMainLight = false;
  /// Some directional light has shadows.
  bool directionalShadows = false;
  int32_t GetCount() const {
    return groupCounts[0] + groupCounts[1] + groupCounts[2] + groupCounts[3] + groupCounts[4];
  }
};

struct PerObjectLightPair {
  int32_t lightIndex;
  float score;
};

/// What the light lists need beyond the lights: the camera's rendering path (0, 1 forward
/// kinds; 2 light pre-pass; 3 deferred shading) and the global-illumination state.
struct PerObjectLightSettings {
  int32_t renderingPath = 1;
  bool hasGIProbeSets = false;
  bool hasGISystems = false;
};

/// The forward lights of one camera's visible nodes: the active lights, and node i's scored
/// lights pairs[offsets[i] .. offsets[i + 1]) once `fence` is done (no offsets yet: the forward
/// path runs the lists itself over the visible nodes).
struct PerObjectLightLists {
  ActiveLightList lights;
  dynamic_array<PerObjectLightPair> pairs = dynamic_array<PerObjectLightPair>(kMemRenderer);
  dynamic_array<int32_t> offsets = dynamic_array<int32_t>(kMemRenderer);
  dynamic_array<VisibleRendererRecord> records = dynamic_array<VisibleRendererRecord>(kMemRenderer);
  JobCompletionToken fence;
};

/// Fills `pairs` and `offsets` for the renderers; nothing happens (outputs as they were) when
/// there are no renderers or no lights. Without a queue the work runs here and the fence stays
/// empty. The inputs must stay alive and unchanged until the fence is done.
/// Whether baked-only lights skip the renderer: it has a baked lightmap, or (on a path other
/// than 0) it takes its indirect light from the loaded global illumination of its GI mode.
bool IsLightmappedForLights(const BaseRenderer& renderer, const PerObjectLightSettings& settings);

void CullPerObjectLights(VisibleRendererRecord* renderers, size_t rendererCount, const ActiveLightList& lights,
                         const PerObjectLightSettings& settings, dynamic_array<PerObjectLightPair>& pairs,
                         dynamic_array<int32_t>& offsets, JobCompletionToken& fence, JobQueue* queue = GetJobQueue());
