/*
 * Turns quality settings, camera values and device capabilities into what shadow rendering needs:
 * whether a light may cast shadows, its shader keywords, the fade and culling volumes, and the
 * splits, size and format of its map. Most functions take settings and capabilities as arguments,
 * and short overloads fetch the current ones. GetCameraShadowParams and PrepareCullData derive the
 * shadow distance and sphere in the same way, so the values given to shaders match those used for
 * culling. InstallShadowServices connects all this to the render paths through tables of
 * callbacks.
 */
#include "Runtime/Lighting/ShadowSetup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Math/FrustumGeometry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ScreenSpaceShadows.h"
#include "Runtime/Lighting/ShadowMapDrawing.h"
#include "Runtime/Lighting/ShadowMapJob.h"
#include "Runtime/Rendering/ForwardShadows.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/SceneNodeCulling.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "Runtime/Textures/RenderTexture.h"

namespace {

// The built-in vector "velto_ShadowFadeCenterAndType".
constexpr int32_t kShadowFadeCenterAndType = 59;

// Answers the smallest power of two not below x, and 1 for zero or negative input. The bound at
// 2^30 stops the shift before it overflows a signed 32-bit value.
int32_t NextPowerOfTwo(int32_t x) {
  int32_t p = 1;
  while (p < x && p < (1 << 30)) p <<= 1;
  return p;
}

/// Whether the projection's corner rays all run from the camera position through the near
/// corners to the far corners (a plain perspective projection).
bool HasPlainProjection(const Matrix4x4f& clipToWorld, const Vector3f& position, float nearPlane, float farPlane) {
  Vector3f corners[8];
  GetFrustumPoints(clipToWorld, corners);
  // From the camera position, a near corner scaled by far over near lands on its far corner when
  // the projection is plain: near 0.3 and far 300 give a factor of 1000. Oblique or off-centre
  // rays miss, and so do the parallel rays of an orthographic view.
  const float scale = farPlane / nearPlane;
  for (int i = 0; i < 4; ++i) {
    const Vector3f scaled = position + (corners[i] - position) * scale;
    // Both sides are squared, so 0.01 allows a miss of a tenth of the edge from near to far
    // corner.
    if (SqrMagnitude(scaled - corners[i + 4]) > 0.01f * SqrMagnitude(corners[i + 4] - corners[i])) return false;
  }
  return true;
}

}  // namespace

namespace Shadows {

// Both planes face into the kept range. With the position at 5 along the direction and a distance
// of 10, the near form is positive beyond 15 and the far form is positive before 15.
Plane ViewPlane(const Vector3f& position, const Vector3f& direction, float distance, bool far) {
  if (far) return Plane(-direction, Dot(direction, position) + distance);
  return Plane(direction, -(Dot(direction, position) + distance));
}

ShadowSetupSettings GetSettings() {
  ShadowSetupSettings settings;
  settings.quality = GetCameraServices().GetShadowQuality();
  // Without graphics settings the struct's own default for the flag stays in force.
  if (const GraphicsSettings* graphics = GetGraphicsSettings())
    settings.useScreenSpaceShadows = graphics->GetShaderSettings().useScreenSpaceShadows;
  return settings;
}

ShadowCameraValues GetCameraValues(Camera& camera) {
  ShadowCameraValues values;
  values.camera = &camera;
  values.cameraToWorld = camera.GetCameraToWorldMatrix();
  values.worldToCamera = camera.GetWorldToCameraMatrix();
  values.worldToClip = camera.GetWorldToClipMatrix();
  values.nearPlane = camera.GetProjectionNear();
  values.farPlane = camera.GetProjectionFar();
  values.fieldOfView = camera.GetFieldOfView();
  values.aspect = camera.GetAspect();
  values.orthographic = camera.GetOrthographic();
  values.orthographicSize = camera.GetOrthographicSize();
  const Rectf rect = camera.GetPixelRect();
  values.viewWidth = rect.width;
  values.viewHeight = rect.height;
  std::copy(camera.GetLayerCullDistances(), camera.GetLayerCullDistances() + 32, values.layerCullDistances);
  values.layerCullSpherical = camera.GetLayerCullSpherical();
  return values;
}

bool DeviceSupportsShadows(const GpuCapabilities& caps) {
  // Only ES2 has to report shadow samplers; other devices are taken to have comparison sampling.
  const bool comparison = caps.isES2 ? caps.hasShadowSamplers : true;
  return caps.hasRenderTextures && caps.hasRenderToCubemap && comparison && caps.npotSupportRT != kNPOTNone;
}

bool EnabledForLight(int32_t lightType, const ShadowSetupSettings& settings, const GpuCapabilities& caps) {
  if (!DeviceSupportsShadows(caps) || settings.quality.shadows == 0) return false;
  // The shadow distance switches off directional lights alone; spot and point lights keep their
  // shadows at distance 0.
  return lightType != kLightDirectional || settings.quality.distance > 0.0f;
}
bool EnabledForLight(int32_t lightType) { return EnabledForLight(lightType, GetSettings(), GetGpuCapabilities()); }

bool UseScreenSpaceShadows(const ShadowSetupSettings& settings, const GpuCapabilities& caps) {
  // The graphics setting of the same name isn't consulted here; it acts in SetKeywordFlags and
  // CalculateShadowSplits.
  return !caps.isES2 && settings.quality.shadows >= 2 && settings.quality.distance > 0.0f;
}
bool UseScreenSpaceShadows() { return UseScreenSpaceShadows(GetSettings(), GetGpuCapabilities()); }

// Leaves exactly one of the screen, cube and depth keywords enabled. The single-cascade keyword
// isn't touched, since it depends on the cascade count, which isn't known here.
void SetKeywordFlags(ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, bool screenSpace,
                     bool softAllowed, const ShadowSetupSettings& settings, const GpuCapabilities& caps) {
  keywords.Disable(kKeywordShadowsOff);
  keywords.Disable(kKeywordShadowsSoft);
  keywords.Disable(kKeywordShadowsNative);
  if (shadowType == 2 && softAllowed) keywords.Enable(kKeywordShadowsSoft);
  if (settings.quality.projection == 1 && shadowType != 0 && lightType == kLightDirectional) {
    keywords.Enable(kKeywordShadowsSplitSpheres);
  } else {
    keywords.Disable(kKeywordShadowsSplitSpheres);
    keywords.Disable(kKeywordShadowsNative);
    keywords.Disable(kKeywordShadowsOff);
  }
  // Must run before the choice below: a keyword set reused from another light would otherwise keep
  // that light's map kind. Soft and split-sphere are missing from the list because they have been
  // decided above.
  for (int32_t k :
       {kKeywordShadowsOff, kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube, kKeywordShadowsNative})
    keywords.Disable(k);
  if (screenSpace) {
    keywords.Enable(kKeywordShadowsScreen);
    // In the screen-space case native sampling is enabled only with the graphics setting off; in
    // the depth case the device's support is enough.
    if (caps.hasNativeShadowMaps && !settings.useScreenSpaceShadows) keywords.Enable(kKeywordShadowsNative);
  } else if (lightType == kLightPoint) {
    keywords.Enable(kKeywordShadowsCube);
  } else {
    keywords.Enable(kKeywordShadowsDepth);
    if (caps.hasNativeShadowMaps) keywords.Enable(kKeywordShadowsNative);
  }
}
void SetKeywordFlags(ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, bool screenSpace,
                     bool softAllowed) {
  SetKeywordFlags(keywords, lightType, shadowType, screenSpace, softAllowed, GetSettings(), GetGpuCapabilities());
}

void ClearKeywordFlags(ShaderKeywordSet& keywords) {
  // Relies on the shadow keywords having consecutive numbers from off to single cascade. Off is
  // cleared along with the rest, so it has to be enabled after the loop.
  for (int32_t k = kKeywordShadowsOff; k <= kKeywordShadowsSingleCascade; ++k) keywords.Disable(k);
  keywords.Enable(kKeywordShadowsOff);
}

float ComputeSphereOffsetFraction(bool orthographic, float fieldOfView) {
  if (orthographic) return 0.4f;
  // Narrow views push the sphere further ahead. A field of view of 60 gives t = 0.667 and a
  // fraction of 0.267; at 180 the fraction is 0 and the sphere sits on the camera.
  const float t = 1.0f - fieldOfView / 180.0f;
  if (t < 0.0f) return 0.0f;
  if (t > 1.0f) return 0.4f;
  return 0.4f * t;
}

bool CalculateShadowSphere(int32_t projection, bool orthographic, float fieldOfView, const Vector3f& position,
                           const Vector3f& viewDirection, float shadowDistance, Vector3f& center, float& radius) {
  // Close fit has no sphere. The outputs stay untouched, so callers must give them their fallback
  // values beforehand.
  if (projection == 0) return false;
  const float f = ComputeSphereOffsetFraction(orthographic, fieldOfView);
  center = position + viewDirection * (f * shadowDistance);
  // Offset and radius add up to the shadow distance, so the sphere ends exactly there along the
  // view. With distance 100 and fraction 0.267 the centre is 26.7 ahead and the radius 73.3.
  radius = (1.0f - f) * shadowDistance;
  return true;
}

namespace {
Vector3f ViewDirection(const Matrix4x4f& cameraToWorld) {
  // The camera looks along its negative z axis. Dividing by the length removes any scale in the
  // matrix, and a collapsed axis gives a zero direction instead of a division by almost nothing.
  const Vector3f back = cameraToWorld.GetAxisZ();
  const float length = Magnitude(back);
  return length > 1e-5f ? -back / length : Vector3f(0, 0, 0);
}
}  // namespace

Vector4f GetCameraShadowParams(const ShadowCameraValues& camera, const ShadowSetupSettings& settings,
                               float& shadowDistance, float& sphereRadius) {
  shadowDistance = std::min(camera.farPlane, settings.quality.distance);
  Vector3f center(0, 0, 0);
  float radius = 0.0f;
  const bool valid = CalculateShadowSphere(settings.quality.projection, camera.orthographic, camera.fieldOfView,
                                           camera.cameraToWorld.GetPosition(), ViewDirection(camera.cameraToWorld),
                                           shadowDistance, center, radius);
  // Without a sphere the radius falls back to the shadow distance and w is 0, which marks the
  // centre as unusable.
  sphereRadius = valid ? radius : shadowDistance;
  return Vector4f(center.x, center.y, center.z, valid ? 1.0f : 0.0f);
}

Vector4f ComputeShadowFadeParams(float cameraFar, float strength, float shadowDistance, float fadeDistance) {
  // These defaults hold when there is no fade distance: z = 0 and w = 1 make distance * z + w
  // equal 1 everywhere.
  Vector4f fade(1.0f - strength, INFINITY, 0.0f, 1.0f);
  if (fadeDistance > 0.0f) {
    // The fade covers the last fifth of the shadow distance. With shadow distance 100 and fade
    // distance 80, start is 60, z is 0.05 and w is -3, so distance * z + w runs from 0 at 60 to 1
    // at 80.
    const float start = fadeDistance - 0.2f * shadowDistance;
    fade.y = cameraFar / shadowDistance;
    fade.z = 1.0f / (fadeDistance - start);
    fade.w = -start * fade.z;
  }
  return fade;
}

void PrepareCullData(const ShadowCameraValues& camera, const ShadowSetupSettings& settings, int32_t replacementShader,
                     int32_t replacementTag, ShadowCullData& out) {
  out.camera = camera.camera;
  const Vector3f position = camera.cameraToWorld.GetPosition();
  out.cameraPosition = position;
  out.shadowDistance = std::min(camera.farPlane, settings.quality.distance);
  out.viewDirection = ViewDirection(camera.cameraToWorld);
  out.cameraNear = camera.nearPlane;
  out.cameraFar = camera.farPlane;
  out.shadowDistanceOverFar = camera.farPlane != 0.0f ? out.shadowDistance / camera.farPlane : 0.0f;
  out.viewWidth = camera.viewWidth;
  out.viewHeight = camera.viewHeight;
  out.cameraWorldToClip = camera.worldToClip;
  out.shadowWorldToClip = camera.worldToClip;
  InvertMatrix4x4Full(camera.worldToClip, out.clipToWorld);
  // A custom projection, such as an oblique one, would give skewed corners and planes, so the
  // shadow matrix is rebuilt from the camera's plain parameters. Orthographic cameras fail the
  // test too and take the first branch. cameraWorldToClip keeps the camera's real matrix.
  if (!HasPlainProjection(out.clipToWorld, position, camera.nearPlane, camera.farPlane)) {
    Matrix4x4f projection;
    if (camera.orthographic) {
      // The orthographic size is half the view's height: size 5 and aspect 1.6 give a half width
      // of 8.
      const float h = camera.orthographicSize, w = h * camera.aspect;
      projection.SetOrtho(-w, w, -h, h, camera.nearPlane, camera.farPlane);
    } else {
      projection.SetPerspective(camera.fieldOfView, camera.aspect, camera.nearPlane, camera.farPlane);
    }
    out.shadowWorldToClip = projection * camera.worldToCamera;
    // The inverse has to follow the replaced matrix, or corners taken from clipToWorld would still
    // describe the custom projection.
    InvertMatrix4x4Full(out.shadowWorldToClip, out.clipToWorld);
  }
  ExtractFrustumPlanes(out.shadowWorldToClip, out.shadowPlanes);
  // Near and far are replaced after the extraction, which fills all six planes. The far one now
  // lies at the shadow distance instead of the camera's far plane.
  out.shadowPlanes[4] = ViewPlane(position, out.viewDirection, camera.nearPlane, false);
  out.shadowPlanes[5] = ViewPlane(position, out.viewDirection, out.shadowDistance, true);
  // Copied once the near plane is final; the two sets then differ only in plane 5, which for the
  // camera lies at its far plane.
  std::copy(out.shadowPlanes, out.shadowPlanes + 6, out.cameraPlanes);
  out.cameraPlanes[5] = ViewPlane(position, out.viewDirection, camera.farPlane, true);
  // Preset because close fit leaves the radius unwritten. The value is big enough to exclude
  // nothing in practice, and its square, 1e30, still fits a float.
  out.sphereRadius = 1e15f;
  out.useSphere = CalculateShadowSphere(settings.quality.projection, camera.orthographic, camera.fieldOfView, position,
                                        out.viewDirection, out.shadowDistance, out.sphereCenter, out.sphereRadius);
  out.sphereRadiusSquared = out.sphereRadius * out.sphereRadius;
  out.innerRadiusSquared = 0.0f;
  // Receivers without a sphere are kept up to the shadow distance; planar layer distances are
  // measured along the view direction from the camera.
  out.plane = out.shadowPlanes[5];
  out.planeOffset = Dot(out.viewDirection, position);
  std::copy(camera.layerCullDistances, camera.layerCullDistances + 32, out.layerCullDistances);
  out.layerCullSpherical = camera.layerCullSpherical;
  out.replacementShader = replacementShader;
  out.replacementTag = replacementTag;
}

int32_t GetLightShadowResolution(int32_t lightResolution, const ShadowSetupSettings& settings) {
  // A light's resolution of -1 means that it follows the quality level.
  return lightResolution == -1 ? settings.quality.resolution : lightResolution;
}

ShadowSplits CalculateShadowSplits(int32_t lightType, bool orthographicCamera, float cameraNear, float shadowDistance,
                                   const ShadowSetupSettings& settings) {
  ShadowSplits splits;
  // Spot and point lights, orthographic cameras and a disabled screen-space setting keep the
  // struct's default count.
  if (lightType == kLightDirectional && !orthographicCamera && settings.useScreenSpaceShadows)
    splits.count = std::clamp(settings.quality.cascades, 1, 4);
  const int32_t count = splits.count;
  splits.distances[0] = cameraNear;
  splits.distances[count] = shadowDistance;
  splits.fractions[0] = 0.0f;
  splits.fractions[count] = 1.0f;
  if (count == 2) splits.fractions[1] = settings.quality.cascade2Split;
  if (count == 4)
    for (int k = 1; k <= 3; ++k) splits.fractions[k] = settings.quality.cascade4Split[k - 1];
  // Fractions measure the range from the near plane to the shadow distance, not from the camera:
  // near 1, distance 101 and fraction 0.25 put the split at 26.
  for (int k = 1; k < count; ++k)
    splits.distances[k] = cameraNear + (shadowDistance - cameraNear) * splits.fractions[k];
  // Unused slots go on rising by one percent, so the array stays in ascending order past the last
  // split. One cascade at distance 100 is followed by 101, 102.01 and about 103.03.
  for (int k = count + 1; k <= 4; ++k) {
    splits.distances[k] = splits.distances[k - 1] * 1.01f;
    splits.fractions[k] = splits.fractions[k - 1] * 1.01f;
  }
  return splits;
}

void CalculateShadowMapSize(int32_t lightType, float viewWidth, float viewHeight, float lightScreenSize,
                            int32_t resolutionShift, int32_t cascadeCount, const GpuCapabilities& caps, int32_t& width,
                            int32_t& height) {
  const bool bigMemory = caps.videoMemoryMB >= 480.0f;
  // Light types without a branch below keep this size.
  int32_t v = 128;
  if (lightType == kLightSpot) {
    v = NextPowerOfTwo(int32_t(2.0f * lightScreenSize)) >> resolutionShift;
    v = v < 16 ? 16 : std::min(v, std::min(bigMemory ? 2048 : 1024, caps.maxRenderTextureSize));
  } else if (lightType == kLightDirectional) {
    // A 1920 x 1080 view gives 7296, rounded up to 8192; a shift of 1 makes it 4096, which is the
    // cap with at least 480 MB of video memory, while less memory halves it. Shifting comes before
    // clamping, so low quality can't go below 32.
    v = NextPowerOfTwo(int32_t(float(int32_t(std::max(viewWidth, viewHeight))) * 3.8f)) >> resolutionShift;
    v = v < 32 ? 32 : std::min(v, std::min(bigMemory ? 4096 : 2048, caps.maxRenderTextureSize));
  } else if (lightType == kLightPoint) {
    v = NextPowerOfTwo(int32_t(lightScreenSize)) >> resolutionShift;
    v = v < 16 ? 16 : std::min(v, std::min(bigMemory ? 1024 : 512, caps.maxCubemapSize));
  }
  width = height = v;
  // Half the height leaves room for two square tiles side by side: 4096 x 2048 holds two of 2048.
  if (lightType == kLightDirectional && cascadeCount == 2) height = v / 2;
}

// Answers -1 when a point light finds no usable format. The other lights get a native shadow map
// or a depth format without a look at the support table.
int32_t ChooseShadowMapFormat(int32_t lightType, const GpuCapabilities& caps) {
  if (lightType == kLightPoint) {
    if (!caps.hasRenderToCubemap) return -1;
    if (caps.isGLESContext && caps.renderTextureFormatSupport[kRTFormatARGB32]) return kRTFormatARGB32;
    // The order is the preference: the first supported format wins.
    for (int32_t format : {14, 12, 15})
      if (caps.renderTextureFormatSupport[format]) return format;
    return -1;
  }
  return caps.hasNativeShadowMaps ? kRTFormatShadowMap : kRTFormatDepth;
}

bool ApplyShadowMemoryBudget(int32_t& width, int32_t& height, int32_t format, bool cube, float videoMemoryMB,
                             int64_t usedBytes) {
  // Thirty percent of the video memory still free: with 512 MB and 112 MB in use, the budget is
  // 122880 KB, or 120 MB. It can be zero or negative when memory is used up; no size fits then,
  // and the loop ends through its break.
  const int64_t budgetKB = int64_t(0.3 * (double(videoMemoryMB) * 1024.0 - double(usedBytes) / 1024.0));
  const int32_t dimension = cube ? kTextureDimensionCube : kTextureDimension2D;
  while (GetRenderTextureMemorySize(width, height, 1, format, 1, dimension, false) / 1024 >= budgetKB) {
    const int32_t oldWidth = width, oldHeight = height;
    width /= 2;
    height /= 2;
    // Tests the size before halving, so a side of 8 is still cut to 4 and then fails the check
    // below. Width and height are changed even when the answer is false.
    if (oldHeight < 10 || oldWidth <= 9) break;
  }
  return width >= 5 && height > 4;
}

namespace {

// The entries are matched to the members of ShadowServices by position, so both orders must change
// together. The wrappers without explicit settings read the current ones at each call, so a
// quality change needs no reinstall.
const ShadowServices kShadowServices = {
    [](Camera& /*camera*/) { return EnabledForLight(kLightDirectional); },
    [](Camera& camera, float& shadowDistance, float& fadeDistance) {
      // The fade distance receives the sphere radius, or the shadow distance under close fit. This
      // runs before the device check, so both outputs are filled even without a device.
      const Vector4f center =
          GetCameraShadowParams(GetCameraValues(camera), GetSettings(), shadowDistance, fadeDistance);
      if (GfxDevice* device = GetMainGfxDevice())
        device->GetBuiltinParamValues().SetVectorParam(kShadowFadeCenterAndType, center);
    },
    [](const void* shadowCullData, const AABB& bounds) {
      // Without cull data each receiver counts as visible.
      return !shadowCullData || IsReceiverVisible(*static_cast<const ShadowCullData*>(shadowCullData), bounds);
    },
    [](ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, bool screenSpace, bool softAllowed) {
      SetKeywordFlags(keywords, lightType, shadowType, screenSpace, softAllowed);
    },
    [](ShaderKeywordSet& keywords) { ClearKeywordFlags(keywords); },
    &ComputeShadowFadeParams,
    &PrepareShadowMapJobForReceivers,
    [](ShadowMapJobHeader* job) { job->Release(); },
    &DrawShadowMapJob,
    &SetCachedCascadeValues,
    [](Camera& camera, const ActiveLight& light, Object* shadowMap, int32_t shadowType, PassContext& context) {
      return RenderScreenSpaceShadowMap(camera, light, shadowMap, shadowType, context, GetSettings(),
                                        GetGpuCapabilities());
    },
};

const CameraShadowQuery kCameraShadowQuery = {
    [](int32_t lightType) { return EnabledForLight(lightType); },
    [] { return GetSettings().useScreenSpaceShadows; },
};

}  // namespace

void InstallShadowServices() {
  SetShadowServices(&kShadowServices);
  SetShadowCasterPassLookup(&LookUpShadowCasterPasses);
  SetCameraShadowQuery(&kCameraShadowQuery);
}
// Undoes the installation in reverse order.
void UninstallShadowServices() {
  SetCameraShadowQuery(nullptr);
  SetShadowCasterPassLookup(nullptr);
  SetShadowServices(nullptr);
}

}  // namespace Shadows
