// The shadow-caster culling planes of a light for a camera's view.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"

namespace {

/// A 60-degree square camera at the origin looking along -z, near 1, far 50.
struct TestView {
  TestView() {
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 1.0f, 50.0f);
    worldToClip = projection;
    InvertMatrix4x4Full(worldToClip, clipToWorld);
    ExtractFrustumPlanes(worldToClip, planes);
  }
  ShadowCasterPlaneInput Input(int32_t lightType, const Vector3f& light) const {
    ShadowCasterPlaneInput input;
    input.frustumPlanes = planes;
    input.clipToWorld = &clipToWorld;
    input.lightType = lightType;
    input.lightVector = light;
    return input;
  }
  Matrix4x4f worldToClip, clipToWorld;
  Plane planes[6];
};

bool Kept(const Plane* planes, int count, const Vector3f& center) {
  return IntersectAABBPlanes(AABB(center, Vector3f(0.5f, 0.5f, 0.5f)), planes, count);
}

}  // namespace

TEST(ShadowCasterCulling, DirectionalCastersMustShadowTheView) {
  const TestView view;
  const Vector3f down(0, -1, 0);
  Plane planes[kMaxShadowCasterCullingPlanes];
  const int count = CalculateShadowCasterCullingPlanes(view.Input(1, down), planes);
  ASSERT_GT(count, 0);
  ASSERT_LE(count, kMaxShadowCasterCullingPlanes);
  EXPECT_TRUE(Kept(planes, count, Vector3f(0, 30, -20))) << "above the view, its shadow falls into it";
  EXPECT_TRUE(Kept(planes, count, Vector3f(0, 0, -20))) << "inside the view";
  EXPECT_FALSE(Kept(planes, count, Vector3f(0, -30, -20))) << "below the view";
  EXPECT_FALSE(Kept(planes, count, Vector3f(40, 30, -20))) << "beside the view";
  EXPECT_FALSE(Kept(planes, count, Vector3f(0, 30, 10))) << "behind the camera";
  // No view plane that faces the light is among the planes.
  for (int i = 0; i < 6; ++i) {
    if (Dot(view.planes[i].normal, down) < 0.0f) continue;
    for (int k = 0; k < count; ++k)
      EXPECT_FALSE(planes[k].normal == view.planes[i].normal && planes[k].distance == view.planes[i].distance)
          << "plane " << i;
  }
}

TEST(ShadowCasterCulling, LocalLights) {
  const TestView view;
  Plane planes[kMaxShadowCasterCullingPlanes];
  // A point light inside the view: every view plane, no edge.
  EXPECT_EQ(CalculateShadowCasterCullingPlanes(view.Input(2, Vector3f(0, 5, -20)), planes), 6);

  // A light above the view: the top plane is left out, edges join it to its neighbours.
  const Vector3f above(0, 30, -20);
  const int count = CalculateShadowCasterCullingPlanes(view.Input(0, above), planes);
  EXPECT_GT(count, 5);
  EXPECT_TRUE(Kept(planes, count, Vector3f(0, 20, -20))) << "between the light and the view";
  EXPECT_FALSE(Kept(planes, count, Vector3f(0, 40, -20))) << "behind the light";
  EXPECT_FALSE(Kept(planes, count, Vector3f(0, -30, -20))) << "below the view";

  // A light lying on the left plane keeps that plane but forms no edge with it: one edge less
  // than a light just inside it.
  const float halfSlope = std::tan(30.0f * 3.14159265f / 180.0f);
  const Vector3f onLeft(-25.0f * halfSlope, 30.0f, -25.0f);
  const Vector3f inside = onLeft + Vector3f(0.5f, 0, 0);
  const int onPlane = CalculateShadowCasterCullingPlanes(view.Input(2, onLeft), planes);
  const int justInside = CalculateShadowCasterCullingPlanes(view.Input(2, inside), planes);
  EXPECT_EQ(onPlane, justInside - 1);
}

TEST(ShadowCasterCulling, DisabledPlanesAndTheirEdgesAreLeftOut) {
  const TestView view;
  ShadowCasterPlaneInput input = view.Input(1, Vector3f(0, -1, 0));
  for (int i = 0; i < 4; ++i) input.disabled[i] = true;
  Plane planes[kMaxShadowCasterCullingPlanes];
  const int count = CalculateShadowCasterCullingPlanes(input, planes);
  // Near and far are perpendicular to the light: neither faces away, and no side plane is left
  // to form an edge with.
  EXPECT_EQ(count, 0);
}
