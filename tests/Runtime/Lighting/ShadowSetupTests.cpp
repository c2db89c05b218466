// Shadow set-up: enablement, receiver keywords, the camera's sphere, fade and culling record,
// cascade splits, shadow-map sizes, formats and the memory budget.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Lighting/ScreenSpaceShadows.h"
#include "Runtime/Lighting/ShadowSetup.h"
#include "Runtime/Rendering/SceneNodeCulling.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"

namespace {

constexpr int32_t kSpot = 0, kDirectional = 1, kPoint = 2;

// Leaves the texture format table as constructed; tests that depend on a format set its entry
// themselves.
GpuCapabilities ShadowCapableDevice(float videoMemoryMB = 512.0f) {
  GpuCapabilities caps;
  caps.hasRenderTextures = true;
  caps.hasRenderToCubemap = true;
  caps.npotSupportRT = kNPOTFull;
  caps.hasNativeShadowMaps = true;
  caps.maxRenderTextureSize = 8192;
  caps.maxCubemapSize = 8192;
  caps.videoMemoryMB = videoMemoryMB;
  return caps;
}

// The defaults enable shadows with the stable fit (projection 1), which uses spheres; projection 0
// is the close fit, which has none. A distance of 0 turns off directional shadows only.
ShadowSetupSettings Settings(int32_t projection = 1, float distance = 100.0f, bool screenSpace = true) {
  ShadowSetupSettings settings;
  settings.quality.shadows = 2;
  settings.quality.projection = projection;
  settings.quality.distance = distance;
  settings.useScreenSpaceShadows = screenSpace;
  return settings;
}

// Keeps bits 5 to 12, the shadow keywords, so that light keywords such as SPOT in bit 0 don't
// affect the comparison.
uint64_t ShadowBits(const ShaderKeywordSet& keywords) { return keywords.bits[0] & 0x1FE0u; }

}  // namespace

TEST(ShadowSetup, DirectionalLightsNeedAShadowDistancePointLightsDoNot) {
  const GpuCapabilities caps = ShadowCapableDevice();
  EXPECT_FALSE(Shadows::EnabledForLight(kDirectional, Settings(1, 0.0f), caps));
  EXPECT_TRUE(Shadows::EnabledForLight(kPoint, Settings(1, 0.0f), caps));
  EXPECT_TRUE(Shadows::EnabledForLight(kDirectional, Settings(), caps));
  ShadowSetupSettings off = Settings();
  off.quality.shadows = 0;
  EXPECT_FALSE(Shadows::EnabledForLight(kSpot, off, caps));
  // Even a spot light, which needs no cube map, loses its shadows when the device can't render to
  // one.
  GpuCapabilities noCube = caps;
  noCube.hasRenderToCubemap = false;
  EXPECT_FALSE(Shadows::EnabledForLight(kSpot, Settings(), noCube));
  GpuCapabilities es2 = caps;
  es2.isES2 = true;
  EXPECT_FALSE(Shadows::EnabledForLight(kSpot, Settings(), es2)) << "no shadow samplers";
  EXPECT_FALSE(Shadows::UseScreenSpaceShadows(Settings(), es2));
  EXPECT_TRUE(Shadows::UseScreenSpaceShadows(Settings(), caps));
}

TEST(ShadowSetup, ReceiverKeywords) {
  const GpuCapabilities native = ShadowCapableDevice();
  GpuCapabilities plain = native;
  plain.hasNativeShadowMaps = false;
  // The bits are 0x40 depth, 0x80 screen, 0x100 cube, 0x200 soft, 0x400 split spheres and 0x800
  // native. Native is set in the depth cases on a native device, and in the screen case only when
  // screen-space shadows are turned off in the settings. The cube cases go without it.
  struct Case {
    int32_t light, shadowType;
    bool screenSpace, soft, useScreenSpaceShadows, native;
    int32_t projection;
    uint64_t bits;
  } cases[] = {
      {kPoint, 1, false, false, true, true, 1, 0x100},             // only SHADOWS_CUBE
      {kPoint, 2, false, true, true, true, 1, 0x100 | 0x200},      // soft cube
      {kSpot, 2, false, false, true, true, 1, 0x40 | 0x800},       // soft not allowed: depth, native
      {kSpot, 1, false, false, true, false, 0, 0x40},              // no native maps
      {kDirectional, 1, true, true, true, true, 1, 0x80 | 0x400},  // screen, split spheres
      {kDirectional, 2, true, true, false, true, 1, 0x80 | 0x200 | 0x400 | 0x800},
      {kDirectional, 1, false, false, true, true, 0, 0x40 | 0x800},  // close fit: no spheres
  };
  for (const Case& c : cases) {
    ShaderKeywordSet keywords;
    // Clearing turns SHADOWS_OFF (0x20) on. None of the expected values contains that bit, so
    // SetKeywordFlags must also switch it off again.
    Shadows::ClearKeywordFlags(keywords);
    Shadows::SetKeywordFlags(keywords, c.light, c.shadowType, c.screenSpace, c.soft,
                             Settings(c.projection, 100.0f, c.useScreenSpaceShadows), c.native ? native : plain);
    EXPECT_EQ(ShadowBits(keywords), c.bits) << "light " << c.light << " shadows " << c.shadowType;
  }
  ShaderKeywordSet keywords;
  keywords.Enable(0);
  keywords.Enable(Shadows::kKeywordShadowsSingleCascade);
  Shadows::ClearKeywordFlags(keywords);
  // Compares the whole word without the mask, so a stray keyword outside the shadow bits would
  // fail too.
  EXPECT_EQ(keywords.bits[0], 0x1u | 0x20u) << "SPOT kept, only SHADOWS_OFF of the shadow bits";
}

TEST(ShadowSetup, StableFitSphereAndFade) {
  // The fraction is 0.4 x (1 - fov / 180): 60 degrees gives 0.4 x 2 / 3, about 0.267. At 190
  // degrees the bracket would be negative, so the result is held at 0. An orthographic camera gets
  // the full 0.4.
  EXPECT_FLOAT_EQ(Shadows::ComputeSphereOffsetFraction(false, 60.0f), 0.4f * 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(Shadows::ComputeSphereOffsetFraction(true, 60.0f), 0.4f);
  EXPECT_FLOAT_EQ(Shadows::ComputeSphereOffsetFraction(false, 190.0f), 0.0f);
  Vector3f center;
  float radius = 0.0f;
  // At 180 degrees the offset fraction is 0, so the sphere sits on the camera and its radius is
  // the whole shadow distance.
  ASSERT_TRUE(
      Shadows::CalculateShadowSphere(1, false, 180.0f, Vector3f(1, 2, 3), Vector3f(0, 0, -1), 50.0f, center, radius));
  EXPECT_EQ(center, Vector3f(1, 2, 3));
  EXPECT_FLOAT_EQ(radius, 50.0f);
  // Projection 0 reports that there is no sphere.
  EXPECT_FALSE(
      Shadows::CalculateShadowSphere(0, false, 60.0f, Vector3f(0, 0, 0), Vector3f(0, 0, -1), 50.0f, center, radius));

  // x is 1 - 0.75 and y is 500 / 100. z and w form a linear fade, distance x 0.05 - 4, which is 0
  // at distance 80 and 1 at 100, so shadows fade over the last fifth.
  const Vector4f fade = Shadows::ComputeShadowFadeParams(500.0f, 0.75f, 100.0f, 100.0f);
  EXPECT_FLOAT_EQ(fade.x, 0.25f);
  EXPECT_FLOAT_EQ(fade.y, 5.0f);
  EXPECT_FLOAT_EQ(fade.z, 0.05f);
  EXPECT_FLOAT_EQ(fade.w, -4.0f);
  // With a shadow distance of 0 the division gives infinity, and z = 0 with w = 1 makes the fade 1
  // at every distance.
  const Vector4f none = Shadows::ComputeShadowFadeParams(500.0f, 1.0f, 0.0f, 0.0f);
  EXPECT_TRUE(std::isinf(none.y));
  EXPECT_EQ(none.z, 0.0f);
  EXPECT_EQ(none.w, 1.0f);
}

TEST(ShadowSetup, CameraCullDataKeepsTwoPlaneSets) {
  ShadowCameraValues camera;
  camera.cameraToWorld.SetTranslate(Vector3f(0, 1, 0));
  InvertMatrix4x4Full(camera.cameraToWorld, camera.worldToCamera);
  Matrix4x4f projection;
  projection.SetPerspective(60.0f, 1.0f, 0.5f, 200.0f);
  camera.worldToClip = projection * camera.worldToCamera;
  camera.nearPlane = 0.5f;
  camera.farPlane = 200.0f;
  camera.viewWidth = 640;
  camera.viewHeight = 480;
  ShadowCullData data;
  Shadows::PrepareCullData(camera, Settings(0, 60.0f), 0, -1, data);
  EXPECT_FLOAT_EQ(data.shadowDistance, 60.0f);
  // 60 / 200: the shadow distance as a share of the far plane.
  EXPECT_FLOAT_EQ(data.shadowDistanceOverFar, 0.3f);
  EXPECT_EQ(data.viewDirection, Vector3f(0, 0, -1));
  EXPECT_FALSE(data.useSphere);
  // Without a sphere the radius is set to a huge value.
  EXPECT_FLOAT_EQ(data.sphereRadius, 1e15f);
  EXPECT_TRUE(CompareMatrices(data.shadowWorldToClip, camera.worldToClip, 1e-6f)) << "a plain projection is kept";
  // The planes face inwards: a point is inside when its distance to all six is zero or more, so a
  // point lying on a plane counts as inside.
  auto inside = [](const Plane* planes, const Vector3f& p) {
    for (int i = 0; i < 6; ++i)
      if (planes[i].GetDistanceToPoint(p) < 0.0f) return false;
    return true;
  };
  EXPECT_TRUE(inside(data.shadowPlanes, Vector3f(0, 1, -50)));
  // 70 units ahead is past the shadow distance of 60 but well short of the far plane at 200, so
  // the two plane sets must disagree about this point.
  EXPECT_FALSE(inside(data.shadowPlanes, Vector3f(0, 1, -70)));
  EXPECT_TRUE(inside(data.cameraPlanes, Vector3f(0, 1, -70)));
  EXPECT_FALSE(inside(data.cameraPlanes, Vector3f(0, 1, -0.2f))) << "before the near plane";

  // An oblique near plane is rebuilt from the camera's plain values.
  Matrix4x4f oblique = projection;
  // This term makes clip depth depend on view-space y, which tilts the near plane.
  oblique.Get(2, 1) = 0.3f;
  camera.worldToClip = oblique * camera.worldToCamera;
  Shadows::PrepareCullData(camera, Settings(1, 60.0f), 0, -1, data);
  EXPECT_TRUE(CompareMatrices(data.shadowWorldToClip, projection * camera.worldToCamera, 1e-5f));
  EXPECT_TRUE(data.useSphere);
  // 60 x (1 - 0.267) is a radius of 44: the part of the distance used to shift the centre forward
  // is taken off the radius.
  EXPECT_FLOAT_EQ(data.sphereRadius, 60.0f * (1.0f - 0.4f * 2.0f / 3.0f));
}

TEST(ShadowSetup, CascadeSplits) {
  ShadowSetupSettings settings = Settings(1, 100.0f);
  settings.quality.cascades = 4;
  settings.quality.cascade4Split[0] = 0.1f;
  settings.quality.cascade4Split[1] = 0.25f;
  settings.quality.cascade4Split[2] = 0.5f;
  const Shadows::ShadowSplits four = Shadows::CalculateShadowSplits(kDirectional, false, 1.0f, 100.0f, settings);
  EXPECT_EQ(four.count, 4);
  // Each split is interpolated from near to far: 1 + 99 x 0.1 = 10.9 and 1 + 99 x 0.25 = 25.75.
  const float distances[5] = {1.0f, 10.9f, 25.75f, 50.5f, 100.0f};
  for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(four.distances[k], distances[k]) << k;

  // An orthographic camera gets one cascade; the splits beyond grow by 1.01.
  const Shadows::ShadowSplits ortho = Shadows::CalculateShadowSplits(kDirectional, true, 1.0f, 100.0f, settings);
  EXPECT_EQ(ortho.count, 1);
  const float growth[3] = {1.01f, 1.0201f, 1.030301f};
  for (int k = 0; k < 3; ++k) {
    // The growth multiplies the far distance itself, giving 101; interpolating from the near plane
    // as above would give 100.99.
    EXPECT_FLOAT_EQ(ortho.distances[k + 2], 100.0f * growth[k]);
    EXPECT_FLOAT_EQ(ortho.fractions[k + 2], growth[k]);
  }
  settings.quality.cascades = 2;
  const Shadows::ShadowSplits two = Shadows::CalculateShadowSplits(kDirectional, false, 1.0f, 100.0f, settings);
  EXPECT_EQ(two.count, 2);
  // This split comes from the settings' default, as only the four-cascade splits were set above.
  EXPECT_FLOAT_EQ(two.fractions[1], 1.0f / 3.0f);
  settings.useScreenSpaceShadows = false;
  // Two cascades are still configured, but without screen-space shadows a directional light gets
  // just one.
  EXPECT_EQ(Shadows::CalculateShadowSplits(kDirectional, false, 1.0f, 100.0f, settings).count, 1);
  EXPECT_EQ(Shadows::CalculateShadowSplits(kSpot, false, 1.0f, 100.0f, Settings()).count, 1);
}

TEST(ShadowSetup, MapSizesFollowTheLightTheViewAndVideoMemory) {
  // A directional light gets a 4096 tile at full resolution; one level lower, two 2048 tiles make
  // 4096 x 2048. A spot light doubles its screen size and rounds up, so 300 gives 600 and then
  // 1024. A 3-pixel spot stops at the floor of 16. With 256 MB, the 2000-pixel spot is capped at
  // 1024 and the point light drops to 512.
  struct Case {
    int32_t light;
    float lightScreen, videoMemory;
    int32_t resolution, cascades, width, height;
  } cases[] = {
      {kDirectional, 0, 512, 2, 2, 4096, 2048}, {kDirectional, 0, 256, 2, 2, 2048, 1024},
      {kDirectional, 0, 512, 0, 2, 1024, 512},  {kDirectional, 0, 512, 3, 1, 4096, 4096},
      {kSpot, 300, 512, 3, 1, 1024, 1024},      {kSpot, 3, 512, 0, 1, 16, 16},
      {kSpot, 2000, 256, 3, 1, 1024, 1024},     {kPoint, 700, 512, 3, 1, 1024, 1024},
      {kPoint, 700, 256, 3, 1, 512, 512},       {3, 700, 512, 3, 1, 128, 128},
  };
  for (const Case& c : cases) {
    int32_t width = 0, height = 0;
    // The function takes a right shift, not a quality level: level 3 is a shift of 0, level 0 a
    // shift of 3.
    Shadows::CalculateShadowMapSize(c.light, 1920, 1080, c.lightScreen, 3 - c.resolution, c.cascades,
                                    ShadowCapableDevice(c.videoMemory), width, height);
    EXPECT_EQ(width, c.width) << "light " << c.light << " at " << c.videoMemory << " MB";
    EXPECT_EQ(height, c.height) << "light " << c.light << " at " << c.videoMemory << " MB";
  }
}

TEST(ShadowSetup, MapFormats) {
  // One record is changed step by step, so each expectation depends on the assignments before it.
  GpuCapabilities caps = ShadowCapableDevice();
  EXPECT_EQ(Shadows::ChooseShadowMapFormat(kSpot, caps), 3);
  caps.hasNativeShadowMaps = false;
  EXPECT_EQ(Shadows::ChooseShadowMapFormat(kDirectional, caps), 1);
  caps.isGLESContext = true;
  caps.renderTextureFormatSupport[0] = 1;
  caps.renderTextureFormatSupport[12] = 1;
  EXPECT_EQ(Shadows::ChooseShadowMapFormat(kPoint, caps), 0) << "depth packed into RGBA8";
  caps.isGLESContext = false;
  EXPECT_EQ(Shadows::ChooseShadowMapFormat(kPoint, caps), 12);
  // With entries 12 and 14 both supported, 14 wins.
  caps.renderTextureFormatSupport[14] = 1;
  EXPECT_EQ(Shadows::ChooseShadowMapFormat(kPoint, caps), 14);
  caps.renderTextureFormatSupport[14] = caps.renderTextureFormatSupport[12] = 0;
  // Entry 0 is still supported, yet it isn't used as a fallback once the context is not GLES.
  EXPECT_EQ(Shadows::ChooseShadowMapFormat(kPoint, caps), -1);
  caps.hasRenderToCubemap = false;
  caps.renderTextureFormatSupport[14] = 1;
  EXPECT_EQ(Shadows::ChooseShadowMapFormat(kPoint, caps), -1);
}

TEST(ShadowSetup, MemoryBudgetHalvesTheMap) {
  // RGBA8 with a 16-bit depth: 6 bytes a texel.
  int32_t width = 2048, height = 2048;
  // 2048 x 2048 x 6 bytes is 24 MB, too large a share of 64 MB; one halving of both sides leaves 6
  // MB, which is accepted.
  EXPECT_TRUE(Shadows::ApplyShadowMemoryBudget(width, height, 0, false, 64.0f, 0));
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 1024);
  width = height = 2048;
  EXPECT_TRUE(Shadows::ApplyShadowMemoryBudget(width, height, 0, false, 512.0f, 0));
  EXPECT_EQ(width, 2048);
  width = height = 2048;
  // About 12 MB remain. The 6 MB of a 1024 map are still too much, so it is halved again to 512,
  // which takes 1.5 MB.
  EXPECT_TRUE(Shadows::ApplyShadowMemoryBudget(width, height, 0, false, 512.0f, int64_t(500) << 20));
  EXPECT_EQ(width, 512) << "little memory left";
  width = height = 2048;
  // Width and height are changed in place even on failure, so a caller must check the result
  // before using them.
  EXPECT_FALSE(Shadows::ApplyShadowMemoryBudget(width, height, 0, false, 0.0f, 0));
  EXPECT_LT(width, 5);
}

// The collect shader's pass: the 5 x 5 filter only for soft shadows collected on screen on a
// shader-level-30 device, and only when the tagged pass is not pass 0; else pass 0.
TEST(ScreenSpaceShadows, TheFilterPassServesOnlySoftShadowsOnCapableDevices) {
  // The result is the tagged pass's own index, as the last case shows with 3, and that case's
  // level of 50 shows 30 to be a minimum.
  const struct {
    int32_t shadowType;
    bool screenSpace;
    int32_t shaderLevel;
    int32_t filterPass;
    int32_t expected;
  } cases[] = {
      {2, true, 30, 1, 1},   // soft: the filter pass
      {1, true, 30, 1, 0},   // hard shadows always take pass 0
      {2, true, 20, 1, 0},   // shader level below 30
      {2, false, 30, 1, 0},  // screen-space collection not usable
      {2, true, 30, -1, 0},  // no tagged pass
      {2, true, 30, 0, 0},   // a tagged pass 0 is pass 0 anyway
      {2, true, 50, 3, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Shadows::ChooseCollectPass(c.shadowType, c.screenSpace, c.shaderLevel, c.filterPass), c.expected)
        << c.shadowType << " " << c.screenSpace << " " << c.shaderLevel << " " << c.filterPass;
}

// The cameras' shadow questions are the lighting side's once its shadow operations are installed,
// and "no" before.
TEST(ScreenSpaceShadows, TheCamerasAskTheLightingSideOnceItIsInstalled) {
  // A reference to the process-wide record, so the old values are saved here and put back at the
  // end for other tests.
  GpuCapabilities& caps = GetGpuCapabilities();
  const GpuCapabilities saved = caps;
  caps = ShadowCapableDevice();
  // Static because the query is installed by address. Both shadows and distance are non-zero, as a
  // directional light needs both.
  static const CameraQualityQuery quality = {[] { return 20.0f; },
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             [](CameraShadowQuality& q) {
                                               q.shadows = 1;
                                               q.distance = 20.0f;
                                             }};
  SetCameraQualityQuery(&quality);
  CameraServices services;
  // The device and quality already allow shadows at this point, so the "no" comes solely from the
  // missing installation.
  EXPECT_FALSE(services.ShadowsEnabledForLight(kDirectional)) << "not installed";
  Shadows::InstallShadowServices();
  // The same services object now answers differently, so it looks up the installed operations on
  // each call.
  EXPECT_TRUE(services.ShadowsEnabledForLight(kDirectional));
  EXPECT_FALSE(services.UseScreenSpaceShadows()) << "no graphics settings";
  Shadows::UninstallShadowServices();
  EXPECT_FALSE(services.ShadowsEnabledForLight(kDirectional));
  SetCameraQualityQuery(nullptr);
  caps = saved;
}
