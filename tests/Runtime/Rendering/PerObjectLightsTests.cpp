/*
 * Checks which lights reach each renderer, how they are scored and ordered, and when a lightmapped
 * renderer loses a light. A LightScene builds renderers, their records and a light list in five
 * groups. CullLights passes these to CullPerObjectLights and, when there is a job queue, waits on
 * the fence. LightOutput then cuts the flat pair array into one index list per renderer. The
 * indices count through the whole grouped light array, not within a group. The cull also writes
 * lateGroup into the scene's own records, so a second cull of one scene overwrites the first one's
 * values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

namespace {

ActiveLight Directional(float importance = 1.0f) {
  ActiveLight light;
  light.type = 1;
  light.importance = importance;
  return light;
}

// The sphere and the box both derive from position and range, so a test that moves the light later
// has to rebuild all of them. For range 5 the box reaches 5 units each way from the centre.
ActiveLight Point(const Vector3f& position, float range, float importance = 1.0f) {
  ActiveLight light;
  light.type = 2;
  light.position = position;
  light.range = range;
  light.sphere = Sphere(position, range);
  light.bounds = AABB(position, Vector3f(range, range, range));
  light.importance = importance;
  return light;
}

/// A spot light at the origin looking down +z.
ActiveLight Spot(float range) {
  ActiveLight light;
  light.type = 0;
  light.range = range;
  light.spotCotangent = 1.0f;
  // The box spans z from 0 to range and x and y from -range to range. A cotangent of 1 gives a 45
  // degree half angle, so the cone is as wide as the box only at its far end, which leaves box
  // corners that the cone does not reach.
  light.bounds = AABB(Vector3f(0, 0, range * 0.5f), Vector3f(range, range, range * 0.5f));
  return light;
}

/// Renderers and their records, with the light list in its five groups.
struct LightScene {
  std::vector<std::unique_ptr<SceneTestRenderer>> renderers;
  std::vector<VisibleRendererRecord> records;
  std::vector<ActiveLight> lights;
  int32_t groups[5] = {};

  // The returned reference and the record's raw pointer stay valid as more renderers are added,
  // because each renderer is a heap object of its own. Tests change lightmap or GI settings
  // through the reference after the record is made.
  SceneTestRenderer& AddRenderer(const Vector3f& center, uint32_t layer = 0) {
    renderers.push_back(std::make_unique<SceneTestRenderer>(center, layer));
    VisibleRendererRecord record;
    const TransformInfo& info = renderers.back()->PeekTransformInfo();
    record.localToWorld = info.worldMatrix;
    record.worldAABB = info.worldAABB;
    record.localAABB = info.localAABB;
    record.renderer = renderers.back().get();
    // A value no test expects, so a cull that forgets to write lateGroup shows up as a failure.
    record.lateGroup = 7;
    records.push_back(record);
    return *renderers.back();
  }
  // Inserts at the end of the given group, which keeps the groups contiguous and in order. With
  // counts {2, 0, 1, 0, 0}, a light for group 2 goes to index 3, and one for group 0 goes to index
  // 2 and moves the later light up. Adding to an earlier group therefore shifts the indices a test
  // expects.
  void AddLight(int32_t group, const ActiveLight& light) {
    int32_t at = 0;
    for (int32_t g = 0; g <= group; ++g) at += groups[g];
    lights.insert(lights.begin() + at, light);
    ++groups[group];
  }
  // The list borrows the vector's storage, so no light may be added while a cull still reads it.
  ActiveLightList List() const {
    ActiveLightList list;
    list.lights = lights.data();
    for (int g = 0; g < 5; ++g) list.groupCounts[g] = groups[g];
    return list;
  }
};

struct LightOutput {
  dynamic_array<PerObjectLightPair> pairs;
  dynamic_array<int32_t> offsets;
  // Renderer i owns the pairs from offsets[i] up to but not including offsets[i + 1], so n
  // renderers need n + 1 offsets. Equal neighbours mean an empty list.
  std::vector<int32_t> Slice(size_t renderer) const {
    std::vector<int32_t> indices;
    for (int32_t k = offsets[renderer]; k < offsets[renderer + 1]; ++k) indices.push_back(pairs[size_t(k)].lightIndex);
    return indices;
  }
};

LightOutput CullLights(LightScene& scene, JobQueue* queue = nullptr, int32_t path = 1) {
  LightOutput out;
  JobCompletionToken fence;
  PerObjectLightSettings settings;
  settings.renderingPath = path;
  CullPerObjectLights(scene.records.data(), scene.records.size(), scene.List(), settings, out.pairs, out.offsets, fence,
                      queue);
  // The jobs write into out, so it must not be read or returned before they finish.
  if (queue) queue->WaitForJobCompletion(fence);
  return out;
}

}  // namespace

// The additions leave the lights at indices 0 to 4 in the order they are added, because no later
// one goes to an earlier group. The scores come to about 1000.06, 16, 5, 2 and -900, which gives
// the order 3, 0, 2, 1, 4.
TEST(PerObjectLights, LightsAreScoredAndSortedHighestFirst) {
  LightScene scene;
  scene.AddRenderer(Vector3f(0, 0, 0));
  ActiveLight shadowed = Directional(1.0f);
  shadowed.shadowType = 2;
  scene.AddLight(0, shadowed);                               // 16
  scene.AddLight(0, Directional(2.0f));                      // 2
  scene.AddLight(2, Point(Vector3f(1, 0, 0), 5.0f, 10.0f));  // 10 / (1 + 25 x 1 / 25) = 5
  ActiveLight important = Point(Vector3f(40, 0, 0), 50.0f);  // far, but +1000
  important.renderMode = 1;
  scene.AddLight(2, important);
  ActiveLight unimportant = Point(Vector3f(0, 0, 0), 5.0f, 100.0f);
  unimportant.renderMode = 2;  // 100 - 1000
  scene.AddLight(2, unimportant);
  const LightOutput out = CullLights(scene);
  ASSERT_EQ(out.offsets.size(), 2u);
  EXPECT_EQ(out.Slice(0), (std::vector<int32_t>{3, 0, 2, 1, 4}));
  EXPECT_FLOAT_EQ(out.pairs[1].score, 16.0f);
  EXPECT_FLOAT_EQ(out.pairs[2].score, 5.0f);
  EXPECT_FLOAT_EQ(out.pairs[4].score, -900.0f);
  EXPECT_EQ(scene.records[0].lateGroup, 0);
}

TEST(PerObjectLights, SpatialTestsKeepLightsThatReachTheRenderer) {
  LightScene scene;
  scene.AddRenderer(Vector3f(0, 0, 5));   // in front of the spot, inside the point light
  scene.AddRenderer(Vector3f(0, 0, -5));  // behind the spot
  scene.AddRenderer(Vector3f(30, 0, 0));  // out of reach of both
  // At z = 1 the 45 degree cone is only 1 unit wide, far short of x = 8, while the box reaches x =
  // 10. Only a real cone test rejects this renderer.
  scene.AddRenderer(Vector3f(8, 0, 1));   // inside the spot's box, outside its cone
  scene.AddLight(1, Spot(10.0f));
  scene.AddLight(4, Point(Vector3f(0, 0, 3), 3.0f));
  const LightOutput out = CullLights(scene);
  EXPECT_EQ(out.Slice(0), (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(out.Slice(1).empty());
  EXPECT_TRUE(out.Slice(2).empty());
  EXPECT_TRUE(out.Slice(3).empty());
  EXPECT_EQ(scene.records[0].lateGroup, 1);  // reached by a light of the last group
  EXPECT_EQ(scene.records[1].lateGroup, 0);
}

TEST(PerObjectLights, BakedOnlyLightsSkipLightmappedRenderersAndMasksSkipLayers) {
  LightScene scene;
  scene.AddRenderer(Vector3f(0, 0, 0));
  scene.AddRenderer(Vector3f(0, 0, 0)).SetLightmapIndices(0, 0xFFFF);
  scene.AddRenderer(Vector3f(0, 0, 0), 9);
  ActiveLight baked = Directional();
  baked.bakeMode = 1;
  // Bit 0 alone is set, so the light reaches layer 0 and not layer 9.
  baked.cullingMask = 1u;
  scene.AddLight(0, baked);
  // The importance of 0.5 puts this light behind the directional one, which fixes the order {0, 1}
  // for the first renderer.
  ActiveLight mixed = Point(Vector3f(0, 0, 0), 4.0f, 0.5f);
  mixed.bakeMode = 2;
  mixed.cullingMask = 1u;
  scene.AddLight(2, mixed);
  const LightOutput out = CullLights(scene);
  EXPECT_EQ(out.Slice(0), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(out.Slice(1), (std::vector<int32_t>{1}));
  EXPECT_TRUE(out.Slice(2).empty());  // layer 9 is in no mask
  for (size_t i = 0; i < 3; ++i) EXPECT_LE(out.offsets[i], out.offsets[i + 1]);
  EXPECT_EQ(out.offsets[3], int32_t(out.pairs.size()));
}

// With either input empty the call returns without clearing or resizing anything. A caller
// therefore can't count on n + 1 offsets after such a call and must not read old contents as a
// result.
TEST(PerObjectLights, NoRenderersOrNoLightsLeaveTheOutputsAsTheyWere) {
  for (const bool withRenderers : {false, true}) {
    LightScene scene;
    if (withRenderers)
      scene.AddRenderer(Vector3f(0, 0, 0));
    else
      scene.AddLight(0, Directional());
    LightOutput out;
    out.pairs.push_back(PerObjectLightPair{42, 1.0f});
    out.offsets.push_back(99);
    JobCompletionToken fence;
    CullPerObjectLights(scene.records.data(), scene.records.size(), scene.List(), PerObjectLightSettings{}, out.pairs,
                        out.offsets, fence, nullptr);
    ASSERT_EQ(out.pairs.size(), 1u);
    EXPECT_EQ(out.pairs[0].lightIndex, 42);
    ASSERT_EQ(out.offsets.size(), 1u);
    EXPECT_EQ(out.offsets[0], 99);
  }
}

TEST(PerObjectLights, WorkerBlocksCombineToTheSameListsAsOneBlock) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
  LightScene scene;
  // The order in which the three coordinates are drawn is up to the compiler, so positions may
  // differ between builds. The test holds regardless, since it compares two culls of the same
  // scene.
  for (int i = 0; i < 3000; ++i)
    scene.AddRenderer(Vector3f(coordinate(random), coordinate(random), coordinate(random)));
  scene.AddLight(0, Directional());
  for (int l = 0; l < 12; ++l)
    scene.AddLight(2 + 2 * (l & 1),
                   Point(Vector3f(coordinate(random), coordinate(random), coordinate(random)), 8.0f, 1.0f + float(l)));
  const LightOutput alone = CullLights(scene);
  // Saved now because the second cull writes lateGroup into the same records.
  std::vector<uint8_t> lateAlone;
  for (const VisibleRendererRecord& r : scene.records) lateAlone.push_back(r.lateGroup);
  auto queue = std::make_unique<JobQueue>(4);
  const LightOutput shared = CullLights(scene, queue.get());
  ASSERT_EQ(shared.offsets.size(), alone.offsets.size());
  ASSERT_EQ(shared.pairs.size(), alone.pairs.size());
  for (size_t i = 0; i < scene.records.size(); ++i) {
    ASSERT_EQ(shared.Slice(i), alone.Slice(i)) << "renderer " << i;
    EXPECT_EQ(scene.records[i].lateGroup, lateAlone[i]);
  }
}

TEST(PerObjectLights, RealtimeGlobalIlluminationCountsAsLightmappedWhereLoaded) {
  SceneTestRenderer renderer;
  struct Case {
    uint8_t giMode;
    uint16_t baked, realtime;
    int32_t path;
    bool probeSets, systems;
    bool lightmapped;
  };
  // Each GI row changes one condition at a time around the cases that succeed: the path, what is
  // loaded, or the real-time index.
  const Case cases[] = {
      {0, 3, 0xFFFF, 0, false, false, true},       // a baked lightmap always counts
      {1, 0xFFFF, 0xFFFF, 1, true, false, true},   // probe-set lighting with probe sets loaded
      {1, 0xFFFF, 0xFFFF, 1, false, true, false},  // ... without them
      {2, 0xFFFF, 0xFFFE, 3, false, true, true},   // system lighting with systems loaded
      {2, 0xFFFF, 0xFFFF, 0, true, true, false},   // never on path 0
      {2, 0xFFFF, 4, 1, true, true, false},        // a real-time lightmap index: not through GI
      {0, 0xFFFF, 0xFFFF, 1, true, true, false},   // no GI mode
  };
  for (const Case& c : cases) {
    renderer.SetGIMode(c.giMode);
    renderer.SetLightmapIndices(c.baked, c.realtime);
    PerObjectLightSettings settings;
    settings.renderingPath = c.path;
    settings.hasGIProbeSets = c.probeSets;
    settings.hasGISystems = c.systems;
    EXPECT_EQ(IsLightmappedForLights(renderer, settings), c.lightmapped)
        << int(c.giMode) << " " << c.baked << " " << c.realtime << " path " << c.path;
  }
  // Through the lists: a baked-only light skips the GI-lit renderer on path 1.
  LightScene scene;
  scene.AddRenderer(Vector3f(0, 0, 0)).SetGIMode(1);
  ActiveLight baked = Directional();
  baked.bakeMode = 1;
  scene.AddLight(0, baked);
  LightOutput out;
  JobCompletionToken fence;
  PerObjectLightSettings settings;
  settings.hasGIProbeSets = true;
  CullPerObjectLights(scene.records.data(), scene.records.size(), scene.List(), settings, out.pairs, out.offsets, fence,
                      nullptr);
  EXPECT_TRUE(out.Slice(0).empty());
  settings.hasGIProbeSets = false;
  // Emptied so that the light index read below can only come from the second cull.
  out.pairs.clear();
  out.offsets.clear();
  CullPerObjectLights(scene.records.data(), scene.records.size(), scene.List(), settings, out.pairs, out.offsets, fence,
                      nullptr);
  EXPECT_EQ(out.Slice(0), (std::vector<int32_t>{0}));
}
