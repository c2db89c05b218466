// The renderer registry's static slots: the renderers the scene's occlusion data names move to
// the front handles in the occlusion data's order, with empty slots where no live renderer is.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"

namespace {

/// Occlusion data of three static objects: scene index i for object i, over a list of ids.
class FixtureOcclusion : public ILightingModule {
 public:
  const void* GetSceneOcclusionData() override { return present ? this : nullptr; }
  const int32_t* GetStaticRendererIDs(size_t& count) override {
    count = ids.size();
    return ids.data();
  }
  int32_t GetStaticObjectCount(const void*) override { return int32_t(order.size()); }
  int32_t GetStaticObjectSceneIndex(const void*, int32_t i) override { return order[size_t(i)]; }
  void* CreateOcclusionVisibility(const void*) override {
    ++created;
    return &created;
  }
  void DestroyOcclusionVisibility(void* buffer) override {
    EXPECT_EQ(buffer, &created);
    ++destroyed;
  }
  bool present = true;
  std::vector<int32_t> ids;
  std::vector<int32_t> order;
  int created = 0;
  int destroyed = 0;
};

class RendererStaticSlotsTest : public RendererTest {
 protected:
  void TearDown() override {
    SetLightingModuleInterface(nullptr);
    RendererTest::TearDown();
  }
  Renderer* MakeRenderer() {
    GameObject* go = MakeGameObjectWithComponents("R", "Transform", "MeshRenderer", nullptr);
    return static_cast<Renderer*>(go->QueryComponentExactClass(kMeshRendererClassID));
  }
};

TEST_F(RendererStaticSlotsTest, StaticRenderersMoveToTheFrontInOcclusionOrder) {
  Renderer* a = MakeRenderer();
  Renderer* b = MakeRenderer();
  Renderer* c = MakeRenderer();
  ProcessPendingRendererRegistrations(true);
  ASSERT_EQ(registry.GetSceneNodeCount(), 3u);
  FixtureOcclusion occlusion;
  // Static object 0 is c, 1 names a destroyed renderer, 2 is a; b stays dynamic.
  occlusion.ids = {a->GetInstanceID(), 999999, c->GetInstanceID()};
  occlusion.order = {2, 1, 0};
  SetLightingModuleInterface(&occlusion);
  registry.SetNeedsStaticRebuild();
  registry.RebuildStaticIfNeeded();

  ASSERT_EQ(registry.GetStaticCount(), 3u);
  ASSERT_EQ(registry.GetSceneNodeCount(), 4u);
  EXPECT_EQ(registry.GetNode(0).renderer, c);
  EXPECT_EQ(registry.GetNode(1).renderer, nullptr) << "an empty slot keeps the occlusion numbering";
  EXPECT_EQ(registry.GetNode(2).renderer, a);
  EXPECT_EQ(registry.GetNode(3).renderer, b);
  EXPECT_EQ(c->GetSceneHandle(), 0);
  EXPECT_EQ(a->GetSceneHandle(), 2);
  EXPECT_EQ(b->GetSceneHandle(), 3);
  EXPECT_EQ(registry.GetDynamicCount(), 1u);
  EXPECT_EQ(occlusion.created, 1);

  // A static renderer that goes away leaves its slot; without occlusion data all is dynamic again.
  a->GetGameObject().SetActive(false);
  EXPECT_EQ(registry.GetSceneNodeCount(), 4u);
  EXPECT_EQ(registry.GetNode(2).renderer, nullptr);
  occlusion.present = false;
  registry.SetNeedsStaticRebuild();
  registry.RebuildStaticIfNeeded();
  EXPECT_EQ(occlusion.destroyed, 1);
  EXPECT_EQ(registry.GetStaticCount(), 0u);
  EXPECT_EQ(registry.GetSceneNodeCount(), 2u) << "the empty slots are gone";
  EXPECT_EQ(registry.GetNode(c->GetSceneHandle()).renderer, c);
  EXPECT_EQ(registry.GetNode(b->GetSceneHandle()).renderer, b);
}

}  // namespace
