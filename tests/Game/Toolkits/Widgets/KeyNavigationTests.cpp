// Keyboard and controller use of screens: navigation stops found by direction and cone, one
// step a frame, Tab order, the controller's first object; key bindings with their modifier
// conditions and text form; and the small members of the progress bar and the popup list.
#include <set>
#include <string>

#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Input/UIKeyNavigation.h"
#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
#include "Game/Toolkits/Widgets/Interaction/UIProgressBar.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Physics.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"
#include "tests/Game/Toolkits/Widgets/Fuzz/WidgetFuzzEntries.h"
#include "tests/Game/Toolkits/Widgets/InputTestClasses.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/LogCapture.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UICamera;
using Tarq::UIKeyBinding;
using Tarq::UIKeyNavigation;
using WidgetToolkitTests::EventRecorder;

// Stands in for the keyboard: the three key delegates installed in SetUp read m_Held, m_Down and
// m_Up, so a test plays a frame by setting these and then calling Update or OnKey itself. A value
// of -1 in m_Down or m_Up means that no key went down or up.
class KeyNavigationTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    InstallManager<PhysicsManager>(kPhysicsManagerSlot);
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = TestScreen::width;
      height = TestScreen::height;
      return true;
    });
    // Must run before the camera is made: it clears cameraList, which would otherwise lose the new
    // UICamera again.
    Reset();
    auto* object = RuntimeApi::New<VE::GameObject>(S("Eye"));
    VE::Camera* camera = object->AddComponentGeneric<VE::Camera>();
    camera->set_orthographic(true);
    // The orthographic size is half the view's height, so with the screen height halved here one
    // world unit covers one pixel.
    camera->set_orthographicSize(float(TestScreen::height) / 2.0f);
    // The near plane lies behind the camera because the stops share its depth: at z = 0 they would
    // be cut off by a positive near plane.
    camera->set_nearClipPlane(-100.0f);
    camera->set_farClipPlane(100.0f);
    m_Eye = object->AddComponentGeneric<UICamera>();
    // Enables by hand only when adding the component has not already registered it, so the camera
    // is not enabled twice. NewStop and the binding test use the same guard.
    if (!UICamera::cameraList->Contains(m_Eye)) m_Eye->OnEnable();
    // The three delegates capture this fixture, so they must not outlive it. TearDown calls Reset,
    // which puts the default queries back.
    UICamera::keyHeldQuery =
        System::MakeCallableDelegate<UICamera::KeyQuery>([this](int32_t key) { return m_Held.count(key) > 0; });
    UICamera::keyDownQuery =
        System::MakeCallableDelegate<UICamera::KeyQuery>([this](int32_t key) { return key == m_Down; });
    UICamera::keyUpQuery =
        System::MakeCallableDelegate<UICamera::KeyQuery>([this](int32_t key) { return key == m_Up; });
    EventRecorder::eventLog = S("");
  }
  void TearDown() override {
    Reset();
    SetCameraScreenSizeQuery(nullptr);
    DrawingTest::TearDown();
  }
  // Puts back the static state that the widgets share across tests. It runs before and after each
  // test, so neither a leftover from an earlier test nor one from this test can change a result.
  static void Reset() {
    UICamera::cameraList->Clear();
    UIKeyNavigation::activeNavigations->Clear();
    UIKeyBinding::activeBindings->Clear();
    // No real frame has the number -1, so the next navigation step is accepted. Tests write the
    // same value to act as if a new frame had begun.
    UIKeyNavigation::lastHandledFrame = -1;
    UICamera::hovered = nullptr;
    UICamera::selected = nullptr;
    UICamera::currentPointer = nullptr;
    UICamera::currentEventCamera = nullptr;
    UICamera::currentRenderCamera = nullptr;
    // Fresh pointer objects, here and for the three mouse pointers, drop whatever object the old
    // ones still referred to.
    UICamera::controllerPointer = RuntimeApi::New<UICamera::MouseOrTouch>();
    for (size_t i = 0; i < 3; ++i) (*UICamera::mousePointers)[i] = RuntimeApi::New<UICamera::MouseOrTouch>();
    UICamera::keyHeldQuery = MakeDelegate<UICamera::KeyQuery, &UICamera::DefaultKeyHeld>(nullptr);
    UICamera::keyDownQuery = MakeDelegate<UICamera::KeyQuery, &UICamera::DefaultKeyDown>(nullptr);
    UICamera::keyUpQuery = MakeDelegate<UICamera::KeyQuery, &UICamera::DefaultKeyUp>(nullptr);
    UICamera::selectionHasInputFlag = false;
    UICamera::SetControlScheme(UICamera::ControlScheme::Touch);
    Tarq::UIPopupList::current = nullptr;
    Tarq::UIPopupList::dropDown = nullptr;
    Tarq::UIPopupList::closingEndTime = 0.0f;
  }
  /// A navigation stop with a 50-pixel box at world (x, y), which is screen offset (x, y).
  static UIKeyNavigation* NewStop(const char* name, float x, float y) {
    // The collider is what makes the stop eligible for the search, and the EventRecorder writes
    // the events sent to the object into the shared eventLog.
    auto* object = RuntimeApi::New<VE::GameObject>(S(name));
    object->get_transform()->set_position(VE::Vector3{x, y, 0.0f});
    object->AddComponentGeneric<VE::BoxCollider>()->set_size(VE::Vector3{50, 50, 1});
    object->AddComponentGeneric<EventRecorder>();
    auto* stop = object->AddComponentGeneric<UIKeyNavigation>();
    if (!UIKeyNavigation::activeNavigations->Contains(stop)) stop->OnEnable();
    return stop;
  }
  static std::string Log() { return RuntimeApi::StringToUTF8(EventRecorder::eventLog); }
  static VE::GameObject* Hovered() { return UICamera::GetHoveredObject(); }

  UICamera* m_Eye = nullptr;
  std::set<int32_t> m_Held;
  int32_t m_Down = -1, m_Up = -1;
};

TEST_F(KeyNavigationTest, DirectionsFindTheNearestStopInsideTheCone) {
  UIKeyNavigation* first = NewStop("First", -100, 0);
  UIKeyNavigation* middle = NewStop("Middle", 0, 0);
  UIKeyNavigation* last = NewStop("Last", 100, 0);
  UIKeyNavigation* above = NewStop("Above", 0, 100);
  // Middle is 100 away and Last 200, both straight to the right, so the nearer one wins. Above
  // lies at offset (100, 100), on the cone's edge, but is farther at about 141.
  EXPECT_EQ(first->FindRight(), middle->get_gameObject());
  EXPECT_EQ(middle->FindUp(), above->get_gameObject());
  EXPECT_EQ(last->FindRight(), nullptr) << "nothing within 45 degrees";
  // First and Last lie on the edges of the downward cone at a distance of about 141; Middle is
  // straight below at 100.
  EXPECT_EQ(above->FindDown(), middle->get_gameObject());
  // Vertical only: sideways moves follow explicit links alone.
  middle->constraint = UIKeyNavigation::Constraint::VerticalOnly;
  EXPECT_EQ(middle->FindLeft(), nullptr);
  // An explicit link is followed even though the constraint rules out searching in that direction.
  middle->leftTarget = first->get_gameObject();
  EXPECT_EQ(middle->FindLeft(), first->get_gameObject());
  // A stop without an enabled collider is not searched for.
  above->get_gameObject()->GetComponentGeneric<VE::BoxCollider>()->set_enabled(false);
  // Seen from First, Above sits at offset (100, 100), on the edge of the upward cone, which counts
  // as inside. The disabled collider is therefore what leaves the search empty.
  EXPECT_EQ(first->FindUp(), nullptr);
}

TEST_F(KeyNavigationTest, TheConeEdgeIsADotOf0707) {
  UIKeyNavigation* origin = NewStop("Origin", 0, 0);
  struct Case {
    float y;
    bool found;
  };
  // (100, 100) is a dot of 0.70711 with the right direction; (100, 100.06) is 0.70689.
  for (const Case& c : {Case{100.0f, true}, Case{100.06f, false}}) {
    UIKeyNavigation* candidate = NewStop("Candidate", 100, c.y);
    EXPECT_EQ(origin->FindRight() == candidate->get_gameObject(), c.found) << c.y;
    // Takes this candidate out of the search. If it stayed, the one at y = 100 would be nearer in
    // the second round (141.42 against 141.46) and would be returned instead, so the comparison
    // would be false whatever the cone did with the new one.
    candidate->OnDisable();
  }
}

TEST_F(KeyNavigationTest, NavigationAndTabMoveTheHoverOnceAFrame) {
  UIKeyNavigation* first = NewStop("First", -100, 0);
  UIKeyNavigation* middle = NewStop("Middle", 0, 0);
  NewStop("Last", 100, 0);
  // Code 275 steps to the right, from First at x = -100 to Middle at x = 0.
  first->OnNavigate(275);
  EXPECT_EQ(Hovered(), middle->get_gameObject());
  EXPECT_EQ(UICamera::controllerPointer->currentObject, middle->get_gameObject())
      << "a stop hovered becomes the controller's";
  // Last would be the next stop to the right, but the whole test runs within one engine frame and
  // the step above has already used it up.
  middle->OnNavigate(275);
  EXPECT_EQ(Hovered(), middle->get_gameObject()) << "a second step in the same frame is dropped";
  // Tab goes right first, Shift+Tab left first, both marking the controller scheme.
  UIKeyNavigation::lastHandledFrame = -1;
  // From Middle, the stop to the right is Last. Reset left the scheme at Touch, so the Controller
  // scheme checked below comes from this key.
  middle->OnKey(9);
  EXPECT_EQ(RuntimeApi::StringToUTF8(Hovered()->get_name()), "Last");
  EXPECT_EQ(UICamera::GetControlScheme(), UICamera::ControlScheme::Controller);
  UIKeyNavigation::lastHandledFrame = -1;
  // With Shift held the same key looks left first, where First is Middle's neighbour.
  m_Held = {304};
  middle->OnKey(9);
  EXPECT_EQ(Hovered(), first->get_gameObject());
  // While a popup list is open, arrows do nothing.
  m_Held.clear();
  // Frees the frame again, so that the open list and not the one-step limit is what stops the move
  // below.
  UIKeyNavigation::lastHandledFrame = -1;
  // Both statics are set because a list without a drop-down counts as open only until its closing
  // end time. Without the list, the arrow would move the hover from First to Middle.
  Tarq::UIPopupList::current = first->get_gameObject()->AddComponentGeneric<Tarq::UIPopupList>();
  Tarq::UIPopupList::dropDown = first->get_gameObject();
  first->OnNavigate(275);
  EXPECT_EQ(Hovered(), first->get_gameObject());
}

TEST_F(KeyNavigationTest, TheControllerStartsOnTheStopMarkedForStart) {
  NewStop("Plain", -100, 0);
  UIKeyNavigation* marked = NewStop("Marked", 100, 0);
  // Marked was created second, so simply taking the first registered stop would give Plain and
  // fail.
  marked->selectOnStart = true;
  UICamera::SetControlScheme(UICamera::ControlScheme::Controller);
  UICamera::currentEventCamera = m_Eye;
  EXPECT_EQ(UICamera::GetControllerObject(), marked->get_gameObject());
  // Asking for the controller's object also hovers it; the getter has this side effect.
  EXPECT_EQ(Hovered(), marked->get_gameObject());
  // Without a current event camera the selection stands in.
  UICamera::currentEventCamera = nullptr;
  // The remembered object is cleared so that the fallback is reached. Reset left the selection
  // null, so the fallback yields null as well.
  UICamera::controllerPointer->currentObject = nullptr;
  EXPECT_EQ(UICamera::GetControllerObject(), nullptr);
}

TEST_F(KeyNavigationTest, BindingsPressAndClickUnderTheirModifier) {
  UIKeyNavigation* stop = NewStop("B", 0, 0);
  auto* binding = stop->get_gameObject()->AddComponentGeneric<UIKeyBinding>();
  binding->boundKey = 97;
  binding->modifier = UIKeyBinding::Modifier::NoModifier;
  // Shift held: a binding without modifiers stays silent.
  m_Held = {304};
  // A key stroke takes two updates: one with the key going down, then one with it going up. Both
  // are played here, so neither the press nor the click may slip past the modifier check.
  m_Down = 97;
  binding->Update();
  m_Down = -1;
  m_Up = 97;
  binding->Update();
  EXPECT_EQ(Log(), "");
  // Any modifiers: the key presses and clicks.
  binding->modifier = UIKeyBinding::Modifier::AnyModifiers;
  m_Up = -1;
  m_Down = 97;
  binding->Update();
  m_Down = -1;
  m_Up = 97;
  binding->Update();
  // The order matters: the release is sent before the click.
  EXPECT_EQ(Log(), "OnPress(true) to B\nOnPress(false) to B\nOnClick to B\n");
  // A release never preceded by a press the binding saw sends nothing.
  EventRecorder::eventLog = S("");
  // m_Up is still 97, so this update sees a second release. The binding used up its press in the
  // update before and must not click again.
  binding->Update();
  EXPECT_EQ(Log(), "");
  // Select-or-hover without an input field hovers the object on release.
  binding->action = UIKeyBinding::Action::SelectOrHover;
  // The old release has to be cleared first, or the press and the release would fall into the same
  // update.
  m_Up = -1;
  m_Down = 97;
  binding->Update();
  m_Down = -1;
  m_Up = 97;
  binding->Update();
  EXPECT_EQ(Hovered(), stop->get_gameObject());
  if (!UIKeyBinding::activeBindings->Contains(binding)) binding->OnEnable();
  // The lookup goes through activeBindings, which is why the binding is registered just above.
  EXPECT_TRUE(UIKeyBinding::IsKeyBound(97));
  EXPECT_FALSE(UIKeyBinding::IsKeyBound(98));
}

// Damaged data can store a bound key the input refuses, or a modifier or action out of range:
// when the binding wakes each is held to a new binding's value with one line.
TEST_F(KeyNavigationTest, DamagedStoredBindingsAreHeldToANewBindingsValuesWithOneLineEach) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Damaged"));
  auto* binding = object->AddComponentGeneric<UIKeyBinding>();
  // The fields are written directly and Awake is called by hand afterwards, which puts the damaged
  // values in place before the check runs, as loading stored data would.
  binding->boundKey = 1000;
  binding->modifier = UIKeyBinding::Modifier(5);
  binding->action = UIKeyBinding::Action(-1);
  LogCapture log;
  binding->Awake();
  EXPECT_EQ(binding->boundKey, 0);
  EXPECT_EQ(binding->modifier, UIKeyBinding::Modifier::AnyModifiers);
  EXPECT_EQ(binding->action, UIKeyBinding::Action::SendPressAndClick);
  // Each message must appear exactly once. The 0 it names is the number of the default:
  // AnyModifiers for the modifier and SendPressAndClick for the action.
  for (const char* line : {"Tarq.UIKeyBinding on Damaged holds the invalid boundKey 1000: 0 is used",
                           "Tarq.UIKeyBinding on Damaged holds the invalid modifier 5: 0 is used",
                           "Tarq.UIKeyBinding on Damaged holds the invalid action -1: 0 is used"})
    EXPECT_EQ(log.Count(line), 1u) << line;
  binding->boundKey = 97;
  binding->modifier = UIKeyBinding::Modifier::NoModifier;
  binding->action = UIKeyBinding::Action::Both;
  binding->Awake();
  EXPECT_EQ(binding->boundKey, 97) << "values in range are kept";
  EXPECT_EQ(binding->modifier, UIKeyBinding::Modifier::NoModifier);
  EXPECT_EQ(binding->action, UIKeyBinding::Action::Both);
  // The total is still three after the second Awake, so values in range log nothing.
  EXPECT_EQ(log.Count("holds the invalid"), 3u);
}

TEST_F(KeyNavigationTest, BindingTextsRoundTrip) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Binding"));
  auto* binding = object->AddComponentGeneric<UIKeyBinding>();
  binding->boundKey = 97;
  binding->modifier = UIKeyBinding::Modifier::Control;
  EXPECT_EQ(Text(binding->ToString()), "Control+A");
  EXPECT_EQ(Text(binding->GetCaption()), "C+A");
  binding->modifier = UIKeyBinding::Modifier::NoModifier;
  // Each joystick has 20 buttons, and the codes follow 330 + 20 * joystick + button: 330 + 20 + 1
  // = 351 here. JoystickButton3, with no joystick number, is 330 + 3 = 333, and Joystick8Button19
  // is 330 + 160 + 19 = 509.
  binding->boundKey = 351;
  EXPECT_EQ(Text(binding->ToString()), "Joystick1Button1");
  struct Case {
    const char* text;
    bool ok;
    int32_t key;
    UIKeyBinding::Modifier modifier;
  };
  // A refused text still writes both outputs. The key becomes 0, while a modifier that was read
  // before the failure is kept: "Alt+Nothing" leaves Alt, but "Nothing+A" leaves NoModifier.
  const Case cases[] = {
      {"Control+A", true, 97, UIKeyBinding::Modifier::Control},
      {"F5", true, 286, UIKeyBinding::Modifier::NoModifier},
      {"Shift+JoystickButton3", true, 333, UIKeyBinding::Modifier::Shift},
      {"Joystick8Button19", true, 509, UIKeyBinding::Modifier::NoModifier},
      {"Nothing+A", false, 0, UIKeyBinding::Modifier::NoModifier},
      {"Alt+Nothing", false, 0, UIKeyBinding::Modifier::Alt},
      {"Joystick9Button0", false, 0, UIKeyBinding::Modifier::NoModifier},
      {"", false, 0, UIKeyBinding::Modifier::NoModifier},
  };
  for (const Case& c : cases) {
    // The starting values appear in no row's expected result, so an output that the parser failed
    // to write would show up.
    int32_t key = -1;
    UIKeyBinding::Modifier modifier = UIKeyBinding::Modifier::AnyModifiers;
    EXPECT_EQ(UIKeyBinding::ParseBinding(S(c.text), key, modifier), c.ok) << c.text;
    EXPECT_EQ(key, c.key) << c.text;
    EXPECT_EQ(modifier, c.modifier) << c.text;
  }
  int32_t key = -1;
  // Starts at Alt so that the reset to NoModifier on a null text can be seen.
  UIKeyBinding::Modifier modifier = UIKeyBinding::Modifier::Alt;
  EXPECT_FALSE(UIKeyBinding::ParseBinding(nullptr, key, modifier));
  EXPECT_EQ(modifier, UIKeyBinding::Modifier::NoModifier);
}

TEST_F(KeyNavigationTest, LegacyLinksMoveToObjectsOnEnable) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Old"));
  auto* keys = object->AddComponentGeneric<Tarq::UIButtonKeys>();
  auto* other = RuntimeApi::New<VE::GameObject>(S("Other"))->AddComponentGeneric<Tarq::UIButtonKeys>();
  // The up direction has an old link and no target, so it is converted. The down direction has
  // both, so the target wins and the old link is left alone.
  keys->legacyUp = other;
  keys->downTarget = object;
  keys->legacyDown = other;
  keys->OnEnable();
  EXPECT_EQ(keys->upTarget, other->get_gameObject());
  EXPECT_EQ(keys->legacyUp, nullptr);
  EXPECT_EQ(keys->downTarget, object) << "a set target keeps its link";
  EXPECT_EQ(keys->legacyDown, other);
  // Converting the links does not replace the normal enabling: the component is registered as a
  // stop too.
  EXPECT_TRUE(UIKeyNavigation::activeNavigations->Contains(keys));
}

TEST_F(KeyNavigationTest, SteppedBarsAndTheClosingPopup) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Bar"));
  auto* bar = object->AddComponentGeneric<Tarq::UIProgressBar>();
  struct Case {
    int32_t steps;
    float raw, value;
  };
  // With n steps, n of 2 or more, the value is round(raw * (n - 1)) / (n - 1). For 3 steps, 0.3
  // gives 0.6, rounded to 1, so 0.5; 0.25 gives exactly 0.5, and the half goes to the even 0. For
  // 5 steps, 0.6 gives 2.4, rounded to 2, so 0.5. With 0 or 1 step the raw value passes through,
  // which also avoids dividing by zero.
  for (const Case& c :
       {Case{3, 0.3f, 0.5f}, Case{3, 0.25f, 0.0f}, Case{5, 0.6f, 0.5f}, Case{0, 0.3f, 0.3f}, Case{1, 0.7f, 0.7f}}) {
    bar->numberOfSteps = c.steps;
    bar->rawValue = c.raw;
    EXPECT_EQ(bar->GetValue(), c.value) << c.steps << " " << c.raw;
  }
  EXPECT_FALSE(Tarq::UIPopupList::IsOpen());
  auto* popup = object->AddComponentGeneric<Tarq::UIPopupList>();
  // dropDown is still null from Reset, so from here on the end time alone decides.
  Tarq::UIPopupList::current = popup;
  // Closed drop-down: open until the closing animation's end time.
  Tarq::UIPopupList::closingEndTime = VE::Time::get_unscaledTime() + 0.5f;
  EXPECT_TRUE(Tarq::UIPopupList::IsOpen());
  // An end time equal to the current time already counts as closed.
  Tarq::UIPopupList::closingEndTime = VE::Time::get_unscaledTime();
  EXPECT_FALSE(Tarq::UIPopupList::IsOpen());
}

TEST_F(KeyNavigationTest, SpriteNamesRaiseTheChangedFlagOnlyWhenTheyChange) {
  auto* sprite = RuntimeApi::New<VE::GameObject>(S("Sprite"))->AddComponentGeneric<Tarq::UISprite>();
  struct Case {
    const char* name;  // null for none
    bool changes;
    const char* stored;
  };
  // The rows run in order on one sprite, so each depends on the name stored by the row before.
  // Null and the empty name count as the same, while "star" and "Star" differ.
  const Case cases[] = {{"", false, ""},        {nullptr, false, ""}, {"star", true, "star"}, {"star", false, "star"},
                        {"Star", true, "Star"}, {nullptr, true, ""},  {"", false, ""}};
  for (const Case& c : cases) {
    // Both flags are set to their unchanged state before each call, so that what is read
    // afterwards comes from this call alone.
    sprite->changed = false;
    sprite->spriteResolved = true;
    sprite->SetSpriteName(c.name ? S(c.name) : nullptr);
    EXPECT_EQ(sprite->changed, c.changes) << (c.name ? c.name : "none");
    EXPECT_EQ(sprite->spriteResolved, !c.changes) << "a change drops the looked-up entry";
    ManagedString* stored = sprite->GetSpriteName();
    EXPECT_EQ(stored ? Text(stored) : std::string(), std::string(c.stored)) << (c.name ? c.name : "none");
  }
}

TEST_F(KeyNavigationTest, KeptBindingTextsParseOrRefuseWithoutHarm) {
  size_t accepted = 0;
  ReplayFuzzCorpus(std::string(VELTO_WIDGETS_FUZZ_DIR) + "/key_binding_corpus",
                   [&accepted](const uint8_t* data, size_t size) {
                     bool parsed = false;
                     // Two separate results: the return value tells whether the input was handled
                     // soundly and goes back to the replay, while parsed tells whether the text
                     // was accepted as a binding.
                     const bool sound = widgets_fuzz::FuzzKeyBinding(data, size, &parsed);
                     accepted += parsed;
                     return sound;
                   });
  // Guards against a replay that passes merely because nearly all inputs are refused at the start
  // of parsing.
  EXPECT_GE(accepted, 10u) << "the corpus reaches the round trip";
}

}  // namespace
}  // namespace widget_toolkit_tests
