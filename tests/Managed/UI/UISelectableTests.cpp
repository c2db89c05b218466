// Selectables, buttons and toggles: the transition records, the state a selectable shows for
// pointer, selection and interactable changes, sprite swaps, canvas groups, navigation by
// direction and to stored neighbours, button clicks and submits, and toggles alone and in groups.
//
// Sections: the fixture; records; states; navigation; button; toggles.

#include <string>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/UI/Widgets/UIButton.h"
#include "Managed/UI/Widgets/UIToggle.h"
#include "Platform/ManagedRuntime/AttributeQueries.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/UI/UITestSupport.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;
using Strings = std::vector<std::string>;

// --- the fixture ---------------------------------------------------------------------------------

VE::Color Tint(float r, float g, float b, float a) { return VE::Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

class UISelectables : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    m_Time->ResetTime(true);
    SetFrameTimeSource(&m_Time->GetFrameTimeSource());
    canvasObject = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
    static_cast<UI::Canvas*>(canvasObject->QueryComponentDerivedFrom(kCanvasClassID))
        ->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    Pass();
  }
  void TearDown() override {
    Pass();
    SetFrameTimeSource(nullptr);
    UITest::TearDown();
  }
  static void Pass() { UI::CanvasManager::WillRenderCanvases(); }
  /// An object on the canvas spanning (x, y) to (x + w, y + h) with an image as its graphic.
  ::GameObject* Element(const char* name, float x = 0, float y = 0, float w = 20, float h = 20,
                        ::GameObject* parent = nullptr) {
    ::GameObject* object = MakeGameObjectWithComponents(name, "RectTransform", "CanvasRenderer", nullptr);
    auto* rect = static_cast<::RectTransform*>(object->GetTransform());
    rect->SetParent((parent ? parent : canvasObject)->GetTransform());
    rect->SetAnchorMin(Vector2f(0, 0));
    rect->SetAnchorMax(Vector2f(0, 0));
    rect->SetPivot(Vector2f(0.5f, 0.5f));
    rect->SetSizeDelta(Vector2f(w, h));
    rect->SetLocalPosition(Vector3f(x, y, 0));
    Add<UIC::Image>(Wrapped(object));
    return object;
  }
  template <class T>
  T* Widget(const char* name, float x = 0, float y = 0, float w = 20, float h = 20) {
    T* widget = Add<T>(Wrapped(Element(name, x, y, w, h)));
    UIC::UIColorBlock colors = widget->get_colors();
    colors.set_fadeDuration(0.0f);  // looks apply at once unless a case asks for a fade
    widget->set_colors(colors);
    return widget;
  }
  static VE::GameObject* Wrapped(::GameObject* object) {
    return static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object));
  }
  static ::GameObject* Native(VE::Component* c) {
    return static_cast<::GameObject*>(c->get_gameObject()->NativePointer());
  }
  /// The colour the target graphic's renderer shows.
  static VE::Color Shown(UIC::Selectable* s) { return s->get_targetGraphic()->get_canvasRenderer()->GetColor(); }
  ES::UIPointerEventData* Pointer(ES::UIPointerButton button = ES::UIPointerButton::Left) {
    if (!m_EventSystem) MakeEventSystem();
    auto* data = RuntimeApi::New<ES::UIPointerEventData>(m_EventSystem);
    data->button = button;
    return data;
  }
  /// One frame `step` seconds after the last: the clock, then the frame's coroutine steps.
  void Step(double step) {
    Now() += step;
    m_Time->Update();
    GetDelayedCallManager().Update(kDelayedCallFrame);
  }
  static ::Sprite* MakeSprite() {
    auto* sprite =
        static_cast<::Sprite*>(CreateObjectFromClassID(kSpriteClassID, 0, kMemBaseObject, kCreateObjectDefault));
    sprite->ResetToDefaults();
    sprite->SetRect(Rectf{0, 0, 8, 8});
    sprite->GetRenderData().textureRect = Rectf{0, 0, 8, 8};
    return sprite;
  }
  static bool Near(VE::Color a, VE::Color b) { return VE::Color::OperatorEqual(a, b); }

  ::GameObject* canvasObject = nullptr;
};

#define EXPECT_COLOR(actual, expected) \
  EXPECT_TRUE(Near(actual, expected)) << (actual).r << "," << (actual).g << "," << (actual).b << "," << (actual).a

// --- records -------------------------------------------------------------------------------------

TEST_F(UISelectables, TheDefaultColourBlockAndItsEquality) {
  UIC::UIColorBlock defaults = UIC::UIColorBlock::get_defaultColorBlock();
  UIC::UIColorBlock built{};
  EXPECT_FALSE(built.EqualsBlock(defaults)) << "a new record is all zero";
  built.set_normalColor(Tint(255, 255, 255, 255));
  built.set_highlightedColor(Tint(245, 245, 245, 255));
  built.set_pressedColor(Tint(200, 200, 200, 255));
  built.set_disabledColor(Tint(200, 200, 200, 128));
  built.set_colorMultiplier(1);
  built.set_fadeDuration(0.1f);
  EXPECT_TRUE(built.EqualsBlock(defaults));
  EXPECT_TRUE(UIC::UIColorBlock::OperatorEqual(built, defaults));
  EXPECT_TRUE(built.Equals(RuntimeApi::Box(ClassOf<UIC::UIColorBlock>(), &built)));
  EXPECT_EQ(built.GetHashCode(), defaults.GetHashCode());
  built.set_fadeDuration(std::nextafter(0.1f, 1.0f));
  EXPECT_FALSE(built.EqualsBlock(defaults)) << "the fade duration compares exactly";
  EXPECT_TRUE(UIC::UIColorBlock::OperatorNotEqual(built, defaults));
  EXPECT_FALSE(defaults.Equals(MakeManagedString("colours"))) << "another type is never equal";
  EXPECT_FALSE(defaults.Equals(nullptr));
}

TEST_F(UISelectables, OlderSerializedNamesLoadIntoTheCurrentFields) {
  const struct {
    ManagedClass* klass;
    const char* field;
    const char* formerName;
  } kCases[] = {{ClassOf<UIC::UIColorBlock>(), "m_HighlightedColor", "m_SelectedColor"},
                {ClassOf<UIC::UIColorBlock>(), "m_HighlightedColor", "highlightedColor"},
                {ClassOf<UIC::UIColorBlock>(), "m_FadeDuration", "fadeDuration"},
                {ClassOf<UIC::UIAnimationTriggers>(), "m_HighlightedTrigger", "m_SelectedTrigger"},
                {ClassOf<UIC::UIAnimationTriggers>(), "m_NormalTrigger", "normalTrigger"},
                {ClassOf<UIC::UISpriteState>(), "m_HighlightedSprite", "m_SelectedSprite"},
                {ClassOf<UIC::UINavigation>(), "m_Mode", "mode"},
                {ClassOf<UIC::Selectable>(), "m_TargetGraphic", "m_HighlightGraphic"},
                {ClassOf<UIC::Selectable>(), "m_TargetGraphic", "highlightGraphic"},
                {ClassOf<UIC::Button>(), "m_OnClick", "onClick"},
                {ClassOf<UIC::Toggle>(), "m_IsOn", "m_IsActive"},
                {ClassOf<UIC::Image>(), "m_Sprite", "m_Frame"}};
  for (const auto& c : kCases) {
    const ManagedField* field = RuntimeApi::ClassGetFieldFromName(c.klass, c.field);
    ASSERT_NE(field, nullptr) << c.field;
    EXPECT_TRUE(FieldAnswersToSerializedName(*field, c.formerName)) << c.field << " as " << c.formerName;
  }
}

TEST_F(UISelectables, TriggerNamesDefaultToTheStates) {
  auto* triggers = RuntimeApi::New<UIC::UIAnimationTriggers>();
  EXPECT_EQ(RuntimeApi::StringToUTF8(triggers->get_normalTrigger()), "Normal");
  EXPECT_EQ(RuntimeApi::StringToUTF8(triggers->get_highlightedTrigger()), "Highlighted");
  EXPECT_EQ(RuntimeApi::StringToUTF8(triggers->get_pressedTrigger()), "Pressed");
  EXPECT_EQ(RuntimeApi::StringToUTF8(triggers->get_disabledTrigger()), "Disabled");
}

// --- states --------------------------------------------------------------------------------------

TEST_F(UISelectables, PointerAndSelectionEventsChooseTheLook) {
  auto* s = Widget<UIC::Selectable>("S");
  EXPECT_EQ(ManagedCast<UIC::Image>(reinterpret_cast<ManagedObject*>(s->get_targetGraphic())), s->get_image())
      << "Awake took the object's graphic";
  EXPECT_COLOR(Shown(s), Tint(255, 255, 255, 255));
  ES::UIPointerEventData* left = Pointer();
  s->OnPointerEnter(left);
  EXPECT_EQ(s->get_currentSelectionState(), UIC::UISelectionState::Highlighted);
  EXPECT_COLOR(Shown(s), Tint(245, 245, 245, 255));
  s->OnPointerDown(left);
  EXPECT_EQ(s->get_currentSelectionState(), UIC::UISelectionState::Pressed);
  EXPECT_COLOR(Shown(s), Tint(200, 200, 200, 255));
  EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), s->get_gameObject()) << "a press selects";
  left->set_pointerPress(s->get_gameObject());
  s->OnPointerExit(left);
  EXPECT_EQ(s->get_currentSelectionState(), UIC::UISelectionState::Highlighted) << "held outside: selected";
  s->OnPointerUp(left);
  s->OnDeselect(left);
  EXPECT_EQ(s->get_currentSelectionState(), UIC::UISelectionState::Normal);
  EXPECT_COLOR(Shown(s), Tint(255, 255, 255, 255));
}

TEST_F(UISelectables, OnlyTheLeftButtonPressesButAnyButtonHovers) {
  auto* s = Widget<UIC::Selectable>("S");
  ES::UIPointerEventData* right = Pointer(ES::UIPointerButton::Right);
  s->OnPointerDown(right);
  EXPECT_FALSE(s->get_isPointerDown());
  s->OnPointerEnter(right);
  EXPECT_TRUE(s->get_isPointerInside());
  EXPECT_EQ(s->get_currentSelectionState(), UIC::UISelectionState::Highlighted);
  s->OnPointerExit(right);
  EXPECT_FALSE(s->get_isPointerInside());
}

TEST_F(UISelectables, NotInteractableShowsDisabledButKeepsTracking) {
  auto* s = Widget<UIC::Selectable>("S");
  s->set_interactable(false);
  EXPECT_COLOR(Shown(s), Tint(200, 200, 200, 128));
  s->OnPointerEnter(Pointer());
  EXPECT_EQ(s->get_currentSelectionState(), UIC::UISelectionState::Highlighted)
      << "the stored state follows the pointer";
  EXPECT_COLOR(Shown(s), Tint(200, 200, 200, 128));
  s->set_interactable(true);
  EXPECT_COLOR(Shown(s), Tint(245, 245, 245, 255)) << "the right look at once";
}

TEST_F(UISelectables, TheColourMultiplierScalesEveryChannel) {
  auto* s = Widget<UIC::Selectable>("S");
  UIC::UIColorBlock colors = s->get_colors();
  colors.set_normalColor(VE::Color{0.25f, 0.5f, 0.125f, 0.5f});
  colors.set_colorMultiplier(2);
  s->set_colors(colors);
  EXPECT_COLOR(Shown(s), (VE::Color{0.5f, 1.0f, 0.25f, 1.0f}));
}

TEST_F(UISelectables, BecomingInteractableWhileSelectedClearsTheSelection) {
  auto* s = Widget<UIC::Selectable>("S");
  MakeEventSystem();
  s->set_interactable(false);
  m_EventSystem->SetSelectedGameObjectAlone(s->get_gameObject());
  ASSERT_EQ(m_EventSystem->get_currentSelectedGameObject(), s->get_gameObject());
  s->set_interactable(false);
  EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), s->get_gameObject()) << "no change, nothing done";
  s->set_interactable(true);
  EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), nullptr);
  m_EventSystem->SetSelectedGameObjectAlone(s->get_gameObject());
  s->set_interactable(false);
  EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), s->get_gameObject())
      << "becoming non-interactable leaves it";
}

TEST_F(UISelectables, ANonInteractableCanvasGroupAboveDisablesTheLook) {
  ::GameObject* group = MakeGameObjectWithComponents("Group", "RectTransform", "CanvasGroup", nullptr);
  group->GetTransform()->SetParent(canvasObject->GetTransform());
  auto* s = Add<UIC::Selectable>(Wrapped(Element("S", 0, 0, 20, 20, group)));
  UIC::UIColorBlock colors = s->get_colors();
  colors.set_fadeDuration(0.0f);
  s->set_colors(colors);
  auto* canvasGroup = static_cast<UI::CanvasGroup*>(group->QueryComponentDerivedFrom(kCanvasGroupClassID));
  canvasGroup->SetInteractable(false);
  s->OnCanvasGroupChanged();
  EXPECT_FALSE(s->IsInteractable());
  EXPECT_COLOR(Shown(s), Tint(200, 200, 200, 128));
  canvasGroup->SetInteractable(true);
  s->OnCanvasGroupChanged();
  EXPECT_TRUE(s->IsInteractable());
  EXPECT_COLOR(Shown(s), Tint(255, 255, 255, 255));
}

TEST_F(UISelectables, SpriteSwapSetsTheOverrideSprite) {
  auto* s = Widget<UIC::Selectable>("S");
  auto* pressed = static_cast<VE::Sprite*>(GetOrCreateScriptingWrapper(MakeSprite()));
  UIC::UISpriteState sprites{};
  sprites.set_pressedSprite(pressed);
  s->set_spriteState(sprites);
  s->set_transition(UIC::UITransition::SpriteSwap);
  s->OnPointerEnter(Pointer());
  s->OnPointerDown(Pointer());
  EXPECT_EQ(s->get_image()->get_overrideSprite(), pressed);
  s->OnPointerUp(Pointer());
  EXPECT_EQ(s->get_image()->get_overrideSprite(), nullptr) << "highlighted has no sprite here";
}

TEST_F(UISelectables, AStateOutsideTheFourShowsBlack) {
  auto* s = Widget<UIC::Selectable>("S");
  s->DoStateTransition(static_cast<UIC::UISelectionState>(7), true);
  EXPECT_COLOR(Shown(s), (VE::Color{0, 0, 0, 1}));
}

TEST_F(UISelectables, AnInactiveObjectKeepsItsLook) {
  auto* s = Widget<UIC::Selectable>("S");
  s->set_transition(UIC::UITransition::SpriteSwap);
  auto* sprite = static_cast<VE::Sprite*>(GetOrCreateScriptingWrapper(MakeSprite()));
  UIC::UISpriteState sprites{};
  sprites.set_disabledSprite(sprite);
  s->set_spriteState(sprites);
  Native(s)->SetActive(false);
  s->DoStateTransition(UIC::UISelectionState::Disabled, true);
  EXPECT_EQ(s->get_image()->get_overrideSprite(), nullptr);
}

TEST_F(UISelectables, SelectGoesThroughTheCurrentEventSystem) {
  auto* s = Widget<UIC::Selectable>("S");
  s->Select();
  EXPECT_FALSE(s->get_hasSelection()) << "no event system: nothing";
  MakeEventSystem();
  s->Select();
  EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), s->get_gameObject());
  EXPECT_TRUE(s->get_hasSelection());
  EXPECT_COLOR(Shown(s), Tint(245, 245, 245, 255)) << "selected: highlighted";
  s->set_interactable(false);
  s->set_interactable(true);
  EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), nullptr);
  EXPECT_FALSE(s->get_hasSelection()) << "deselected with the event system's own data";
}

TEST_F(UISelectables, ReEnabledWhileSelectedStartsHighlighted) {
  auto* s = Widget<UIC::Selectable>("S");
  s->set_enabled(false);
  s->set_hasSelection(true);
  s->set_enabled(true);
  EXPECT_EQ(s->get_currentSelectionState(), UIC::UISelectionState::Highlighted);
  EXPECT_COLOR(Shown(s), Tint(245, 245, 245, 255));
}

// --- navigation ----------------------------------------------------------------------------------

TEST_F(UISelectables, AutomaticNavigationPicksTheNearestAlignedSelectable) {
  auto* centre = Widget<UIC::Selectable>("Centre", 100, 100);
  auto* right = Widget<UIC::Selectable>("Right", 160, 100);
  auto* farRight = Widget<UIC::Selectable>("FarRight", 300, 100);
  auto* up = Widget<UIC::Selectable>("Up", 100, 160);
  auto* beside = Widget<UIC::Selectable>("Beside", 100, 40);
  (void)farRight;
  EXPECT_EQ(centre->FindSelectableOnRight(), right);
  EXPECT_EQ(centre->FindSelectableOnUp(), up);
  EXPECT_EQ(centre->FindSelectableOnDown(), beside);
  EXPECT_EQ(centre->FindSelectableOnLeft(), nullptr) << "nothing to the left: behind or perpendicular never counts";
}

TEST_F(UISelectables, NavigationModesLimitTheSearch) {
  auto* centre = Widget<UIC::Selectable>("Centre", 100, 100);
  auto* right = Widget<UIC::Selectable>("Right", 160, 100);
  auto* up = Widget<UIC::Selectable>("Up", 100, 160);
  UIC::UINavigation navigation = centre->get_navigation();
  navigation.set_mode(UIC::UINavigationMode::Horizontal);
  centre->set_navigation(navigation);
  EXPECT_EQ(centre->FindSelectableOnRight(), right);
  EXPECT_EQ(centre->FindSelectableOnUp(), nullptr);
  navigation.set_mode(UIC::UINavigationMode::Vertical);
  centre->set_navigation(navigation);
  EXPECT_EQ(centre->FindSelectableOnRight(), nullptr);
  EXPECT_EQ(centre->FindSelectableOnUp(), up);
  UIC::UINavigation none = up->get_navigation();
  none.set_mode(UIC::UINavigationMode::None);
  up->set_navigation(none);
  EXPECT_EQ(centre->FindSelectableOnUp(), nullptr) << "mode None is never found";
  MakeEventSystem();
  up->OnPointerDown(Pointer());
  EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), nullptr) << "and does not take the selection";
  EXPECT_EQ(up->get_currentSelectionState(), UIC::UISelectionState::Normal) << "pointer not inside: not pressed";
}

TEST_F(UISelectables, EqualScoresKeepTheEarlierEnabled) {
  auto* centre = Widget<UIC::Selectable>("Centre", 100, 100);
  auto* first = Widget<UIC::Selectable>("First", 160, 100);
  auto* second = Widget<UIC::Selectable>("Second", 160, 100);
  EXPECT_EQ(centre->FindSelectableOnRight(), first);
  first->set_enabled(false);
  first->set_enabled(true);
  EXPECT_EQ(centre->FindSelectableOnRight(), second) << "re-enabling moved it to the end";
}

TEST_F(UISelectables, ExplicitNeighboursAreReturnedAsStored) {
  auto* a = Widget<UIC::Selectable>("A", 100, 100);
  auto* b = Widget<UIC::Selectable>("B", 500, 500);
  UIC::UINavigation navigation{};
  navigation.set_mode(UIC::UINavigationMode::Explicit);
  navigation.set_selectOnLeft(b);
  a->set_navigation(navigation);
  b->set_enabled(false);
  EXPECT_EQ(a->FindSelectableOnLeft(), b) << "disabled, still returned";
  EXPECT_EQ(a->FindSelectableOnRight(), nullptr);
  MakeEventSystem();
  auto* move = RuntimeApi::New<ES::UIAxisEventData>(m_EventSystem);
  move->moveDir = ES::UIMoveDirection::Left;
  a->OnMove(move);
  EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), nullptr) << "an inactive neighbour is not selected";
  b->set_enabled(true);
  a->OnMove(move);
  EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), b->get_gameObject());
}

// --- button --------------------------------------------------------------------------------------

class UIButtons : public UISelectables {
 protected:
  UIC::Button* Counted(const char* name, int* clicks) {
    auto* button = Widget<UIC::Button>(name);
    button->get_onClick()->AddListener(System::MakeCallableDelegate<VE::EventAction>([clicks] { ++*clicks; }));
    return button;
  }
};

TEST_F(UIButtons, TheFirstWidgetOfAProcessFindsItsBaseClassesReady) {
  // Making a derived class's object runs its bases' static constructors first: the selectable's
  // list and the graphic's vertex helper are there for the first button and image.
  RunInFreshProcess([this] {
    int clicks = 0;
    UIC::Button* button = Counted("First", &clicks);
    EXPECT_EQ(UIC::Selectable::get_allSelectables()->get_Count(), 1) << "its enabling joined the list";
    EXPECT_EQ(UIC::Selectable::get_allSelectables()->get_Item(0), button);
    Pass();
    EXPECT_FALSE(button->get_image()->VerticesDirty()) << "the image rebuilt through the shared vertex helper";
  });
}

TEST_F(UIButtons, OnlyALeftClickOnAnInteractableButtonClicks) {
  int clicks = 0;
  UIC::Button* button = Counted("B", &clicks);
  button->OnPointerClick(Pointer(ES::UIPointerButton::Right));
  button->OnPointerClick(Pointer(ES::UIPointerButton::Middle));
  EXPECT_EQ(clicks, 0);
  button->OnPointerClick(Pointer());
  EXPECT_EQ(clicks, 1);
  button->set_interactable(false);
  button->OnPointerClick(Pointer());
  button->OnSubmit(Pointer());
  EXPECT_EQ(clicks, 1);
  EXPECT_COLOR(Shown(button), Tint(200, 200, 200, 128)) << "no pressed look after a refused submit";
}

TEST_F(UIButtons, ASubmitShowsPressedForOneFade) {
  int clicks = 0;
  UIC::Button* button = Counted("B", &clicks);
  UIC::UIColorBlock colors = button->get_colors();
  colors.set_fadeDuration(0.1f);
  button->set_colors(colors);
  Step(0.0);
  button->OnSubmit(Pointer());
  EXPECT_EQ(clicks, 1);
  Step(0.05);
  const float halfway = Shown(button).r;
  EXPECT_LT(halfway, 1.0f) << "fading towards pressed";
  EXPECT_GT(halfway, 200.0f / 255.0f);
  Step(0.05);
  EXPECT_COLOR(Shown(button), Tint(200, 200, 200, 255)) << "pressed after one fade";
  for (int i = 0; i < 3; ++i) Step(0.05);
  EXPECT_COLOR(Shown(button), Tint(255, 255, 255, 255)) << "then back to the current state";
}

TEST_F(UIButtons, AListenerThatDisablesTheButtonStopsThePressedLook) {
  UIC::Button* button = Widget<UIC::Button>("B");
  button->get_onClick()->AddListener(
      System::MakeCallableDelegate<VE::EventAction>([button] { button->set_interactable(false); }));
  button->OnSubmit(Pointer());
  EXPECT_COLOR(Shown(button), Tint(200, 200, 200, 128));
}

TEST_F(UIButtons, ATapClicksOnceAndAPressReleasedOutsideDoesNot) {
  int clicks = 0;
  UIC::Button* button = Counted("B", &clicks);
  MakeEventSystem();
  m_Raycaster->target = button->get_gameObject();
  Frame(0.0);
  Frame(0.1, {Touch(1, 10, 10, kTouchBegan)});
  EXPECT_EQ(button->get_currentSelectionState(), UIC::UISelectionState::Pressed);
  Frame(0.15, {Touch(1, 10, 10, kTouchEnded)});
  EXPECT_EQ(clicks, 1);
  Frame(0.5, {Touch(2, 10, 10, kTouchBegan)});
  m_Raycaster->target = nullptr;
  Frame(0.6, {Touch(2, 200, 10, kTouchMoved)});
  Frame(0.7, {Touch(2, 200, 10, kTouchEnded)});
  EXPECT_EQ(clicks, 1) << "released outside: no click";
}

// --- toggles -------------------------------------------------------------------------------------

class UIToggles : public UISelectables {
 protected:
  UIC::Toggle* Noted(const char* name, UIC::ToggleGroup* group, bool on) {
    UIC::Toggle* toggle = Widget<UIC::Toggle>(name);
    toggle->set_isOn(on);
    if (group) toggle->set_group(group);
    std::string label = name;
    toggle->onValueChanged->AddListener(System::MakeCallableDelegate<VE::EventActionOf<bool>>(
        [label](bool value) { Journal().push_back(label + ":" + (value ? "true" : "false")); }));
    return toggle;
  }
  UIC::ToggleGroup* Group() { return Add<UIC::ToggleGroup>(Wrapped(Element("Group"))); }
};

TEST_F(UIToggles, TurningOneOnTurnsTheOthersOffFirst) {
  UIC::ToggleGroup* group = Group();
  UIC::Toggle* a = Noted("A", group, true);
  UIC::Toggle* b = Noted("B", group, false);
  UIC::Toggle* c = Noted("C", group, false);
  TakeJournal();
  b->set_isOn(true);
  EXPECT_EQ(TakeJournal(), (Strings{"A:false", "B:true"}));
  EXPECT_FALSE(a->get_isOn());
  EXPECT_FALSE(c->get_isOn());
  b->set_isOn(true);
  EXPECT_TRUE(TakeJournal().empty()) << "the current value raises nothing";
}

TEST_F(UIToggles, TheLastOneOnStaysOnUnlessSwitchingOffIsAllowed) {
  UIC::ToggleGroup* group = Group();
  UIC::Toggle* a = Noted("A", group, true);
  Noted("B", group, false);
  TakeJournal();
  a->OnPointerClick(Pointer());
  EXPECT_TRUE(a->get_isOn());
  EXPECT_EQ(TakeJournal(), (Strings{"A:true"}));
  group->set_allowSwitchOff(true);
  a->OnPointerClick(Pointer());
  EXPECT_FALSE(a->get_isOn());
  EXPECT_FALSE(group->AnyOn());
  a->set_isOn(true);
  group->set_allowSwitchOff(false);
  group->TurnAllOff();
  EXPECT_FALSE(group->AnyOn());
  EXPECT_FALSE(group->get_allowSwitchOff()) << "restored";
}

TEST_F(UIToggles, ClicksNeedTheLeftButtonAndAnInteractableToggle) {
  UIC::Toggle* t = Noted("T", nullptr, false);
  t->OnPointerClick(Pointer(ES::UIPointerButton::Right));
  EXPECT_FALSE(t->get_isOn());
  t->set_interactable(false);
  t->OnPointerClick(Pointer());
  t->OnSubmit(Pointer());
  EXPECT_FALSE(t->get_isOn());
  t->set_interactable(true);
  t->OnSubmit(Pointer());
  EXPECT_TRUE(t->get_isOn());
}

TEST_F(UIToggles, TheGraphicShowsTheState) {
  UIC::Toggle* t = Noted("T", nullptr, false);
  auto* check = Add<UIC::Image>(Wrapped(Element("Check")));
  t->graphic = check;
  t->toggleTransition = UIC::UIToggleTransition::None;
  t->set_isOn(true);
  EXPECT_EQ(check->get_canvasRenderer()->GetColor().a, 1.0f);
  t->set_isOn(false);
  EXPECT_EQ(check->get_canvasRenderer()->GetColor().a, 0.0f) << "None jumps";
  t->toggleTransition = UIC::UIToggleTransition::Fade;
  Step(0.0);
  t->set_isOn(true);
  Step(0.05);
  const float half = check->get_canvasRenderer()->GetColor().a;
  EXPECT_GT(half, 0.0f);
  EXPECT_LT(half, 1.0f);
  Step(0.06);
  EXPECT_EQ(check->get_canvasRenderer()->GetColor().a, 1.0f);
}

TEST_F(UIToggles, AnAnimatedGraphicIsBroughtBackToTheState) {
  UIC::Toggle* t = Noted("T", nullptr, false);
  auto* check = Add<UIC::Image>(Wrapped(Element("Check")));
  t->graphic = check;
  t->toggleTransition = UIC::UIToggleTransition::None;
  t->set_isOn(true);
  TakeJournal();
  check->get_canvasRenderer()->SetColor(VE::Color{1, 1, 1, 0});  // an animation hid the check
  t->OnDidApplyAnimationProperties();
  EXPECT_TRUE(t->get_isOn());
  EXPECT_EQ(TakeJournal(), (Strings{"T:true"})) << "the state it had, raised again";
  EXPECT_EQ(check->get_canvasRenderer()->GetColor().a, 1.0f);
  t->OnDidApplyAnimationProperties();
  EXPECT_TRUE(TakeJournal().empty()) << "graphic and state agree: nothing";
}

TEST_F(UIToggles, MovingAnOnToggleToAnotherGroupTurnsItsOthersOff) {
  UIC::ToggleGroup* first = Group();
  UIC::ToggleGroup* second = Group();
  UIC::Toggle* a = Noted("A", first, true);
  UIC::Toggle* b = Noted("B", second, true);
  TakeJournal();
  a->set_group(second);
  EXPECT_EQ(first->ToggleCount(), 0);
  EXPECT_EQ(second->ToggleCount(), 2);
  EXPECT_FALSE(b->get_isOn());
  EXPECT_EQ(TakeJournal(), (Strings{"B:false"}));
}

TEST_F(UIToggles, ReEnablingMovesAToggleToTheEndOfItsGroup) {
  UIC::ToggleGroup* group = Group();
  UIC::Toggle* a = Noted("A", group, false);
  UIC::Toggle* b = Noted("B", group, false);
  ASSERT_EQ(group->ToggleAt(0), a);
  a->set_enabled(false);
  EXPECT_EQ(group->ToggleCount(), 1);
  EXPECT_EQ(a->get_group(), group) << "still refers to it";
  a->set_enabled(true);
  EXPECT_EQ(group->ToggleAt(0), b);
  EXPECT_EQ(group->ToggleAt(1), a);
}

TEST_F(UIToggles, TurnOffOthersRefusesATogglesNotInTheGroup) {
  UIC::ToggleGroup* group = Group();
  UIC::Toggle* stranger = Noted("Stranger", nullptr, false);
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { group->TurnOffOthers(stranger); }));
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { group->TurnOffOthers(nullptr); }));
}

TEST_F(UIToggles, TogglesOnWalksTheOnesThatAreOn) {
  UIC::ToggleGroup* group = Group();
  group->set_allowSwitchOff(true);
  Noted("A", group, false);
  UIC::Toggle* b = Noted("B", group, true);
  System::Collections::IEnumerator* walk = group->TogglesOn();
  ASSERT_TRUE(walk->MoveNext());
  EXPECT_EQ(walk->get_Current(), reinterpret_cast<ManagedObject*>(b));
  EXPECT_FALSE(walk->MoveNext());
}

}  // namespace
