// The particle renderer component: its class, defaults, stored settings and their repair on
// load, its place in the renderer scene and the bounds the particle system hands it.
#include <cmath>
#include <limits>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {
// The cast without a check holds because the class ID passed in is that of this same class. The
// component is added to the object given, so a system on that object becomes the renderer's
// partner.
ParticleSystemRenderer* AddRenderer(GameObject& go) {
  return static_cast<ParticleSystemRenderer*>(
      AddComponentByClass(go, kParticleSystemRendererClassID, nullptr, nullptr));
}
}  // namespace

TEST_F(ParticleTest, RendererIsARendererOfTypeEightWithTheDefaultSettings) {
  ParticleSystem* system = MakeSystem();
  ParticleSystemRenderer* renderer = AddRenderer(*system->GetGameObjectPtr());
  ASSERT_NE(renderer, nullptr);
  EXPECT_STREQ(renderer->GetClassName(), "ParticleSystemRenderer");
  EXPECT_TRUE(IsDerivedFrom(kParticleSystemRendererClassID, kRendererClassID));
  EXPECT_EQ(renderer->GetRendererType(), kRendererTypeParticles);
  const ParticleRenderSettings& s = renderer->GetSettings();
  EXPECT_EQ(s.renderMode, kParticleRenderBillboard);
  EXPECT_EQ(s.sortMode, 0);
  EXPECT_EQ(s.minParticleSize, 0.0f);
  EXPECT_EQ(s.maxParticleSize, 0.5f);
  EXPECT_EQ(s.cameraVelocityScale, 0.0f);
  EXPECT_EQ(s.velocityScale, 0.0f);
  EXPECT_EQ(s.lengthScale, 2.0f);
  EXPECT_EQ(s.sortingFudge, 0.0f);
  EXPECT_EQ(s.normalDirection, 1.0f);
  EXPECT_EQ(s.renderAlignment, kParticleAlignView);
  EXPECT_EQ(SqrMagnitude(s.pivot), 0.0f);
  renderer->GetWritableSettings().sortingFudge = 3.5f;
  // The value written to the particle settings must also be visible through the base class, since
  // code that knows only BaseRenderer asks there.
  EXPECT_EQ(static_cast<BaseRenderer*>(renderer)->GetSortingFudge(), 3.5f);
}

TEST_F(ParticleTest, RendererReadsRepairTheSizeLimitsAndNormalDirection) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float minSize, maxSize, normal, expectedMin, expectedMax, expectedNormal;
  };
  // In the first row both sizes are negative and end at 0, and the normal direction is cut to 1.
  // In the second the maximum 0.2 lies below the minimum and is raised to 0.3. In the third a NaN
  // minimum becomes 0, where a plain comparison would let it through. The last row is valid and
  // must come back unchanged.
  const Case cases[] = {
      {-1.0f, -2.0f, 1.5f, 0.0f, 0.0f, 1.0f},
      {0.3f, 0.2f, -0.5f, 0.3f, 0.3f, 0.0f},
      {nan, 0.4f, 0.25f, 0.0f, 0.4f, 0.25f},
      {0.1f, 0.6f, 1.0f, 0.1f, 0.6f, 1.0f},
  };
  for (const Case& c : cases) {
    ParticleSystem* system = MakeSystem();
    ParticleSystemRenderer* source = AddRenderer(*system->GetGameObjectPtr());
    ParticleRenderSettings& s = source->GetWritableSettings();
    s.minParticleSize = c.minSize;
    s.maxParticleSize = c.maxSize;
    s.normalDirection = c.normal;
    s.renderMode = kParticleRenderStretch;
    s.pivot = Vector3f(1, 2, 3);
    const std::vector<uint8_t> bytes = TransferTest::WriteNative(*source, kTransferSkipHierarchy);
    ParticleSystemRenderer* copy = AddRenderer(*MakeSystem()->GetGameObjectPtr());
    // Reading must use up exactly the bytes written. The hierarchy flag has to be the same on both
    // sides, because it changes what the stream contains.
    EXPECT_EQ(TransferTest::Read(*copy, bytes, false, kTransferSkipHierarchy), bytes.size());
    copy->CheckConsistency();  // as the load queue runs it after reading
    EXPECT_EQ(copy->GetSettings().minParticleSize, c.expectedMin);
    EXPECT_EQ(copy->GetSettings().maxParticleSize, c.expectedMax);
    EXPECT_EQ(copy->GetSettings().normalDirection, c.expectedNormal);
    EXPECT_EQ(copy->GetSettings().renderMode, kParticleRenderStretch);
    EXPECT_EQ(copy->GetSettings().pivot.z, 3.0f);
  }
}

TEST_F(ParticleTest, RendererTakesTheSystemsWorldBoundsAsTheyAre) {
  ParticleSystem* system = MakeSystem(Vector3f(10, 0, 0));
  ParticleSystemRenderer* renderer = AddRenderer(*system->GetGameObjectPtr());
  // The box is given as centre and extent in world space. It must come back as it is, not moved
  // again by the transform at x = 10.
  const AABB box(Vector3f(12, 1, 0), Vector3f(2, 1, 1));
  renderer->SetWorldAABB(box);
  const AABB& world = renderer->GetWorldAABB();
  EXPECT_EQ(world.GetCenter().x, 12.0f);
  EXPECT_EQ(world.GetExtent().x, 2.0f);
  // The local bounds are the world box in the transform's space.
  const AABB local = renderer->GetLocalAABB();
  // World centre 12 less the emitter's 10 gives 2. The transform neither turns nor scales, so the
  // extents stay the same.
  EXPECT_NEAR(local.GetCenter().x, 2.0f, 1e-5f);
  EXPECT_NEAR(local.GetExtent().y, 1.0f, 1e-5f);
}

TEST_F(ParticleTest, RendererJoinsTheSceneOnlyBesideAParticleSystem) {
  GameObject* alone = MakeGameObjectWithComponents("Alone", "Transform", nullptr);
  ParticleSystemRenderer* lonely = AddRenderer(*alone);
  lonely->RefreshRegistryMembership();
  // The handle -1 means that the renderer is not in the scene: without a particle system on its
  // object it has nothing to draw, even after the refresh.
  EXPECT_EQ(lonely->GetSceneHandle(), -1);
  EXPECT_EQ(lonely->GetParticleSystem(), nullptr);

  ParticleSystem* system = MakeSystem();
  ParticleSystemRenderer* renderer = AddRenderer(*system->GetGameObjectPtr());
  EXPECT_EQ(renderer->GetParticleSystem(), system);
  renderer->RefreshRegistryMembership();
  EXPECT_TRUE(renderer->IsEnabledAndActive());
}

TEST_F(ParticleTest, ResetGivesTheSystemOneRendererWithoutAMaterial) {
  ParticleSystem* system = MakeSystem();
  GameObject& go = *system->GetGameObjectPtr();
  system->Reset();
  auto* renderer = static_cast<ParticleSystemRenderer*>(go.QueryComponentExactClass(kParticleSystemRendererClassID));
  ASSERT_NE(renderer, nullptr);
  ASSERT_GE(renderer->GetMaterialCount(), 1);
  // A material slot exists but holds instance ID 0, so code that walks the slots has to cope with
  // an empty one.
  EXPECT_EQ(renderer->GetMaterial(0), 0);
  // A second Reset must find the renderer that the first one added and not add another. The loop
  // counts components by their exact class ID.
  system->Reset();
  int renderers = 0;
  for (int32_t i = 0; i < go.GetComponentCount(); ++i)
    renderers += go.GetComponentAtIndex(i).GetClassID() == kParticleSystemRendererClassID ? 1 : 0;
  EXPECT_EQ(renderers, 1);
}

TEST_F(ParticleTest, EachFrameHandsTheMeasuredBoundsToTheRenderer) {
  ParticleSystem* system = MakeSystem(Vector3f(4, 0, 0));
  // Reset supplies the renderer here; without it the frame would have no component to hand the
  // bounds to.
  system->Reset();
  BurstSystem(system, 1, {{0.0f, 5}});
  Load(*system);
  Frame(0.02f);
  auto* renderer = static_cast<ParticleSystemRenderer*>(
      system->GetGameObjectPtr()->QueryComponentExactClass(kParticleSystemRendererClassID));
  ASSERT_NE(renderer, nullptr);
  ASSERT_GT(system->GetParticleCount(), 0u);
  const AABB expected = system->GetWorldBounds();
  // The stored box is compared exactly, as it should be the system's own result passed on. The
  // last check rules out that both are equal merely because both are empty.
  EXPECT_EQ(renderer->GetStoredWorldAABB().GetCenter(), expected.GetCenter());
  EXPECT_EQ(renderer->GetStoredWorldAABB().GetExtent(), expected.GetExtent());
  EXPECT_GT(renderer->GetStoredWorldAABB().GetExtent().x, 0.0f);
}
