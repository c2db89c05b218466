// Anchored rectangles: anchor setters and their stored values, the per-frame refresh order
// (each rectangle after the rectangles it follows), the refresh modes, the parent's child
// list across disable and enable, and no managed allocation per frame.
#include <gc.h>

#include <vector>

#include "Game/Toolkits/Widgets/Core/UIAnchoredRect.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestClasses.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UIAnchoredRect;
using WidgetToolkitTests::TestRect;

// Tests for anchored rectangles and widgets, driven by hand: a test builds game objects, sets
// their anchors, moves the clock on with NextFrame and then calls Update on each component itself.
// The frame step does not update the components, so a test can pick the worst order, such as
// followers before the rectangles they follow. TestRect's counters record what each Update did:
// applied counts anchor refreshes, frames counts per-frame work and applyStamp orders refreshes
// between rectangles. The last two tests run a thousand objects and compare the collector's byte
// total before and after.
class AnchoredRectTest : public WidgetToolkitTest {
 protected:
  void SetUp() override {
    WidgetToolkitTest::SetUp();
    m_Time = InstallManager<TimeManager>(kTimeManagerSlot);
  }
  // The transform is parented before the component is added, so the rectangle is created already
  // in its place in the hierarchy. A null parent leaves the object at the root.
  TestRect* NewRect(const char* name, VE::Transform* parent = nullptr) {
    auto* object = RuntimeApi::New<VE::GameObject>(S(name));
    if (parent) object->get_transform()->set_parent(parent);
    return object->AddComponentGeneric<TestRect>();
  }
  void NextFrame() { m_Time->Update(); }
  TimeManager* m_Time = nullptr;
};

TEST_F(AnchoredRectTest, DefaultsAndSetters) {
  TestRect* parent = NewRect("Parent");
  TestRect* rect = NewRect("Rect", parent->get_transform());
  EXPECT_EQ(rect->leftAnchor->relative, 0.0f);
  EXPECT_EQ(rect->rightAnchor->relative, 1.0f);
  EXPECT_EQ(rect->anchorUpdateMode, UIAnchoredRect::AnchorUpdateMode::EveryFrame);
  EXPECT_EQ(rect->cachedFinalAlpha, 1.0f);
  EXPECT_FALSE(rect->IsAnchored());
  // Arguments are x, y, width and height, measured from the parent's top left corner with y going
  // down. Right is 10 + 100 = 110, top is -20 and bottom is -(20 + 50) = -70, which is why left
  // and right get relative 0 while top and bottom get 1.
  rect->SetPixelRect(10, 20, 100, 50);
  EXPECT_EQ(rect->leftAnchor->absolute, 10);
  EXPECT_EQ(rect->rightAnchor->absolute, 110);
  EXPECT_EQ(rect->topAnchor->absolute, -20);
  EXPECT_EQ(rect->bottomAnchor->absolute, -70);
  EXPECT_EQ(rect->leftAnchor->relative, 0.0f);
  EXPECT_EQ(rect->rightAnchor->relative, 0.0f);
  EXPECT_EQ(rect->bottomAnchor->relative, 1.0f);
  EXPECT_EQ(rect->topAnchor->relative, 1.0f);
  EXPECT_EQ(rect->leftAnchor->target, parent->get_transform());
  EXPECT_EQ(rect->leftAnchor->targetRect, static_cast<UIAnchoredRect*>(parent));
  EXPECT_TRUE(rect->get_hasAllAnchors());
  EXPECT_EQ(rect->applied, 1) << "setters refresh at once";
  rect->SetAnchorsRelative(parent->get_gameObject(), 0.25f, 0.0f, 0.75f, 1.0f);
  EXPECT_EQ(rect->leftAnchor->relative, 0.25f);
  EXPECT_EQ(rect->leftAnchor->absolute, 0);
  rect->leftAnchor->Set(0.5f, 2.5f);
  EXPECT_EQ(rect->leftAnchor->absolute, 3) << "floor(2.5 + 0.5)";
  // Halves round up, not away from zero: floor(-2.5 + 0.5) = -2, where rounding away from zero
  // would give -3.
  rect->leftAnchor->Set(0.5f, -2.5f);
  EXPECT_EQ(rect->leftAnchor->absolute, -2);
  rect->SetAnchorTargetObject(nullptr);
  EXPECT_FALSE(rect->IsAnchored());
  EXPECT_EQ(rect->leftAnchor->relative, 0.5f) << "clearing the target keeps the values";
}

TEST_F(AnchoredRectTest, PickNearestTakesTheSmallestAbsoluteTiesToTheLater) {
  struct Case {
    int32_t a0, a1, a2;
    float relative;
    int32_t absolute;
  };
  // The first or second value wins when its magnitude is strictly below both others; otherwise the
  // third is taken. So 3, -3, 7 gives 7: the first two tie, and the third wins although it is the
  // farthest. The winner's place sets relative to 0, 0.5 or 1, and absolute keeps its sign.
  for (const Case& c : {Case{1, 5, 9, 0.0f, 1}, Case{5, -1, 9, 0.5f, -1}, Case{9, 5, 2, 1.0f, 2},
                        Case{3, -3, 7, 1.0f, 7}, Case{4, 4, 4, 1.0f, 4}, Case{2, 6, -2, 1.0f, -2}}) {
    auto* anchor = RuntimeApi::New<UIAnchoredRect::AnchorPoint>();
    anchor->PickNearestOfThree(c.a0, c.a1, c.a2);
    EXPECT_EQ(anchor->relative, c.relative) << c.a0 << " " << c.a1 << " " << c.a2;
    EXPECT_EQ(anchor->absolute, c.absolute);
  }
}

TEST_F(AnchoredRectTest, AChainUpdatedInReverseResolvesInOneFrame) {
  TestRect* a = NewRect("A");
  TestRect* b = NewRect("B");
  TestRect* c = NewRect("C");
  b->SetAnchorTarget(a->get_transform());
  c->SetAnchorTarget(b->get_transform());
  NextFrame();
  const int32_t frame = VE::Time::get_frameCount();
  // Baselines are read after the anchors are set, since the setters refresh at once and have
  // already raised the counters.
  const int32_t appliedB = b->applied, appliedC = c->applied, framesA = a->frames;
  // C follows B and B follows A, so this call has to bring B and A up to date first. The two calls
  // after it fall in the same frame and must add no second refresh.
  c->Update();
  b->Update();
  a->Update();
  EXPECT_EQ(b->applied, appliedB + 1);
  EXPECT_EQ(c->applied, appliedC + 1);
  EXPECT_LT(b->applyStamp, c->applyStamp) << "the followed rectangle goes first";
  EXPECT_EQ(a->GetUpdateFrame(), frame);
  EXPECT_EQ(b->GetUpdateFrame(), frame);
  EXPECT_EQ(c->GetUpdateFrame(), frame);
  EXPECT_EQ(a->applied, 0) << "no targets: anchors never applied";
  EXPECT_EQ(a->frames, framesA + 1) << "but the frame work runs, once per frame";
  // Two rectangles anchored to each other do not recurse.
  a->SetAnchorTarget(c->get_transform());
  NextFrame();
  // A now follows C, which follows B, which follows A. The update has to end although the targets
  // form a ring, with A and C both marked as done for this frame.
  a->Update();
  EXPECT_EQ(a->GetUpdateFrame(), VE::Time::get_frameCount());
  EXPECT_EQ(c->GetUpdateFrame(), VE::Time::get_frameCount());
}

TEST_F(AnchoredRectTest, RefreshModes) {
  TestRect* target = NewRect("Target");
  TestRect* once = NewRect("Once");
  once->anchorUpdateMode = UIAnchoredRect::AnchorUpdateMode::OnStart;
  // The target field is written directly because a setter would refresh at once and add to the
  // applied count checked below.
  once->leftAnchor->target = target->get_transform();
  TestRect* every = NewRect("Every");
  every->leftAnchor->target = target->get_transform();
  for (int32_t i = 0; i < 3; ++i) {
    NextFrame();
    once->Update();
    every->Update();
  }
  EXPECT_EQ(once->applied, 1) << "refreshed once, at the first update after caching";
  EXPECT_EQ(every->applied, 3);
  EXPECT_EQ(once->frames, 3);
  once->RefreshAnchors();
  EXPECT_EQ(once->applied, 2) << "an explicit refresh works in every mode";
}

TEST_F(AnchoredRectTest, ChildListFollowsEnableAndDisable) {
  TestRect* parent = NewRect("Parent");
  TestRect* child = NewRect("Child", parent->get_transform());
  child->Start();
  parent->Start();
  ASSERT_EQ(parent->childRects->size, 1);
  EXPECT_EQ(child->GetParentRect(), static_cast<UIAnchoredRect*>(parent));
  child->set_enabled(false);
  EXPECT_EQ(parent->childRects->size, 0);
  child->set_enabled(true);
  EXPECT_EQ(parent->childRects->size, 1) << "re-added through OnAttach once started";
  // Cleared first, so that a true value afterwards can come from nothing but the parent passing
  // its change down.
  child->changed = false;
  parent->MarkChanged(true);
  EXPECT_TRUE(child->changed);
  // Moving under another parent rectangle.
  TestRect* other = NewRect("Other");
  child->get_transform()->set_parent(other->get_transform());
  // One call after the move takes the child off the old parent's list and puts it on the new
  // one's.
  child->RefreshParent();
  EXPECT_EQ(parent->childRects->size, 0);
  EXPECT_EQ(other->childRects->size, 1);
}

TEST_F(AnchoredRectTest, AThousandEveryFrameRectanglesAllocateNothingPerFrame) {
  std::vector<TestRect*> rects;
  TestRect* hub = NewRect("Hub");
  rects.push_back(hub);
  // Ten chains of 50 and a fan of 499 on the hub.
  for (int32_t chain = 0; chain < 10; ++chain) {
    TestRect* previous = hub;
    for (int32_t i = 0; i < 50; ++i) {
      TestRect* rect = NewRect("Link");
      rect->SetAnchorTarget(previous->get_transform());
      rects.push_back(rect);
      previous = rect;
    }
  }
  while (rects.size() < 1000) {
    TestRect* rect = NewRect("Fan");
    rect->SetAnchorTarget(hub->get_transform());
    rects.push_back(rect);
  }
  auto frame = [&] {
    NextFrame();
    // Newest first, so the end of each chain is updated before the 49 links and the hub it depends
    // on.
    for (auto it = rects.rbegin(); it != rects.rend(); ++it) (*it)->Update();
  };
  // Warm-up frames, so that memory set aside once on first use is not counted as a per-frame cost.
  for (int32_t i = 0; i < 3; ++i) frame();
  const int32_t before = rects.back()->applied;
  // This total grows with each collected-heap allocation and does not drop when memory is freed,
  // so a collection during the run cannot hide one.
  const size_t bytes = GC_get_total_bytes();
  for (int32_t i = 0; i < 20; ++i) frame();
  EXPECT_EQ(GC_get_total_bytes() - bytes, 0u) << "managed bytes allocated over 20 frames";
  // Shows that the frames did refresh anchors, as a run that did nothing would also allocate
  // nothing.
  EXPECT_EQ(rects.back()->applied, before + 20);
}

TEST_F(AnchoredRectTest, AThousandAnchoredWidgetsAllocateNothingPerFrame) {
  // Widgets place themselves from their targets' sides: the side arrays are reused.
  std::vector<Tarq::UIWidget*> widgets;
  auto make = [&](Tarq::UIWidget* target) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("W"));
    Tarq::UIWidget* widget = object->AddComponentGeneric<Tarq::UIWidget>();
    // Offsets of 1 and -1 inset the widget by one pixel on every side, so each link is 2 narrower
    // than its target.
    if (target) widget->SetAnchors(target->get_gameObject(), 1, 1, -1, -1);
    widgets.push_back(widget);
    return widget;
  };
  Tarq::UIWidget* hub = make(nullptr);
  hub->SetDimensions(4000, 4000);
  for (int32_t chain = 0; chain < 10; ++chain) {
    Tarq::UIWidget* previous = hub;
    for (int32_t i = 0; i < 50; ++i) previous = make(previous);
  }
  while (widgets.size() < 1000) make(hub);
  auto frame = [&] {
    NextFrame();
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) (*it)->Update();
  };
  for (int32_t i = 0; i < 3; ++i) frame();
  // The resize gives the chains real work to pass along, and it is settled before the byte count
  // starts.
  hub->SetDimensions(3000, 3000);
  frame();
  // Index 0 is the hub and 1 to 50 are the first chain, so this is its last link: 50 links times 2
  // pixels is 100, giving 2900.
  EXPECT_EQ(widgets[50]->GetWidth(), 3000 - 100) << "the end of a chain of 50 follows in the same frame";
  const size_t bytes = GC_get_total_bytes();
  for (int32_t i = 0; i < 20; ++i) frame();
  EXPECT_EQ(GC_get_total_bytes() - bytes, 0u) << "managed bytes allocated over 20 frames";
}

}  // namespace
}  // namespace widget_toolkit_tests
