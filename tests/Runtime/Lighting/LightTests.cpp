// The light component and its shared record: reset and derived values, the consistency clamps,
// copy on write while a holder keeps the old record, older data, and the global light list
// following enable and activation.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Rendering/CommandBufferEventLists.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/FlareManager.h"
#include "Runtime/Rendering/HaloManager.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "tests/Runtime/Lighting/LightingTestSupport.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

using LightComponent = LightingTest;

TEST_F(LightComponent, ResetGivesThePointLightDefaultsAndTheThirtyDegreeSpotValues) {
  Light* light = MakeLight("Lamp", kLightSpot);
  // The reference is taken after MakeLight has set the type, so the values read below are those of
  // a finished spot light.
  const SharedLightData& data = light->GetSharedData();
  EXPECT_EQ(data.m_Range, 10.0f);
  EXPECT_EQ(data.m_SpotAngle, 30.0f);
  // Both derived values use half the spot angle: for 30 degrees that is 15, with cot(15) =
  // 3.7320508 and 1 / cos(15) = 1.0352762. Passing the full angle would give 1.732 and 1.155.
  EXPECT_FLOAT_EQ(data.spotCotangent, 3.7320508f);
  EXPECT_FLOAT_EQ(data.spotInverseCosine, 1.0352762f);
  EXPECT_EQ(data.m_CullingMask.m_Bits, 0xFFFFFFFFu);
  EXPECT_EQ(data.m_Lightmapping, kLightmappingRealtimeOnly);
  EXPECT_EQ(data.m_Shadows.m_Resolution, -1);
  EXPECT_EQ(light->GetBounceIntensity(), 1.0f);
}

TEST_F(LightComponent, ConsistencyClampsOutOfRangeSettings) {
  struct Case {
    float spotAngle, range, nearPlane;
    int32_t lightmapping, type;
    float wantAngle, wantNear;
    int32_t wantLightmapping, wantType;
  };
  // The shadow near plane may not fall below 1% of the range, and that floor itself stops at 0.1:
  // range 5 gives 0.05, while range 50 gives 0.1 and not 0.5. Its upper limit is 10. The spot
  // angle stays within 1 to 179 and the type within 0 to 3. Lightmapping values 0, 3 and 8 all
  // become 4, while 1 is kept. The last row is already valid and must come through unchanged.
  const Case cases[] = {
      {0.5f, 5.0f, 0.001f, 3, -2, 1.0f, 0.05f, 4, 0},
      {200.0f, 50.0f, 0.001f, 0, 7, 179.0f, 0.1f, 4, 3},
      {30.0f, 5.0f, 12.0f, 8, 2, 30.0f, 10.0f, 4, 2},
      {30.0f, 5.0f, 0.3f, 1, 1, 30.0f, 0.3f, 1, 1},
  };
  for (const Case& c : cases) {
    Light* light = MakeLight("Lamp", kLightPoint);
    // This reference is read again after CheckConsistency. That works because nobody else holds
    // the record, so the clamps write to it in place instead of moving the light to a copy.
    SharedLightData& data = light->MakeLightDataUnique();
    data.m_SpotAngle = c.spotAngle;
    data.m_Range = c.range;
    data.m_Shadows.m_NearPlane = c.nearPlane;
    data.m_Lightmapping = c.lightmapping;
    data.m_Type = c.type;
    light->CheckConsistency();
    EXPECT_EQ(data.m_SpotAngle, c.wantAngle);
    EXPECT_FLOAT_EQ(data.m_Shadows.m_NearPlane, c.wantNear);
    EXPECT_EQ(data.m_Lightmapping, c.wantLightmapping);
    EXPECT_EQ(data.m_Type, c.wantType);
  }
}

TEST_F(LightComponent, AHolderKeepsTheOldRecordWhenTheLightChanges) {
  Light* light = MakeLight("Lamp", kLightPoint);
  // Acquiring adds a reference that the test has to give back with Release. While it is held the
  // record counts as shared, so the next setter must leave it alone.
  SharedLightData* held = light->AcquireSharedData();
  light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
  EXPECT_NE(&light->GetSharedData(), held);
  EXPECT_EQ(held->m_Color.r, 1.0f) << "the job still sees the colour it started with";
  EXPECT_EQ(light->GetColor().r, 0.5f);
  // The light dropped its own reference when it moved to the copy, so only the test's remains. The
  // Release below is therefore the last one, and `held` must not be used after it.
  EXPECT_EQ(held->GetRefCount(), 1);
  held->Release();

  // Unshared: written in place.
  const SharedLightData* own = &light->GetSharedData();
  // With the holder gone the light is the sole owner. Comparing addresses shows that no copy is
  // made, and the out-of-range 20 shows that the setter clamps.
  light->SetIntensity(20.0f);
  EXPECT_EQ(&light->GetSharedData(), own);
  EXPECT_EQ(light->GetIntensity(), 8.0f) << "clamped to [0, 8]";
}

TEST_F(LightComponent, CommandBuffersGoToTheirEventAndAHolderKeepsItsOwnCopies) {
  Light* light = MakeLight("Lamp", kLightDirectional);
  auto* first = NewWithLabel<RenderingCommandBuffer>(kMemRenderer, kMemRenderer);
  // Valid events run from 0 to the count minus one, so the count itself and -1 are the nearest bad
  // values on either side. A refused buffer is not taken over, which is why `first` can still be
  // added below. A refusal also leaves the record without any lists.
  EXPECT_FALSE(light->AddCommandBuffer(kLightCommandBufferEventCount, first)) << "no such event";
  EXPECT_FALSE(light->AddCommandBuffer(-1, first));
  EXPECT_EQ(light->GetSharedData().commandBuffers, nullptr);
  ASSERT_TRUE(light->AddCommandBuffer(0, first));

  // Holding the record here makes the next add split it. The lists are part of the record, so the
  // split has to duplicate them as well.
  SharedLightData* held = light->AcquireSharedData();
  auto* second = NewWithLabel<RenderingCommandBuffer>(kMemRenderer, kMemRenderer);
  ASSERT_TRUE(light->AddCommandBuffer(2, second));
  ASSERT_NE(&light->GetSharedData(), held);
  // Taken only after the second add, because that add replaced the light's record and with it the
  // lists.
  const CommandBufferEventLists& own = *light->GetSharedData().commandBuffers;
  ASSERT_EQ(own.GetList(0).size(), 1u);
  EXPECT_NE(own.GetList(0)[0], first) << "the new record holds a copy";
  EXPECT_EQ(own.GetList(2).size(), 1u);
  ASSERT_NE(held->commandBuffers, nullptr);
  EXPECT_EQ(held->commandBuffers->GetList(0).size(), 1u);
  // The original buffer stays with the old record and the light gets the duplicate, so a pointer
  // the holder has already read from its list keeps its meaning.
  EXPECT_EQ(held->commandBuffers->GetList(0)[0], first);
  EXPECT_TRUE(held->commandBuffers->GetList(2).empty()) << "the holder's record is unchanged";
  // `first` is now reachable only through the held record, so it is not touched after this
  // release.
  held->Release();

  // Removal empties the lists but keeps the list object, so the loop can dereference
  // commandBuffers without a null check.
  light->RemoveAllCommandBuffers();
  for (int32_t event = 0; event < kLightCommandBufferEventCount; ++event)
    EXPECT_TRUE(light->GetSharedData().commandBuffers->GetList(event).empty());
}

TEST_F(LightComponent, PrecalcDerivesLinearColourAndVertexData) {
  Light* light = MakeLight("Lamp", kLightPoint);
  // The move comes before the colour change, so the derived values read afterwards have to reflect
  // both.
  light->GetGameObject().GetTransform()->SetPosition(Vector3f(1, 2, 3));
  light->SetColor(ColorRGBAf(0.5f, 1.0f, 0.0f, 1.0f));
  const SharedLightData& data = light->GetSharedData();
  // This is the sRGB decoding curve: 0.5 becomes about 0.214. Green at 1 maps to exactly 1, so it
  // is compared without a tolerance.
  EXPECT_NEAR(data.linearColor.r, std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1e-6f);
  EXPECT_EQ(data.linearColor.g, 1.0f);
  EXPECT_EQ(data.vertexLight.position.x, 1.0f);
  // A w of 1 marks a point in homogeneous coordinates, as a point light needs.
  EXPECT_EQ(data.vertexLight.position.w, 1.0f);
  EXPECT_FLOAT_EQ(data.vertexLight.quadAtten, 0.25f);
  // A point light has no cone; its record carries -1 here instead of a value worked out from a
  // spot angle.
  EXPECT_EQ(data.vertexLight.spotAngle, -1.0f);
}

TEST_F(LightComponent, OlderDataGainsCookieSizeAndDoubledIntensity) {
  for (ColorSpace space : {kGammaColorSpace, kLinearColorSpace}) {
    // The colour space is global state and the upgrade depends on it, so it is set before anything
    // is read. It is put back after the loop so that later tests start in gamma space.
    SetActiveColorSpace(space);
    Light* source = MakeLight("Old", kLightSpot);
    source->MakeLightDataUnique().m_Intensity = 0.25f;
    TypeTree tree = TransferTest::BuildTree(*source);
    SerializedByteBuffer buffer(kMemTempAlloc);
    MemoryCacheWriter writer(buffer);
    BinaryWriteTransfer transfer(0);
    transfer.GetCache().Init(&writer);
    source->Transfer(transfer);
    transfer.GetCache().End();
    const std::vector<uint8_t> bytes = TransferTest::ToVector(buffer);
    // Versions 2 and 5 take the upgrade path, while 6 is the control that must return the stored
    // values untouched.
    for (int16_t version : {int16_t(2), int16_t(5), int16_t(6)}) {
      // The bytes are the same for all three versions; only the version on the tree's root
      // changes. Any difference in the loaded light therefore comes from the upgrade and not from
      // the data.
      tree.NodeAt(tree.Root()).m_Version = version;
      Light* loaded = MakeLight("New", kLightPoint);
      TransferTest::SafeRead(*loaded, tree, bytes);
      const SharedLightData& data = loaded->GetSharedData();
      // Versions before 6 have their intensity doubled, 0.25 to 0.5. In linear space the result is
      // then encoded from linear to gamma: 1.055 * 0.5^(1/2.4) - 0.055 = 0.735357.
      const float want = version == 6 ? 0.25f : (space == kLinearColorSpace ? 0.7353570f : 0.5f);
      EXPECT_NEAR(data.m_Intensity, want, 1e-6f) << "version " << version << " space " << space;
      EXPECT_EQ(data.m_CookieSize, version == 2 ? 60.0f : 10.0f);
    }
  }
  SetActiveColorSpace(kGammaColorSpace);
}

TEST_F(LightComponent, TheListFollowsEnableAndActivation) {
  Light* a = MakeLight("A", kLightPoint);
  Light* b = MakeLight("B", kLightPoint);
  LightManager& manager = GetLightManager();
  ASSERT_EQ(manager.GetCount(), 2u);
  // Lights are listed in the order they were enabled, so A, made first, leads.
  EXPECT_EQ(manager.GetFirst(), a);
  a->SetEnabled(false);
  EXPECT_EQ(manager.GetCount(), 1u);
  a->SetEnabled(true);
  EXPECT_EQ(manager.GetFirst(), b) << "re-added lights go to the end";
  EXPECT_EQ(manager.GetNext(*b), a);
  EXPECT_EQ(manager.GetNext(*a), nullptr);
  // Deactivating the game object takes the light off the list although the component itself stays
  // enabled.
  b->GetGameObject().SetActive(false);
  EXPECT_EQ(manager.GetCount(), 1u);
  // B still exists but is inactive, so destroying A's object is enough to empty the list.
  DestroyObjectChecked(&a->GetGameObject(), 0);
  EXPECT_TRUE(manager.IsEmpty());
}

TEST_F(LightComponent, AHaloLivesWhileAskedForOnAnActiveLight) {
  // The fixture does not set up the halo manager, so it has to exist before the light first asks
  // for a halo. It is destroyed only after the light has given its halo back.
  HaloManager::StaticInitialize();
  Light* light = MakeLight("Lamp", kLightPoint);
  light->GetGameObject().SetActive(false);
  // The wish is remembered while the light is inactive: activation below creates the halo without
  // a second call. Handle 0 stands for no halo, unlike flares, which use -1.
  light->SetDrawHalo(true);
  EXPECT_EQ(light->GetHaloHandle(), 0) << "an inactive light keeps no halo";
  light->GetGameObject().SetActive(true);
  EXPECT_NE(light->GetHaloHandle(), 0);
  EXPECT_EQ(GetHaloManager()->GetHaloCount(), 1u);
  light->SetEnabled(false);
  EXPECT_EQ(light->GetHaloHandle(), 0);
  EXPECT_EQ(GetHaloManager()->GetHaloCount(), 0u);
  HaloManager::StaticDestroy();
}

}  // namespace

namespace {

// Only id 77 resolves. The data is static, so the returned pointer stays valid however long a
// caller keeps it.
const FlareAssetData* FixtureFlare(int32_t id) {
  static FlareAssetData data;
  return id == 77 ? &data : nullptr;
}

TEST_F(LightComponent, AFlareLivesWhileItsAssetResolvesOnAnActiveLight) {
  // The resolver has to be in place before SetFlare, which looks the asset up at once. It is
  // cleared at the end so that later tests do not resolve ids through this fixture.
  SetFlareAssetResolver(&FixtureFlare);
  Light* light = MakeLight("Sun", kLightDirectional);
  light->SetFlare(12);
  EXPECT_EQ(light->GetFlareHandle(), -1) << "an unresolved flare asset means no flare";
  light->SetFlare(77);
  // An assert and not an expect, because the handle becomes an index below and -1 cast to size_t
  // would be a huge one.
  ASSERT_NE(light->GetFlareHandle(), -1);
  const FlareEntry& entry = GetFlareManager().GetEntry(size_t(light->GetFlareHandle()));
  EXPECT_EQ(entry.flare, 77);
  EXPECT_EQ(entry.directional, 1);
  EXPECT_EQ(entry.ignoreLayers, 6u);
  EXPECT_FLOAT_EQ(entry.brightness, 1.0f) << "flare strength without render settings";
  const Vector3f forward = light->GetSharedData().GetForward();
  EXPECT_FLOAT_EQ(entry.position.z, forward.z) << "a directional light passes its direction";
  // Saved before deactivation because the light then resets its own handle to -1. The old number
  // is still needed to see that the manager has marked that slot as unused.
  const int32_t handle = light->GetFlareHandle();
  light->GetGameObject().SetActive(false);
  EXPECT_EQ(light->GetFlareHandle(), -1);
  EXPECT_EQ(GetFlareManager().GetEntry(size_t(handle)).used, 0);
  light->GetGameObject().SetActive(true);
  EXPECT_NE(light->GetFlareHandle(), -1) << "activation brings the flare back";
  // The light goes first so that it can still return its flare to a living manager.
  DestroyObjectChecked(&light->GetGameObject(), 0);
  SetFlareAssetResolver(nullptr);
  DestroyFlareManager();
}

// The flare reference is typed: it reaches a flare asset, and an object of any other class
// reads as no flare at all.
TEST_F(LightComponent, TheFlareReferenceReachesOnlyAFlareAsset) {
  // The class has to be initialized before an instance is made. The end of the test undoes this in
  // order: the light, the flare it names, the class, then the manager.
  Flare::InitializeClass();
  auto* flare = static_cast<Flare*>(CreateObjectFromClassID(kFlareClassID, 0, kMemBaseObject, kCreateObjectDefault));
  ASSERT_NE(flare, nullptr);
  Light* light = MakeLight("Lamp", kLightPoint);
  light->SetFlare(flare->GetInstanceID());
  EXPECT_EQ(light->GetSharedData().m_Flare.Dereference(), flare);
  EXPECT_NE(light->GetFlareHandle(), -1);
  // The id belongs to a live object, so the lookup itself succeeds and only the class check can
  // turn it into null. The flare from the earlier reference must also go.
  light->SetFlare(light->GetInstanceID());
  EXPECT_EQ(light->GetSharedData().m_Flare.Dereference(), nullptr) << "a light is no flare";
  EXPECT_EQ(light->GetFlareHandle(), -1);
  EXPECT_EQ(std::string(SerializeTraits<decltype(light->GetSharedData().m_Flare)>::GetTypeString()), "PPtr<Flare>");
  DestroyObjectChecked(&light->GetGameObject(), 0);
  DestroyObject(flare);
  Flare::CleanupClass();
  DestroyFlareManager();
}

}  // namespace
