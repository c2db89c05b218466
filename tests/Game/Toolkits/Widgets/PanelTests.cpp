// Panels: their defaults, the list order and render queues, the widget pass with its batching
// and refills, clipping bounds and visibility, the rectangle setter, the widget's link to its
// panel, and the allocation of an unchanged and a mostly still frame.
//
// Sections: The fixture; Defaults, order and render queues; The widget pass: draw calls and
// refills; Clipping, the rectangle and alpha; Widgets in their panel, callbacks and allocations;
// Batches, shaders and the update walk; Updates, pooled draw calls, parents and the clip area;
// Depth tools and linking.
#include <gc.h>

#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UIDrawCall;
using Tarq::UIPanel;
using Tarq::UITexture;
using Tarq::UIWidget;

// --- The fixture ---------------------------------------------------------------------------------

class PanelTest : public DrawingTest {
 protected:
  /// Widgets of the panel that alternate their materials as given, at depths 1, 2, 3, ...
  void WidgetsWithMaterials(UIPanel* panel, std::initializer_list<VE::Material*> materials) {
    // Distinct rising depths pin the widgets to the order of the argument list. With equal depths
    // the comparison would fall back to the material, and {ma, mb, ma} could be grouped into two
    // batches instead of three.
    int32_t depth = 1;
    // One texture is shared by the whole row, so a break between draw calls can come only from the
    // materials.
    VE::Texture2D* texture = NewTexture2D(4, 4);
    for (VE::Material* m : materials) {
      UITexture* w = NewTexture(panel->get_transform(), texture, depth++);
      w->customMaterial = m;
    }
  }
  // Reads the queues in the order of the panel's draw call list, so an expected vector checks the
  // number of draw calls and their order along with the values.
  static std::vector<int32_t> Queues(UIPanel* panel) {
    std::vector<int32_t> queues;
    for (UIDrawCall* dc : *panel->drawCallList) queues.push_back(dc->get_renderQueue());
    return queues;
  }
};

// --- Defaults, order and render queues -----------------------------------------------------------

TEST_F(PanelTest, NewPanelDefaults) {
  UIPanel* panel = NewPanel("Panel");
  EXPECT_EQ(panel->GetDepth(), 0);
  EXPECT_EQ(panel->GetAlpha(), 1.0f);
  EXPECT_EQ(panel->GetClippingMode(), UIDrawCall::Clipping::None);
  // z and w of the region are its width and height, x and y its centre. A panel left at these
  // defaults therefore spans -150 to 150 and -100 to 100, which the clipping tests below rely on.
  EXPECT_EQ(panel->baseClipRegion.z, 300.0f);
  EXPECT_EQ(panel->baseClipRegion.w, 200.0f);
  EXPECT_EQ(panel->softEdge.x, 4.0f);
  EXPECT_EQ(panel->baseRenderQueue, 3000);
  EXPECT_EQ(panel->widgetList->size, 0);
  EXPECT_EQ(panel->drawCallList->size, 0);
  // The panel list is static, so this also shows that no panel of an earlier test is still
  // registered.
  EXPECT_EQ(UIPanel::get_list()->size, 1);
  EXPECT_FALSE(panel->get_halfPixelShift()) << "never on platform 8";
}

TEST_F(PanelTest, PanelsOrderByDepthThenInstanceId) {
  UIPanel* a = NewPanel("A");
  UIPanel* b = NewPanel("B");
  // Both panels are at depth 0 here, so the instance id decides. The expected sign is worked out
  // from the ids because creation order need not mean rising ids.
  EXPECT_EQ(UIPanel::ComparePanels(a, b), a->InstanceId() < b->InstanceId() ? -1 : 1);
  EXPECT_EQ(UIPanel::ComparePanels(a, a), 0);
  a->SetDepth(5);
  // Index 1 is the last place of two. No frame has run since SetDepth, so the setter itself must
  // have sorted the list.
  EXPECT_EQ((*UIPanel::get_list()->buffer)[1], a) << "re-sorted at once";
  EXPECT_EQ(UIPanel::NextFreeDepth(), 6);
}

TEST_F(PanelTest, RenderQueuesFollowTheQueueModes) {
  // The panels are updated in depth order and share one running queue that starts at 3000. The
  // first takes 3000 and 3001 for its two draw calls, and the third goes on at 3002.
  VE::Material* ma = NewMaterial();
  VE::Material* mb = NewMaterial();
  UIPanel* first = NewPanel("First");
  first->SetDepth(1);
  WidgetsWithMaterials(first, {ma, mb});
  // Has no widgets and so no draw calls. It must not use up a queue number, or the third panel
  // would begin at 3003.
  UIPanel* empty = NewPanel("Empty");
  empty->SetDepth(2);
  UIPanel* third = NewPanel("Third");
  third->SetDepth(3);
  WidgetsWithMaterials(third, {ma, mb, ma});
  UIPanel* fromBase = NewPanel("FromBase");
  fromBase->SetDepth(4);
  // Counts up from the panel's own base instead of the running queue: two draw calls get 4000 and
  // 4001.
  fromBase->queueMode = UIPanel::QueueMode::FromBase;
  fromBase->baseRenderQueue = 4000;
  WidgetsWithMaterials(fromBase, {ma, mb});
  UIPanel* same = NewPanel("Same");
  same->SetDepth(5);
  // Gives all the panel's draw calls the base itself, so three materials still yield 4000 three
  // times.
  same->queueMode = UIPanel::QueueMode::SameQueue;
  same->baseRenderQueue = 4000;
  WidgetsWithMaterials(same, {ma, mb, ma});
  // Keeps the default mode and the default base of 3000, yet has to start at 4002: the FromBase
  // panel used up to 4001, and the SameQueue panel in between neither raised nor lowered that
  // mark.
  UIPanel* after = NewPanel("After");
  after->SetDepth(6);
  WidgetsWithMaterials(after, {ma});
  Frame();
  EXPECT_EQ(Queues(first), (std::vector<int32_t>{3000, 3001}));
  EXPECT_EQ(Queues(empty), (std::vector<int32_t>{}));
  EXPECT_EQ(Queues(third), (std::vector<int32_t>{3002, 3003, 3004}));
  EXPECT_EQ(Queues(fromBase), (std::vector<int32_t>{4000, 4001}));
  EXPECT_EQ(Queues(same), (std::vector<int32_t>{4000, 4000, 4000}));
  EXPECT_EQ(Queues(after), (std::vector<int32_t>{4002})) << "the running queue moved past 4001";
}

// --- The widget pass: draw calls and refills -----------------------------------------------------

TEST_F(PanelTest, MaterialChangesStartNewDrawCalls) {
  VE::Material* ma = NewMaterial();
  VE::Material* mb = NewMaterial();
  UIPanel* alternating = NewPanel("ABA");
  // Depth order comes before batching: the second ma widget lies above the mb widget, so it cannot
  // join the first draw call without being drawn too early.
  WidgetsWithMaterials(alternating, {ma, mb, ma});
  UIPanel* grouped = NewPanel("AAB");
  WidgetsWithMaterials(grouped, {ma, ma, mb});
  Frame();
  EXPECT_EQ(alternating->drawCallList->size, 3);
  EXPECT_EQ(grouped->drawCallList->size, 2);
  // The first draw call holds the two ma widgets at depths 1 and 2, which gives its depth range
  // and its count; the mb widget at depth 3 is in the second.
  UIDrawCall* dc = (*grouped->drawCallList->buffer)[0];
  EXPECT_EQ(dc->minDepth, 1);
  EXPECT_EQ(dc->maxDepth, 2);
  EXPECT_EQ(dc->widgetCount, 2);
}

TEST_F(PanelTest, NearlyTransparentWidgetKeepsItsPlaceWithoutADrawCall) {
  UIPanel* panel = NewPanel("Panel");
  VE::Texture2D* texture = NewTexture2D(4, 4);
  UITexture* shown = NewTexture(panel->get_transform(), texture, 1);
  UITexture* faint = NewTexture(panel->get_transform(), texture, 2);
  // Small but not zero, so the test covers the threshold below which a widget counts as invisible
  // and not just an alpha of exactly 0.
  faint->set_alpha(0.0005f);
  Frame();
  // Being invisible does not take a widget out of the panel's list. It merely adds no vertices and
  // has no draw call, so it can come back later without being registered again.
  EXPECT_EQ(panel->widgetList->size, 2);
  EXPECT_EQ(faint->drawCall, nullptr);
  EXPECT_FALSE(faint->IsVisible());
  EXPECT_FALSE(faint->HasVertices());
  ASSERT_NE(shown->drawCall, nullptr);
  EXPECT_EQ(shown->drawCall->widgetCount, 1);
  faint->set_alpha(1.0f);
  Frame();
  EXPECT_EQ(faint->drawCall, shown->drawCall) << "back through its geometry update and the draw-call search";
  EXPECT_EQ(shown->drawCall->widgetCount, 2);
}

TEST_F(PanelTest, MovingWidgetRefillsOnlyItsDrawCall) {
  UIPanel* panel = NewPanel("Panel");
  VE::Texture2D* texture = NewTexture2D(4, 4);
  UITexture* a = NewTexture(panel->get_transform(), texture, 1);
  NewTexture(panel->get_transform(), texture, 2);
  Frame();
  ASSERT_EQ(panel->drawCallList->size, 1);
  // Kept for a pointer comparison after the move: the widget must still belong to the same draw
  // call object.
  UIDrawCall* dc = a->drawCall;
  a->get_transform()->set_localPosition(VE::Vector3{10.0f, 0.0f, 0.0f});
  Frame();
  EXPECT_EQ(a->drawCall, dc) << "refilled, not rebuilt";
  // Two quads of four vertices each. A refill that wrote the moved widget alone would leave 4.
  EXPECT_EQ(dc->get_mesh()->get_vertexCount(), 8);
  a->get_gameObject()->SetActive(false);
  Frame();
  EXPECT_EQ(dc->widgetCount, 1);
  EXPECT_EQ(panel->widgetList->size, 1) << "a disabled widget leaves its panel";
}

TEST_F(PanelTest, WidgetsAllInvisibleLeaveNoDrawCalls) {
  UIPanel* panel = NewPanel("Panel");
  VE::Texture2D* texture = NewTexture2D(4, 4);
  UITexture* a = NewTexture(panel->get_transform(), texture, 1);
  UITexture* b = NewTexture(panel->get_transform(), texture, 2);
  Frame();
  ASSERT_EQ(panel->drawCallList->size, 1);
  // Both widgets stay enabled and in the panel; with nothing left to fill it, the shared draw call
  // has to go.
  a->set_alpha(0.0f);
  b->set_alpha(0.0f);
  Frame();
  EXPECT_EQ(panel->drawCallList->size, 0);
  // The draw call is taken off the panel but not destroyed: it moves to the static inactive list,
  // from which a later batch can take it.
  EXPECT_EQ(UIDrawCall::get_inactiveList()->size, 1) << "parked for reuse";
}

// --- Clipping, the rectangle and alpha -----------------------------------------------------------

TEST_F(PanelTest, ClipBoundsFollowTheRegionAndItsOffset) {
  UIPanel* panel = NewPanel("Panel");
  panel->SetClippingMode(UIDrawCall::Clipping::SoftRect);
  panel->SetRegionOffset(VE::Vector2{10.0f, 0.0f});
  // The final region is the base region with the offset added to its centre: x becomes 0 + 10,
  // while the width stays 300.
  const VE::Vector4 r = panel->get_finalClipRegion();
  EXPECT_EQ(r.x, 10.0f);
  EXPECT_EQ(r.z, 300.0f);
  // No frame runs in this test, so the clip bounds are brought up to date by hand before they are
  // read. Centre 10 and half width 150 give -140 to 160; centre 0 and half height 100 give -100 to
  // 100.
  panel->UpdateTransformMatrix();
  EXPECT_EQ(panel->clipMin.x, -140.0f);
  EXPECT_EQ(panel->clipMin.y, -100.0f);
  EXPECT_EQ(panel->clipMax.x, 160.0f);
  EXPECT_EQ(panel->clipMax.y, 100.0f);
  // A quad touching the border is visible; one a unit further left is not.
  EXPECT_TRUE(panel->IsQuadVisible(VE::Vector3{-240, 0, 0}, VE::Vector3{-240, 10, 0}, VE::Vector3{-140, 10, 0},
                                   VE::Vector3{-140, 0, 0}));
  EXPECT_FALSE(panel->IsQuadVisible(VE::Vector3{-241, 0, 0}, VE::Vector3{-241, 10, 0}, VE::Vector3{-141, 10, 0},
                                    VE::Vector3{-141, 0, 0}));
  // This point is the upper right corner of the bounds, so both limits are inclusive.
  EXPECT_TRUE(panel->IsPointVisible(VE::Vector3{160, 100, 0}));
  EXPECT_FALSE(panel->IsPointVisible(VE::Vector3{161, 0, 0}));
  // The point tested next is well inside the bounds, so its rejection can come only from the
  // alpha.
  panel->SetAlpha(0.0f);
  EXPECT_FALSE(panel->IsPointVisible(VE::Vector3{0, 0, 0})) << "a transparent panel rejects every hit";
}

TEST_F(PanelTest, SetRectRoundsAndKeepsEvenSizes) {
  UIPanel* panel = NewPanel("Panel");
  panel->SetClippingMode(UIDrawCall::Clipping::SoftRect);
  // The position is rounded, 0.4 to 0 and 0.6 to 1. The odd width 301 goes down to 300, while the
  // height 1 goes up to 2 and does not collapse to 0. Even sizes around a whole centre put the
  // edges on whole units.
  panel->SetRect(0.4f, 0.6f, 301.0f, 1.0f);
  const VE::Vector4 r = panel->baseClipRegion;
  EXPECT_EQ(r.x, 0.0f);
  EXPECT_EQ(r.y, 1.0f);
  EXPECT_EQ(r.z, 300.0f);
  EXPECT_EQ(r.w, 2.0f);
}

TEST_F(PanelTest, ClippingParentCullsTheWidgetsOfNestedPanels) {
  UIPanel* outer = NewPanel("Outer");
  outer->SetClippingMode(UIDrawCall::Clipping::SoftRect);
  // The inner panel does no clipping of its own. That it sits under a clipping panel is reported
  // separately, and its widgets must be tested against the outer region as well.
  UIPanel* inner = NewPanel("Inner", outer->get_transform());
  EXPECT_TRUE(inner->get_hasCumulativeClipping());
  EXPECT_FALSE(inner->get_hasClipping());
  VE::Texture2D* texture = NewTexture2D(4, 4);
  UITexture* inside = NewTexture(inner->get_transform(), texture, 1);
  UITexture* outside = NewTexture(inner->get_transform(), texture, 2);
  // The outer region ends at x = 150, so 400 is far outside, while the other widget stays at the
  // centre.
  outside->get_transform()->set_localPosition(VE::Vector3{400.0f, 0.0f, 0.0f});
  Frame();
  EXPECT_TRUE(inside->panelVisible);
  EXPECT_FALSE(outside->panelVisible);
  EXPECT_EQ(inside->drawCall->widgetCount, 1);
  // Shifts the outer region to 150 to 450, which swaps the two results: the widget at 0 falls out
  // and the one at 400 comes in. Neither the widgets nor the inner panel were touched, so the
  // parent's change alone must trigger the check.
  outer->SetRegionOffset(VE::Vector2{300.0f, 0.0f});
  Frame();
  EXPECT_FALSE(inside->panelVisible) << "the parent's offset re-evaluates the nested panel's widgets";
  EXPECT_TRUE(outside->panelVisible);
}

TEST_F(PanelTest, AlphaMarksChildrenOnlyWhenItBecomesVisible) {
  UIPanel* panel = NewPanel("Panel");
  UITexture* w = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 1);
  Frame();
  // The frame after this drops the draw call, so the next SetAlpha starts from a panel that is
  // really invisible.
  panel->SetAlpha(0.0f);
  Frame();
  EXPECT_EQ(panel->drawCallList->size, 0);
  panel->SetAlpha(0.5f);
  EXPECT_TRUE(w->changed) << "from 0 to 0.5 the child rectangles are marked";
  Frame();
  // Cleared by hand so that the check below sees just what the next SetAlpha does, not a mark left
  // from the previous step.
  w->changed = false;
  panel->SetAlpha(0.2f);
  EXPECT_FALSE(w->changed) << "from 0.5 to 0.2 only the panel";
  // Although the widget was not marked, it still gets the panel's new alpha, because its final
  // alpha is worked out for the frame number passed in. The number passed is that of the coming
  // frame.
  EXPECT_EQ(w->ComputeFinalAlpha(VE::Time::get_frameCount() + 1), 0.2f);
}

// --- Widgets in their panel, callbacks and allocations -------------------------------------------

TEST_F(PanelTest, WidgetJoinsItsPanelAndHitsAtThePanelDepth) {
  UIPanel* panel = NewPanel("Panel");
  panel->SetDepth(2);
  UITexture* w = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 3);
  EXPECT_EQ(w->panel, panel);
  // The panel's depth counts in thousands and the widget's own depth is added: 2 * 1000 + 3 =
  // 2003. A widget in a higher panel is thus hit before one in a lower panel as long as widget
  // depths stay within a thousand.
  EXPECT_EQ(w->GetRaycastDepth(), 2003);
  auto* loose = RuntimeApi::New<VE::GameObject>(S("Loose"))->AddComponentGeneric<UIWidget>();
  loose->depth = 3;
  EXPECT_EQ(loose->GetRaycastDepth(), 3) << "no panel found";
  // Changing the depth goes through the setter here, which must keep the widget registered once;
  // the list size below would show a second entry.
  w->SetDepth(7);
  EXPECT_EQ(w->GetRaycastDepth(), 2007);
  EXPECT_EQ(panel->widgetList->size, 1);
  w->RemoveFromPanel();
  EXPECT_EQ(panel->widgetList->size, 0);
}

TEST_F(PanelTest, WidgetOrderUsesDepthThenMaterial) {
  VE::Material* m = NewMaterial();
  UIPanel* panel = NewPanel("Panel");
  // Equal depths and no textures leave the material as the sole difference, and that is added
  // further down. Until then the two compare as equal.
  UITexture* a = NewTexture(panel->get_transform(), nullptr, 1);
  UITexture* b = NewTexture(panel->get_transform(), nullptr, 1);
  EXPECT_EQ(UIWidget::PanelCompare(a, b), 0);
  b->customMaterial = m;
  EXPECT_EQ(UIWidget::PanelCompare(a, b), 1) << "a widget without material after one with";
  // The swapped call must give the opposite sign, since a sort needs a consistent order.
  EXPECT_EQ(UIWidget::PanelCompare(b, a), -1);
}

TEST_F(PanelTest, RenderCallbacksCombineInWidgetOrder) {
  UIPanel* panel = NewPanel("Panel");
  VE::Texture2D* texture = NewTexture2D(4, 4);
  UITexture* a = NewTexture(panel->get_transform(), texture, 1);
  // Same texture as the first widget, so both share one draw call, which then has to hold two
  // callbacks. The depths 1 and 2 set the order in which they run.
  UITexture* b = NewTexture(panel->get_transform(), texture, 2);
  std::vector<int> calls;
  a->SetRenderCallback(
      System::MakeCallableDelegate<UIDrawCall::RenderCallback>([&calls](VE::Material*) { calls.push_back(1); }));
  b->SetRenderCallback(
      System::MakeCallableDelegate<UIDrawCall::RenderCallback>([&calls](VE::Material*) { calls.push_back(2); }));
  Frame();
  ASSERT_NE(a->drawCall, nullptr);
  // Called directly, as no camera renders in this test. One call has to reach the callbacks of
  // both widgets.
  a->drawCall->OnWillRenderObject();
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST_F(PanelTest, UnchangedAndMostlyStillFramesAllocateNothing) {
  UIPanel* panel = NewPanel("Panel");
  VE::Texture2D* first = NewTexture2D(4, 4);
  VE::Texture2D* second = NewTexture2D(8, 8);
  std::vector<UITexture*> widgets;
  // The first thousand widgets use one texture at depth 0 and the rest the other at depth 1, so
  // they form two batches. The positions make a grid of 40 columns and 50 rows: widget 1999 is in
  // column 39, row 49, at x = 228 and y = 144.
  for (int32_t i = 0; i < 2000; ++i) {
    UITexture* w = NewTexture(panel->get_transform(), i < 1000 ? first : second, i < 1000 ? 0 : 1, 10, 10);
    w->get_transform()->set_localPosition(
        VE::Vector3{float(i % 40) * 12.0f - 240.0f, float(i / 40) * 6.0f - 150.0f, 0.0f});
    widgets.push_back(w);
  }
  // Warm-up frames: lists, buffers and pools may grow while the first frames are built, and that
  // growth must be over before the count begins.
  for (int32_t frame = 0; frame < 5; ++frame) Frame();
  ASSERT_EQ(panel->drawCallList->size, 2);
  // The collector's total counts the bytes allocated since the start and does not drop when memory
  // is freed. A difference of zero therefore means that nothing was allocated, not that a
  // collection made up for it.
  size_t before = GC_get_total_bytes();
  for (int32_t frame = 0; frame < 30; ++frame) Frame();
  EXPECT_EQ(GC_get_total_bytes() - before, 0u) << "managed bytes of 30 unchanged frames";
  // Moves every hundredth widget, 20 of 2000, ten of them in each texture's half, so both draw
  // calls have something to refill. Taking the frame modulo 7 gives a new x from one frame to the
  // next, so the move is a real change.
  auto move = [&](int32_t frame) {
    for (int32_t i = 0; i < 2000; i += 100)
      widgets[size_t(i)]->get_transform()->set_localPosition(
          VE::Vector3{float(frame % 7), float(i / 40) * 6.0f - 150.0f, 0.0f});
  };
  // Warms up again, because refilling after a move takes another path than a still frame and may
  // grow buffers of its own.
  for (int32_t frame = 0; frame < 5; ++frame) {
    move(frame);
    Frame();
  }
  before = GC_get_total_bytes();
  for (int32_t frame = 5; frame < 35; ++frame) {
    move(frame);
    Frame();
  }
  EXPECT_EQ(GC_get_total_bytes() - before, 0u) << "managed bytes of 30 frames with 1% of the widgets moving";
  EXPECT_EQ(panel->drawCallList->size, 2);
}

// A started widget enabled again attaches at once: out of the panel it had, marked moved, and
// in the nearest panel before any frame runs, also when it was moved under another panel while
// it was off.
TEST_F(PanelTest, AReEnabledWidgetRejoinsTheNearestPanelAtOnce) {
  UIPanel* first = NewPanel("First");
  UIPanel* second = NewPanel("Second");
  UITexture* w = NewTexture(first->get_transform(), nullptr, 1);
  ASSERT_EQ(w->panel, first);
  w->get_gameObject()->SetActive(false);
  EXPECT_EQ(w->panel, nullptr);
  // Cleared while the widget is off, so that finding it set later proves that enabling it marked
  // the move.
  w->moved = false;
  w->get_gameObject()->SetActive(true);
  EXPECT_EQ(w->panel, first) << "back in its panel without waiting for an update";
  EXPECT_EQ(first->widgetList->size, 1);
  EXPECT_TRUE(w->moved);
  w->get_gameObject()->SetActive(false);
  // The parent changes while the widget has no panel. On enabling, it has to look up its parents
  // afresh; going back to the panel it last had would leave it in the first list.
  w->get_transform()->SetParent(second->get_transform(), false);
  w->get_gameObject()->SetActive(true);
  EXPECT_EQ(w->panel, second);
  EXPECT_EQ(first->widgetList->size, 0);
  EXPECT_EQ(second->widgetList->size, 1);
}
}  // namespace
}  // namespace widget_toolkit_tests

// --- Batches, shaders and the update walk --------------------------------------------------------

#include "Game/Toolkits/Widgets/Drawing/SpringPosition.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestClasses.h"
#include "tests/TestSupport/LogCapture.h"

namespace widget_toolkit_tests {
namespace {

// Mend: a batch that would reach the draw call's 65000-vertex limit continues in a new draw
// call instead of losing every widget of it to the draw call's refusal.
TEST_F(PanelTest, BatchesNearTheVertexLimitSplitIntoMoreDrawCalls) {
  UIPanel* panel = NewPanel("Panel");
  for (int32_t i = 0; i < 5; ++i) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Quads"));
    object->get_transform()->SetParent(panel->get_transform(), false);
    auto* w = object->AddComponentGeneric<WidgetToolkitTests::QuadsWidget>();
    // Four vertices a quad make 16000 vertices a widget. Four widgets reach 64000 and still fit
    // below 65000; the fifth would bring 80000, so it has to open the second draw call.
    w->quads = 4000;
    w->depth = i;
    w->Start();
  }
  // Must exist before the frame runs, since it can catch only what is logged during its lifetime.
  LogCapture log;
  Frame();
  EXPECT_EQ(panel->drawCallList->size, 2) << "80000 vertices of one material";
  EXPECT_FALSE(log.Contains(Tarq::Texts::kTooManyVerticesMessage)) << log.Text();
  EXPECT_EQ((*panel->drawCallList->buffer)[0]->get_mesh()->get_vertexCount(), 64000);
}

// Mend: a widget whose shader differs from a draw call of its material and texture does not
// join it (it would be drawn with the other shader); the panel rebuilds instead.
TEST_F(PanelTest, AWidgetOfAnotherShaderDoesNotJoinADrawCall) {
  UIPanel* panel = NewPanel("Panel");
  VE::Texture2D* texture = NewTexture2D(4, 4);
  UITexture* a = NewTexture(panel->get_transform(), texture, 1);
  // Builds the first draw call before the other widget exists. The newcomer then meets a finished
  // draw call with its texture and its depth, the case in which it could be added without a
  // rebuild.
  Frame();
  ASSERT_EQ(panel->drawCallList->size, 1);
  auto* object = RuntimeApi::New<VE::GameObject>(S("Other"));
  object->get_transform()->SetParent(panel->get_transform(), false);
  auto* b = object->AddComponentGeneric<UITexture>();
  b->texture = texture;
  b->depth = 1;
  // Set before Start, like the texture and the depth, so the widget has its final look when it
  // enters the panel.
  b->customShader = FindShader("Test/Other");
  b->Start();
  Frame();
  EXPECT_NE(a->drawCall, b->drawCall);
  EXPECT_EQ(panel->drawCallList->size, 2);
  // Two separate draw calls would not be enough: the new one must also carry the widget's own
  // shader.
  EXPECT_EQ(RuntimeApi::StringToUTF8(b->drawCall->get_shader()->get_name()), "Test/Other");
}

// Mend: a panel disabled by another panel's geometry callback in the middle of the update is
// neither updated once disabled nor does it make the walk skip the panel after it.
TEST_F(PanelTest, APanelDisabledDuringTheUpdateLeavesTheWalkWhole) {
  UIPanel* first = NewPanel("First");
  UIPanel* second = NewPanel("Second");
  UIPanel* third = NewPanel("Third");
  // The depths fix the order of the walk, so the first panel's callback runs before the second
  // panel has had its turn.
  first->SetDepth(1);
  second->SetDepth(2);
  third->SetDepth(3);
  VE::Texture2D* texture = NewTexture2D(4, 4);
  NewTexture(first->get_transform(), texture, 1);
  NewTexture(second->get_transform(), texture, 1);
  NewTexture(third->get_transform(), texture, 1);
  first->onGeometryChanged =
      System::MakeCallableDelegate<UIPanel::GeometryChangedHandler>([second] { second->set_enabled(false); });
  Frame();
  EXPECT_EQ(second->drawCallList->size, 0);
  EXPECT_EQ(third->drawCallList->size, 1) << "the panel after the disabled one is updated in the same pass";
  // The queue shows the same from another side: the first panel used 3000, and the disabled one
  // took no number, so the third gets 3001 and not 3002.
  EXPECT_EQ(Queues(third), (std::vector<int32_t>{3001}));
}

}  // namespace
}  // namespace widget_toolkit_tests

// --- Updates, pooled draw calls, parents and the clip area ---------------------------------------

namespace widget_toolkit_tests {
namespace {

TEST_F(PanelTest, UpdateAllWorksOncePerFrameUnlessRefreshed) {
  UIPanel* panel = NewPanel("Panel");
  UITexture* w = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 1);
  Frame();
  ASSERT_NE(w->drawCall, nullptr);
  // With the only widget invisible, any further pass would remove the draw call. Whether it is
  // still there tells if a pass took place.
  w->set_alpha(0.0f);
  UIPanel::UpdateAll();
  EXPECT_EQ(panel->drawCallList->size, 1) << "the second call of a frame does nothing";
  panel->RefreshAll();
  EXPECT_EQ(panel->drawCallList->size, 0) << "a refresh forces a second pass";
}

TEST_F(PanelTest, RemovingAWidgetAtADrawCallsEdgeRequestsARebuild) {
  UIPanel* panel = NewPanel("Panel");
  VE::Texture2D* texture = NewTexture2D(4, 4);
  UITexture* low = NewTexture(panel->get_transform(), texture, 1);
  UITexture* middle = NewTexture(panel->get_transform(), texture, 2);
  NewTexture(panel->get_transform(), texture, 3);
  Frame();
  // The draw call spans depths 1 to 3, so taking out depth 2 leaves its range as it was. No frame
  // runs between the removals and the checks, because an update would consume the flags.
  middle->RemoveFromPanel();
  EXPECT_FALSE(panel->rebuildPending) << "inside the depth range only the draw call is dirtied";
  EXPECT_TRUE(low->drawCall->isDirty);
  // Depth 1 is the lower end of the range. With this widget gone the range no longer fits the draw
  // call's content, so a refill alone will not do.
  low->RemoveFromPanel();
  EXPECT_TRUE(panel->rebuildPending);
}

TEST_F(PanelTest, DisablingTheLastPanelReleasesThePooledDrawCalls) {
  UIPanel* panel = NewPanel("Panel");
  NewTexture(panel->get_transform(), NewTexture2D(4, 4), 1);
  Frame();
  ASSERT_EQ(UIDrawCall::get_activeList()->size, 1);
  // Disabling the last panel leaves nobody to reuse the pool. The draw call must not just move
  // from the active to the inactive list, and the record of the last updated frame goes back to
  // -1, which is no frame's number.
  panel->set_enabled(false);
  EXPECT_EQ(UIPanel::get_list()->size, 0);
  EXPECT_EQ(UIDrawCall::get_activeList()->size, 0);
  EXPECT_EQ(UIDrawCall::get_inactiveList()->size, 0) << "parked ones destroyed too";
  EXPECT_EQ(UIPanel::get_lastUpdateFrame(), -1);
}

TEST_F(PanelTest, PanelsFindTheirParentPanelAndWidgetsTheirPanel) {
  UIPanel* outer = NewPanel("Outer");
  UIPanel* inner = NewPanel("Inner");
  EXPECT_EQ(inner->GetParentPanel(), nullptr);
  inner->get_transform()->SetParent(outer->get_transform(), false);
  // Called by hand after the move, as no frame or re-enabling happens here that could bring the
  // parent link up to date.
  inner->RefreshParent();
  EXPECT_EQ(inner->GetParentPanel(), outer);
  auto* deep = RuntimeApi::New<VE::GameObject>(S("Deep"));
  deep->get_transform()->SetParent(inner->get_transform(), false);
  // Both panels are above this object; the search goes upwards and must stop at the nearer one.
  EXPECT_EQ(UIPanel::Find(deep->get_transform()), inner);
  EXPECT_EQ(UIPanel::Find(RuntimeApi::New<VE::GameObject>(S("Loose"))->get_transform()), nullptr);
}

TEST_F(PanelTest, KeepInsideClipAreaMovesOnlyWhatLiesOutside) {
  UIPanel* panel = NewPanel("Panel");
  // This mode gives the panel a region without clipping any drawing, so the clip area has to work
  // from the region and not from get_hasClipping.
  panel->SetClippingMode(UIDrawCall::Clipping::RegionOnly);
  EXPECT_FALSE(panel->get_hasClipping());
  auto* target = RuntimeApi::New<VE::GameObject>(S("Target"));
  target->get_transform()->SetParent(panel->get_transform(), false);
  auto box = [](float x, float y, float size) {
    VE::Bounds b{};
    b.SetCenter(VE::Vector3{x, y, 0});
    b.SetSize(VE::Vector3{size, size, 0});
    return b;
  };
  // Spans -50 to 50, within the region's -150 to 150 and -100 to 100, so the call returns false
  // and neither moves the target nor starts a spring.
  VE::Bounds inside = box(0, 0, 100);
  EXPECT_FALSE(panel->KeepInsideClipArea(target->get_transform(), inside, false));
  EXPECT_FALSE(VE::Present(target->GetComponentGeneric<Tarq::SpringPosition>())) << "no spring started";
  VE::Bounds outside = box(170, 0, 20);
  EXPECT_TRUE(panel->KeepInsideClipArea(target->get_transform(), outside, true));
  EXPECT_EQ(target->get_transform()->get_localPosition().x, -30.0f) << "right edge 180 back to 150";
  // The bounds passed in are shifted along with the target, 170 - 30 = 140, so the caller can go
  // on using them without measuring again.
  EXPECT_EQ(outside.Center().x, 140.0f);
  // The box reaches up to 130 and the region to 100, hence -30 in y. With false as the last
  // argument the target does not jump: a spring is given the place as its goal. The box is stored
  // in a variable first because the call changes it.
  EXPECT_TRUE(panel->KeepInsideClipArea(target->get_transform(), outside = box(0, 120, 20), false));
  Tarq::SpringPosition* spring = target->GetComponentGeneric<Tarq::SpringPosition>();
  ASSERT_TRUE(VE::Present(spring));
  EXPECT_EQ(spring->targetPosition.y, -30.0f);
  EXPECT_EQ(spring->strength, 13.0f);
  EXPECT_TRUE(spring->useUnscaledTime);
}

TEST_F(PanelTest, AnchoringASoftClipPanelKeepsTheSoftEdgeAsItsMinimum) {
  UIPanel* panel = NewPanel("Panel");
  panel->SetClippingMode(UIDrawCall::Clipping::SoftRect);
  panel->set_softEdge(VE::Vector2{8.0f, 8.0f});
  auto* target = RuntimeApi::New<VE::GameObject>(S("Target"));
  UIWidget* narrow = target->AddComponentGeneric<UIWidget>();
  // The width is below the soft edge of 8 and the height above it, so one test shows both cases: 5
  // is raised to 8, and 40 is kept.
  narrow->SetDimensions(5, 40);
  // Four zero offsets make the panel take over the target's rectangle unchanged.
  panel->SetAnchors(target, 0, 0, 0, 0);
  panel->ApplyAnchors();
  EXPECT_EQ(panel->baseClipRegion.z, 8.0f);
  EXPECT_EQ(panel->baseClipRegion.w, 40.0f);
}

}  // namespace
}  // namespace widget_toolkit_tests

// --- Depth tools and linking ---------------------------------------------------------------------

namespace widget_toolkit_tests {
namespace {
using Tarq::TarqTools;
using Tarq::UIPanel;
using Tarq::UITexture;

// The toolkit's depth tools over panels: raising and lowering an object's widgets within their
// panel, a panel object moving the panels under it, the raycast depth of a subtree, the panels'
// renumbering and the panel links made when an object is switched on.
TEST_F(PanelTest, DepthToolsMoveTheWidgetsOfTheNearestPanelOrThePanelsUnderAPanel) {
  UIPanel* panel = NewPanel("Panel");
  panel->SetDepth(2);
  UITexture* a = NewTexture(panel->get_transform(), nullptr, 1);
  UITexture* b = NewTexture(panel->get_transform(), nullptr, 4);
  UITexture* c = NewTexture(a->get_transform(), nullptr, 9);

  // The result tells what was moved and is not a count: 2 stands for widgets, 1 for panels and 0
  // for nothing. Further down two panels move and the call still returns 1.
  EXPECT_EQ(TarqTools::AdjustDepth(a->get_gameObject(), 10), 2) << "a widget object: the widgets of its panel";
  EXPECT_EQ(a->GetDepth(), 11);
  EXPECT_EQ(c->GetDepth(), 19) << "children of the object too";
  EXPECT_EQ(b->GetDepth(), 4) << "not the object's siblings";

  TarqTools::BringForward(b->get_gameObject());
  // 1004 then renumbered with the scene's widgets: 11 -> 0, 19 -> 1, 1004 -> 2.
  EXPECT_EQ(a->GetDepth(), 0);
  EXPECT_EQ(c->GetDepth(), 1);
  EXPECT_EQ(b->GetDepth(), 2);
  // The reverse step: b drops below a's 0, and the renumbering from 0 then puts b at 0 and a at 1.
  TarqTools::PushBack(b->get_gameObject());
  EXPECT_EQ(b->GetDepth(), 0);
  EXPECT_EQ(a->GetDepth(), 1);

  // The subtree's raycast depth: the object's own widget, else the smallest enabled one under it.
  EXPECT_EQ(TarqTools::CalculateRaycastDepth(a->get_gameObject()), 2000 + a->GetDepth());
  auto* group = RuntimeApi::New<VE::GameObject>(S("Group"));
  group->get_transform()->SetParent(panel->get_transform(), false);
  EXPECT_EQ(TarqTools::CalculateRaycastDepth(group), 0) << "no widgets";
  UITexture* d = NewTexture(group->get_transform(), nullptr, 7);
  UITexture* e = NewTexture(group->get_transform(), nullptr, 5);
  EXPECT_EQ(TarqTools::CalculateRaycastDepth(group), 2005);
  d->set_enabled(false);
  e->set_enabled(false);
  // The largest int32_t is what remains when no enabled widget lowers the minimum. It differs from
  // the 0 for a group without widgets, so code comparing these depths must expect both.
  EXPECT_EQ(TarqTools::CalculateRaycastDepth(group), 2147483647) << "all disabled";

  // Without a panel above nothing moves.
  auto* loose = RuntimeApi::New<VE::GameObject>(S("Loose"));
  auto* looseWidget = loose->AddComponentGeneric<Tarq::UIWidget>();
  looseWidget->depth = 3;
  EXPECT_EQ(TarqTools::AdjustDepth(loose, 5), 0);
  EXPECT_EQ(looseWidget->GetDepth(), 3);
  EXPECT_EQ(TarqTools::AdjustDepth(nullptr, 5), 0);

  // A panel object moves every panel under it, then the panels renumber from 0.
  UIPanel* inner = NewPanel("Inner", panel->get_transform());
  inner->SetDepth(7);
  UIPanel* other = NewPanel("Other");
  other->SetDepth(5);
  // The panels start at 2, 7 and 5. Adding 100 moves the panel and the one nested in it, while the
  // one outside its subtree stays at 5.
  EXPECT_EQ(TarqTools::AdjustDepth(panel->get_gameObject(), 100), 1);
  EXPECT_EQ(panel->GetDepth(), 102);
  EXPECT_EQ(inner->GetDepth(), 107);
  EXPECT_EQ(other->GetDepth(), 5);
  // Closes the gaps but keeps the order: 5, 102 and 107 become 0, 1 and 2.
  TarqTools::NormalizePanelDepths();
  EXPECT_EQ(other->GetDepth(), 0);
  EXPECT_EQ(panel->GetDepth(), 1);
  EXPECT_EQ(inner->GetDepth(), 2);
}

TEST_F(PanelTest, SwitchingAnObjectOnLinksItsWidgetsToTheirPanels) {
  UIPanel* panel = NewPanel("Panel");
  UITexture* w = NewTexture(panel->get_transform(), nullptr, 1);
  ASSERT_EQ(w->panel, panel);
  TarqTools::SetActive(w->get_gameObject(), false);
  EXPECT_EQ(panel->widgetList->size, 0) << "a disabled widget leaves its panel";
  // No frame runs afterwards, so the link to the panel must be made by the call itself.
  TarqTools::SetActive(w->get_gameObject(), true);
  EXPECT_EQ(w->panel, panel);
  EXPECT_EQ(panel->widgetList->size, 1);
}
}  // namespace
}  // namespace widget_toolkit_tests
