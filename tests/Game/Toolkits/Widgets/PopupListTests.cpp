// Popup lists: the value and the order of its notifications, the item lists, key navigation
// over the open list, its layout from the font and padding, opening above or below its origin,
// the animation that is skipped at a slow time scale, and closing.
#include <gc.h>

#include <string>

#include "Game/Toolkits/Widgets/Drawing/UIAtlas.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/Camera.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Camera/CameraServices.h"
#include "tests/Game/Toolkits/Widgets/InteractionTestSupport.h"
#include "tests/Game/Toolkits/Widgets/TextTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UIPopupList;

// Opens, navigates and closes UIPopupList by direct calls and checks its statics, labels, sprites
// and listener log. NewPopup builds a closed popup under a panel, Show builds the drop-down from
// its items, font and atlas, and an item press or Close ends it. The open list is held in the
// statics current and dropDown, so the fixture resets them before and after a test. current is
// also set while change listeners run, which is how Listen reads the chosen text.
class PopupListTest : public InteractionTest {
 protected:
  void SetUp() override {
    InteractionTest::SetUp();
    ResetTextSettings();
    ResetPopupState();
    // Cameras ask this query for the screen size, so the above-or-below choice rests on TestScreen
    // and not on a real window. TearDown takes it out again because it is global.
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = TestScreen::width;
      height = TestScreen::height;
      return true;
    });
  }
  void TearDown() override {
    // Null unless the test called AddEventCamera.
    if (m_EventCamera) m_EventCamera->OnDisable();
    ResetPopupState();
    // Puts back the slow scale of the time scale test even if that test ends early.
    m_Time->SetTimeScale(1.0f);
    SetCameraScreenSizeQuery(nullptr);
    ResetTextSettings();
    InteractionTest::TearDown();
  }
  static void ResetPopupState() {
    UIPopupList::current = nullptr;
    UIPopupList::dropDown = nullptr;
    UIPopupList::closingEndTime = 0.0f;
    Tarq::UICamera::SetSelectedObject(nullptr);
  }
  /// A popup with a 100 x 100 collider and texture widget at world (x, y) under a started panel, the test font
  /// (size 16), an atlas with border-free "Back" and "High" sprites and the items a, b, c.
  UIPopupList* NewPopup(float x = 0.0f, float y = 0.0f) {
    Tarq::UIPanel* panel = NewPanel("Panel");
    VE::GameObject* object = NewColliderObject("Popup");
    object->get_transform()->SetParent(panel->get_transform(), false);
    object->get_transform()->set_localPosition(VE::Vector3{x, y, 0.0f});
    // Centred on the popup, these bounds reach 50 units up and down: at y = -200 the top edge is
    // -150 and the bottom edge -250.
    NewTexture(object->get_transform(), NewTexture2D(4, 4));  // the source's 100 x 100 bounds
    auto* atlas = RuntimeApi::New<VE::GameObject>(S("Atlas"))->AddComponentGeneric<Tarq::UIAtlas>();
    for (const char* name : {"Back", "High"}) {
      auto* entry = RuntimeApi::New<Tarq::UISpriteEntry>();
      entry->name = S(name);
      entry->SetRect(0, 0, 8, 8);
      atlas->sprites->Add(entry);
    }
    auto* popup = object->AddComponentGeneric<UIPopupList>();
    popup->atlas = atlas;
    popup->backgroundSprite = S("Back");
    popup->highlightSprite = S("High");
    popup->bitmapFont = NewTestFont();
    for (const char* item : {"a", "b", "c"}) popup->AddItem(S(item));
    return popup;
  }
  /// An orthographic event camera with one world unit per screen pixel, centred on the origin.
  void AddEventCamera() {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Eye"));
    object->get_transform()->set_position(VE::Vector3{0.0f, 0.0f, -10.0f});
    VE::Camera* camera = object->AddComponentGeneric<VE::Camera>();
    camera->set_orthographic(true);
    // The orthographic size is half the visible height, so half the screen height in pixels makes
    // one world unit one pixel.
    camera->set_orthographicSize(float(TestScreen::height) / 2.0f);
    camera->set_nearClipPlane(0.3f);
    camera->set_farClipPlane(100.0f);
    m_EventCamera = object->AddComponentGeneric<Tarq::UICamera>();
    // Adding the component may already have run OnEnable; the check keeps the camera from being
    // enabled a second time.
    if (!Tarq::UICamera::cameraList->Contains(m_EventCamera)) m_EventCamera->OnEnable();
  }
  /// A change listener writing "current.value," for each run.
  void Listen(UIPopupList* popup) {
    // The listener keeps a pointer to the fixture's log, so one log gathers the runs of every
    // popup passed here; a test that reuses it must clear it.
    std::string* log = &m_Log;
    Tarq::EventDelegate::Add(popup->onChange, System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([log] {
                               UIPopupList* list = UIPopupList::current;
                               *log +=
                                   (list && list->get_value() ? Text(list->get_value()) : std::string("null")) + ",";
                             }));
  }
  // Labels stand in item order. Valid only while the list is open, since closing empties
  // labelList.
  static Tarq::UILabel* Label(UIPopupList* popup, int32_t i) { return popup->labelList->get_Item(i); }
  Tarq::UICamera* m_EventCamera = nullptr;
  std::string m_Log;
};

// Choosing a text is an event here, not a stored state: get_value answers inside the listeners and
// gives null once they have returned.
TEST_F(PopupListTest, TheChosenTextExistsOnlyWhileTheListenersRun) {
  UIPopupList* popup = NewPopup();
  Listen(popup);
  popup->set_value(S("b"));
  EXPECT_EQ(m_Log, "b,");
  EXPECT_EQ(popup->get_value(), nullptr) << "the list keeps no selection of its own";
  EXPECT_EQ(static_cast<UIPopupList*>(UIPopupList::current), nullptr);
  popup->set_value(S("b"));
  EXPECT_EQ(m_Log, "b,b,") << "the same text again notifies again";
  popup->set_value(nullptr);
  EXPECT_EQ(m_Log, "b,b,") << "null notifies nothing";
  // The second argument turns the notification off, and with no listeners run the text leaves no
  // trace at all.
  popup->Set(S("c"), false);
  EXPECT_EQ(m_Log, "b,b,");
  EXPECT_EQ(popup->get_value(), nullptr);
}

// TriggerCallbacks called by a listener of the same popup must return at once; if it ran the
// listeners again, this one would call itself without end.
TEST_F(PopupListTest, TriggeringFromInsideAListenerDoesNothing) {
  UIPopupList* popup = NewPopup();
  int32_t runs = 0;
  Tarq::EventDelegate::Add(popup->onChange, System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([popup, &runs] {
                             ++runs;
                             popup->TriggerCallbacks();
                           }));
  popup->set_value(S("a"));
  EXPECT_EQ(runs, 1);
}

TEST_F(PopupListTest, ItemsAndTheirDataStayParallel) {
  UIPopupList* popup = NewPopup();
  // Drops the a, b and c of NewPopup so that the counts below start from zero.
  popup->Clear();
  ManagedString* one = S("one");
  popup->AddItemWithData(S("x"), one);
  popup->AddItem(S("y"));
  // Removing an unknown item must touch neither list; removing from one alone would shift the data
  // of later items.
  popup->RemoveItem(S("missing"));
  ASSERT_EQ(popup->items->get_Count(), 2);
  ASSERT_EQ(popup->itemData->get_Count(), 2);
  ManagedObject* seen = nullptr;
  // The data is read inside the listener because it is looked up by the chosen text, which is gone
  // after the notification.
  Tarq::EventDelegate::Add(popup->onChange, System::MakeCallableDelegate<Tarq::EventDelegate::Callback>(
                                                [&seen] { seen = UIPopupList::current->get_data(); }));
  popup->set_value(S("x"));
  EXPECT_EQ(seen, one);
  popup->set_value(S("y"));
  EXPECT_EQ(seen, nullptr);
  // Finds index 0 by its data and removes it from both lists, which leaves y with its null data.
  popup->RemoveItemByData(one);
  ASSERT_EQ(popup->items->get_Count(), 1);
  EXPECT_EQ(Text(popup->items->get_Item(0)), "y");
  EXPECT_EQ(popup->itemData->get_Count(), 1);
}

// A bitmap font keeps its own size and is scaled to the wanted one: 24 / 16 = 1.5. Without it the
// wanted size is used directly at scale 1.
TEST_F(PopupListTest, FontSizeAndScaleFollowTheFontKind) {
  UIPopupList* popup = NewPopup();
  popup->fontSize = 24;
  EXPECT_EQ(popup->get_activeFontSize(), 16);
  EXPECT_FLOAT_EQ(popup->get_activeFontScale(), 1.5f);
  popup->bitmapFont = nullptr;
  EXPECT_EQ(popup->get_activeFontSize(), 24);
  EXPECT_FLOAT_EQ(popup->get_activeFontScale(), 1.0f);
  EXPECT_FALSE(popup->get_isValid());
}

TEST_F(PopupListTest, ThreeItemsSitUnderEachOtherOnTheirBackground) {
  UIPopupList* popup = NewPopup();
  // Without animation the labels are at their final places as soon as Show returns, so no frames
  // need to run before they are read.
  popup->isAnimated = false;
  popup->Show();
  ASSERT_TRUE(UIPopupList::IsOpen());
  EXPECT_EQ(static_cast<UIPopupList*>(UIPopupList::current), popup);
  ASSERT_EQ(popup->labelList->get_Count(), 3);
  // The padding is 4 and a label is 16 high, so the tops are 16 + 4 = 20 apart: -4, -24, -44.
  const float expectedY[] = {-4.0f, -24.0f, -44.0f};
  for (int32_t i = 0; i < 3; ++i) {
    const VE::Vector3 at = Label(popup, i)->get_transform()->get_localPosition();
    EXPECT_FLOAT_EQ(at.x, 4.0f) << i;
    EXPECT_FLOAT_EQ(at.y, expectedY[i]) << i;
    EXPECT_FLOAT_EQ(at.z, -1.0f) << i;
  }
  // Three labels of 16 and four paddings of 4, above, below and between them: 48 + 16 = 64.
  EXPECT_EQ(popup->background->GetHeight(), 64);
  // The first item is highlighted when nothing is selected; the highlight sits on its label.
  EXPECT_EQ(popup->highlightedLabel, Label(popup, 0));
  EXPECT_FLOAT_EQ(popup->highlight->get_transform()->get_localPosition().y, -4.0f);
  EXPECT_EQ(popup->highlight->GetHeight(), 16);
}

TEST_F(PopupListTest, ArrowKeysMoveTheHighlightFromTheSecondItem) {
  UIPopupList* popup = NewPopup();
  popup->isAnimated = false;
  popup->Show();
  // Show has highlighted the first label; clearing it tests the case without a highlight, which
  // counts as standing on the first item. Key 274 therefore goes to the second, and 273 moves back
  // up.
  popup->highlightedLabel = nullptr;
  popup->OnNavigate(274);
  EXPECT_EQ(popup->highlightedLabel, Label(popup, 1));
  popup->OnNavigate(273);
  EXPECT_EQ(popup->highlightedLabel, Label(popup, 0));
  popup->OnNavigate(273);
  EXPECT_EQ(popup->highlightedLabel, Label(popup, 0)) << "nothing above the first";
}

TEST_F(PopupListTest, PressingAnItemNotifiesAndCloses) {
  UIPopupList* popup = NewPopup();
  popup->isAnimated = false;
  Listen(popup);
  popup->Show();
  // Taken before the press, because closing empties the label list.
  VE::GameObject* second = Label(popup, 1)->get_gameObject();
  popup->OnItemPress(second, true);
  EXPECT_EQ(m_Log, "b,");
  EXPECT_FALSE(VE::Present(UIPopupList::dropDown));
  EXPECT_EQ(static_cast<UIPopupList*>(UIPopupList::current), nullptr);
  EXPECT_EQ(popup->labelList->get_Count(), 0);
  EXPECT_TRUE(UIPopupList::IsOpen() == false);
  popup->CloseSelf();  // a second close finds no list and does nothing
  EXPECT_EQ(static_cast<UIPopupList*>(UIPopupList::current), nullptr);
}

TEST_F(PopupListTest, ALocalisedListShowsItsKeysTextsAndPicksTheKey) {
  // The lookup the localisation above the toolkit joins, here a fixed one; restored at the end.
  struct LookupScope {
    // Saved when the scope object is made, before the line below replaces the function; the
    // destructor puts it back even when an ASSERT leaves the test early.
    Tarq::UILabel::LocalizeFunction before = Tarq::UILabel::localize;
    ~LookupScope() { Tarq::UILabel::localize = before; }
  } scope;
  Tarq::UILabel::localize = [](ManagedString* key) { return ManagedStrings::Concat(S("text of "), key); };
  for (const bool localised : {false, true}) {
    SCOPED_TRACE(localised);
    UIPopupList* popup = NewPopup();
    popup->isAnimated = false;
    // Must be set before Show, which writes the label texts.
    popup->isLocalized = localised;
    // The log belongs to the fixture and still holds the first round's entry.
    m_Log.clear();
    Listen(popup);
    popup->Show();
    ASSERT_EQ(popup->labelList->get_Count(), 3);
    EXPECT_EQ(Text(Label(popup, 0)->GetText()), localised ? "text of a" : "a");
    EXPECT_EQ(Text(Label(popup, 2)->GetText()), localised ? "text of c" : "c");
    popup->OnItemPress(Label(popup, 1)->get_gameObject(), true);
    EXPECT_EQ(m_Log, "b,") << "the value is the item, not its text";
  }
}

TEST_F(PopupListTest, AutoOpensAboveBelowMidScreen) {
  // Needed before Show, which compares the popup's place on the screen with the middle of it.
  AddEventCamera();
  UIPopupList* low = NewPopup(0.0f, -200.0f);
  low->isAnimated = false;
  low->Show();
  // Above: the list's root sits at the source's top edge plus the background's height.
  const VE::Vector3 rootAt = static_cast<VE::GameObject*>(UIPopupList::dropDown)->get_transform()->get_localPosition();
  // The root is the top of the list and the items hang down from it, so a list 64 high that ends
  // at the source's top edge, -150, starts at -86.
  EXPECT_FLOAT_EQ(rootAt.y, -150.0f + 64.0f);
  // dropDown holds one list at a time, so the first must go before the second is shown.
  UIPopupList::Close();
  EXPECT_FALSE(VE::Present(UIPopupList::dropDown));
  UIPopupList* high = NewPopup(0.0f, 200.0f);
  high->isAnimated = false;
  high->Show();
  // The source is centred at 200 and reaches down to 200 - 50 = 150, where the list starts.
  EXPECT_FLOAT_EQ(static_cast<VE::GameObject*>(UIPopupList::dropDown)->get_transform()->get_localPosition().y, 150.0f)
      << "below: at the bottom edge";
}

TEST_F(PopupListTest, AtASlowTimeScaleOnlyTheBackgroundFades) {
  // Tweens that run on scaled time would crawl here, so Show places the highlight and labels at
  // once. It reads the scale when called, hence it is set first.
  m_Time->SetTimeScale(0.05f);
  UIPopupList* popup = NewPopup();
  popup->Show();
  VE::GameObject* back = popup->background->get_gameObject();
  EXPECT_TRUE(VE::Present(back->GetComponentGeneric<Tarq::TweenColor>()));
  EXPECT_FALSE(VE::Present(back->GetComponentGeneric<Tarq::TweenScale>()));
  EXPECT_FALSE(VE::Present(popup->highlight->get_gameObject()->GetComponentGeneric<Tarq::TweenPosition>()));
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(VE::Present(Label(popup, i)->get_gameObject()->GetComponentGeneric<Tarq::TweenColor>())) << i;
    EXPECT_FALSE(VE::Present(Label(popup, i)->get_gameObject()->GetComponentGeneric<Tarq::TweenPosition>())) << i;
  }
  m_Time->SetTimeScale(1.0f);
  // The second popup shows the contrast: at normal speed the same default settings do add the
  // scale and position tweens.
  UIPopupList::Close();
  UIPopupList* animated = NewPopup();
  animated->Show();
  EXPECT_TRUE(VE::Present(animated->background->get_gameObject()->GetComponentGeneric<Tarq::TweenScale>()));
  EXPECT_TRUE(VE::Present(Label(animated, 2)->get_gameObject()->GetComponentGeneric<Tarq::TweenPosition>()));
}

// Show must fail as a whole: a drop-down or current left behind would make IsOpen report a list
// that nobody can use.
TEST_F(PopupListTest, ABuildWithoutSpritesLeavesNoHalfBuiltList) {
  UIPopupList* popup = NewPopup();
  popup->atlas = nullptr;
  popup->Show();
  EXPECT_FALSE(VE::Present(UIPopupList::dropDown));
  EXPECT_EQ(static_cast<UIPopupList*>(UIPopupList::current), nullptr);
  EXPECT_FALSE(UIPopupList::IsOpen());
}

TEST_F(PopupListTest, MovingThroughAnOpenListByKeysAllocatesNothingPerFrame) {
  UIPopupList* popup = NewPopup();
  popup->isAnimated = false;
  popup->Show();
  auto frame = [&](int32_t i) {
    // Two steps down, then two up: from the first item the highlight goes 1, 2, 1, 0, so each call
    // really moves it and never stops at an end.
    popup->OnNavigate(i % 4 < 2 ? 274 : 273);
    Frame();
  };
  // Two full rounds first, so that allocations made once on first use are not counted.
  for (int32_t i = 0; i < 8; ++i) frame(i);
  // This total only grows and a collection does not lower it, so the difference is exactly what
  // the 40 frames allocated.
  const size_t bytes = GC_get_total_bytes();
  for (int32_t i = 0; i < 40; ++i) frame(i);
  EXPECT_EQ(GC_get_total_bytes() - bytes, 0u) << "managed bytes allocated over 40 frames";
  EXPECT_TRUE(UIPopupList::IsOpen());
}

}  // namespace
}  // namespace widget_toolkit_tests
