// The renderer base through its simplest concrete class: sort keys from sorting layers and
// orders, materials and subset indices, registry membership through the pending and deferred
// lists, its serialized form and its property sheet.

#include "Runtime/Camera/SharedShaderPropertySheet.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"

// Exercises a renderer through public calls and checks the state it reports, with no graphics
// device set up here. The sort key cases start from a static function, then reach the same key
// through layer names, ids and orders set on a live component. Adding or activating a renderer
// only queues it, so the registry cases run the registration passes themselves and check the scene
// handle between steps. The fixture's registry and tag manager are shared by the helpers and set
// up anew for each fixture case.
VELTO_IMPLEMENT_TRANSFER_SLOTS(SortingLayerFixture)

namespace {

class RendererBaseTest : public RendererTest {
 protected:
  // The new renderer is still only pending when this returns; a case that needs a scene handle
  // must run a registration pass first.
  MeshRenderer* MakeRenderer(const char* name = "R") { return AddTo<MeshRenderer>(Make(name), kMeshRendererClassID); }
};

// Each half is the signed value plus 32768, layer in the high 16 bits and order in the low, so
// comparing keys as unsigned sorts by layer first and then by order. For order -25536 the low half
// is 7232, or 0x1C40. The last row takes both halves to their limits, 0x0000 and 0xFFFF.
TEST(RendererSortKey, PacksLayerValueAndOrderAsUnsignedHalves) {
  struct Case {
    int32_t layer, order;
    uint32_t key;
  } cases[] = {{0, 0, 0x80008000u}, {-1, 0, 0x7FFF8000u},     {0, -1, 0x80007FFFu},
               {1, 2, 0x80018002u}, {0, -25536, 0x80001C40u}, {-32768, 32767, 0x0000FFFFu}};
  for (const Case& c : cases) EXPECT_EQ(Renderer::ComputeSortKey(c.layer, c.order), c.key) << c.layer << " " << c.order;
}

// The key uses a layer's place relative to Default, not its id: Back gives -1, Default 0 and Front
// 1, while the ids are 11, 0 and 22. The rows share one renderer, so NoSuchLayer, coming right
// after Front, shows that an unknown name falls back to Default instead of keeping the old layer,
// and does so without logging.
TEST_F(RendererBaseTest, SortingLayerNamesAndOrdersGiveTheSortKey) {
  MeshRenderer* renderer = MakeRenderer();
  EXPECT_EQ(renderer->GetSortKey(), 0x80008000u);
  struct Case {
    const char* layer;
    int16_t order;
    int32_t id;
    uint32_t key;
  } cases[] = {{"Back", 0, 11, 0x7FFF8000u},
               {"Default", -1, 0, 0x80007FFFu},
               {"Front", 3, 22, 0x80018003u},
               {"NoSuchLayer", 0, 0, 0x80008000u},
               {"", 0, 0, 0x80008000u}};
  for (const Case& c : cases) {
    LogCapture log;
    renderer->SetSortingLayerName(c.layer);
    renderer->SetSortingOrder(c.order);
    EXPECT_EQ(renderer->GetSortingLayerID(), c.id) << c.layer;
    EXPECT_EQ(renderer->GetSortKey(), c.key) << c.layer;
    EXPECT_TRUE(log.Text().empty()) << log.Text();
  }
  renderer->SetSortingLayerName("Front");
  EXPECT_STREQ(renderer->GetSortingLayerName(), "Front");
}

// Unlike an unknown name, an unknown id logs an error and leaves the earlier layer and key in
// place. Front has value 1, hence 0x8001 in the high half.
TEST_F(RendererBaseTest, AnInvalidLayerIdIsRefusedWithAnError) {
  MeshRenderer* renderer = MakeRenderer();
  renderer->SetSortingLayerID(22);
  LogCapture log;
  renderer->SetSortingLayerID(999);
  EXPECT_NE(log.Text().find("Invalid layer id. Please use the unique id of the layer"), std::string::npos);
  EXPECT_EQ(renderer->GetSortingLayerID(), 22);
  EXPECT_EQ(renderer->GetSortKey(), 0x80018000u);
}

TEST_F(RendererBaseTest, ASortingOrderOf40000IsStoredAsItsSixteenBitValue) {
  MeshRenderer* renderer = MakeRenderer();
  // 40000 - 65536 = -25536, so a large positive order ends up sorting below 0.
  renderer->SetSortingOrder(static_cast<int16_t>(40000));  // the managed setter cuts to 16 bits
  EXPECT_EQ(renderer->GetSortingOrder(), -25536);
  EXPECT_EQ(renderer->GetSortKey(), Renderer::ComputeSortKey(0, -25536));
}

TEST_F(RendererBaseTest, MaterialCountAndSubsetIndicesStayInStep) {
  MeshRenderer* renderer = MakeRenderer();
  ASSERT_EQ(renderer->GetMaterialCount(), 1);  // a new renderer has one empty slot
  EXPECT_EQ(renderer->GetMaterial(0), 0);
  // Asking for the bounds clears the dirty flag, so the check after the next call can tell whether
  // that call set it again.
  renderer->GetWorldAABB();
  renderer->SetMaterialCount(1);
  EXPECT_FALSE(renderer->IsBoundsDirty()) << "the same count changes nothing";

  renderer->SetMaterialCount(3);
  for (int32_t i = 0; i < 3; ++i) renderer->SetSubsetIndex(i, 10 + i);
  struct Case {
    int32_t count;
    // The rows run in order on the same renderer. Growing from 3 to 5 keeps 10, 11, 12 and gives
    // each new slot its own index, 3 and 4; shrinking to 2 then cuts the tail.
    std::vector<uint32_t> subsets;
  } cases[] = {{5, {10, 11, 12, 3, 4}}, {2, {10, 11}}};
  for (const Case& c : cases) {
    renderer->SetMaterialCount(c.count);
    const dynamic_array<uint32_t>& s = renderer->GetSubsetIndices();
    EXPECT_EQ(std::vector<uint32_t>(s.begin(), s.end()), c.subsets) << c.count;
  }
  renderer->SetSubsetIndex(7, 1);  // out of range: ignored
  EXPECT_EQ(renderer->GetSubsetIndices().size(), 2u);
}

TEST_F(RendererBaseTest, SettingASubsetIndexMakesTheRendererStaticallyBatched) {
  MeshRenderer* renderer = MakeRenderer();
  renderer->SetMaterialCount(2);
  // Setting one slot is enough to switch the whole renderer over; slot 0 still reads its own
  // index.
  renderer->SetSubsetIndex(1, 4);
  EXPECT_EQ(renderer->GetSubsetIndex(0), 0);
  EXPECT_EQ(renderer->GetSubsetIndex(1), 4);
  Transform* t = renderer->GetTransformForRendering();
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t, renderer->GetGameObject().GetTransform()) << "drawn through the fallback transform";
  renderer->ClearSubsetIndices();
  EXPECT_EQ(renderer->GetTransformForRendering(), renderer->GetGameObject().GetTransform());
}

TEST_F(RendererBaseTest, RenderersJoinTheRegistryAtThePendingPass) {
  GameObject* inactive = Make("Off");
  inactive->SetActive(false);
  MeshRenderer* off = AddTo<MeshRenderer>(inactive, kMeshRendererClassID);
  MeshRenderer* on = MakeRenderer("On");
  EXPECT_EQ(on->GetSceneHandle(), -1) << "not before the pass";
  EXPECT_TRUE(on->IsOnPendingList());
  RunPendingRendererRegistrations(false);
  EXPECT_GE(on->GetSceneHandle(), 0);
  EXPECT_EQ(off->GetSceneHandle(), -1);

  // Activation only queues the renderer, so its handle stays -1 until the per-frame pass, whereas
  // disabling below drops the handle with no pass at all.
  inactive->SetActive(true);
  EXPECT_EQ(off->GetSceneHandle(), -1);
  UpdateAllRenderers();  // the per-frame pass
  EXPECT_GE(off->GetSceneHandle(), 0);

  on->SetEnabled(false);
  EXPECT_EQ(on->GetSceneHandle(), -1) << "removal is immediate";
  EXPECT_EQ(registry.GetSceneNodeCount(), 1u);
}

TEST_F(RendererBaseTest, ARendererEnabledWhileTheRegistryIsLockedWaitsOnTheDeferredList) {
  MeshRenderer* renderer = MakeRenderer();
  // The lock must come before the first pass, because creating the renderer has only queued it and
  // an unlocked pass would register it.
  registry.Lock(true);
  RunPendingRendererRegistrations(false);
  EXPECT_EQ(renderer->GetSceneHandle(), -1);
  EXPECT_TRUE(renderer->IsOnDeferredList()) << "refused by the locked registry, kept for later";
  RunPendingRendererRegistrations(false);
  EXPECT_TRUE(renderer->IsOnDeferredList()) << "only a pass that takes the deferred ones retries";
  registry.Lock(false);
  // The argument decides whether deferred renderers are taken too; with false, as above, they stay
  // where they are.
  RunPendingRendererRegistrations(true);
  EXPECT_GE(renderer->GetSceneHandle(), 0);
  EXPECT_FALSE(renderer->IsOnDeferredList());
}

TEST_F(RendererBaseTest, TheSerializedFormRoundTripsAndNormalisesProbeUsage) {
  MeshRenderer* source = MakeRenderer("S");
  source->SetSortingLayerID(11);
  source->SetSortingOrder(-7);
  source->SetShadowCastingMode(2);
  source->SetLightProbeUsage(5);
  source->SetMaterialCount(2);
  source->SetSubsetIndex(1, 3);
  SerializedByteBuffer buffer;
  ASSERT_TRUE(WriteObjectToBuffer(*source, buffer, 0));
  // The copy starts with one material slot and default settings, so the two slots and the subset
  // index found below come from the buffer.
  MeshRenderer* copy = MakeRenderer("C");
  ASSERT_TRUE(ReadObjectFromBuffer(*copy, buffer, 0));
  EXPECT_EQ(copy->GetSortingLayerID(), 11);
  EXPECT_EQ(copy->GetSortingOrder(), -7);
  EXPECT_EQ(copy->GetShadowCastingMode(), 2);
  EXPECT_EQ(copy->GetLightProbeUsage(), 0) << "usage 5 is written as false";
  EXPECT_EQ(copy->GetMaterialCount(), 2);
  EXPECT_EQ(copy->GetSubsetIndex(1), 3);
  EXPECT_EQ(copy->GetSortKey(), Renderer::ComputeSortKey(0, -7)) << "the layer value is looked up at load";
}

TEST_F(RendererBaseTest, TheWritableSheetIsCopiedWhileAnotherHolderReadsIt) {
  MeshRenderer* renderer = MakeRenderer();
  const int32_t id = 7;
  renderer->GetWritableCustomProperties().SetFloat(id, 1.0f);
  SharedShaderPropertySheet* held = renderer->GetCustomProperties();
  // With a second reference on the sheet, the next request for a writable one must give the
  // renderer its own copy, or the 2.0 written below would show up in what the other holder reads
  // as 1.0.
  held->AddRef();  // the render side holds it
  ShaderPropertySheet& writable = renderer->GetWritableCustomProperties();
  EXPECT_NE(renderer->GetCustomProperties(), held);
  writable.SetFloat(id, 2.0f);
  EXPECT_EQ(*held->GetProperties().FindFloatValue(id), 1.0f);
  EXPECT_EQ(*writable.FindFloatValue(id), 2.0f);
  // Gives back the reference taken above. The renderer has already moved to its copy, so held must
  // not be used after this.
  held->Release();
  EXPECT_EQ(&renderer->GetWritableCustomProperties(), &writable) << "a sheet held once is written in place";
}

}  // namespace
