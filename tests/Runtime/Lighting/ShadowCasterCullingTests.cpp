// The shadow-caster culling planes of a light for a camera's view.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Runtime/Lighting/ShadowCasterSort.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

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

TEST(ShadowCasterSort, KeysOrderTwoSidedLastThenShaderSortingValueAndDepth) {
  EXPECT_EQ(Shadows::MakeCasterSortKey(1.0f, 0, 0, false), 16383u);
  EXPECT_EQ(Shadows::MakeCasterSortKey(2.0f, 0, 0, false), 16383u) << "depth clamped to 1";
  EXPECT_EQ(Shadows::MakeCasterSortKey(0.5f, 0xABCD, 0xFFFFFFFFu, true),
            (uint64_t(1) << 63) | (uint64_t(0x7FFFFFFF) << 32) | (uint64_t(0xABCD) << 16) | 8191u);
  EXPECT_LT(Shadows::MakeCasterSortKey(0.9f, 0xFFFF, 0x7FFFFFFF, false), Shadows::MakeCasterSortKey(0, 0, 0, true));
}

TEST(ShadowCasterSort, SortsLikeStdSortWithAndWithoutAssistingJobs) {
  for (bool withWorkers : {false, true}) {
    if (withWorkers) CreateJobQueue();
    for (size_t count : {size_t(0), size_t(5), size_t(31), size_t(700), size_t(40000)}) {
      std::vector<ShadowCasterSortEntry> entries(count);
      uint64_t state = 0x9E3779B97F4A7C15ull;
      for (size_t i = 0; i < count; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        entries[i] = ShadowCasterSortEntry{state % (count / 3 + 1), int32_t(i), int64_t(i)};
      }
      std::vector<uint64_t> expected;
      for (const ShadowCasterSortEntry& e : entries) expected.push_back(e.key);
      std::sort(expected.begin(), expected.end());
      Shadows::SortCasterKeys(entries.data(), entries.size());
      std::vector<uint64_t> keys;
      for (const ShadowCasterSortEntry& e : entries) keys.push_back(e.key);
      EXPECT_EQ(keys, expected) << count << " entries";
    }
    if (withWorkers) DestroyJobQueue();
  }
}

namespace {

/// Renderers along y above, inside and below the test view, at z = -20.
struct CasterColumn {
  CasterColumn() {
    for (int i = 0; i < 12; ++i) {
      renderers.push_back(std::make_unique<SceneTestRenderer>(Vector3f(0, float(i) * 5.0f - 20.0f, -20), 0u));
      SceneNode node;
      node.renderer = renderers.back().get();
      nodes.push_back(node);
      bounds.push_back(renderers.back()->GetWorldAABB());
    }
    renderers[8]->SetShadowCastingMode(0);
  }
  std::vector<std::unique_ptr<SceneTestRenderer>> renderers;
  std::vector<SceneNode> nodes;
  std::vector<AABB> bounds;
};

/// The test view's culling parameters over a column, its shadow record and a sun shining down.
struct ColumnCull {
  explicit ColumnCull(CasterColumn& column) {
    camera.cullingMask = 0xFFFFFFFFu;
    camera.worldToClip = view.worldToClip;
    SetCullingPlanes(camera, view.planes, 6);
    camera.sources[kCullingSourceScene] = {column.nodes.data(), column.bounds.data(), column.nodes.size()};
    std::copy(view.planes, view.planes + 6, cullData.shadowPlanes);
    cullData.clipToWorld = view.clipToWorld;
    cullData.shadowDistanceOverFar = 1.0f;
    sun.type = 1;
    sun.direction = Vector3f(0, -1, 0);
  }
  const TestView view;
  CullingParameters camera;
  ShadowCullData cullData;
  ActiveLight sun;
};

}  // namespace

TEST(ShadowCasterCulling, EachShadowedLightCullsItsCastersInItsOwnJobs) {
  CasterColumn column;
  ColumnCull cull(column);
  CullingParameters& camera = cull.camera;
  const ShadowCullData& cullData = cull.cullData;
  ActiveLight& sun = cull.sun;
  ActiveLight masked = sun;
  masked.cullingMask = 0x2;  // no renderer is in layer 1
  for (bool withWorkers : {false, true}) {
    if (withWorkers) CreateJobQueue();
    ShadowedLight lights[2];
    lights[0].light = &sun;
    lights[1].light = &masked;
    ShadowedLight* list[2] = {&lights[0], &lights[1]};
    Shadows::PrepareLightData(list, 2, cullData, camera);
    lights[0].Wait();
    lights[1].Wait();
    // The view spans y -11.5..11.5 at z = -20: renderers from there up cast into it, but
    // renderer 8 casts no shadows.
    const std::vector<int32_t> expected = {2, 3, 4, 5, 6, 7, 9, 10, 11};
    EXPECT_EQ(std::vector<int32_t>(lights[0].casters[0].begin(), lights[0].casters[0].end()), expected);
    EXPECT_TRUE(lights[1].casters[0].empty()) << "the light's culling mask";
    if (withWorkers) DestroyJobQueue();
  }
}

// Lightmapped renderers are left out as casters of a light lightmapped but still lit in real time
// only when the cull asks for it; the user culling callback filters the casters last.
TEST(ShadowCasterCulling, LightmappedCastersAndTheUserCallback) {
  CasterColumn column;
  column.renderers[4]->SetLightmapIndices(0, 0xFFFF);
  ColumnCull cull(column);
  CullingParameters& camera = cull.camera;
  ActiveLight& sun = cull.sun;
  const struct {
    bool exclude;
    int32_t bakeType;
    bool callback;
    std::vector<int32_t> expected;
  } cases[] = {
      {false, 1, false, {2, 3, 4, 5, 6, 7, 9, 10, 11}},
      {true, 1, false, {2, 3, 5, 6, 7, 9, 10, 11}},
      {true, 0, false, {2, 3, 4, 5, 6, 7, 9, 10, 11}},  // a light not lightmapped keeps them
      {true, 2, false, {2, 3, 4, 5, 6, 7, 9, 10, 11}},  // baked only: not culled as real-time
      {false, 0, true, {3, 5, 7, 9, 11}},
  };
  for (const auto& c : cases) {
    camera.excludeLightmappedShadowCasters = c.exclude;
    camera.userCullingCallback = nullptr;
    if (c.callback)
      camera.userCullingCallback = [](const SceneNode*, const AABB*, int32_t* indices, size_t count, void*) {
        size_t kept = 0;
        for (size_t i = 0; i < count; ++i)
          if (indices[i] % 2 == 1) indices[kept++] = indices[i];
        return kept;
      };
    sun.bakeType = c.bakeType;
    ShadowedLight light;
    light.light = &sun;
    ShadowedLight* list[1] = {&light};
    Shadows::PrepareLightData(list, 1, cull.cullData, camera);
    light.Wait();
    EXPECT_EQ(std::vector<int32_t>(light.casters[0].begin(), light.casters[0].end()), c.expected)
        << c.exclude << " " << c.bakeType << " " << c.callback;
  }
}
