#pragma once
// The shadowed lights of one forward call: which shadow-casting lights fall on which
// receivers (receiver bounds grown per light), the shadow map each gets from the camera's
// shadow-map cache or a shadow-map job, and the binding of a map for a receiving draw.
//
// The shadow operations are the lighting side's (Shadows::), reached through the ShadowServices
// it installs at start-up; without them every answer is "no shadows". A shadowed light's map is
// its shadow-map job drawn by the lighting side, or the camera cache's copy.

#include <cstdint>
#include <limits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

class Camera;
class CameraShadowCache;
class CullResults;
class Object;
struct ActiveLight;
struct CachedShadowData;
struct PassContext;

/// A shadow-map job of one light (reference counted, shared with the device).
struct ShadowMapJobHeader;

struct ForwardShadowedLight {
  const ActiveLight* light = nullptr;
  Object* shadowMap = nullptr;
  Matrix4x4f worldToShadow{Matrix4x4f::kInitIdentity};
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();
  Vector3f receiverBoundsMin{kInfinity, kInfinity, kInfinity};
  Vector3f receiverBoundsMax{-kInfinity, -kInfinity, -kInfinity};
  CachedShadowData* cached = nullptr;
  ShadowMapJobHeader* shadowJob = nullptr;
  uint8_t releaseAfterPass = 0;
  /// The map is the screen-space collection of a directional light's cascades.
  bool screenSpace = false;

  void GrowBounds(const AABB& bounds);
};

/// The shadow state of one forward call.
struct ForwardShadowState {
  ForwardShadowedLight mainLight;
  dynamic_array<ForwardShadowedLight> additionalLights = dynamic_array<ForwardShadowedLight>(kMemRenderer);
  float shadowDistance = 0.0f;
  float shadowSplitValue = 0.0f;
  float cameraFar = 0.0f;

  bool AnyShadows() const { return mainLight.light != nullptr || !additionalLights.empty(); }
  /// The main entry when it has the light, else the additional entry with it (null: none).
  const ForwardShadowedLight* Find(const ActiveLight* light) const;
  void Reset();
};

namespace ForwardShadows {
/// Grows the light's entry by the bounds, or appends one; a local light whose range cannot
/// reach nearer than the shadow distance is skipped.
void AddReceiver(const AABB& bounds, const ActiveLight& light, const Matrix4x4f& worldToCamera,
                 dynamic_array<ForwardShadowedLight>& additional, float shadowDistance);
/// Cache lookups or shadow-map jobs for the main and every additional light; a main light that
/// gets neither is dropped. Answers the main light or null.
const ActiveLight* Prepare(ForwardShadowState& state, CameraShadowCache* cache, CullResults& results);
/// Renders (or copies from the cache) the maps of the lights that have a job or a cache entry; a
/// directional light's map is collected on screen while the graphics settings ask for it.
void RenderShadowMaps(ForwardShadowState& state, Camera& camera, CameraShadowCache* cache, PassContext& context);
/// Releases the shadow jobs of the main and additional lights, and the maps drawn without a
/// cache to keep them.
void Release(ForwardShadowState& state);
}  // namespace ForwardShadows

/// Binds the map of a shadowed light for the next receiving draws.
void BindForwardShadowMap(const ForwardShadowState& state, const ActiveLight& light, Object* shadowMap,
                          const Matrix4x4f& worldToShadow, PassContext& context);

struct ShaderKeywordSet;

/// The lighting side's shadow operations (installed by its start-up; null takes them out).
struct ShadowServices {
  bool (*areEnabled)(Camera& camera) = nullptr;
  /// Writes the fade centre built-in; answers the shadow distance and the fade distance.
  void (*cameraShadowParams)(Camera& camera, float& shadowDistance, float& fadeDistance) = nullptr;
  bool (*isReceiverVisible)(const void* shadowCullData, const AABB& bounds) = nullptr;
  void (*setKeywordFlags)(ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, bool screenSpace,
                          bool softAllowed) = nullptr;
  void (*clearKeywordFlags)(ShaderKeywordSet& keywords) = nullptr;
  Vector4f (*fadeParams)(float cameraFar, float strength, float shadowDistance, float fadeDistance) = nullptr;
  ShadowMapJobHeader* (*prepareShadowMapJob)(CullResults& results, const ActiveLight& light,
                                             const AABB& receivers) = nullptr;
  void (*releaseShadowMapJob)(ShadowMapJobHeader* job) = nullptr;
  /// Draws the job's map; fills `out` (false: no map).
  bool (*renderShadowMapJob)(ShadowMapJobHeader& job, PassContext& context, CachedShadowData& out) = nullptr;
  void (*setCascadeValues)(const CachedShadowData& data, ShaderKeywordSet& keywords) = nullptr;
  /// Resolves a directional light's map on screen; answers the screen-space texture.
  Object* (*renderScreenSpaceShadowMap)(Camera& camera, const ActiveLight& light, Object* shadowMap, int32_t shadowType,
                                        PassContext& context) = nullptr;
};
void SetShadowServices(const ShadowServices* services);

/// The lighting side's shadow operations as the render paths call them.
namespace Shadows {
/// Whether shadows are usable for this camera (a GPU that renders them, quality shadows on and a
/// positive distance).
bool AreEnabled(Camera& camera);
/// The shadow distance and fade distance of the camera; writes the fade centre built-in.
void GetCameraShadowParams(Camera& camera, float& shadowDistance, float& fadeDistance);
/// The shadow fade vector (1 - strength, scale, offset, split value): the lighting side's answer
/// when installed, else a fade over the last fifth of the distance.
Vector4f GetShadowFadeParams(float cameraFar, float strength, float distance, float fadeDistance);
/// Whether the receiver bounds lie inside the shadow-culling volume.
bool IsReceiverVisible(const void* shadowCullData, const AABB& bounds);
/// A shadow-map job over the receiver bounds, or null when nothing casts into them.
ShadowMapJobHeader* PrepareShadowMapJob(CullResults& results, const ActiveLight& light, const AABB& receivers);
void ReleaseShadowMapJob(ShadowMapJobHeader* job);
/// Draws the job's map and fills `out` with it and its matrices; false when no map was drawn.
bool RenderShadowMapJob(ShadowMapJobHeader& job, PassContext& context, CachedShadowData& out);
/// The receiving passes' shadow keywords for a light (screenSpace: it reads the screen-space
/// shadow texture; softAllowed: soft shadows may use the soft variant).
void SetKeywordFlags(PassContext& context, int32_t lightType, int32_t shadowType, bool screenSpace, bool softAllowed);
void ClearKeywordFlags(PassContext& context);
/// A directional light's cascade values from its shadow data (a map from the camera's cache
/// sets them again before its receivers draw).
void SetCascadeValues(const CachedShadowData& data, PassContext& context);
/// The directional light's map collected into a screen-sized texture against the camera's depth
/// (the caller releases it after the light; the map goes back to the pool outside stereo); the
/// keywords then hold the receivers' screen-space variant. The map itself without the lighting
/// side.
Object* RenderScreenSpaceShadowMap(Camera& camera, const ActiveLight& light, Object* shadowMap, int32_t shadowType,
                                   PassContext& context);
/// The graphics settings' "useScreenSpaceShadows" (false without settings).
bool ScreenSpaceShadowsAsked();
}  // namespace Shadows
