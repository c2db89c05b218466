#include <gtest/gtest.h>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/SharedShaderPropertySheet.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"

namespace {

/// A renderer with settable materials that counts its transform refreshes.
class TestRenderer : public BaseRenderer {
 public:
  explicit TestRenderer(std::vector<int32_t> materialIDs = {}) : BaseRenderer(3), materials(std::move(materialIDs)) {}
  void Render(int32_t, const VertexInputAssignment&) override {}
  uint32_t GetLayer() const override { return 4; }
  int32_t GetMaterialCount() const override { return int32_t(materials.size()); }
  int32_t GetMaterial(int32_t slot) const override { return materials[size_t(slot)]; }
  int32_t GetSubsetIndex(int32_t slot) const override { return slot * 10; }
  bool GetNodeFlag() const override { return true; }
  void UpdateTransformInfo() override {
    ++refreshes;
    m_TransformInfo.worldMatrix.SetTranslate(Vector3f(1, 2, 3));
    m_TransformInfo.transformType = 2;
    m_TransformInfo.worldAABB = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
  }
  std::vector<int32_t> materials;
  int refreshes = 0;
};

using BaseRendererTest = CameraTest;

TEST_F(BaseRendererTest, ConstructorDefaults) {
  TestRenderer renderer;
  EXPECT_EQ(renderer.GetRendererType(), 3);
  EXPECT_EQ(renderer.GetLightmapScaleOffset(), Vector4f(1, 1, 0, 0));
  EXPECT_EQ(renderer.GetRealtimeLightmapScaleOffset(), Vector4f(1, 1, 0, 0));
  EXPECT_EQ(renderer.GetLightmapIndex(), 0xFFFF);
  EXPECT_EQ(renderer.GetRealtimeLightmapIndex(), 0xFFFF);
  EXPECT_EQ(renderer.GetShadowCastingMode(), 1);
  EXPECT_TRUE(renderer.GetReceiveShadows());
  EXPECT_FALSE(renderer.IsVisibleInScene());
  EXPECT_TRUE(renderer.IsTransformDirty());
  EXPECT_TRUE(renderer.IsBoundsDirty());
  EXPECT_EQ(renderer.GetBatchOrder(), 0);
  renderer.BecameVisible();
  EXPECT_TRUE(renderer.IsVisibleInScene());
  renderer.BecameInvisible();
  EXPECT_FALSE(renderer.IsVisibleInScene());
}

TEST_F(BaseRendererTest, FlattenFillsTheNodeAndRefreshesTheTransformOnce) {
  TestMaterial* material = NewRenderingTestObject<TestMaterial>();
  material->subShaderIndex = 2;
  TestRenderer renderer({material->GetInstanceID(), 0});
  renderer.SetShadowCastingMode(2);
  renderer.SetRendererValue(99);
  renderer.SetLightmapIndices(4, 5);
  RenderNodeQueue queue;
  EXPECT_EQ(renderer.Flatten(queue, 7, 8, 1), 0);
  EXPECT_EQ(renderer.Flatten(queue, 9, 10, 0), 1);
  EXPECT_EQ(renderer.refreshes, 1) << "the second flatten finds the transform clean";

  const RenderNode& node = queue.GetNode(0);
  EXPECT_EQ(node.argumentA, 7u);
  EXPECT_EQ(node.argumentB, 8u);
  EXPECT_EQ(node.worldMatrix[12], 1.0f);
  EXPECT_EQ(node.transformType, 2);
  EXPECT_EQ(node.materialCount, 2);
  EXPECT_EQ(node.rendererType, 3);
  EXPECT_EQ(node.renderer, &renderer);
  EXPECT_EQ(node.rendererValue, 99u);
  EXPECT_EQ(node.lightmapIndex, 4);
  EXPECT_EQ(node.realtimeLightmapIndex, 5);
  EXPECT_EQ(node.probeIdentifierA, -1);
  EXPECT_EQ(node.probeIdentifierB, -1);
  EXPECT_EQ(node.flags & 7u, 7u);
  EXPECT_EQ(node.rendererDataOffset, -1);
  EXPECT_EQ(node.customProperties, nullptr);
  EXPECT_EQ(node.propertyHash, 0u);
  EXPECT_EQ(node.worldAABB, AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));

  const RenderNodeMaterial* slots = queue.GetArenaData<RenderNodeMaterial>(node.materialsOffset);
  EXPECT_EQ(static_cast<TestMaterialData*>(slots[0].sharedData)->material, material->GetInstanceID());
  EXPECT_EQ(slots[0].subShaderIndex, 3);
  EXPECT_EQ(slots[1].sharedData, services.materials.GetDefaultData()) << "a missing material draws as the default";
  EXPECT_EQ(slots[1].subShaderIndex, -1);
  const int32_t* subsets = queue.GetArenaData<int32_t>(node.subsetsOffset);
  EXPECT_EQ(subsets[0], 0);
  EXPECT_EQ(subsets[1], 10);
  // Each slot holds a reference: the default data's two (one per node) go with the queue.
  TestMaterialData* defaults = services.materials.GetDefaultData();
  EXPECT_EQ(defaults->GetRefCount(), 3);
  EXPECT_EQ(slots[0].sharedData->GetRefCount(), 2);
  queue.Clear();
  EXPECT_EQ(defaults->GetRefCount(), 1);
  EXPECT_EQ(services.materials.acquired[0]->GetRefCount(), 1);
}

TEST_F(BaseRendererTest, ZeroMaterialsReserveEmptyArraysAtTheArenaEnd) {
  TestRenderer first({0});
  TestRenderer empty;
  RenderNodeQueue queue;
  first.Flatten(queue, 0, 0, 0);
  const size_t end = queue.GetArenaSize();
  empty.Flatten(queue, 0, 0, 0);
  EXPECT_EQ(queue.GetNode(1).materialsOffset, end);
  EXPECT_EQ(queue.GetNode(1).subsetsOffset, end);
  EXPECT_EQ(queue.GetArenaSize(), end);
}

TEST_F(BaseRendererTest, MaterialRecordsStayAlignedAfterOddSubsetArrays) {
  TestRenderer first({0});  // 16 bytes of material, 4 of subset: the arena ends at 20
  TestRenderer second({0});
  RenderNodeQueue queue;
  first.Flatten(queue, 0, 0, 0);
  second.Flatten(queue, 0, 0, 0);
  EXPECT_EQ(queue.GetNode(1).materialsOffset % alignof(RenderNodeMaterial), 0u);
  EXPECT_EQ(queue.GetNode(1).materialsOffset, 24u);
}

TEST_F(BaseRendererTest, NodesHoldAReferenceToTheCustomProperties) {
  auto* sheet = NewWithLabel<SharedShaderPropertySheet>(kMemRenderer, kMemRenderer);
  sheet->SetHash(0xABCD);
  TestRenderer renderer;
  renderer.SetCustomProperties(sheet);
  {
    RenderNodeQueue queue;
    renderer.Flatten(queue, 0, 0, 0);
    EXPECT_EQ(queue.GetNode(0).customProperties, sheet);
    EXPECT_EQ(queue.GetNode(0).propertyHash, 0xABCDu);
    EXPECT_EQ(sheet->GetRefCount(), 2);
  }
  EXPECT_EQ(sheet->GetRefCount(), 1) << "the queue released its reference";
  sheet->Release();
}

TEST_F(BaseRendererTest, ProbeLookupMayMoveTheBoundsCentre) {
  SetResolveProbeAnchorFunction([](Transform*, AABB& bounds, ProbeAnchorResult& result) {
    bounds.m_Center = Vector3f(9, 9, 9);
    result.identifierA = 42;
    result.identifierB = 7;
    return true;
  });
  TestRenderer renderer;
  RenderNodeQueue queue;
  renderer.Flatten(queue, 0, 0, 0);
  SetResolveProbeAnchorFunction(nullptr);
  EXPECT_EQ(queue.GetNode(0).probeIdentifierA, 42);
  EXPECT_EQ(queue.GetNode(0).probeIdentifierB, 7);
  EXPECT_EQ(queue.GetNode(0).worldAABB.m_Center, Vector3f(9, 9, 9));
  EXPECT_EQ(renderer.GetWorldAABB().m_Center, Vector3f(1, 2, 3)) << "the renderer's own bounds stay";
}

TEST(RenderNodeQueue, NodeCapacityDoublesFromOne) {
  RenderNodeQueue queue;
  std::vector<size_t> capacities;
  for (int i = 0; i < 5; ++i) {
    queue.AddNode().customProperties = nullptr;
    capacities.push_back(queue.GetNodeCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8}));
}

TEST(RenderNodeQueue, ArenaOffsetsAreTheSizeBeforeEachAllocation) {
  RenderNodeQueue queue;
  EXPECT_EQ(queue.Allocate(16), 0u);
  EXPECT_EQ(queue.Allocate(4), 16u);
  EXPECT_EQ(queue.Allocate(0), 20u);
  EXPECT_EQ(queue.GetArenaSize(), 20u);
}

TEST(RenderNodeQueue, ReserveCopiesExternalStorageIntoItsOwn) {
  RenderNodeQueue queue;
  RenderNode external[2] = {};
  external[0].argumentA = 5;
  queue.GetNodes().assign_external(external, 1, 2);
  queue.Reserve(2);
  EXPECT_TRUE(queue.GetNodes().owns_data() == false) << "capacity suffices";
  queue.Reserve(4);
  EXPECT_TRUE(queue.GetNodes().owns_data());
  EXPECT_EQ(queue.GetNode(0).argumentA, 5u);
}

class CountingRenderer : public TestRenderer {
 public:
  explicit CountingRenderer(int* destroyed) : m_Destroyed(destroyed) {}
  ~CountingRenderer() override { ++*m_Destroyed; }

 private:
  int* m_Destroyed;
};

TEST_F(BaseRendererTest, ClearingAnOwnerDestroysFromTheIndexOn) {
  int destroyed = 0;
  IntermediateRenderers owner;
  owner.Clear(0);
  for (int i = 0; i < 3; ++i) owner.Add(*new CountingRenderer(&destroyed), uint32_t(i));
  owner.Clear(3);
  EXPECT_EQ(owner.GetCount(), 3u);
  owner.Clear(1);
  EXPECT_EQ(destroyed, 2);
  ASSERT_EQ(owner.GetCount(), 1u);
  EXPECT_EQ(owner.GetNodes()[0].layer, 0u);
  EXPECT_EQ(owner.GetNodes()[0].cullingIndex, -1);
  EXPECT_EQ(owner.GetBounds()[0], AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
  owner.Clear(0);
  EXPECT_EQ(destroyed, 3);
}

TEST_F(BaseRendererTest, CameraAndRegistryOwnersClear) {
  int destroyed = 0;
  Camera* camera = MakeCamera();
  camera->GetIntermediateRenderers().Add(*new CountingRenderer(&destroyed), 0);
  services.registry.GetIntermediateRenderers().Add(*new CountingRenderer(&destroyed), 0);
  camera->ClearIntermediateRenderers(0);
  EXPECT_EQ(destroyed, 1);
  ClearRendererRegistryIntermediateRenderers();
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
