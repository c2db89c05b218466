/*
 * Gathers the shadow-casting lights that fall on one forward call's receivers, finds a shadow map
 * for them and binds a map for the receiving draws. A ForwardShadowState carries the work through
 * a fixed order: AddReceiver collects bounds per light, Prepare turns them into a cache hit or a
 * job, RenderShadowMaps produces the maps, and Release gives back jobs and temporary maps once the
 * draws are done. BindForwardShadowMap writes one map and its values to the device, both for
 * receivers and for the screen-space step inside RenderOne. Drawing and keyword work goes through
 * the function table in s_ShadowServices, with a fallback where a pointer is not set.
 */
#include "Runtime/Rendering/ForwardShadows.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/ShaderValues/FastPropertyName.h"

namespace {

// Built-in values the shadow binding writes.
constexpr int32_t kLightPositionRange = 42;
constexpr int32_t kLightmapFade = 44;
constexpr int32_t kShadowOffsets0 = 45;
constexpr int32_t kLightShadowData = 49;
constexpr int32_t kShadowFadeCenterAndType = 59;
// The shadow keywords of the built-in table (SHADOWS_OFF .. SHADOWS_SINGLE_CASCADE).
constexpr int32_t kFirstShadowKeyword = 5;
// Inclusive end: 5 to 12 covers eight keywords, so loops over the range must use <=.
constexpr int32_t kLastShadowKeyword = 12;

constexpr int32_t kLightDirectional = 1;
constexpr int32_t kLightPoint = 2;

// Borrowed, not copied: the table has to stay alive for as long as it is installed. Null selects
// the fallbacks in Shadows::.
const ShadowServices* s_ShadowServices = nullptr;

// Moves both sides of every axis, so an amount of 0.01 makes the box 0.02 wider. It changes the
// entry in place.
void GrowBy(ForwardShadowedLight& entry, float amount) {
  for (int axis = 0; axis < 3; ++axis) {
    entry.receiverBoundsMin[axis] -= amount;
    entry.receiverBoundsMax[axis] += amount;
  }
}

// Turns min/max into centre and half size: 2 and 6 on one axis give centre 4 and extent 2. The
// entry must have been grown by at least one box, because the starting infinities have no finite
// centre.
AABB ReceiverBounds(const ForwardShadowedLight& entry) {
  AABB bounds;
  bounds.SetCenterAndExtent((entry.receiverBoundsMin + entry.receiverBoundsMax) * 0.5f,
                            (entry.receiverBoundsMax - entry.receiverBoundsMin) * 0.5f);
  return bounds;
}

/// Cache lookup, else a job over the widened bounds; false when the light gets neither.
bool PrepareOne(ForwardShadowedLight& entry, CameraShadowCache* cache, CullResults& results) {
  if (cache) entry.cached = cache->Find(entry.light->instanceID);
  // A cache hit needs no job and leaves the bounds as collected.
  if (entry.cached) return true;
  // The widened bounds stay in the entry and the job pointer is overwritten below, so Prepare is
  // meant to run once for each filled state.
  GrowBy(entry, 0.01f);
  entry.shadowJob = Shadows::PrepareShadowMapJob(results, *entry.light, ReceiverBounds(entry));
  return entry.shadowJob != nullptr;
}

// Fills in one entry's map and matrix and settles who gives the map back: the cache, or the entry
// through releaseAfterPass.
void RenderOne(ForwardShadowedLight& entry, Camera& camera, CameraShadowCache* cache, PassContext& context,
               const ForwardShadowState& state) {
  // Prepare leaves additional lights without a map in the list, so they are passed over here and
  // their shadowMap stays null.
  if (!entry.cached && !entry.shadowJob) return;
  const ActiveLight& light = *entry.light;
  Shadows::SetKeywordFlags(context, light.type, light.shadowType, false, true);
  CachedShadowData data;
  if (entry.cached) {
    // Works on a copy, so changes to data below do not reach the cache's own entry. Nothing is
    // drawn on this path, which is why the cascade values are set by hand.
    data = *entry.cached;
    Shadows::SetCascadeValues(data, context);
  } else if (!Shadows::RenderShadowMapJob(*entry.shadowJob, context, data)) {
    // Drops whatever the failed job may have written, so the entry is filled from default data.
    data = CachedShadowData();
  }
  entry.shadowMap = data.shadowMap;
  // The entry keeps just the first matrix; SetCascadeValues and the cache get the whole of data.
  entry.worldToShadow = data.worldToShadow[0];
  entry.releaseAfterPass = 0;
  entry.screenSpace = false;
  const bool stereo = camera.GetStereoEnabled();
  if (light.type == kLightDirectional && entry.shadowMap && Shadows::ScreenSpaceShadowsAsked()) {
    // A cached map of a mono camera is its screen-space collection already.
    entry.screenSpace = true;
    // A mono camera collects only a newly drawn map. A stereo camera collects on every call,
    // because its cache holds the uncollected map.
    if (stereo || !entry.cached) {
      // The screen-space step reads the light's map with the camera's matrices, fade and cascade
      // values, so all of these are put in place before it runs.
      camera.SetupRender(context.properties, camera.GetRenderMatrices(), 0);
      BindForwardShadowMap(state, light, entry.shadowMap, entry.worldToShadow, context);
      Shadows::SetCascadeValues(data, context);
      // Kept aside because entry.shadowMap is about to be replaced, while the stereo branch may
      // still have to release the light's own map.
      Object* original = entry.shadowMap;
      Object* screenSpace = Shadows::RenderScreenSpaceShadowMap(camera, light, original, light.shadowType, context);
      entry.shadowMap = screenSpace;
      if (!stereo) {
        // The cache insert below now stores the collected texture, which is what lets a later mono
        // hit skip this block.
        data.shadowMap = screenSpace;
      } else {
        // In stereo the collected texture belongs to this call alone, while data still names the
        // light's own map for the cache.
        entry.releaseAfterPass = 1;
        // The other eye reads the map from the cache; without one nobody does.
        if (!cache && !entry.cached) {
          GetCameraServices().ReleaseTemporaryRenderTexture(*original);
          data.shadowMap = nullptr;
        }
      }
    }
  }
  // Pairs with SetKeywordFlags above, so that this light's keywords do not carry over to the next
  // entry.
  Shadows::ClearKeywordFlags(context);
  // A map that came from the cache is neither inserted again nor released by the entry. A new one
  // goes to the cache if there is one; in stereo the entry then still owns the collected texture.
  if (!entry.cached && data.shadowMap) {
    if (cache)
      cache->Insert(light.instanceID, data);
    else
      entry.releaseAfterPass = 1;  // no cache keeps it: back to the pool after the pass
  }
}

}  // namespace

// Takes the union per axis. Since an entry starts at +infinity and -infinity, the first box is
// taken over unchanged.
void ForwardShadowedLight::GrowBounds(const AABB& bounds) {
  const Vector3f lo = bounds.GetMin(), hi = bounds.GetMax();
  for (int axis = 0; axis < 3; ++axis) {
    receiverBoundsMin[axis] = std::min(receiverBoundsMin[axis], lo[axis]);
    receiverBoundsMax[axis] = std::max(receiverBoundsMax[axis], hi[axis]);
  }
}

// Matches by address, so callers must pass the same ActiveLight object that was added, not an
// equal copy.
const ForwardShadowedLight* ForwardShadowState::Find(const ActiveLight* light) const {
  // An empty main entry also has a null light, so without this test a null argument would match
  // it.
  if (!light) return nullptr;
  if (mainLight.light == light) return &mainLight;
  for (const ForwardShadowedLight& entry : additionalLights)
    if (entry.light == light) return &entry;
  return nullptr;
}

// Forgets the entries without releasing their jobs or maps, so Release has to come first. The
// distance, split and far values are kept.
void ForwardShadowState::Reset() {
  mainLight = ForwardShadowedLight();
  additionalLights.clear();
}

namespace ForwardShadows {

void AddReceiver(const AABB& bounds, const ActiveLight& light, const Matrix4x4f& worldToCamera,
                 dynamic_array<ForwardShadowedLight>& additional, float shadowDistance) {
  for (ForwardShadowedLight& entry : additional) {
    // A light already listed only grows its bounds; the range test below is made before it is
    // first added.
    if (entry.light == &light) {
      entry.GrowBounds(bounds);
      return;
    }
  }
  if (light.type != kLightDirectional) {
    const float viewZ = worldToCamera.MultiplyPoint3(light.position).z;
    // View space looks along negative z, so -viewZ is the depth in front of the camera and
    // subtracting the range gives the light's nearest reach. With a shadow distance of 40 and a
    // light at z -60, range 10 reaches 50 and is skipped, while range 25 reaches 35 and is kept.
    if (shadowDistance < -viewZ - light.range) return;
  }
  ForwardShadowedLight& entry = additional.emplace_back();
  // Only the address is stored, so the light must outlive its use in Prepare and RenderShadowMaps.
  entry.light = &light;
  entry.GrowBounds(bounds);
}

const ActiveLight* Prepare(ForwardShadowState& state, CameraShadowCache* cache, CullResults& results) {
  // Resetting the whole entry makes AnyShadows and Find treat the main light as unshadowed.
  // Additional lights that get nothing stay listed and still count in AnyShadows.
  if (state.mainLight.light && !PrepareOne(state.mainLight, cache, results)) state.mainLight = ForwardShadowedLight();
  for (ForwardShadowedLight& entry : state.additionalLights) PrepareOne(entry, cache, results);
  return state.mainLight.light;
}

void RenderShadowMaps(ForwardShadowState& state, Camera& camera, CameraShadowCache* cache, PassContext& context) {
  if (state.mainLight.light) RenderOne(state.mainLight, camera, cache, context, state);
  for (ForwardShadowedLight& entry : state.additionalLights) RenderOne(entry, camera, cache, context, state);
}

// Call it after the last draw that reads the maps. Clearing the job pointer and the flag makes a
// second call do nothing, but the entries keep their light and map pointers until Reset.
void Release(ForwardShadowState& state) {
  auto release = [](ForwardShadowedLight& entry) {
    if (entry.shadowJob) Shadows::ReleaseShadowMapJob(entry.shadowJob);
    entry.shadowJob = nullptr;
    if (entry.releaseAfterPass && entry.shadowMap) GetCameraServices().ReleaseTemporaryRenderTexture(*entry.shadowMap);
    entry.releaseAfterPass = 0;
  };
  release(state.mainLight);
  for (ForwardShadowedLight& entry : state.additionalLights) release(entry);
}

}  // namespace ForwardShadows

void BindForwardShadowMap(const ForwardShadowState& state, const ActiveLight& light, Object* shadowMap,
                          const Matrix4x4f& worldToShadow, PassContext& context) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
  values.SetMatrixParam(kShaderMatWorld2Shadow, worldToShadow);
  // Without a map the size stays 1 by 1, which keeps the divisions below defined and gives offsets
  // of 0.5.
  int32_t width = 1, height = 1;
  if (shadowMap) {
    GetCameraServices().GetRenderTextureSize(*shadowMap, width, height);
    ShaderTextureSource source;
    if (GetCameraServices().GetShaderTextureSource(*shadowMap, source))
      context.properties.SetTextureId(FastPropertyName::IdForName("_ShadowMapTexture"), source.textureId,
                                      source.dimension);
  }
  // The fourth component is the inverse range: 10 gives 0.1. The lower limit keeps a zero range
  // from dividing by zero and caps the result at 10000.
  if (light.type == kLightPoint)
    values.SetVectorParam(kLightPositionRange, Vector4f(light.position.x, light.position.y, light.position.z,
                                                        1.0f / std::max(light.range, 0.0001f)));
  const Vector4f fade =
      Shadows::GetShadowFadeParams(state.cameraFar, light.shadowStrength, state.shadowDistance, state.shadowSplitValue);
  values.SetVectorParam(kLightShadowData, fade);
  values.SetVectorParam(kLightmapFade, fade);
  // Half a texel in each direction: a 2048 by 1024 map gives about 0.00024 and 0.00049. The four
  // vectors are the corners around a sample point.
  const float e = 0.5f / float(std::max(width, 1)), g = 0.5f / float(std::max(height, 1));
  values.SetVectorParam(kShadowOffsets0 + 0, Vector4f(-e, -g, 0, 0));
  values.SetVectorParam(kShadowOffsets0 + 1, Vector4f(e, -g, 0, 0));
  values.SetVectorParam(kShadowOffsets0 + 2, Vector4f(-e, g, 0, 0));
  values.SetVectorParam(kShadowOffsets0 + 3, Vector4f(e, g, 0, 0));
}

void SetShadowServices(const ShadowServices* services) { s_ShadowServices = services; }

namespace Shadows {

// The lighting side's fade when installed, else a band of 0.2 of the distance: (strength
// remainder, scale, offset, split value).
Vector4f GetShadowFadeParams(float cameraFar, float strength, float distance, float fadeDistance) {
  if (s_ShadowServices && s_ShadowServices->fadeParams)
    return s_ShadowServices->fadeParams(cameraFar, strength, distance, fadeDistance);
  // For a distance of 50 the fade starts at 40 with a band of 10, giving scale 0.1 and offset -4:
  // depth 40 maps to 0 and depth 50 to 1. The minimum band keeps a distance of 0 from dividing by
  // zero.
  const float fadeStart = distance * 0.8f;
  const float band = std::max(distance - fadeStart, 0.0001f);
  return Vector4f(1.0f - strength, 1.0f / band, -fadeStart / band, fadeDistance);
}

// A missing table or pointer means no shadows, so this fallback is false where IsReceiverVisible
// falls back to true.
bool AreEnabled(Camera& camera) {
  return s_ShadowServices && s_ShadowServices->areEnabled && s_ShadowServices->areEnabled(camera);
}

void GetCameraShadowParams(Camera& camera, float& shadowDistance, float& fadeDistance) {
  if (s_ShadowServices && s_ShadowServices->cameraShadowParams) {
    s_ShadowServices->cameraShadowParams(camera, shadowDistance, fadeDistance);
    return;
  }
  // The fallback has to write the fade centre itself. Both distances are answered even when there
  // is no device to write it to.
  shadowDistance = camera.GetEffectiveShadowDistance();
  fadeDistance = 0.0f;
  if (GfxDevice* device = GetMainGfxDevice()) {
    const Vector3f position = camera.GetPosition();
    device->GetBuiltinParamValues().SetVectorParam(kShadowFadeCenterAndType,
                                                   Vector4f(position.x, position.y, position.z, 0.0f));
  }
}

bool IsReceiverVisible(const void* shadowCullData, const AABB& bounds) {
  if (s_ShadowServices && s_ShadowServices->isReceiverVisible)
    return s_ShadowServices->isReceiverVisible(shadowCullData, bounds);
  // With no culling test installed, receivers are kept rather than dropped.
  return true;
}

ShadowMapJobHeader* PrepareShadowMapJob(CullResults& results, const ActiveLight& light, const AABB& receivers) {
  if (s_ShadowServices && s_ShadowServices->prepareShadowMapJob)
    return s_ShadowServices->prepareShadowMapJob(results, light, receivers);
  return nullptr;
}

void ReleaseShadowMapJob(ShadowMapJobHeader* job) {
  // The job goes back through the installed table, so that table has to stay in place until its
  // jobs are released.
  if (job && s_ShadowServices && s_ShadowServices->releaseShadowMapJob) s_ShadowServices->releaseShadowMapJob(job);
}

bool RenderShadowMapJob(ShadowMapJobHeader& job, PassContext& context, CachedShadowData& out) {
  return s_ShadowServices && s_ShadowServices->renderShadowMapJob &&
         s_ShadowServices->renderShadowMapJob(job, context, out);
}

void SetKeywordFlags(PassContext& context, int32_t lightType, int32_t shadowType, bool screenSpace, bool softAllowed) {
  if (s_ShadowServices && s_ShadowServices->setKeywordFlags) {
    s_ShadowServices->setKeywordFlags(context.keywords, lightType, shadowType, screenSpace, softAllowed);
    return;
  }
  // With no service to choose a variant, keywords left from an earlier light are switched off.
  ClearKeywordFlags(context);
}

void SetCascadeValues(const CachedShadowData& data, PassContext& context) {
  if (s_ShadowServices && s_ShadowServices->setCascadeValues)
    s_ShadowServices->setCascadeValues(data, context.keywords);
}

Object* RenderScreenSpaceShadowMap(Camera& camera, const ActiveLight& light, Object* shadowMap, int32_t shadowType,
                                   PassContext& context) {
  if (s_ShadowServices && s_ShadowServices->renderScreenSpaceShadowMap)
    return s_ShadowServices->renderScreenSpaceShadowMap(camera, light, shadowMap, shadowType, context);
  return shadowMap;
}

bool ScreenSpaceShadowsAsked() {
  const GraphicsSettings* graphics = GetGraphicsSettings();
  return graphics && graphics->GetShaderSettings().useScreenSpaceShadows;
}

void ClearKeywordFlags(PassContext& context) {
  if (s_ShadowServices && s_ShadowServices->clearKeywordFlags) {
    s_ShadowServices->clearKeywordFlags(context.keywords);
    return;
  }
  // Touches the shadow range alone; other keywords in the set keep their state.
  for (int32_t k = kFirstShadowKeyword; k <= kLastShadowKeyword; ++k) context.keywords.Disable(k);
}

}  // namespace Shadows
