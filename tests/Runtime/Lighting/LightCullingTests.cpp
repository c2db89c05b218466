// A camera's light culling: relevance, the main light choice, screen rectangles, the fade of
// lights just outside the view, the order of the active lights and the counted references.

#include <gtest/gtest.h>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Objects/Transform.h"
#include "tests/Runtime/Lighting/LightingTestSupport.h"

namespace {

/// A 90-degree camera at the origin looking along +z, near 0.3, far 100.
LightCullCamera MakeCamera() {
  Matrix4x4f projection;
  projection.SetPerspective(90.0f, 1.0f, 0.3f, 100.0f);
  Matrix4x4f flip;
  // The projection looks down -z, so z is mirrored to put +z ahead. With the camera at the origin
  // and unrotated, this flip is the whole view transform.
  flip.SetScale(Vector3f(1, 1, -1));
  CullingParameters parameters;
  parameters.worldToClip = projection * flip;
  parameters.position = Vector3f(0, 0, 0);
  parameters.cullingMask = 0xFFFFFFFFu;
  Plane planes[6];
  // The planes come from the same matrix as the projection, so frustum tests and screen rectangles
  // agree.
  ExtractFrustumPlanes(parameters.worldToClip, planes);
  SetCullingPlanes(parameters, planes, 6);
  return MakeLightCullCamera(parameters, 50.0f);
}

class LightCulling : public LightingTest {
 protected:
  Light* Place(const char* name, int32_t type, const Vector3f& position, float range) {
    Light* light = MakeLight(name, type);
    light->GetGameObject().GetTransform()->SetPosition(position);
    light->SetRange(range);
    return light;
  }
  // Holds counted references to light data. Tests clear it before they destroy a light or check
  // that its count has dropped back.
  CameraActiveLights out;
};

TEST_F(LightCulling, CameraDataComesFromTheNearAndFarPlanes) {
  // Nothing in MakeCamera passes on a forward vector or the near and far distances, so they have
  // to be recovered from the planes. The far plane gets a looser tolerance than the near one.
  const LightCullCamera camera = MakeCamera();
  EXPECT_NEAR(camera.forward.z, 1.0f, 1e-5f);
  EXPECT_NEAR(camera.nearPlane, 0.3f, 1e-4f);
  EXPECT_NEAR(camera.farPlane, 100.0f, 1e-2f);
}

TEST_F(LightCulling, APointLightAheadGetsItsScreenRectangle) {
  Light* light = Place("Point", kLightPoint, Vector3f(0, 0, 10), 1.0f);
  Vector4f rect;
  ASSERT_TRUE(CalculateLightScreenRect(MakeCamera(), light->GetSharedData(), rect));
  // The sphere's nearest depth is 10 - 1 = 9, and at 90 degrees the half extent there is 1/9 in
  // clip space. On a 0 to 1 screen that spans 0.5 - 1/18 = 0.4444 to 0.5556: x and y are the
  // corner, z and w the size of 0.1111.
  EXPECT_NEAR(rect.x, 0.444444f, 1e-5f);
  EXPECT_NEAR(rect.y, 0.444444f, 1e-5f);
  EXPECT_NEAR(rect.z, 0.111111f, 1e-5f);
  EXPECT_NEAR(rect.w, 0.111111f, 1e-5f);

  CullLights(MakeCamera(), out, nullptr);
  ASSERT_EQ(out.lists.lights.GetCount(), 1);
  // The groups are directional, spot, point, then spot and point lights off screen, so index 2
  // counts the point lights on screen.
  EXPECT_EQ(out.lists.lights.groupCounts[2], 1);
  const ActiveLight& active = out.lights[0];
  EXPECT_TRUE(active.onScreen);
  EXPECT_EQ(active.lightData, &light->GetSharedData());
  EXPECT_EQ(light->GetSharedData().GetRefCount(), 2) << "the active light holds a reference";
  out.Clear();
  EXPECT_EQ(light->GetSharedData().GetRefCount(), 1);
}

TEST_F(LightCulling, LightsJustOutsideASidePlaneFadeOut) {
  // The right plane of a 90-degree frustum at z = 10 is x = z; its normal is (-1, 0, 1) / sqrt 2.
  struct Case {
    // Distance of the light's centre outside the right plane, in multiples of its range. Up to 1
    // the sphere still touches the view and counts as on screen; from there the fade falls as 2 -
    // radii, so 1.5 gives 0.5, and at 2 the light is dropped.
    float radii;
    bool kept;
    float fade;
  };
  for (const Case& c : {Case{1.5f, true, 0.5f}, Case{2.0f, false, 0.0f}, Case{0.5f, true, 1.0f}}) {
    const float r = 1.0f;
    const float s = 0.70710678f;
    const Vector3f onPlane(10, 0, 10);
    // The offset direction is the plane's outward normal at unit length, so the centre lies
    // exactly radii * r outside.
    const Vector3f position = onPlane + Vector3f(s, 0, -s) * (c.radii * r);
    Light* light = Place("Side", kLightPoint, position, r);
    CullLights(MakeCamera(), out, nullptr);
    ASSERT_EQ(out.lists.lights.GetCount(), c.kept ? 1 : 0) << c.radii;
    if (c.kept && c.radii > 1.0f) {
      EXPECT_EQ(out.lists.lights.groupCounts[4], 1);
      EXPECT_TRUE(out.lights[0].offScreen);
      EXPECT_NEAR(out.lights[0].fade, c.fade, 1e-4f);
    } else if (c.kept) {
      EXPECT_EQ(out.lists.lights.groupCounts[2], 1);
    }
    // The references are given back before the light is destroyed, and the light is removed so
    // that the next case culls a single one.
    out.Clear();
    DestroyObjectChecked(&light->GetGameObject(), 0);
  }
}

TEST_F(LightCulling, MainLightIsTheBrightestEligibleDirectionalLight) {
  Light* first = MakeLight("First", kLightDirectional);
  Light* twin = MakeLight("Twin", kLightDirectional);
  Light* bright = MakeLight("Bright", kLightDirectional);
  bright->SetIntensity(4.0f);
  // This render mode makes the brightest light ineligible as the main light, yet it still counts
  // among the three active directional lights.
  bright->SetRenderMode(kLightRenderNotImportant);
  CullLights(MakeCamera(), out, nullptr);
  ASSERT_TRUE(out.lists.lights.hasMainLight);
  EXPECT_EQ(out.lists.lights.groupCounts[0], 3);
  EXPECT_EQ(out.lights[0].lightData, &first->GetSharedData()) << "of equal scores the first wins";
  EXPECT_FALSE(out.lists.lights.directionalShadows);

  // A dim light with shadows beats one up to 16 times brighter without.
  twin->SetIntensity(0.1f);
  twin->SetShadowType(1);
  first->SetIntensity(1.5f);
  CullLights(MakeCamera(), out, nullptr);
  EXPECT_EQ(out.lights[0].lightData, &twin->GetSharedData());
  EXPECT_TRUE(out.lists.lights.directionalShadows);
}

TEST_F(LightCulling, IrrelevantLightsNeverBecomeActive) {
  // All four lights stand straight ahead, well inside the frustum, so each has to be dropped for
  // its own reason: intensity, type, culling mask or baked lighting.
  Light* dim = Place("Dim", kLightPoint, Vector3f(0, 0, 10), 2.0f);
  dim->SetIntensity(0.0009f);
  Light* area = Place("Area", kLightArea, Vector3f(0, 0, 10), 2.0f);
  Light* masked = Place("Masked", kLightPoint, Vector3f(0, 0, 10), 2.0f);
  masked->SetCullingMask(0);
  Light* baked = Place("Baked", kLightPoint, Vector3f(0, 0, 10), 2.0f);
  baked->MakeLightDataUnique().m_ActuallyLightmapped = true;
  baked->MakeLightDataUnique().m_Lightmapping = kLightmappingBakedOnly;
  (void)area;
  CullLights(MakeCamera(), out, nullptr);
  EXPECT_EQ(out.lists.lights.GetCount(), 0);
  EXPECT_FALSE(out.lists.lights.hasMainLight);
}

TEST_F(LightCulling, ActiveLightsComeInTypeOrderAndJobsGiveTheSameAnswer) {
  CreateJobQueue();
  // Makes 20 spot and 20 point lights, with x from -3 to 3 and z from 5 to 44, so every centre
  // lies in view.
  for (int i = 0; i < 40; ++i) {
    Place("P", i % 2 ? kLightPoint : kLightSpot, Vector3f(float(i % 7) - 3.0f, 0, 5.0f + float(i)), 2.0f);
  }
  MakeLight("Sun", kLightDirectional);
  CameraActiveLights jobs;
  CullLights(MakeCamera(), jobs, GetJobQueue());
  CullLights(MakeCamera(), out, nullptr);
  ASSERT_EQ(jobs.lights.size(), out.lights.size());
  for (int g = 0; g < 5; ++g) EXPECT_EQ(jobs.lists.lights.groupCounts[g], out.lists.lights.groupCounts[g]);
  EXPECT_EQ(out.lists.lights.groupCounts[0], 1);
  // The lights form one flat array, group after group, so this index runs on across groups and is
  // not reset for each. Comparing both runs by index checks their order as well as their contents.
  int32_t index = 0;
  for (int g = 0; g < 5; ++g) {
    for (int32_t k = 0; k < out.lists.lights.groupCounts[g]; ++k, ++index) {
      const ActiveLight& light = out.lights[size_t(index)];
      EXPECT_EQ(light.lightData, jobs.lights[size_t(index)].lightData);
      // Odd groups hold spot lights and even ones point lights, apart from group 0; groups 3 and 4
      // are the off-screen ones.
      const int32_t want = g == 0 ? kLightDirectional : (g % 2 ? kLightSpot : kLightPoint);
      EXPECT_EQ(light.type, want);
      EXPECT_EQ(light.offScreen, g >= 3);
    }
  }
  jobs.Clear();
  out.Clear();
  DestroyJobQueue();
}

TEST_F(LightCulling, TheResultsStepHandsTheForwardPathTheList) {
  Place("Point", kLightPoint, Vector3f(0, 0, 10), 1.0f);
  Matrix4x4f projection;
  projection.SetPerspective(90.0f, 1.0f, 0.3f, 100.0f);
  Matrix4x4f flip;
  flip.SetScale(Vector3f(1, 1, -1));
  {
    // The inner scope destroys the results before the reference count is read below, which must
    // then be back to the light's own 1.
    CullResults results;
    results.parameters.worldToClip = projection * flip;
    results.parameters.cullingMask = 0xFFFFFFFFu;
    Plane planes[6];
    ExtractFrustumPlanes(results.parameters.worldToClip, planes);
    SetCullingPlanes(results.parameters, planes, 6);
    CullLightsForResults(results.parameters, results);
    ASSERT_NE(results.perObjectLights, nullptr);
    EXPECT_EQ(results.perObjectLights->lights.GetCount(), 1);
    EXPECT_EQ(results.activeLights.size(), 1u);
  }  // the results release the references
  EXPECT_EQ(GetLightManager().GetFirst()->GetSharedData().GetRefCount(), 1);
}

}  // namespace

namespace {

TEST_F(LightCulling, EachActiveLightNamesItsLightTexture) {
  RenderSettings* settings = static_cast<RenderSettings*>(
      CreateObjectFromClassID(kRenderSettingsClassID, 0, kMemManager, kCreateObjectDefault));
  // No texture with this ID is created here; the test only compares instance IDs.
  settings->m_SpotCookie.SetInstanceID(4242);
  // The settings have to be in the slot before the cull, which picks up the spot cookie from them.
  SetManagerInSlot(kRenderSettingsSlot, settings);
  Place("Spot", kLightSpot, Vector3f(0, 0, 10), 5.0f);
  Place("Point", kLightPoint, Vector3f(0, 0, 10), 5.0f);
  MakeLight("Sun", kLightDirectional);
  CullLights(MakeCamera(), out, nullptr);
  ASSERT_EQ(out.lists.lights.GetCount(), 3);
  // Lights are told apart by type, so these checks don't depend on their order in the list.
  for (const ActiveLight& light : out.lights) {
    if (light.type == kLightSpot) EXPECT_EQ(light.lightTexture, 4242) << "the scene's spot cookie";
    if (light.type == kLightDirectional) EXPECT_EQ(light.lightTexture, 0) << "no cookie: nothing bound";
    if (light.type == kLightPoint) {
      const Texture2D* attenuation = BuiltinTextures::GetAttenuationTexture();
      EXPECT_EQ(light.lightTexture, attenuation ? attenuation->GetInstanceID() : 0);
    }
  }
  out.Clear();
  // The slot is emptied first so that it doesn't keep pointing at destroyed settings.
  SetManagerInSlot(kRenderSettingsSlot, nullptr);
  DestroyObjectChecked(settings, 0);
}

}  // namespace
