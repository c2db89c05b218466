#pragma once
// Shadow set-up: whether a light gets a real-time shadow map, the receivers' shadow keywords,
// a camera's shadow values (distance, stable-fit sphere, fade, culling record) and the shape of
// a light's shadow map (cascade splits, size, format, memory budget). Each rule takes its
// inputs (quality values, the capability record) explicitly; the short forms read the current
// quality level through the camera services, the graphics settings and the global capability
// record. Main thread.
//
// The cull's ShadowCullData holds two plane sets. The quality values come through the camera
// services' CameraShadowQuality; the render paths reach these rules through the ShadowServices of
// ForwardShadows.h, and the cameras' shadow questions (shadows for a light type, the graphics
// settings' screen-space flag) through the CameraShadowQuery; InstallLighting installs both.

#include <cstdint>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector4f.h"

struct GpuCapabilities;
struct ShaderKeywordSet;
struct ShadowCullData;
class Camera;

/// What shadow set-up reads of the quality level and the graphics settings.
struct ShadowSetupSettings {
  CameraShadowQuality quality;
  bool useScreenSpaceShadows = false;
};

/// The camera values shadow set-up reads (a camera's, or a test's).
struct ShadowCameraValues {
  Camera* camera = nullptr;
  Matrix4x4f cameraToWorld{Matrix4x4f::kInitIdentity};
  Matrix4x4f worldToCamera{Matrix4x4f::kInitIdentity};
  Matrix4x4f worldToClip{Matrix4x4f::kInitIdentity};
  float nearPlane = 0.3f;
  float farPlane = 1000.0f;
  float fieldOfView = 60.0f;
  float aspect = 1.0f;
  bool orthographic = false;
  float orthographicSize = 5.0f;
  float viewWidth = 0.0f;
  float viewHeight = 0.0f;
  float layerCullDistances[32] = {};
  bool layerCullSpherical = false;
};

namespace Shadows {

// The shadow keywords (their built-in keyword indices; bit 1 << index of the keyword mask).
constexpr int32_t kKeywordShadowsOff = 5;
constexpr int32_t kKeywordShadowsDepth = 6;
constexpr int32_t kKeywordShadowsScreen = 7;
constexpr int32_t kKeywordShadowsCube = 8;
constexpr int32_t kKeywordShadowsSoft = 9;
constexpr int32_t kKeywordShadowsSplitSpheres = 10;
constexpr int32_t kKeywordShadowsNative = 11;
constexpr int32_t kKeywordShadowsSingleCascade = 12;

ShadowSetupSettings GetSettings();
ShadowCameraValues GetCameraValues(Camera& camera);

/// Render textures, cube render textures, native depth comparison and npot render textures.
bool DeviceSupportsShadows(const GpuCapabilities& caps);
bool EnabledForLight(int32_t lightType, const ShadowSetupSettings& settings, const GpuCapabilities& caps);
bool EnabledForLight(int32_t lightType);
bool UseScreenSpaceShadows(const ShadowSetupSettings& settings, const GpuCapabilities& caps);
bool UseScreenSpaceShadows();

void SetKeywordFlags(ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, bool screenSpace,
                     bool softAllowed, const ShadowSetupSettings& settings, const GpuCapabilities& caps);
void SetKeywordFlags(ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, bool screenSpace,
                     bool softAllowed);
/// Clears every shadow keyword and sets SHADOWS_OFF.
void ClearKeywordFlags(ShaderKeywordSet& keywords);

/// The plane at `distance` along the view direction from `position`: facing along the view
/// direction (a near plane), or back along it when `far`.
Plane ViewPlane(const Vector3f& position, const Vector3f& direction, float distance, bool far);

/// The share of the shadow distance by which the stable-fit sphere moves ahead of the camera.
float ComputeSphereOffsetFraction(bool orthographic, float fieldOfView);
/// The stable-fit sphere; false (no sphere) under close fit.
bool CalculateShadowSphere(int32_t projection, bool orthographic, float fieldOfView, const Vector3f& position,
                           const Vector3f& viewDirection, float shadowDistance, Vector3f& center, float& radius);
/// The sphere of the camera (valid flag as w), its shadow distance and sphere radius (the
/// shadow distance without a sphere).
Vector4f GetCameraShadowParams(const ShadowCameraValues& camera, const ShadowSetupSettings& settings,
                               float& shadowDistance, float& sphereRadius);
Vector4f ComputeShadowFadeParams(float cameraFar, float strength, float shadowDistance, float fadeDistance);

/// The camera's shadow culling record.
void PrepareCullData(const ShadowCameraValues& camera, const ShadowSetupSettings& settings, int32_t replacementShader,
                     int32_t replacementTag, ShadowCullData& out);

/// The light's own resolution unless it is -1 (then the quality level's).
int32_t GetLightShadowResolution(int32_t lightResolution, const ShadowSetupSettings& settings);

/// Cascade count, split distances and fractions of a light for a camera.
struct ShadowSplits {
  int32_t count = 1;
  float distances[5] = {};
  float fractions[5] = {};
};
ShadowSplits CalculateShadowSplits(int32_t lightType, bool orthographicCamera, float cameraNear, float shadowDistance,
                                   const ShadowSetupSettings& settings);

/// The shadow map's width and height before the memory budget: lightScreenSize is the larger
/// of the light's screen width and height in pixels (spot and point lights).
void CalculateShadowMapSize(int32_t lightType, float viewWidth, float viewHeight, float lightScreenSize,
                            int32_t resolutionShift, int32_t cascadeCount, const GpuCapabilities& caps, int32_t& width,
                            int32_t& height);
/// The render-texture format of the light's map, or -1 when the device has none that fits.
int32_t ChooseShadowMapFormat(int32_t lightType, const GpuCapabilities& caps);
/// Halves the map while its estimate is not below 0.3 of the video memory left; false when it
/// ends below 5 x 5.
bool ApplyShadowMemoryBudget(int32_t& width, int32_t& height, int32_t format, bool cube, float videoMemoryMB,
                             int64_t usedBytes);

/// Hands the render paths the shadow operations (lighting start-up) and takes them back.
void InstallShadowServices();
void UninstallShadowServices();

}  // namespace Shadows
