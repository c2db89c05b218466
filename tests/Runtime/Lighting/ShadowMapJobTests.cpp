// Shadow-map jobs: the job of a shadowed light (size, tiles, splits), the preparation job's fit
// of directional cascades, cube faces and spot frusta, the cascade masks and cascade values.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Runtime/Lighting/ShadowMapJob.h"
#include "Runtime/Lighting/ShadowSetup.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

namespace {

// Adds exactly one entry per call whatever the renderer, so each caster of the fixture becomes one
// caster part. The part counts of 2 in the tests below rest on this.
void OnePassEach(BaseRenderer&, int32_t, int32_t, dynamic_array<ShadowCasterPassEntry>& out) {
  out.push_back(ShadowCasterPassEntry{0, 2, nullptr, nullptr});
}

GpuCapabilities Device() {
  GpuCapabilities caps;
  caps.hasRenderTextures = caps.hasRenderToCubemap = caps.hasNativeShadowMaps = true;
  caps.npotSupportRT = kNPOTFull;
  caps.maxRenderTextureSize = caps.maxCubemapSize = 8192;
  caps.videoMemoryMB = 512.0f;
  // A point light needs this entry or entry 12 to find a map format when the context is not GLES;
  // with both at 0 the format choice returns -1.
  caps.renderTextureFormatSupport[14] = 1;
  return caps;
}

/// A camera at (0, 2, 12) looking along -z over a ground box with a cube on it, lit from above.
class ShadowMapJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    SetShadowCasterPassLookup(&OnePassEach);
    settings.quality.shadows = 2;
    settings.quality.distance = 40.0f;
    settings.quality.cascades = 2;
    settings.quality.resolution = 0;
    settings.useScreenSpaceShadows = true;
    camera.cameraToWorld.SetTranslate(Vector3f(0, 2, 12));
    // worldToCamera has to be filled before worldToClip is built below, which multiplies the
    // projection by it.
    InvertMatrix4x4Full(camera.cameraToWorld, camera.worldToCamera);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 100.0f);
    camera.worldToClip = projection * camera.worldToCamera;
    camera.nearPlane = 0.3f;
    camera.farPlane = 100.0f;
    camera.aspect = 16.0f / 9.0f;
    camera.viewWidth = 1920;
    camera.viewHeight = 1080;
    // Each AABB is a centre and half sizes: the ground spans -20 to 20 in x and z and -0.2 to 0 in
    // y, the cube 0 to 1 in y. casterBounds therefore ends up running from -0.2 to 1 in y.
    for (const AABB& box : {AABB(Vector3f(0, -0.1f, 0), Vector3f(20, 0.1f, 20)),
                            AABB(Vector3f(0, 0.5f, 0), Vector3f(0.5f, 0.5f, 0.5f))}) {
      // The renderers are held through pointers, so the raw address stored in the node stays valid
      // when this vector grows.
      renderers.push_back(std::make_unique<SceneTestRenderer>(box.GetCenter(), 0u));
      SceneNode node;
      node.renderer = renderers.back().get();
      nodes.push_back(node);
      bounds.push_back(box);
      casterBounds.Encapsulate(MinMaxAABB(box));
    }
    sun.type = kDirectional;
    sun.shadowType = 1;
    sun.direction = NormalizeSafe(Vector3f(0.3f, -1.0f, 0.2f));
  }
  // The lookup is global state. Clearing it here keeps OnePassEach out of later tests, and gtest
  // runs TearDown even after a failed ASSERT.
  void TearDown() override { SetShadowCasterPassLookup(nullptr); }

  // Computes the culling data, fills the light's record with every node as a caster, then asks for
  // the job. It passes no job queue, so its callers read the results without waiting on a fence. A
  // non-null result is the caller's to release, and the light must stay alive while the job is
  // prepared because the record keeps its address.
  ShadowMapJobHeader* Prepare(const ActiveLight& light, bool orthographic = false, GpuCapabilities caps = Device()) {
    Shadows::PrepareCullData(camera, settings, 0, -1, cullData);
    shadowed.light = &light;
    // The source points straight into the two vectors, so neither may grow until the job is
    // prepared.
    shadowed.parameters.sources[0] = {nodes.data(), bounds.data(), nodes.size()};
    // A test may call this twice. Without the clear the second job would get the casters 0, 1, 0,
    // 1.
    shadowed.casters[0].clear();
    for (int32_t i = 0; i < int32_t(nodes.size()); ++i) shadowed.casters[0].push_back(i);
    return Shadows::PrepareShadowMapJob(cullData, light, shadowed, casterBounds, settings, caps, 60.0f, camera.aspect,
                                        orthographic, 0, nullptr);
  }

  static constexpr int32_t kDirectional = 1, kPoint = 2, kSpot = 0;
  ShadowSetupSettings settings;
  ShadowCameraValues camera;
  ShadowCullData cullData;
  ShadowedLight shadowed;
  std::vector<std::unique_ptr<SceneTestRenderer>> renderers;
  // nodes[i] and bounds[i] describe the same object, and the caster lists store that i, so both
  // vectors must grow together.
  std::vector<SceneNode> nodes;
  std::vector<AABB> bounds;
  MinMaxAABB casterBounds;
  ActiveLight sun;
};

}  // namespace

TEST_F(ShadowMapJobs, TwoCascadesShareOneMapAsTilesSideBySide) {
  ShadowMapJobHeader* job = Prepare(sun);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->cascadeCount, 2);
  // Two tiles of 512 texels in one row: 2 x 512 wide and 512 high.
  EXPECT_EQ(job->width, 1024);
  EXPECT_EQ(job->height, 512);
  EXPECT_EQ(job->tileWidth, 512);
  EXPECT_EQ(job->tileHeight, 512);
  EXPECT_EQ(job->format, 3);
  ASSERT_EQ(job->casterParts.size(), 2u);
  ASSERT_TRUE(job->cascades[0].active);
  ASSERT_TRUE(job->cascades[1].active);
  // The second tile's matrix is its cascade's, halved in x and moved right by a half.
  const Matrix4x4f& atlas = job->worldToShadow[1];
  const Matrix4x4f& own = job->cascades[1].worldToShadow;
  // For instance, a translation of 0.4 in the cascade's x row becomes 0.5 x 0.4 + 0.5 = 0.7 in the
  // atlas. The y row is untouched because both tiles take the full height.
  for (int column = 0; column < 4; ++column) {
    EXPECT_NEAR(atlas.Get(0, column), 0.5f * own.Get(0, column) + (column == 3 ? 0.5f : 0.0f), 1e-5f);
    EXPECT_NEAR(atlas.Get(1, column), own.Get(1, column), 1e-5f);
  }
  // The cube at the origin lands inside the first tile and its texel size includes the margin.
  const Vector3f uv = job->worldToShadow[0].MultiplyPoint3(Vector3f(0, 0.5f, 0));
  EXPECT_GT(uv.x, 0.0f);
  EXPECT_LT(uv.x, 0.5f);
  EXPECT_GT(uv.y, 0.0f);
  EXPECT_LT(uv.y, 1.0f);
  // Texel size times tile width is the width the tile covers. It exceeds the sphere's diameter
  // here, whereas the single cascade in the next test matches it exactly.
  EXPECT_GT(job->cascades[0].texelSizeX * 512.0f, 2.0f * job->cascades[0].sphereRadius);
  // Slot 2 lies past the two cascades in use. Nothing compares below -INFINITY, so a "less than w"
  // test can't select it.
  EXPECT_EQ(job->splitSpheres[2].w, -INFINITY);
  job->Release();
}

TEST_F(ShadowMapJobs, OneStableCascadeFillsTheMapWithoutAMargin) {
  settings.quality.cascades = 1;
  ShadowMapJobHeader* job = Prepare(sun);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->width, job->height);
  EXPECT_EQ(job->tileWidth, job->width);
  // The texel size is the diameter divided by the tile width: a sphere of radius 16 on a 512-texel
  // tile would give 32 / 512 = 0.0625.
  EXPECT_NEAR(job->cascades[0].texelSizeX * float(job->tileWidth), 2.0f * job->cascades[0].sphereRadius, 1e-3f);
  // Bit k of the mask stands for cascade k, so with one cascade only 0 and 1 are possible.
  for (const ShadowCasterPart& part : job->casterParts) EXPECT_LE(part.cascadeMask, 1u);
  // The unused slots repeat matrix 0 bit for bit (the tolerance is 0), so any of the four indices
  // leads to the same map position.
  for (int k = 1; k < 4; ++k) EXPECT_TRUE(CompareMatrices(job->worldToShadow[k], job->worldToShadow[0], 0.0f));
  job->Release();
}

// The fixture still asks for two cascades; the orthographic flag overrides that.
TEST_F(ShadowMapJobs, AnOrthographicCameraGetsOneCascade) {
  ShadowMapJobHeader* job = Prepare(sun, true);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->cascadeCount, 1);
  // Entry 0 is the near end and entry 1 the shadow distance of 40, so entry 2 is the first split
  // past the last cascade: 40.4.
  EXPECT_FLOAT_EQ(job->splitDistances[2], 40.0f * 1.01f);
  job->Release();
}

TEST_F(ShadowMapJobs, NoJobWithoutCastersBoundsOrAFormat) {
  // A default-built MinMaxAABB encloses nothing, which is also why the fixture can grow
  // casterBounds from it.
  EXPECT_EQ(
      Shadows::PrepareShadowMapJob(cullData, sun, shadowed, MinMaxAABB(), settings, Device(), 60, 1, false, 0, nullptr),
      nullptr)
      << "empty caster bounds";
  ActiveLight point = sun;
  point.type = kPoint;
  point.range = 10.0f;
  GpuCapabilities noCube = Device();
  // Device() supports format entry 14, but the missing cube rendering rules the point light out
  // regardless.
  noCube.hasRenderToCubemap = false;
  EXPECT_EQ(Prepare(point, false, noCube), nullptr);
  // Casters without a caster pass leave nothing to draw.
  SetShadowCasterPassLookup(nullptr);
  // Having no passes is not a failure: a job still comes back, and it still has to be released.
  ShadowMapJobHeader* job = Prepare(sun);
  ASSERT_NE(job, nullptr);
  EXPECT_TRUE(job->casterParts.empty());
  job->Release();
}

// The engine's after-caster-culling callbacks see the light's culled casters and its culling
// parameters before the job counts them.
TEST_F(ShadowMapJobs, TheAfterCasterCullingCallbacksSeeTheCasters) {
  // The callback is registered as a plain function pointer, so its lambda can't capture and must
  // report through statics. They are reset by hand because their initialisers run only once per
  // process, which matters when gtest repeats the test.
  static size_t s_Seen = 0;
  static const CullingParameters* s_Parameters = nullptr;
  s_Seen = 0;
  auto callback = +[](const dynamic_array<int32_t>* casterLists, const CullingParameters& parameters) {
    for (int32_t list = 0; list < kCullingNodeSourceCount; ++list) s_Seen += casterLists[list].size();
    s_Parameters = &parameters;
  };
  GetEngineEventCallbacks().prepareShadowJobs.Register(callback);
  ShadowMapJobHeader* job = Prepare(sun);
  // Unregistering comes before the ASSERT, so a failed check can't leave the callback in the
  // engine's global list.
  GetEngineEventCallbacks().prepareShadowJobs.Unregister(callback);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(s_Seen, nodes.size());
  // Compares addresses: the callback gets the record's own parameters, not a copy.
  EXPECT_EQ(s_Parameters, &shadowed.parameters);
  job->Release();
}

TEST_F(ShadowMapJobs, PointAndSpotLightViews) {
  EXPECT_FLOAT_EQ(Shadows::CubeFaceNear(100.0f, 0.2f), 0.2f);
  // A near distance of 0.01 is too small and is raised to 0.05, while 0.2 above passes unchanged.
  EXPECT_FLOAT_EQ(Shadows::CubeFaceNear(5.0f, 0.01f), 0.05f);
  const Matrix4x4f projection = Shadows::CubeFaceProjection(100.0f, 0.2f);
  const float m22 = projection.Get(2, 2), m23 = projection.Get(2, 3);
  // Recovers the clip planes from an OpenGL-style projection: near = m23 / (m22 - 1) and far = m23
  // / (m22 + 1). For a range of 100 the far plane lies at 101. That check has a wider tolerance
  // because m22 is close to -1, so m22 + 1 loses precision.
  EXPECT_NEAR(m23 / (m22 - 1.0f), 0.2f, 1e-4f);
  EXPECT_NEAR(m23 / (m22 + 1.0f), 101.0f, 1e-2f);

  ActiveLight point = sun;
  point.type = kPoint;
  point.range = 10.0f;
  point.position = Vector3f(1, 4, 0);
  ShadowMapJobHeader* job = Prepare(point);
  ASSERT_NE(job, nullptr);
  EXPECT_TRUE(job->cube);
  const Vector3f axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int face = 0; face < 6; ++face) {
    EXPECT_EQ(job->faceDirections[face], axes[face]) << face;
    // The views look along -z, so a point one unit from the light along the face's axis must land
    // at z = -1. This ties each view to the direction stored under the same index.
    const Vector3f seen = job->faceViews[face].MultiplyPoint3(point.position + axes[face]);
    EXPECT_NEAR(seen.z, -1.0f, 1e-5f) << "face " << face << " looks along its direction";
  }
  job->Release();

  ActiveLight spot = sun;
  spot.type = kSpot;
  spot.range = 20.0f;
  spot.spotCotangent = 1.0f;
  spot.position = Vector3f(0, 10, 0);
  spot.screenRect = Vector4f(0.2f, 0.2f, 0.25f, 0.25f);
  // The light looks down: its world-to-local turns -y into +z.
  Matrix4x4f localToWorld;
  // The columns are position, x, y and z axis. The third axis is (0, -1, 0), so the world origin
  // lies 10 units ahead of the light, inside its range of 20.
  localToWorld.SetColumns(spot.position, Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
  InvertMatrix4x4Full(localToWorld, spot.worldToLight);
  job = Prepare(spot);
  ASSERT_NE(job, nullptr);
  // The shift of 3 follows from the fixture's resolution level 0, as 3 - 0.
  EXPECT_EQ(job->width, 128) << "twice the light's 480-pixel screen width to a power of two (1024), shifted by 3";
  const Vector4f below = Vector4f(0, 0, 0, 1);
  const Matrix4x4f& m = job->worldToShadow[0];
  // The spot's matrix is a perspective one, so u is only meaningful after dividing the x row's
  // result by this w.
  const float w = m.Get(3, 0) * below.x + m.Get(3, 1) * below.y + m.Get(3, 2) * below.z + m.Get(3, 3);
  const float u = (m.Get(0, 0) * below.x + m.Get(0, 1) * below.y + m.Get(0, 2) * below.z + m.Get(0, 3)) / w;
  EXPECT_NEAR(u, 0.5f, 1e-5f) << "the point below the light is the map's centre";
  job->Release();
}

TEST(ShadowCascadeValues, SingleCascadeKeyword) {
  Matrix4x4f matrices[4];
  for (Matrix4x4f& m : matrices) m.SetIdentity();
  const float splits[5] = {0.3f, 10, 40, 40.4f, 40.8f};
  Vector4f spheres[4];
  ShaderKeywordSet keywords;
  Shadows::SetCascadeMatrices(matrices, 1, splits, spheres, keywords);
  EXPECT_TRUE(keywords.IsEnabled(Shadows::kKeywordShadowsSingleCascade));
  // Reuses the keyword set from the call above, which shows that a count of 2 switches the keyword
  // off and doesn't merely leave it alone.
  Shadows::SetCascadeMatrices(matrices, 2, splits, spheres, keywords);
  EXPECT_FALSE(keywords.IsEnabled(Shadows::kKeywordShadowsSingleCascade));
}

TEST_F(ShadowMapJobs, ThePreparationRunsOnAWorkerBehindTheJobsFence) {
  CreateJobQueue();
  Shadows::PrepareCullData(camera, settings, 0, -1, cullData);
  shadowed.light = &sun;
  shadowed.parameters.sources[0] = {nodes.data(), bounds.data(), nodes.size()};
  for (int32_t i = 0; i < int32_t(nodes.size()); ++i) shadowed.casters[0].push_back(i);
  // With a queue the preparation may still be running when this returns. The light, record, nodes
  // and bounds it reads are fixture members and so outlive it.
  ShadowMapJobHeader* job = Shadows::PrepareShadowMapJob(cullData, sun, shadowed, casterBounds, settings, Device(),
                                                         60.0f, camera.aspect, false, 0, GetJobQueue());
  ASSERT_NE(job, nullptr);
  // The cascades and caster parts are results of the worker's run and may only be read once this
  // fence is done.
  WaitForJobCompletion(job->fence);
  EXPECT_TRUE(job->cascades[0].active);
  EXPECT_EQ(job->casterParts.size(), 2u);
  job->Release();
  DestroyJobQueue();
}
