// The canvas update queue (stages, depth order, requests during a pass, failures), the clipper
// registry and the clip-rectangle helpers.
#include <string>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/UI/Core/UICanvasUpdate.h"
#include "Managed/UI/Graphics/UIMasking.h"
#include "tests/Managed/UI/UIRebuildTestScripts.h"
#include "tests/Managed/UI/UITestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;
using Queue = UIC::UICanvasUpdateQueue;
using Strings = std::vector<std::string>;

class UICanvasUpdate : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // The queue is a single instance shared by all cases. The pass comes first and the journal is
    // emptied after it, because flushing old elements can itself write journal entries.
    Queue::get_instance()->RunRebuildPass();  // nothing left over from another case
    TakeJournal();
  }

  // Without a target the element has no transform; the cases that depend on depth pass one from
  // AtDepth.
  UITests::RecordingElement* Element(const char* name, VE::Transform* target = nullptr) {
    auto* element = RuntimeApi::New<UITests::RecordingElement>();
    element->elementName = MakeManagedString(name);
    element->target = target;
    return element;
  }
  static UIC::IUICanvasElement* AsElement(UITests::RecordingElement* element) {
    return ManagedCast<UIC::IUICanvasElement>(element);
  }
  /// A transform with `depth` ancestors.
  VE::Transform* AtDepth(int depth) {
    VE::GameObject* object = Make("d0");
    // Each round hangs a new object under the last one. Depth 0 skips the loop and gives d0
    // itself; depth 3 builds d0 to d3 and gives d3.
    for (int i = 1; i <= depth; ++i) object = Make(("d" + std::to_string(i)).c_str(), object);
    return object->get_transform();
  }
  void Pass() { Queue::get_instance()->RunRebuildPass(); }
};

TEST_F(UICanvasUpdate, AnElementQueuedThreeTimesRunsEachLayoutStageOnceAndIsToldDoneOnce) {
  auto* a = Element("a");
  // The Try form answers whether the element was newly queued, so the repeat gives false. The
  // plain form ignores a repeat silently.
  EXPECT_TRUE(Queue::TryRegisterForLayoutRebuild(AsElement(a)));
  EXPECT_FALSE(Queue::TryRegisterForLayoutRebuild(AsElement(a)));
  Queue::RegisterForLayoutRebuild(AsElement(a));
  Pass();
  EXPECT_EQ(TakeJournal(), (Strings{"a:rebuild0", "a:rebuild1", "a:rebuild2", "a:layoutDone"}));
  Pass();
  EXPECT_TRUE(TakeJournal().empty()) << "the queue is empty after a pass";
}

TEST_F(UICanvasUpdate, LayoutRunsParentsBeforeChildrenInEveryStage) {
  // Queued with the deepest first, so the expected order can only come from sorting by depth.
  auto* deep = Element("3", AtDepth(3));
  auto* top = Element("1", AtDepth(1));
  auto* middle = Element("2", AtDepth(2));
  for (auto* element : {deep, top, middle}) Queue::RegisterForLayoutRebuild(AsElement(element));
  Pass();
  Strings expected;
  // The stage is the outer loop: every element finishes a stage before any enters the next. That
  // gives 1, 2, 3 for rebuild0, then 1, 2, 3 for rebuild1, and so on; the done calls come only
  // after the last stage.
  for (const char* stage : {"rebuild0", "rebuild1", "rebuild2"})
    for (const char* name : {"1", "2", "3"}) expected.push_back(std::string(name) + ":" + stage);
  for (const char* name : {"1", "2", "3"}) expected.push_back(std::string(name) + ":layoutDone");
  EXPECT_EQ(TakeJournal(), expected);
}

TEST_F(UICanvasUpdate, GraphicStagesFollowTheLayoutStagesAndTheClippers) {
  auto* g = Element("g");
  auto* l = Element("l");
  auto* clipper = RuntimeApi::New<UITests::RecordingClipper>();
  clipper->clipperName = MakeManagedString("c");
  UIC::UIClipperRegistry::Register(ManagedCast<UIC::IUIClipper>(clipper));
  UIC::UIClipperRegistry::Register(ManagedCast<UIC::IUIClipper>(clipper));
  UIC::UIClipperRegistry::Register(nullptr);
  EXPECT_EQ(UIC::UIClipperRegistry::get_instance()->get_count(), 1) << "null ignored, a clipper kept once";
  // The graphic request is made first on purpose: the layout element must still run before it.
  Queue::RegisterForGraphicRebuild(AsElement(g));
  Queue::RegisterForLayoutRebuild(AsElement(l));
  Pass();
  // Clipping sits between layout and graphics, so clippers see finished layout and graphics see
  // finished clipping. The clipper runs once although it was registered twice.
  EXPECT_EQ(TakeJournal(), (Strings{"l:rebuild0", "l:rebuild1", "l:rebuild2", "l:layoutDone", "c:clip", "g:rebuild3",
                                    "g:rebuild4", "g:graphicDone"}));
  // The registry is shared as well, so a clipper left in it could write to the journals of later
  // cases.
  UIC::UIClipperRegistry::Unregister(ManagedCast<UIC::IUIClipper>(clipper));
  Pass();
  EXPECT_TRUE(TakeJournal().empty());
}

TEST_F(UICanvasUpdate, ALayoutRequestDuringTheLayoutStageJoinsTheRemainingStages) {
  auto* a = Element("a");
  auto* b = Element("b");
  // While a runs its stage 1 it queues b. The request is accepted, b has missed stage 0, and it
  // still runs in stage 1 after a and then in stage 2. The pass must therefore cope with its list
  // growing while it walks it.
  a->queueOther = b;
  a->queueAtStage = 1;
  Queue::RegisterForLayoutRebuild(AsElement(a));
  Pass();
  EXPECT_TRUE(a->lastQueueAnswer);
  EXPECT_EQ(TakeJournal(), (Strings{"a:rebuild0", "a:rebuild1", "b:rebuild1", "a:rebuild2", "b:rebuild2",
                                    "a:layoutDone", "b:layoutDone"}));
  Pass();
  EXPECT_TRUE(TakeJournal().empty()) << "b was cleared with the rest";
}

TEST_F(UICanvasUpdate, AGraphicRequestDuringLayoutIsServedInTheSamePass) {
  auto* a = Element("a");
  auto* g = Element("g");
  a->queueOther = g;
  // Stage 2 is the last layout stage and so the latest point at which a layout rebuild can ask for
  // graphics in the same pass.
  a->queueAtStage = 2;
  a->queueForGraphics = true;
  Queue::RegisterForLayoutRebuild(AsElement(a));
  Pass();
  EXPECT_TRUE(a->lastQueueAnswer);
  EXPECT_EQ(TakeJournal(), (Strings{"a:rebuild0", "a:rebuild1", "a:rebuild2", "a:layoutDone", "g:rebuild3",
                                    "g:rebuild4", "g:graphicDone"}));
}

TEST_F(UICanvasUpdate, AGraphicRequestDuringTheGraphicStagesIsRefusedWithAnError) {
  auto* g = Element("g");
  auto* late = Element("late");
  g->queueOther = late;
  // Stage 3 is the first graphic stage, where the graphic queue is already closed. Unlike a layout
  // request during layout, this one is answered with false, logged with the element's name and not
  // put off to the next pass.
  g->queueAtStage = 3;
  g->queueForGraphics = true;
  Queue::RegisterForGraphicRebuild(AsElement(g));
  LogCapture log;
  Pass();
  EXPECT_FALSE(g->lastQueueAnswer);
  EXPECT_NE(log.Text().find("late cannot be added for graphic rebuild while running the graphic rebuild loop"),
            std::string::npos)
      << log.Text();
  EXPECT_EQ(TakeJournal(), (Strings{"g:rebuild3", "g:rebuild4", "g:graphicDone"}));
  Pass();
  EXPECT_TRUE(TakeJournal().empty()) << "nothing was queued for the next pass";
}

TEST_F(UICanvasUpdate, AFailingRebuildIsLoggedAndThePassGoesOn) {
  auto* bad = Element("bad", AtDepth(0));
  auto* good = Element("good", AtDepth(1));
  // The failure costs only that one call: bad has noted rebuild1 before it throws, good still gets
  // its turn in the same stage, and bad goes on to stage 2 and its done call.
  bad->throwAtStage = 1;
  Queue::RegisterForLayoutRebuild(AsElement(bad));
  Queue::RegisterForLayoutRebuild(AsElement(good));
  LogCapture log;
  Pass();
  EXPECT_NE(log.Text().find("rebuild failed"), std::string::npos) << log.Text();
  EXPECT_EQ(TakeJournal(), (Strings{"bad:rebuild0", "good:rebuild0", "bad:rebuild1", "good:rebuild1", "bad:rebuild2",
                                    "good:rebuild2", "bad:layoutDone", "good:layoutDone"}));
  // Both flags must be down again after a failure; a graphic flag left up would have later graphic
  // requests refused.
  EXPECT_FALSE(Queue::IsRebuildingLayout());
  EXPECT_FALSE(Queue::IsRebuildingGraphics());
}

TEST_F(UICanvasUpdate, DestroyedElementsAreDroppedAndToldDoneWithoutRebuilding) {
  auto* gone = Element("gone");
  auto* kept = Element("kept");
  Queue::RegisterForLayoutRebuild(AsElement(gone));
  Queue::RegisterForGraphicRebuild(AsElement(gone));
  Queue::RegisterForGraphicRebuild(AsElement(kept));
  // Marked destroyed only after queuing, so the pass itself has to notice. It is told done for
  // both queues before any rebuild starts, which is why its entries come ahead of those of kept.
  gone->destroyed = true;
  Pass();
  EXPECT_EQ(TakeJournal(),
            (Strings{"gone:layoutDone", "gone:graphicDone", "kept:rebuild3", "kept:rebuild4", "kept:graphicDone"}));
}

TEST_F(UICanvasUpdate, UnregisteringTellsBothQueuesAndLeavesThem) {
  auto* a = Element("a");
  Queue::RegisterForLayoutRebuild(AsElement(a));
  Queue::RegisterForGraphicRebuild(AsElement(a));
  Queue::UnregisterForRebuild(AsElement(a));
  // The done calls come at once from unregistering, without a pass.
  EXPECT_EQ(TakeJournal(), (Strings{"a:layoutDone", "a:graphicDone"}));
  Pass();
  EXPECT_TRUE(TakeJournal().empty());
  Queue::UnregisterForRebuild(AsElement(Element("never")));
  EXPECT_EQ(TakeJournal(), (Strings{"never:layoutDone", "never:graphicDone"})) << "told even when not queued";
  // A null element raises here, while the clipper registry ignores a null clipper.
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([] { Queue::UnregisterForRebuild(nullptr); }));
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([] { Queue::RegisterForLayoutRebuild(nullptr); }));
}

TEST_F(UICanvasUpdate, TheEnginesWillRenderCallbackRunsThePass) {
  auto* a = Element("a");
  Queue::RegisterForGraphicRebuild(AsElement(a));
  // Pass() is not called: sending the canvas event alone must run the graphic stages.
  VE::Canvas::SendWillRenderCanvases();
  EXPECT_EQ(TakeJournal(), (Strings{"a:rebuild3", "a:rebuild4", "a:graphicDone"}));
}

TEST_F(UICanvasUpdate, IntersectRectsGivesTheOverlap) {
  struct Case {
    VE::Rect a, b, expected;
  };
  // The left edge is the larger of the two and the right edge the smaller. For the corner case x
  // runs from 5 to 10 and y from 0 to 5, giving 5 by 5. Touching rectangles keep their position
  // with zero width, whereas for separate ones the edges cross (20 against 10) and the result is
  // all zero, not a negative size.
  const Case cases[] = {
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}},   // touching: zero width at the edge
      {{0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 0, 0}},   // apart
      {{0, 0, 10, 10}, {2, 3, 4, 4}, {2, 3, 4, 4}},     // inside
      {{0, 0, 10, 10}, {5, -5, 10, 10}, {5, 0, 5, 5}},  // corner overlap
  };
  for (const Case& c : cases) {
    const VE::Rect r = UIC::UIClipping::IntersectRects(c.a, c.b);
    EXPECT_FLOAT_EQ(r.x, c.expected.x);
    EXPECT_FLOAT_EQ(r.y, c.expected.y);
    EXPECT_FLOAT_EQ(r.width, c.expected.width);
    EXPECT_FLOAT_EQ(r.height, c.expected.height);
  }
}

}  // namespace
