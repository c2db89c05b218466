/*
 * Checks the scene culling functions from single predicates up to a whole CullScene run. The plane
 * filters are compared with a plain loop over random boxes, while the layer, LOD, distance, shadow
 * and sphere tests use hand-placed values on either side of a limit. Most cases put boxes of half
 * size 0.5 on the x axis, so the expected result can be worked out from one coordinate. The last
 * test feeds nodes with LOD groups through CullScene and compares the fade of each visible node.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Rendering/LODGroupManager.h"
#include "Runtime/Rendering/SceneNodeCulling.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

namespace {

/// Parameters that keep every layer and cull against the given planes.
CullingParameters PlaneParameters(const std::vector<Plane>& planes) {
  CullingParameters parameters;
  parameters.cullingMask = 0xFFFFFFFFu;
  SetCullingPlanes(parameters, planes.data(), int32_t(planes.size()));
  return parameters;
}

// The argument e is the half size: Box(3, 0, 0) spans 2.5 to 3.5 on x.
AABB Box(float x, float y, float z, float e = 0.5f) { return AABB(Vector3f(x, y, z), Vector3f(e, e, e)); }

}  // namespace

TEST(SceneNodeCulling, PlaneFiltersMatchAScalarLoopForEveryPlaneCount) {
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
  std::vector<AABB> boxes;
  for (int i = 0; i < 2000; ++i) boxes.push_back(Box(coordinate(random), coordinate(random), coordinate(random), 0.7f));
  for (int count = 1; count <= 6; ++count) {
    std::vector<Plane> planes;
    for (int p = 0; p < count; ++p) {
      Plane plane(coordinate(random), coordinate(random), coordinate(random), coordinate(random));
      plane.Normalize();
      planes.push_back(plane);
    }
    const CullingParameters parameters = PlaneParameters(planes);
    std::vector<int32_t> expected;
    // Reference result in ascending index order; the vector comparisons below therefore check
    // order as well as content.
    for (int32_t i = 0; i < int32_t(boxes.size()); ++i)
      if (IntersectAABBPlanes(boxes[size_t(i)], planes.data(), count)) expected.push_back(i);
    // Sized for the case where all boxes pass, then shrunk to the count the function returns.
    std::vector<int32_t> range(boxes.size());
    range.resize(CullNodeRangeByPlanes(parameters, boxes.data(), 0, int32_t(boxes.size()), range.data()));
    EXPECT_EQ(range, expected) << count;
    std::vector<int32_t> list(boxes.size());
    // Starts from the full index list, so filtering it in place must end with the same indices as
    // the range version.
    for (size_t i = 0; i < list.size(); ++i) list[i] = int32_t(i);
    list.resize(FilterIndicesByPlanes(parameters, boxes.data(), list.data(), list.size()));
    EXPECT_EQ(list, expected) << count;
  }
}

TEST(SceneNodeCulling, ABoxTouchingAPlanePasses) {
  // Plane x = 0 facing +x. The first box ends exactly at -0.5 + 0.5 = 0 and passes; the second
  // ends at -0.1 and is wholly behind.
  const CullingParameters parameters = PlaneParameters({Plane(1, 0, 0, 0)});
  const AABB touching = Box(-0.5f, 0, 0);
  const AABB behind = Box(-0.6f, 0, 0);
  int32_t out[2];
  const AABB boxes[] = {touching, behind};
  ASSERT_EQ(CullNodeRangeByPlanes(parameters, boxes, 0, 2, out), 1u);
  EXPECT_EQ(out[0], 0);
}

TEST(SceneNodeCulling, LayerLODAndDistanceTests) {
  SceneTestRenderer renderer;
  SceneNode node;
  node.renderer = &renderer;
  node.layer = 3;
  CullingParameters parameters;
  parameters.cullingMask = 1u << 3;
  EXPECT_TRUE(IsNodeVisibleByLayerAndLOD(node, parameters));
  node.disabled = 1;
  EXPECT_FALSE(IsNodeVisibleByLayerAndLOD(node, parameters));
  node.disabled = 0;
  parameters.cullingMask = 1u << 4;
  EXPECT_FALSE(IsNodeVisibleByLayerAndLOD(node, parameters));
  // Opens all layers again so that only the LOD masks can decide from here on.
  parameters.cullingMask = 0xFFFFFFFFu;
  // Indexed by LOD group: group 1 shows level 1. A node passes when it shares a bit with its
  // group: 0b011 & 0b010 is non-zero, 0b100 & 0b010 is zero.
  const uint8_t masks[] = {0, 0b010};
  parameters.lodMasks = masks;
  parameters.lodMaskCount = 2;
  node.lodGroup = 1;
  node.lodIndexMask = 0b011;
  EXPECT_TRUE(IsNodeVisibleByLayerAndLOD(node, parameters));
  node.lodIndexMask = 0b100;
  EXPECT_FALSE(IsNodeVisibleByLayerAndLOD(node, parameters));
  // A node that was given no renderer is rejected even with all layer bits set.
  SceneNode empty;
  EXPECT_FALSE(IsNodeVisibleByLayerAndLOD(empty, parameters));

  // Spherical: distance 0 never culls.
  parameters.layerCullMode = kLayerCullSpherical;
  parameters.position = Vector3f(0, 0, 0);
  EXPECT_TRUE(IsWithinLayerCullDistance(Box(1000, 0, 0), node, parameters));
  parameters.layerCullDistances[3] = 10.0f;
  EXPECT_TRUE(IsWithinLayerCullDistance(Box(10, 0, 0), node, parameters));
  // The near face is at 9.6, inside the limit of 10, yet the box fails: the distance is measured
  // to its centre.
  EXPECT_FALSE(IsWithinLayerCullDistance(Box(10.1f, 0, 0), node, parameters));
  // Planar: the box must not lie wholly behind the layer's plane.
  parameters.layerCullMode = kLayerCullPlanar;
  parameters.layerCullPlaneNormal = Vector3f(-1, 0, 0);
  parameters.layerCullDistances[3] = 20.0f;
  // The limit plane lies at x = 20 and faces back towards the origin. This box starts at 20 and
  // touches it; the next starts at 20.5 and is culled. Here the box's extent counts, unlike in the
  // spherical mode.
  EXPECT_TRUE(IsWithinLayerCullDistance(Box(20.5f, 0, 0), node, parameters));
  EXPECT_FALSE(IsWithinLayerCullDistance(Box(21, 0, 0), node, parameters));
  // The distance of 20 stays set, so this shows that the mode alone turns the test off.
  parameters.layerCullMode = kLayerCullNone;
  EXPECT_TRUE(IsWithinLayerCullDistance(Box(1e6f, 0, 0), node, parameters));
}

TEST(SceneNodeCulling, ShadowCastersSkipLightmappedRenderersWhereAsked) {
  ShadowCullData data;
  ShadowCasterCullingRecord record;
  record.shadowData = &data;
  record.excludeLightmapped = true;
  SceneTestRenderer renderer;
  SceneNode node;
  node.renderer = &renderer;
  const AABB bounds = Box(0, 0, 0);
  // Only the two highest 16-bit values keep the renderer as a caster; 0xFFFD, just below them, is
  // excluded like 0 and 3.
  const struct {
    uint16_t lightmap;
    bool caster;
  } cases[] = {{0xFFFF, true}, {0xFFFE, true}, {0, false}, {3, false}, {0xFFFD, false}};
  for (const auto& c : cases) {
    renderer.SetLightmapIndices(c.lightmap, 0xFFFF);
    EXPECT_EQ(IsShadowCasterInRange(record, node, bounds), c.caster) << c.lightmap;
  }
  // Back to a value that passes, so the next rejection can come only from the shadow casting mode.
  renderer.SetLightmapIndices(0xFFFF, 0xFFFF);
  renderer.SetShadowCastingMode(0);
  EXPECT_FALSE(IsShadowCasterInRange(record, node, bounds));
  renderer.SetShadowCastingMode(1);
  // Bit 1 only, while the node is on layer 0; mask 1 below lets it through again.
  record.layerMask = 2;
  EXPECT_FALSE(IsShadowCasterInRange(record, node, bounds));
  record.layerMask = 1;
  data.layerCullDistances[0] = 5.0f;
  data.layerCullSpherical = true;
  EXPECT_TRUE(IsShadowCasterInRange(record, node, Box(5, 0, 0)));
  EXPECT_FALSE(IsShadowCasterInRange(record, node, Box(6, 0, 0)));
  // Point lights: the sphere must reach the box too.
  record.sphere = Sphere(Vector3f(3, 0, 0), 1.0f);
  const SceneNode nodes[] = {node, node};
  // The sphere covers x from 2 to 4. The first box ends at 0.5 and is dropped, the second sits at
  // its centre; both are within the layer distance of 5.
  const AABB boxes[] = {Box(0, 0, 0), Box(3, 0, 0)};
  int32_t indices[] = {0, 1};
  ASSERT_EQ(FilterPointLightShadowCasters(record, nodes, boxes, indices, 2), 1u);
  // Survivors are packed to the front of the same array, so index 1 now stands in slot 0.
  EXPECT_EQ(indices[0], 1);
}

TEST(SceneNodeCulling, ReceiversInsideTheInnerRadiusPassWithoutTheBoxTest) {
  ShadowCullData data;
  data.useSphere = true;
  data.sphereCenter = Vector3f(0, 0, 0);
  data.sphereRadius = 0.0f;  // the sphere-box test alone would reject everything
  data.innerRadiusSquared = 4.0f;
  EXPECT_TRUE(Shadows::IsReceiverVisible(data, Box(1, 0, 0, 10.0f)));
  // The nearest point is 2.5 away, 6.25 squared, which is beyond both the inner limit of 4 and the
  // zero radius.
  EXPECT_FALSE(Shadows::IsReceiverVisible(data, Box(3, 0, 0)));
  // Without the sphere the plane decides: x = 0 facing +x, so a box reaching only to -2.5 is
  // rejected.
  data.useSphere = false;
  data.plane = Plane(1, 0, 0, 0);
  EXPECT_TRUE(Shadows::IsReceiverVisible(data, Box(3, 0, 0)));
  EXPECT_FALSE(Shadows::IsReceiverVisible(data, Box(-3, 0, 0)));
}

TEST(SceneNodeCulling, SphereFlagsAreSetAndClearedByThePlanes) {
  const CullingParameters parameters = PlaneParameters({Plane(1, 0, 0, 0)});
  // The first sphere reaches x = 0.5 and is in front of the plane in part; the second reaches only
  // -1.
  const Sphere spheres[] = {Sphere(Vector3f(-0.5f, 0, 0), 1.0f), Sphere(Vector3f(-2, 0, 0), 1.0f)};
  uint8_t flags[] = {0, 0x4};
  // With the last argument false, flags are only added: the hidden second sphere keeps the bit it
  // started with. Passing true below also clears it.
  UpdateSphereVisibilityFlags(parameters, spheres, flags, 2, 0x4, false);
  EXPECT_EQ(flags[0], 0x4);
  EXPECT_EQ(flags[1], 0x4);
  UpdateSphereVisibilityFlags(parameters, spheres, flags, 2, 0x4, true);
  EXPECT_EQ(flags[1], 0);
}

namespace {
using SceneNodeCullingWithCamera = HierarchyTest;
}  // namespace

TEST_F(SceneNodeCullingWithCamera, VisibleNodesCarryTheirLODFade) {
  GameObject* gameObject = Make("Camera");
  Camera* camera = static_cast<Camera*>(AddComponentByClass(*gameObject, kCameraClassID, nullptr, nullptr));
  // Group 1 cross-fades its levels 0 and 1 at 0.25; group 2 shows level 1 alone, fading out at 0.3.
  const uint8_t masks[] = {0, 0b011, 0b010};
  const float fades[] = {0.0f, 0.25f, 0.3f};
  // With group 1 at 0.25, level 0 gets 0.25 and level 1 the remainder, 0.75. A node in both levels
  // is drawn throughout and gets 0. Group 2 has no partner level to fade against, so its value is
  // negated to -0.3. Group 7 lies past the three table entries.
  const struct {
    uint32_t group, levels;
    float fade;
  } cases[] = {{0, 0, 0.0f}, {1, 0b001, 0.25f}, {1, 0b010, 0.75f}, {1, 0b011, 0.0f}, {2, 0b010, -0.3f}, {7, 1, 0.0f}};
  std::vector<std::unique_ptr<SceneTestRenderer>> renderers;
  std::vector<SceneNode> nodes;
  std::vector<AABB> bounds;
  for (const auto& c : cases) {
    renderers.push_back(std::make_unique<SceneTestRenderer>(Vector3f(0, 0, 0), 0u));
    SceneNode node;
    node.renderer = renderers.back().get();
    node.lodGroup = c.group;
    node.lodIndexMask = c.levels;
    nodes.push_back(node);
    bounds.push_back(renderers.back()->GetWorldAABB());
  }
  CullingParameters parameters = PlaneParameters({});
  // The source points into both vectors, so they must be complete by now and must not grow until
  // culling is done.
  parameters.sources[kCullingSourceScene] = {nodes.data(), bounds.data(), nodes.size()};
  parameters.lodMasks = masks;
  parameters.lodFades = fades;
  parameters.lodMaskCount = 3;
  parameters.computeLODFade = &ComputeLODFade;
  FrustumLayerCulling services;
  SetSceneCullingServices(&services);
  CullResults results;
  CullScene(parameters, *camera, results);
  // The services object is local, so its pointer is withdrawn before the assertions, which can
  // leave the test early.
  SetSceneCullingServices(nullptr);
  // Only the first five cases must be visible; if the node with the unknown group 7 appears too,
  // its fade must be 0.
  ASSERT_GE(results.visibleNodes.size(), size_t(5));
  for (const VisibleNode& visible : results.visibleNodes) {
    // Finds the case by renderer address, so the check does not depend on the order of the visible
    // nodes.
    const size_t index = size_t(
        std::find_if(renderers.begin(), renderers.end(), [&](const auto& r) { return r.get() == visible.renderer; }) -
        renderers.begin());
    ASSERT_LT(index, std::size(cases));
    EXPECT_FLOAT_EQ(visible.lodFade, cases[index].fade) << "case " << index;
  }
}
