// Long lists: the scrolling text list's history, visible window and shared histories; the
// wrapping content's moves, data indices, range limit and culling; the drag scroll view's
// forwarding to the view above.
#include <gc.h>

#include "Game/Toolkits/Widgets/Interaction/UIDragAndDropItem.h"
#include "Game/Toolkits/Widgets/Interaction/UIDragObject.h"
#include "Game/Toolkits/Widgets/Interaction/UIDragScrollView.h"
#include "Game/Toolkits/Widgets/Interaction/UITextList.h"
#include "Game/Toolkits/Widgets/Interaction/UIWrapContent.h"
#include "tests/Game/Toolkits/Widgets/DragTestSupport.h"
#include "tests/Game/Toolkits/Widgets/TextTestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UILabel;
using Tarq::UIScrollView;
using Tarq::UITextList;
using Tarq::UIWrapContent;

// Runs the long-list components by hand and checks what they show, move and allocate. A text list
// keeps paragraphs in a history found by its object's name and writes the visible lines into its
// label, where Shown reads them. For the wrapping list, NewWrap builds a clipped panel with a
// scroll view and the wrap content below it; ScrollBy moves the panel and then its clip, and the
// clip move makes the content wrap and cull its items. Each item given new data is recorded in
// m_Initialised, which tests clear before the step they check.
class ListContentTest : public DragTest {
 protected:
  void SetUp() override {
    DragTest::SetUp();
    ResetTextSettings();
  }
  void TearDown() override {
    ResetTextSettings();
    DragTest::TearDown();
  }
  /// A started text list on an object of the name, over a w x h label in a font of `size`.
  UITextList* NewTextList(const char* name, int32_t w, int32_t h, int32_t size = 20) {
    // Made at first use and then shared, so several lists in one test use the same font.
    if (!m_Font) m_Font = NewTestFont();
    Tarq::UIPanel* panel = NewPanel("Panel");
    VE::GameObject* object = NewObject(name, panel->get_transform());
    auto* label = NewObject("Label", object->get_transform())->AddComponentGeneric<UILabel>();
    label->set_bitmapFont(m_Font);
    label->fontSize = size;
    label->SetDimensions(w, h);
    label->Start();
    // No label is assigned: the list finds the one among its children when it starts, so the label
    // has to exist by then.
    auto* list = object->AddComponentGeneric<UITextList>();
    list->Start();
    return list;
  }
  // Reads only the window of lines now in the label, not the whole history.
  static std::string Shown(UITextList* list) { return Text(list->textLabel->text); }
  /// A vertical or horizontal view over a 300 x 200 soft-clipped window at the origin, with
  /// `items` children of the wrapping content 100 apart.
  UIWrapContent* NewWrap(int32_t items, UIScrollView::Movement movement = UIScrollView::Movement::Vertical) {
    m_Panel = NewPanel("View");
    m_Panel->SetClippingMode(Tarq::UIDrawCall::Clipping::SoftRect);
    m_Panel->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 300.0f, 200.0f});
    m_View = m_Panel->get_gameObject()->AddComponentGeneric<UIScrollView>();
    // Called by hand, after the view's panel has its clipping and region.
    m_View->Awake();
    m_View->movement = movement;
    auto* wrap = NewObject("Wrap", m_Panel->get_transform())->AddComponentGeneric<UIWrapContent>();
    for (int32_t i = 0; i < items; ++i) NewObject(("Item " + std::to_string(i)).c_str(), wrap->get_transform());
    // Records the slot and data index of each call. The delegate keeps a pointer to the fixture.
    wrap->onInitializeItem = System::MakeCallableDelegate<UIWrapContent::InitializeItem>(
        [this](VE::GameObject*, int32_t slot, int32_t index) { m_Initialised.emplace_back(slot, index); });
    // Returned before Start, so that a test can still set the position, index range and item size
    // that the first wrap uses.
    return wrap;
  }
  /// Scrolls the view's content by dy, as the scroll view moves it: the panel one way, its clip
  /// the other, so that the window stays.
  void ScrollBy(float dy) {
    VE::Vector3 p = m_Panel->get_transform()->get_localPosition();
    p.y += dy;
    m_Panel->get_transform()->set_localPosition(p);
    VE::Vector2 offset = m_Panel->GetRegionOffset();
    offset.y -= dy;
    // This has to come last, since the change of clip offset triggers the wrap, which must see the
    // panel already moved. For dy = 100 the window stays at 100 - 100 = 0.
    m_Panel->SetRegionOffset(offset);
  }
  // The position is local to the wrapping content, so scrolling alone does not change it; it
  // changes only when an item is moved to the other end.
  static float Y(UIWrapContent* wrap, int32_t i) { return wrap->get_transform()->GetChild(i)->get_localPosition().y; }
  static bool Active(UIWrapContent* wrap, int32_t i) {
    return wrap->get_transform()->GetChild(i)->get_gameObject()->get_activeSelf();
  }
  // Null until a test first needs a font.
  Tarq::UIFont* m_Font = nullptr;
  Tarq::UIPanel* m_Panel = nullptr;
  UIScrollView* m_View = nullptr;
  // Pairs of slot and data index, in the order of the calls.
  std::vector<std::pair<int32_t, int32_t>> m_Initialised;
};

TEST_F(ListContentTest, TheHistoryKeepsTheLastParagraphs) {
  // Histories are shared by name, so the tests use names of their own to keep other paragraphs
  // out.
  UITextList* list = NewTextList("History of three", 300, 100);
  // Set before the first Add: the fourth paragraph then pushes "one" out.
  list->paragraphHistory = 3;
  for (const char* p : {"one", "two", "three", "four"}) list->Add(S(p));
  ASSERT_EQ(list->get_paragraphs()->get_Count(), 3);
  EXPECT_EQ(Text(list->get_paragraphs()->get_Item(0)->text), "two");
  EXPECT_EQ(Text(list->get_paragraphs()->get_Item(2)->text), "four");
  EXPECT_EQ(Shown(list), "two\nthree\nfour");
  list->Clear();
  EXPECT_EQ(Shown(list), "");
}

TEST_F(ListContentTest, TheScrollValuePicksTheVisibleLines) {
  UITextList* list = NewTextList("Twelve lines", 300, 100);
  ASSERT_EQ(list->get_lineHeight(), 20.0f);
  for (int32_t i = 1; i <= 12; ++i) list->Add(S(("L" + std::to_string(i)).c_str()));
  EXPECT_EQ(list->get_scrollHeight(), 7) << "12 lines, 5 visible";
  EXPECT_EQ(Shown(list), "L1\nL2\nL3\nL4\nL5");
  list->set_scrollValue(0.5f);
  // Offset RoundToInt(0.5 x 7 = 3.5) = 4: lines 5 to 9.
  EXPECT_EQ(Shown(list), "L5\nL6\nL7\nL8\nL9");
  // Values above 1 are held at 1, which is offset 7: the window begins at L8 and ends at the last
  // line.
  list->set_scrollValue(2.0f);
  EXPECT_EQ(list->get_scrollValue(), 1.0f);
  EXPECT_EQ(Shown(list), "L8\nL9\nL10\nL11\nL12");
  list->OnScroll(0.05f);  // 1 - 0.05 x 20 / 7
  EXPECT_FLOAT_EQ(list->get_scrollValue(), 1.0f - 1.0f / 7.0f);
  // A drag of 20 units is one line, 1/7 of the range, and so undoes the wheel step above.
  list->OnDrag(VE::Vector2{0.0f, 20.0f});
  EXPECT_FLOAT_EQ(list->get_scrollValue(), 1.0f);
  // A paragraph wider than the label wraps into lines of its own.
  list->Add(S("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
  // One unwrapped line more would make 13 lines and a scroll height of exactly 8; anything above
  // that proves that the paragraph was wrapped.
  EXPECT_GT(list->get_scrollHeight(), 8);
}

TEST_F(ListContentTest, ListsOfOneNameShareAHistoryThatOutlivesThem) {
  UITextList* first = NewTextList("Shared chat", 300, 100);
  UITextList* second = NewTextList("Shared chat", 300, 100);
  UITextList* other = NewTextList("Other chat", 300, 100);
  first->Add(S("hello"));
  // Both lists return the same history object, not equal copies.
  EXPECT_EQ(second->get_paragraphs(), first->get_paragraphs());
  EXPECT_EQ(other->get_paragraphs()->get_Count(), 0);
  // The list that added the paragraph goes, yet the next Add on the other list still shows
  // "hello": the history belongs to the name, not to one component.
  VE::Object::DestroyImmediateKeepAssets(first->get_gameObject());
  second->Add(S("again"));
  EXPECT_EQ(Shown(second), "hello\nagain");
  // Everything fits: the wheel does nothing.
  second->OnScroll(1.0f);
  EXPECT_EQ(second->get_scrollValue(), 0.0f);
}

TEST_F(ListContentTest, ChatListsAnchorAtTheBottom) {
  // Built by hand because the style must be set before Start, and NewTextList calls Start itself.
  if (!m_Font) m_Font = NewTestFont();
  VE::GameObject* object = NewObject("Chat log", NewPanel("Panel")->get_transform());
  auto* label = NewObject("Label", object->get_transform())->AddComponentGeneric<UILabel>();
  label->set_bitmapFont(m_Font);
  label->fontSize = 20;
  // Room for two lines of 20, so the first of three paragraphs has to leave the window.
  label->SetDimensions(300, 40);
  auto* list = object->AddComponentGeneric<UITextList>();
  list->style = UITextList::Style::Chat;
  list->Start();
  EXPECT_EQ(list->textLabel, label) << "found among the children";
  // Start sets both the pivot and the overflow method on the label; the test sets neither.
  EXPECT_EQ(label->pivot, Tarq::UIWidget::Pivot::BottomLeft);
  EXPECT_EQ(label->overflowMethod, UILabel::Overflow::ClampContent);
  for (const char* p : {"a", "b", "c"}) list->Add(S(p));
  EXPECT_EQ(Shown(list), "b\nc") << "the newest lines";
}

TEST_F(ListContentTest, AnItemPastTheExtentsMovesToTheOtherSide) {
  // Five items of 100 make 500, and half of that, 250, is the farthest an item may lie from the
  // window's centre.
  UIWrapContent* wrap = NewWrap(5);
  // The first item 200 above the window's centre: every item within the extents (250).
  wrap->get_transform()->set_localPosition(VE::Vector3{0.0f, 200.0f, 0.0f});
  wrap->Start();
  // The reset lays the items out downwards from 0, so item 4 stands at -4 x 100. The data index is
  // this position divided by the item size.
  EXPECT_EQ(Y(wrap, 4), -400.0f);
  ASSERT_EQ(m_Initialised.size(), 10u) << "every item at its reset and at the first wrap";
  EXPECT_EQ(m_Initialised[4], (std::pair<int32_t, int32_t>{4, -4})) << "data indices run downwards";
  m_Initialised.clear();
  ScrollBy(100.0f);  // the content moves up: item 0 ends 300 above the window's centre
  // At 300 above the centre the item is past 250. Moving by the full 500 puts it at 200 below the
  // centre, next in line after item 4. Item 1, now at 200, stays.
  EXPECT_EQ(Y(wrap, 0), -500.0f) << "moved down by 5 x 100";
  ASSERT_EQ(m_Initialised.size(), 1u) << "the clip move ran the wrap";
  EXPECT_EQ(m_Initialised[0], (std::pair<int32_t, int32_t>{0, -5}));
  EXPECT_EQ(Y(wrap, 1), -100.0f);
  EXPECT_FALSE(m_View->restrictWithinPanel) << "endless";
  // The window is -400 .. -200 in the content: items whose centre lies an item's size or more
  // beyond it are switched off.
  const bool want[] = {false, false, true, true, true};
  // The items stand at -500, -100, -200, -300 and -400. Items 0 and 1 lie 100 outside the window,
  // which is just enough to switch them off.
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Active(wrap, i), want[i]) << i;
}

TEST_F(ListContentTest, ARangeOfDataIndicesStopsTheWrapAndRestrictsTheView) {
  UIWrapContent* wrap = NewWrap(5);
  wrap->get_transform()->set_localPosition(VE::Vector3{0.0f, 200.0f, 0.0f});
  // The range must be in place before Start, since it is checked whenever an item would move.
  wrap->minIndex = 0;
  wrap->maxIndex = 9;
  wrap->Start();
  EXPECT_FALSE(m_View->restrictWithinPanel);
  ScrollBy(100.0f);
  // Item 0 is past the extents as in the endless list, but the move is refused and it keeps its
  // place.
  EXPECT_EQ(Y(wrap, 0), 0.0f) << "index -5 lies outside 0 .. 9";
  // A refused move means the end of the data is reached, so the view gets its limit back; until
  // then it was off to let the list run on.
  EXPECT_TRUE(m_View->restrictWithinPanel);
}

TEST_F(ListContentTest, AHorizontalListWrapsOnXAndAPressedItemIsNeverCulled) {
  UIWrapContent* wrap = NewWrap(5, UIScrollView::Movement::Horizontal);
  // A window of 100 x 100 has its edges at 50 from the centre, so an item at 200 lies 150 outside
  // and is culled.
  m_Panel->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 100.0f, 100.0f});
  wrap->get_transform()->set_localPosition(VE::Vector3{-200.0f, 0.0f, 0.0f});
  VE::GameObject* held = wrap->get_transform()->GetChild(0)->get_gameObject();
  // The pressed object is found through the pointers in use, so the pointer is also put into slot
  // 0 of mousePointers. A new one replaces it at the end, so that no later test sees an item held
  // down.
  Tarq::UICamera::currentPointer.Get()->pressedObject = held;
  (*Tarq::UICamera::mousePointers)[0] = Tarq::UICamera::currentPointer.Get();
  wrap->Start();
  EXPECT_EQ(wrap->get_transform()->GetChild(3)->get_localPosition().x, 300.0f);
  EXPECT_FALSE(Active(wrap, 4)) << "not pressed, outside the window";
  m_Initialised.clear();
  // The content moves left by 100: item 0 ends 300 left of the centre.
  m_Panel->get_transform()->set_localPosition(VE::Vector3{-100.0f, 0.0f, 0.0f});
  // The clip move after the panel move runs the wrap, as in ScrollBy. Item 0 at -300 is past 250
  // on the left and moves by +500, so its data index is 5: on x the indices run upwards.
  m_Panel->SetRegionOffset(VE::Vector2{100.0f, 0.0f});
  EXPECT_EQ(wrap->get_transform()->GetChild(0)->get_localPosition().x, 500.0f);
  ASSERT_EQ(m_Initialised.size(), 1u);
  EXPECT_EQ(m_Initialised[0], (std::pair<int32_t, int32_t>{0, 5}));
  EXPECT_TRUE(held->get_activeSelf()) << "pressed, though far outside the window";
  // Item 1 is now 200 left of the centre, 150 outside the window; item 2 is 100 left, only 50
  // outside, and stays on.
  EXPECT_FALSE(Active(wrap, 1));
  EXPECT_TRUE(Active(wrap, 2));
  (*Tarq::UICamera::mousePointers)[0] = RuntimeApi::New<Tarq::UICamera::MouseOrTouch>();
}

TEST_F(ListContentTest, TheDragScrollViewForwardsToTheViewAbove) {
  UIWrapContent* wrap = NewWrap(2);
  auto* forwarder = wrap->get_transform()->GetChild(0)->get_gameObject()->AddComponentGeneric<Tarq::UIDragScrollView>();
  forwarder->Start();
  // The view was not assigned; Start found it among the parents.
  EXPECT_EQ(forwarder->scrollView, m_View);
  forwarder->OnPress(true);
  EXPECT_TRUE(m_View->pressed);
  // Culling switches items off in the middle of a drag. If that released the view, the drag would
  // end as soon as the pressed item left the window.
  forwarder->set_enabled(false);
  EXPECT_TRUE(m_View->pressed) << "a wrapping list keeps its view pressed";
  forwarder->set_enabled(true);
  forwarder->OnPress(false);
  EXPECT_FALSE(m_View->pressed);
  auto* plain = NewObject("Plain", m_Panel->get_transform())->AddComponentGeneric<Tarq::UIDragScrollView>();
  plain->Start();
  // With the wrapping content gone, the view counts as a plain one, and disabling the forwarder
  // has to release it.
  VE::Object::DestroyImmediateKeepAssets(wrap->get_gameObject());
  plain->OnPress(true);
  EXPECT_TRUE(m_View->pressed);
  plain->set_enabled(false);
  EXPECT_FALSE(m_View->pressed) << "released on disable";
}

TEST_F(ListContentTest, AFlungWrappingListAndDragsInProgressAllocateNothingPerFrame) {
  UIWrapContent* wrap = NewWrap(10);
  // Ten items of 40 make 400, so an item wraps once it is more than 200 from the centre.
  wrap->itemSize = 40;
  int32_t initialised = 0;
  // Replaces the fixture's recorder by a bare counter, as only the number of calls matters here.
  wrap->onInitializeItem = System::MakeCallableDelegate<UIWrapContent::InitializeItem>(
      [&initialised](VE::GameObject*, int32_t, int32_t) { ++initialised; });
  m_View->restrictWithinPanel = false;
  wrap->Start();
  // A dragged object and a dragged item beside the list.
  auto* drag = NewObject("Handle")->AddComponentGeneric<Tarq::UIDragObject>();
  drag->target = NewObject("Dragged")->get_transform();
  drag->OnEnable();
  drag->OnPress(true);
  auto* item = NewObject("Item", NewObject("Shelf")->get_transform())->AddComponentGeneric<Tarq::UIDragAndDropItem>();
  item->Start();
  Tarq::UICamera::currentPointer.Get()->pressedObject = item->get_gameObject();
  item->OnPress(true);
  item->OnDragStart();
  // Without a drag in progress the frames below would measure an idle item and prove nothing.
  ASSERT_TRUE(item->mDragging);
  auto frame = [&](int32_t i) {
    m_View->SetCurrentMomentum(VE::Vector3{0.0f, 8.0f, 0.0f});  // flung again every frame
    Step(1.0 / 60.0);
    m_View->LateUpdate();
    // The pointer changes place from frame to frame, so the drags have real movement to follow.
    PointAt(float(i % 50), float(i % 30));
    drag->OnDrag(VE::Vector2{1.0f, 1.0f});
    drag->LateUpdate();
    item->OnDrag(VE::Vector2{1.0f, 0.0f});
    item->Update();
  };
  // Twenty frames first, so that one-time allocations fall before the measurement.
  for (int32_t i = 0; i < 20; ++i) frame(i);
  const int32_t before = initialised;
  // The collector's running total of allocated bytes does not go down when memory is freed, so
  // even short-lived garbage in the measured frames would show.
  const size_t bytes = GC_get_total_bytes();
  for (int32_t i = 20; i < 80; ++i) frame(i);
  EXPECT_EQ(GC_get_total_bytes() - bytes, 0u) << "managed bytes of 60 frames";
  // More than ten calls show that the list really wrapped during the measured frames, so the zero
  // above was not reached by standing still.
  EXPECT_GT(initialised, before + 10) << "rows were recycled meanwhile";
}

}  // namespace
}  // namespace widget_toolkit_tests
