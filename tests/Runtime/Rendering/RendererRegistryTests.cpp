/*
 * Exercises RendererRegistry as a dense array in which a renderer's handle is its index. Each test
 * fills the registry through the fixture, then removes renderers or reports visibility and checks
 * nodes, handles and notification counts. Removal fills the gap with the last entry, so the tests
 * check that everything kept per handle moves along. A frame is modelled as ReportBecameInvisible
 * followed by See calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Camera/IntermediateRenderers.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

namespace {

/// A renderer that counts its visibility notifications and keeps its handle.
class CountingRenderer : public SceneTestRenderer {
 public:
  // The x position doubles as an identity: renderer i has its bounds centred at x = i, so a moved
  // bounds entry can be recognised.
  explicit CountingRenderer(float x) : SceneTestRenderer(Vector3f(x, 0, 0)) {}
  void BecameVisible() override {
    SceneTestRenderer::BecameVisible();
    ++visible;
  }
  void BecameInvisible() override {
    SceneTestRenderer::BecameInvisible();
    ++invisible;
  }
  int visible = 0;
  int invisible = 0;
};

class RendererRegistryTest : public ::testing::Test {
 protected:
  void AddRenderers(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      // Held through unique_ptr because the registry's nodes store the renderer's address, which
      // must not change when this vector grows.
      renderers.push_back(std::make_unique<CountingRenderer>(float(i)));
      // On an empty registry renderer i receives handle i, which the tests rely on when they use
      // one number for both.
      renderers.back()->SetSceneHandle(registry.AddRenderer(*renderers.back()));
    }
  }
  void See(std::initializer_list<int32_t> handles) {
    std::vector<int32_t> list(handles);
    registry.ReportBecameVisible(nullptr, 0, list.data(), list.size());
  }
  RendererRegistry registry;
  std::vector<std::unique_ptr<CountingRenderer>> renderers;
};

}  // namespace

TEST_F(RendererRegistryTest, RemovingAMiddleHandleMovesTheLastWithItsBoundsAndVisibility) {
  AddRenderers(5);
  for (int32_t h = 0; h < 5; ++h) EXPECT_EQ(renderers[size_t(h)]->GetSceneHandle(), h);
  // Gives handle 4 a dirty flag and, below, a visibility history, so the move has state to carry.
  registry.MarkBoundsDirty(4);
  See({4});
  registry.ReportBecameInvisible();  // handle 4: visible last frame
  See({4});                          // and this frame (already reported before)
  // Read before the removal, since handle 4 is out of range afterwards.
  const uint8_t visibility = registry.GetVisibility(4);
  EXPECT_EQ(registry.RemoveRenderer(3), renderers[3].get());
  ASSERT_EQ(registry.GetSceneNodeCount(), 4u);
  EXPECT_EQ(renderers[4]->GetSceneHandle(), 3);
  EXPECT_EQ(registry.GetNode(3).renderer, renderers[4].get());
  EXPECT_FLOAT_EQ(registry.GetBounds(3).GetCenter().x, 4.0f);
  EXPECT_EQ(registry.GetVisibility(3), visibility);
  EXPECT_EQ(registry.GetNodeState(3).boundsDirty, 1);
  // The pending update has to follow the renderer from 4 to 3; an entry still naming 4 would leave
  // this flag set.
  registry.UpdateDirtyBounds();
  EXPECT_EQ(registry.GetNodeState(3).boundsDirty, 0);
  // Removing the last handle only shortens the arrays.
  EXPECT_EQ(registry.RemoveRenderer(3), renderers[4].get());
  EXPECT_EQ(registry.GetSceneNodeCount(), 3u);
  EXPECT_EQ(renderers[2]->GetSceneHandle(), 2);
}

TEST_F(RendererRegistryTest, InvalidHandlesAreLoggedAndChangeNothing) {
  AddRenderers(2);
  // With two renderers the valid handles are 0 and 1, so these are the nearest values outside the
  // range on both sides.
  for (int32_t handle : {-1, 2}) {
    // A fresh capture per handle, so the message for -1 cannot satisfy the check for 2.
    LogCapture log;
    EXPECT_EQ(registry.RemoveRenderer(handle), nullptr);
    EXPECT_NE(log.Text().find("Invalid SceneHandle"), std::string::npos) << handle;
  }
  EXPECT_EQ(registry.GetSceneNodeCount(), 2u);
}

TEST_F(RendererRegistryTest, LockedRemovalsAreDeferredAndFlushedHighestFirst) {
  AddRenderers(5);
  registry.Lock(true);
  CountingRenderer extra(9.0f);
  EXPECT_EQ(registry.AddRenderer(extra), -1);
  // While locked, the renderer is returned at once but its node stays, marked as pending, so the
  // count remains 5.
  EXPECT_EQ(registry.RemoveRenderer(2), renderers[2].get());
  EXPECT_EQ(registry.RemoveRenderer(4), renderers[4].get());
  EXPECT_EQ(registry.GetSceneNodeCount(), 5u);
  EXPECT_EQ(registry.GetNodeState(2).removalPending, 1);
  registry.Lock(false);
  registry.FlushDeferredRemovals();
  // 4 went first (only shortening), then 2 took the renderer of handle 3.
  ASSERT_EQ(registry.GetSceneNodeCount(), 3u);
  // In ascending order, removing 2 first would move renderer 4 into slot 2 and leave the pending
  // handle 4 past the end of a four-entry array.
  EXPECT_EQ(registry.GetNode(2).renderer, renderers[3].get());
  EXPECT_EQ(renderers[3]->GetSceneHandle(), 2);
  EXPECT_EQ(registry.GetNode(0).renderer, renderers[0].get());
  EXPECT_EQ(registry.GetNode(1).renderer, renderers[1].get());
}

TEST_F(RendererRegistryTest, VisibilityIsReportedOncePerChange) {
  AddRenderers(2);
  // Two cameras see renderer 0 in one frame: one notice.
  See({0});
  See({0, 1});
  EXPECT_EQ(renderers[0]->visible, 1);
  EXPECT_EQ(renderers[1]->visible, 1);
  // Still visible next frame: no new notice.
  registry.ReportBecameInvisible();
  See({0});
  EXPECT_EQ(renderers[0]->visible, 1);
  EXPECT_EQ(renderers[1]->invisible, 0);
  // Renderer 1 was not seen that frame: its notice comes at the start of the next.
  registry.ReportBecameInvisible();
  EXPECT_EQ(renderers[1]->invisible, 1);
  EXPECT_EQ(renderers[0]->invisible, 0);
  // Nothing was seen since the previous call, so renderer 0 is notified now, while renderer 1,
  // already invisible, gets no second notice.
  registry.ReportBecameInvisible();
  EXPECT_EQ(renderers[0]->invisible, 1);
  EXPECT_EQ(renderers[1]->invisible, 1);
  EXPECT_FALSE(renderers[0]->IsVisibleInScene());
}

TEST_F(RendererRegistryTest, ScriptsReactingToVisibilityCannotMoveHandles) {
  AddRenderers(3);
  renderers[0]->draw = nullptr;
  // Removes handle 0 from inside its own notification, while the registry is still working through
  // the reported handles.
  struct Remover : CountingRenderer {
    Remover(RendererRegistry& r) : CountingRenderer(7.0f), registry(r) {}
    void BecameVisible() override {
      CountingRenderer::BecameVisible();
      removed = registry.RemoveRenderer(0);
    }
    RendererRegistry& registry;
    BaseRenderer* removed = nullptr;
  } remover(registry);
  remover.SetSceneHandle(registry.AddRenderer(remover));
  See({int32_t(remover.GetSceneHandle())});
  EXPECT_EQ(remover.removed, renderers[0].get());
  // Three renderers plus the remover: the removal was accepted but deferred until the flush.
  EXPECT_EQ(registry.GetSceneNodeCount(), 4u);
  registry.FlushDeferredRemovals();
  EXPECT_EQ(registry.GetSceneNodeCount(), 3u);
  // The remover held the last handle, 3, and fills the gap at 0.
  EXPECT_EQ(remover.GetSceneHandle(), 0);
}
