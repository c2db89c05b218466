// Drop-downs on a canvas: the caption, the value's clamp and event, the list built from the
// template (items, toggles, navigation, the content's height and the items' places), the list
// mirrored at the canvas's edge, the blocker, the fade-out that holds the list for 0.15 s of
// real time, a hide while inactive, choosing an item, and the template's errors.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/UI/Widgets/Dropdown.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/UI/UITestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;

// The fixture supplies a canvas, an event system and a clock moved by hand, so that fades run at
// exact times. Drop-downs are built from native objects and then wrapped for the managed
// components.
class UIDropdowns : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    m_Time->ResetTime(true);
    // The fades read their time through this global source. Pointing it at the test's clock makes
    // Step the one thing that moves them on.
    SetFrameTimeSource(&m_Time->GetFrameTimeSource());
    CreateScreenManager();
    canvasObject = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
    static_cast<UI::Canvas*>(canvasObject->QueryComponentDerivedFrom(kCanvasClassID))
        ->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    // Edges 200 from the centre; the case in which the list opens upwards counts on the lower one.
    RectOf(canvasObject)->SetSizeDelta(Vector2f(400, 400));
    MakeEventSystem();
    // A first pass brings the canvas up to date before a case builds anything on it.
    Pass();
  }
  void TearDown() override {
    Pass();
    // The lists' fades and delayed destroys run while their world still stands: the coroutine
    // that ends a fade-out queues the list's destroy for the frame after.
    Step(0.5);
    // This second frame carries out the destroy that the frame before it queued; a single step,
    // however long, would leave the list standing.
    Step(0.1);
    // Unhooked before the base teardown, so that nothing run there reads the time through this
    // case's clock.
    SetFrameTimeSource(nullptr);
    UITest::TearDown();
    // Whatever a case left in the selectables' class-wide list past its objects is taken out
    // here, so that no later case navigates through it.
    auto* all = UIC::Selectable::get_allSelectables();
    // Walks from the end because RemoveAt shifts the later entries down; going forwards would skip
    // the entry after each one removed. The conversion to bool is false for a managed object whose
    // native side has been destroyed.
    for (int32_t i = all->get_Count() - 1; i >= 0; --i)
      if (!VE::Object::ImplicitToBool(all->get_Item(i))) all->RemoveAt(i);
    ReleaseScreenManager();
  }
  static void Pass() { UI::CanvasManager::WillRenderCanvases(); }
  static ::RectTransform* RectOf(::GameObject* object) { return static_cast<::RectTransform*>(object->GetTransform()); }
  // Goes from the managed component to its native object and takes that object's transform. The
  // cast holds for objects made with a RectTransform, as Rect makes them.
  static ::RectTransform* RectOf(VE::Component* c) {
    return static_cast<::RectTransform*>(
        static_cast<::GameObject*>(c->get_gameObject()->NativePointer())->GetTransform());
  }
  // Returns the existing managed wrapper if the native object has one, so repeated calls give the
  // same managed object and pointers can be compared.
  static VE::GameObject* Wrapped(::GameObject* object) {
    return static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object));
  }
  static VE::RectTransform* Wrapped(::RectTransform* rect) {
    return static_cast<VE::RectTransform*>(GetOrCreateScriptingWrapper(rect));
  }
  ::GameObject* Rect(const char* name, ::GameObject* parent, Vector2f anchorMin, Vector2f anchorMax, Vector2f pivot,
                     Vector2f size, Vector2f position, std::vector<const char*> extra = {}) {
    ::GameObject* object = MakeGameObjectWithComponents(name, "RectTransform", nullptr);
    for (const char* component : extra) {
      CoreString error;
      AddComponentByName(*object, component, &error);
    }
    ::RectTransform* rect = RectOf(object);
    // The parent comes first because anchors, size and position are all measured against the
    // parent's rectangle.
    rect->SetParent(parent->GetTransform(), 0);
    rect->SetAnchorMin(anchorMin);
    rect->SetAnchorMax(anchorMax);
    rect->SetPivot(pivot);
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(position);
    return object;
  }
  /// An 80 x 20 drop-down at (x, y) from the canvas's centre with a caption, and a 60 high
  /// template hanging below it whose content holds one 20 high item with a toggle and a label.
  UIC::Dropdown* MakeDropdown(float x = 0, float y = 100) {
    ::GameObject* object =
        Rect("Dropdown", canvasObject, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {80, 20}, {x, y}, {"CanvasRenderer"});
    ::GameObject* caption = Rect("Label", object, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {"CanvasRenderer"});
    ::GameObject* templ = Rect("Template", object, {0, 0}, {1, 0}, {0.5f, 1}, {0, 60}, {0, 0});
    ::GameObject* content = Rect("Content", templ, {0, 1}, {1, 1}, {0.5f, 1}, {0, 20}, {0, 0});
    ::GameObject* item = Rect("Item", content, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 20}, {0, 0});
    ::GameObject* itemLabel =
        Rect("Item Label", item, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {"CanvasRenderer"});
    // The toggle goes on the item below the template, not on the template itself. Dropdown takes
    // that child as the pattern for its rows and refuses a template without one.
    Add<UIC::Toggle>(Wrapped(item));
    auto* captionText = Add<UIC::Text>(Wrapped(caption));
    auto* itemText = Add<UIC::Text>(Wrapped(itemLabel));
    auto* dropdown = Add<UIC::Dropdown>(Wrapped(object));
    dropdown->set_template(Wrapped(RectOf(templ)));
    dropdown->set_captionText(captionText);
    dropdown->set_itemText(itemText);
    // Hidden last, once the components are in place and wired. Show must work from an inactive
    // template and leave it inactive.
    templ->Deactivate(0);
    return dropdown;
  }
  // Adds the options in the order given, so the index of a text here is the drop-down's value for
  // it.
  void AddTexts(UIC::Dropdown* dropdown, std::initializer_list<const char*> texts) {
    auto* list = RuntimeApi::New<System::Collections::Generic::List<ManagedString*>>();
    for (const char* t : texts) list->Add(MakeManagedString(t));
    dropdown->AddTextOptions(list);
  }
  // Returns a vector that collects each value the drop-down announces. The fixture owns it;
  // callers must not delete it.
  std::vector<int>* Record(UIC::Dropdown* dropdown) {
    // Allocated by itself so that its address holds when `recorded` grows: the listener and the
    // caller both keep the raw pointer. It lives as long as the fixture, so an event raised during
    // teardown still has somewhere to write.
    auto* values = new std::vector<int>;
    recorded.emplace_back(values);
    dropdown->get_onValueChanged()->AddListener(
        System::MakeCallableDelegate<VE::EventActionOf<int32_t>>([values](int32_t v) { values->push_back(v); }));
    return values;
  }
  /// One frame `step` seconds after the last: the clock, then the frame's coroutine steps.
  void Step(double step) {
    // The clock moves before the delayed calls run, so a coroutine resumed in this frame already
    // sees the new time. With the order reversed, each fade would lag one frame behind.
    Now() += step;
    m_Time->Update();
    GetDelayedCallManager().Update(kDelayedCallFrame);
  }
  static std::string Caption(UIC::Dropdown* d) { return RuntimeApi::StringToUTF8(d->get_captionText()->get_text()); }
  static std::string NameOf(VE::Component* c) { return RuntimeApi::StringToUTF8(c->get_gameObject()->get_name()); }

  ::GameObject* canvasObject = nullptr;
  std::vector<std::unique_ptr<std::vector<int>>> recorded;
};

// The caption has to follow three different changes: options added, the value set, and the options
// cleared. None of them needs a canvas pass first.
TEST_F(UIDropdowns, TheCaptionShowsTheChosenOption) {
  UIC::Dropdown* dropdown = MakeDropdown();
  EXPECT_EQ(Caption(dropdown), "") << "no options: the empty option";
  AddTexts(dropdown, {"Red", "Green", "Blue"});
  EXPECT_EQ(Caption(dropdown), "Red");
  dropdown->set_value(2);
  EXPECT_EQ(Caption(dropdown), "Blue");
  dropdown->ClearOptions();
  EXPECT_EQ(Caption(dropdown), "");
}

// With three options the highest value is 2, so setting 7 stores 2 and announces 2, not 7. Setting
// 2 afterwards is no change and stays silent.
TEST_F(UIDropdowns, AValueBeyondTheOptionsIsClampedWithOneEvent) {
  UIC::Dropdown* dropdown = MakeDropdown();
  AddTexts(dropdown, {"a", "b", "c"});
  std::vector<int>* values = Record(dropdown);
  dropdown->set_value(7);
  EXPECT_EQ(dropdown->get_value(), 2);
  dropdown->set_value(2);
  EXPECT_EQ(*values, (std::vector<int>{2})) << "the same value again raises nothing";
  dropdown->ClearOptions();
  dropdown->set_value(1);
  // The count still being 1 covers two calls: neither clearing the options nor setting a value on
  // an empty list raises an event.
  EXPECT_EQ(values->size(), 1u) << "without options nothing is set";
}

TEST_F(UIDropdowns, ShowingThreeOptionsAtValueOneTurnsTheSecondItemOnAndChainsTheirNavigation) {
  UIC::Dropdown* dropdown = MakeDropdown();
  AddTexts(dropdown, {"a", "b", "c"});
  // Set before Show, because the rows take their on state from the value at the time the list is
  // built.
  dropdown->set_value(1);
  dropdown->Show();
  ASSERT_NE(dropdown->ShownList(), nullptr);
  ASSERT_NE(dropdown->ShownBlocker(), nullptr);
  auto* items = dropdown->Items();
  ASSERT_EQ(items->get_Count(), 3);
  // Exactly one row is on, the one whose index equals the value; the comparison yields true for i
  // == 1 alone.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(items->get_Item(i)->get_toggle()->get_isOn(), i == 1) << i;
  EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), items->get_Item(1)->get_gameObject())
      << "the chosen item is selected";
  // A row's name joins the prefix, its index, the separator and the option's text, so rows with
  // equal texts still have different names.
  EXPECT_EQ(NameOf(items->get_Item(0)),
            std::string(UIC::Dropdown::kItemPrefix) + "0" + UIC::Dropdown::kItemSeparator + "a");
  EXPECT_EQ(RuntimeApi::StringToUTF8(items->get_Item(2)->get_text()->get_text()), "c");
  for (int32_t i = 0; i < 3; ++i) {
    UIC::UINavigation nav = items->get_Item(i)->get_toggle()->get_navigation();
    EXPECT_EQ(nav.get_mode(), UIC::UINavigationMode::Explicit) << i;
    // The chain is open at both ends. Row 0 has row 1 below and null above; row 2 has row 1 above
    // and null below. Right follows down and left follows up.
    UIC::Toggle* down = i < 2 ? items->get_Item(i + 1)->get_toggle() : nullptr;
    UIC::Toggle* up = i > 0 ? items->get_Item(i - 1)->get_toggle() : nullptr;
    // The link and the toggle are compared as bare addresses, since the navigation's links are not
    // declared as toggles.
    EXPECT_EQ(static_cast<void*>(nav.get_selectOnDown()), static_cast<void*>(down)) << i;
    EXPECT_EQ(static_cast<void*>(nav.get_selectOnRight()), static_cast<void*>(down)) << i;
    EXPECT_EQ(static_cast<void*>(nav.get_selectOnUp()), static_cast<void*>(up)) << i;
    EXPECT_EQ(static_cast<void*>(nav.get_selectOnLeft()), static_cast<void*>(up)) << i;
  }
  EXPECT_FALSE(dropdown->get_template()->get_gameObject()->get_activeSelf()) << "the template stays hidden";
}

TEST_F(UIDropdowns, FourItemsOfTwentyMakeTheContentEightyHighAndStackDownwards) {
  UIC::Dropdown* dropdown = MakeDropdown();
  AddTexts(dropdown, {"a", "b", "c", "d"});
  dropdown->Show();
  auto* items = dropdown->Items();
  ASSERT_EQ(items->get_Count(), 4);
  VE::RectTransform* content = ManagedCast<VE::RectTransform>(
      reinterpret_cast<ManagedObject*>(items->get_Item(0)->get_rectTransform()->get_parent()));
  // Four rows of 20 each: the content grows from the template's 20 to 80.
  EXPECT_FLOAT_EQ(content->get_rect().height, 80.0f);
  for (int32_t i = 0; i < 4; ++i) {
    VE::RectTransform* r = items->get_Item(i)->get_rectTransform();
    // Rows are anchored to the bottom of the content, so the first option has the largest y. Row 0
    // sits at 20 * 3 + 10 = 70 and row 3 at 10; the 10 is half a row, because the pivot is in the
    // middle. Row 0's top edge is then 80, the content's full height.
    EXPECT_FLOAT_EQ(r->get_anchoredPosition().y, 20.0f * float(3 - i) + 10.0f) << "item " << i << ": pivot 0.5";
    EXPECT_EQ(r->get_anchorMin().y, 0.0f);
    EXPECT_FLOAT_EQ(r->get_sizeDelta().y, 20.0f);
  }
  VE::RectTransform* list =
      ManagedCast<VE::RectTransform>(reinterpret_cast<ManagedObject*>(dropdown->ShownList()->get_transform()));
  // The content's 80 is more than the template's 60, so the list keeps its height and the
  // remaining 20 lie outside its rectangle.
  EXPECT_FLOAT_EQ(list->get_rect().height, 60.0f) << "a list taller than its content is not grown";
}

// The same template is shown at two heights on the canvas. At y = 100 the drop-down's lower edge
// is at 90, far above the canvas's edge at -200. At y = -180 it is at -190, which leaves 10 for a
// list of two rows of 20.
TEST_F(UIDropdowns, AListThatWouldLeaveTheCanvasOpensUpwards) {
  UIC::Dropdown* below = MakeDropdown(0, 100);
  AddTexts(below, {"a", "b"});
  below->Show();
  EXPECT_FLOAT_EQ(ManagedCast<VE::RectTransform>(reinterpret_cast<ManagedObject*>(below->ShownList()->get_transform()))
                      ->get_pivot()
                      .y,
                  1.0f)
      << "room below: it hangs down";
  UIC::Dropdown* atTheBottom = MakeDropdown(0, -180);  // the canvas ends 200 below its centre
  AddTexts(atTheBottom, {"a", "b"});
  atTheBottom->Show();
  VE::RectTransform* list =
      ManagedCast<VE::RectTransform>(reinterpret_cast<ManagedObject*>(atTheBottom->ShownList()->get_transform()));
  EXPECT_FLOAT_EQ(list->get_pivot().y, 0.0f) << "mirrored on the vertical axis";
  // Pivot and anchor are mirrored together: the list's bottom edge now meets the drop-down's top
  // edge. Changing the pivot alone would lay the list over the drop-down.
  EXPECT_FLOAT_EQ(list->get_anchorMin().y, 1.0f);
  EXPECT_FLOAT_EQ(list->get_pivot().x, 0.5f) << "not mirrored sideways";
}

// Hide has two stages: the blocker goes in the call itself, while the list lives on until its fade
// ends. For that time the drop-down still counts as shown.
TEST_F(UIDropdowns, ShowDuringTheFadeOutDoesNothingAndWorksAfterIt) {
  UIC::Dropdown* dropdown = MakeDropdown();
  AddTexts(dropdown, {"a", "b"});
  Step(0.01);
  dropdown->Show();
  VE::GameObject* first = dropdown->ShownList();
  ASSERT_NE(first, nullptr);
  dropdown->Hide();
  EXPECT_EQ(dropdown->ShownBlocker(), nullptr) << "the blocker goes at once";
  EXPECT_EQ(dropdown->ShownList(), first) << "the list fades out first";
  dropdown->Show();
  EXPECT_EQ(dropdown->ShownList(), first) << "showing while it fades does nothing";
  // 0.1 s after the hide is short of the 0.15 s delay, so the list must still be there; the next
  // step brings the total to 0.2 s and ends it.
  Step(0.1);
  EXPECT_EQ(dropdown->ShownList(), first);
  Step(0.1);
  EXPECT_EQ(dropdown->ShownList(), nullptr) << "gone 0.15 s of real time later";
  dropdown->Show();
  EXPECT_NE(dropdown->ShownList(), nullptr);
  // A new list is built for each show; the faded one is not used again.
  EXPECT_NE(dropdown->ShownList(), first);
}

TEST_F(UIDropdowns, AHideWhileInactiveDropsTheListAtOnceSoALaterShowWorks) {
  UIC::Dropdown* dropdown = MakeDropdown();
  AddTexts(dropdown, {"a", "b"});
  dropdown->Show();
  ASSERT_NE(dropdown->ShownList(), nullptr);
  // Disabling the component makes it inactive, so the delayed end of a fade cannot be left to it.
  dropdown->set_enabled(false);
  dropdown->Hide();
  // Checked without a Step in between. A list left in place here would make the Show below do
  // nothing, as it does during a fade.
  EXPECT_EQ(dropdown->ShownList(), nullptr);
  dropdown->set_enabled(true);
  dropdown->Show();
  EXPECT_NE(dropdown->ShownList(), nullptr);
}

TEST_F(UIDropdowns, ChoosingAnItemSetsTheValueByItsPlaceAmongTheItems) {
  UIC::Dropdown* dropdown = MakeDropdown();
  AddTexts(dropdown, {"a", "b", "c"});
  std::vector<int>* values = Record(dropdown);
  dropdown->Show();
  // Turning a row's toggle on stands for a click on it. The row's place among the items becomes
  // the value, so the third row gives 2.
  dropdown->Items()->get_Item(2)->get_toggle()->set_isOn(true);
  EXPECT_EQ(dropdown->get_value(), 2);
  EXPECT_EQ(*values, (std::vector<int>{2}));
  EXPECT_EQ(dropdown->ShownBlocker(), nullptr) << "closing";
  EXPECT_EQ(Caption(dropdown), "c");
  // Two frames: the first ends the 0.15 s fade and the second runs the queued destroy, so the next
  // Show builds new rows.
  Step(0.2);
  Step(0.2);
  dropdown->Show();
  // The rows are new, and the third starts out on because the value is 2. A click on it turns it
  // off, which must not leave the list without a chosen row.
  dropdown->Items()->get_Item(2)->get_toggle()->set_isOn(false);  // the chosen one clicked again
  EXPECT_TRUE(dropdown->Items()->get_Item(2)->get_toggle()->get_isOn()) << "turned back on";
  EXPECT_EQ(values->size(), 1u) << "no new value";
  EXPECT_EQ(dropdown->ShownBlocker(), nullptr) << "but the list closes";
}

TEST_F(UIDropdowns, TheShownListAndItsItemsAreDrawnOnTheListsCanvas) {
  UIC::Dropdown* dropdown = MakeDropdown();
  AddTexts(dropdown, {"a", "b", "c"});
  dropdown->Show();
  // The pass must come before the checks, since it is what lets the canvases take in the new list
  // and its renderers.
  Pass();
  ::GameObject* list = static_cast<::GameObject*>(dropdown->ShownList()->NativePointer());
  ::Transform* owner = static_cast<::GameObject*>(dropdown->get_gameObject()->NativePointer())->GetTransform();
  const auto& siblings = owner->GetChildren();
  // Seen from the native side: the list has to be in its owner's child array, not merely know its
  // parent. A link in one direction alone would keep it from being visited.
  EXPECT_NE(std::find(siblings.begin(), siblings.end(), list->GetTransform()), siblings.end())
      << "the list is among its parent's children";
  // The shown list carries a Canvas of its own. The labels are expected to draw on that one, not
  // on the fixture's canvas above it.
  auto* listCanvas = static_cast<UI::Canvas*>(list->QueryComponentExactClass(kCanvasClassID));
  auto* items = dropdown->Items();
  ASSERT_EQ(items->get_Count(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    ::GameObject* item = static_cast<::GameObject*>(items->get_Item(i)->get_gameObject()->NativePointer());
    // The same two-way check for each row: from the row up to its parent, and back down through
    // the parent's child array.
    const auto& inContent = item->GetTransform()->GetParent()->GetChildren();
    EXPECT_NE(std::find(inContent.begin(), inContent.end(), item->GetTransform()), inContent.end()) << i;
    // The item's label draws: its renderer is attached to the list's canvas.
    ::GameObject* label = static_cast<::GameObject*>(items->get_Item(i)->get_text()->get_gameObject()->NativePointer());
    auto* renderer = static_cast<UI::CanvasRenderer*>(label->QueryComponentExactClass(kCanvasRendererClassID));
    ASSERT_NE(renderer, nullptr) << i;
    EXPECT_EQ(renderer->GetCanvas(), listCanvas) << i;
    // Knowing its canvas is not enough for a renderer to draw; its main handle must be attached as
    // well.
    EXPECT_TRUE(renderer->GetMainHandle().IsAttached()) << i;
  }
}

TEST_F(UIDropdowns, EachItemsLabelKeepsTheTemplatesFontSettings) {
  UIC::Dropdown* dropdown = MakeDropdown();
  // The font is created natively, and the case destroys it itself at the end.
  auto* native = static_cast<TextRenderingPrivate::Font*>(
      CreateObjectFromClassID(TextRenderingPrivate::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* font = static_cast<VE::Font*>(GetOrCreateScriptingWrapper(native));
  // Set on the template's item text before Show, because the rows are copied from the template
  // when the list is built.
  dropdown->get_itemText()->set_font(font);
  dropdown->get_itemText()->set_fontSize(17);
  AddTexts(dropdown, {"a", "b"});
  dropdown->Show();
  auto* items = dropdown->Items();
  ASSERT_EQ(items->get_Count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(items->get_Item(i)->get_text()->get_font(), font) << i;
    EXPECT_EQ(items->get_Item(i)->get_text()->get_fontSize(), 17) << i;
  }
  // The shown list is hidden and stepped past its fade and its queued destroy first, so that its
  // labels are gone before the font they use.
  dropdown->Hide();
  Step(0.2);
  Step(0.2);
  DestroyObject(native);
}

TEST_F(UIDropdowns, MalformedTemplatesAreRefusedWithAnError) {
  UIC::Dropdown* dropdown = MakeDropdown();
  AddTexts(dropdown, {"a"});
  // Kept so that the good template can be put back at the end of the case.
  VE::RectTransform* templ = dropdown->get_template();
  {
    // Each capture lasts for its own block, so a message from one refusal cannot satisfy the check
    // of the other.
    LogCapture log;
    dropdown->set_template(nullptr);
    dropdown->Show();
    EXPECT_EQ(dropdown->ShownList(), nullptr);
    EXPECT_NE(log.Text().find(UIC::Dropdown::kMissingTemplateMessage), std::string::npos) << log.Text();
  }
  // A toggle on the template itself, and none below it.
  ::GameObject* bare = Rect("Bare Template", static_cast<::GameObject*>(dropdown->get_gameObject()->NativePointer()),
                            {0, 0}, {1, 0}, {0.5f, 1}, {0, 60}, {0, 0});
  // Placed on the template's root on purpose: a search that included the root would accept this
  // template, though it has no row to copy.
  Add<UIC::Toggle>(Wrapped(bare));
  {
    LogCapture log;
    dropdown->set_template(Wrapped(RectOf(bare)));
    // Assigning the template reports nothing yet; it is checked when the list is shown, and a
    // refusal leaves no list behind.
    dropdown->Show();
    EXPECT_EQ(dropdown->ShownList(), nullptr);
    EXPECT_FALSE(dropdown->ValidTemplate());
    EXPECT_NE(log.Text().find(UIC::Dropdown::kNoItemMessage), std::string::npos) << log.Text();
    // The bare template was active until now. Show hides it even when refusing it, so a bad
    // template does not stay visible on the canvas.
    EXPECT_FALSE(Wrapped(bare)->get_activeSelf()) << "the template is deactivated";
  }
  dropdown->set_template(templ);
  dropdown->Show();
  // The earlier refusal is not remembered, so a drop-down given a proper template recovers without
  // being rebuilt.
  EXPECT_TRUE(dropdown->ValidTemplate()) << "checked again at each show";
  EXPECT_NE(dropdown->ShownList(), nullptr);
}

}  // namespace
