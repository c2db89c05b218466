// Toggles: radio groups and the order their listeners hear of a change, the value's guards
// (groups, validator, right clicks, colliders), the widget fade and tween groups that show the
// state, the legacy message, and the toggled components and objects.
#include <string>

#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Toolkits/Widgets/Interaction/UIToggle.h"
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"
#include "tests/Game/Toolkits/Widgets/InteractionTestSupport.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestClasses.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UIToggle;

// Checks how a toggle's value changes and who hears of it. Calls go through SetValue, directly or
// by way of OnClick; once started, the toggle first asks its guards, then turns off the others of
// its group, and then shows the state and tells its listeners. The list of toggles and the current
// toggle are static, so the fixture empties both around each test. Fields such as the group and
// the start state are set before Start, which reads them and reports the first state.
class ToggleTest : public InteractionTest {
 protected:
  void SetUp() override {
    InteractionTest::SetUp();
    // Tests reuse group numbers, so a toggle left in the list by another test could be found as
    // the active one of a group here.
    UIToggle::all->Clear();
    UIToggle::current = nullptr;
  }
  void TearDown() override {
    UIToggle::all->Clear();
    UIToggle::current = nullptr;
    InteractionTest::TearDown();
  }
  /// A toggle on a collider object, in `group`, with `startsActive`, not yet started.
  static UIToggle* NewToggle(const char* name, int32_t group = 0, bool startsActive = false) {
    // The collider matters: a click is ignored when it is disabled.
    auto* toggle = NewColliderObject(name)->AddComponentGeneric<UIToggle>();
    toggle->group = group;
    toggle->startsActive = startsActive;
    return toggle;
  }
  /// A listener on the toggle's change list writing "name:current=value" for each run.
  void Listen(UIToggle* toggle, const char* name) {
    // The listener keeps a pointer to the log and its own copy of the label, so the name passed in
    // need not outlive this call. The log itself lives as long as the fixture.
    std::string* log = &m_Log;
    std::string label = name;
    Tarq::EventDelegate::Add(
        toggle->onChange, System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([log, label] {
          // Read when the listener runs, not when it is added. The entry therefore shows which
          // toggle is announced as current at that moment.
          UIToggle* current = UIToggle::current;
          *log += label + ":" + (current ? Text(current->get_gameObject()->get_name()) : std::string("none")) + "=" +
                  (current && current->GetValue() ? "on" : "off") + " ";
        }));
  }
  std::string m_Log;
};

TEST_F(ToggleTest, ClickingTheSecondOfThreeRunsTheFirstsListenersThenTheSeconds) {
  UIToggle* toggles[] = {NewToggle("A", 1, true), NewToggle("B", 1), NewToggle("C", 1)};
  // The listeners are added after this, so the reports made by Start stay out of the log.
  for (UIToggle* t : toggles) t->Start();
  EXPECT_TRUE(toggles[0]->GetValue());
  EXPECT_EQ(UIToggle::GetActiveToggle(1), toggles[0]);
  Listen(toggles[0], "a");
  Listen(toggles[1], "b");
  Listen(toggles[2], "c");
  // The pointer ids are mouse buttons here: -1 is left, -2 right and -3 middle.
  Tarq::UICamera::currentPointerId = -1;
  toggles[1]->OnClick();
  // The old choice is reported first, and at that point it is already off. A listener of the new
  // one can rely on the rest of the group being settled.
  EXPECT_EQ(m_Log, "a:A=off b:B=on ");
  EXPECT_FALSE(toggles[0]->GetValue());
  EXPECT_TRUE(toggles[1]->GetValue());
  EXPECT_FALSE(toggles[2]->GetValue());
  EXPECT_EQ(UIToggle::GetActiveToggle(1), toggles[1]);
  EXPECT_EQ(static_cast<UIToggle*>(UIToggle::current), nullptr);
  // Clicking the one that is on cannot turn the group off, unless an empty choice is allowed.
  m_Log.clear();
  toggles[1]->OnClick();
  // Setting the value directly is held back like the click: the refusal belongs to the value, not
  // to the input.
  toggles[1]->SetValue(false);
  EXPECT_TRUE(toggles[1]->GetValue());
  EXPECT_EQ(m_Log, "");
  // With this the group may be left without a choice, and the search for its active toggle then
  // gives null.
  toggles[1]->optionCanBeNone = true;
  toggles[1]->SetValue(false);
  EXPECT_FALSE(toggles[1]->GetValue());
  EXPECT_EQ(UIToggle::GetActiveToggle(1), nullptr);
}

TEST_F(ToggleTest, StartShowsTheInitialStateAndTellsTheListeners) {
  UIToggle* toggle = NewToggle("A", 0, false);
  toggle->SetValue(true);  // before Start only the start value is stored
  EXPECT_TRUE(toggle->startsActive);
  Listen(toggle, "a");
  toggle->Start();
  // Start reports the state even though no one changed it afterwards, so listeners need no
  // separate first update.
  EXPECT_EQ(m_Log, "a:A=on ");
  UIToggle* legacy = NewToggle("L");
  // The older setting is turned into the start state once and then cleared, so it cannot act a
  // second time.
  legacy->legacyStartsChecked = true;
  legacy->Start();
  EXPECT_TRUE(legacy->GetValue());
  EXPECT_FALSE(legacy->legacyStartsChecked);
}

TEST_F(ToggleTest, ValidatorRightClickAndDisabledColliderKeepTheState) {
  UIToggle* toggle = NewToggle("A");
  toggle->Start();
  Listen(toggle, "a");
  // The validator gets the wanted value and answers whether it may be taken: this one refuses on
  // and allows off. A refusal leaves both the value and the listeners untouched.
  toggle->validator = System::MakeCallableDelegate<UIToggle::Validator>([](bool choice) { return !choice; });
  toggle->SetValue(true);
  EXPECT_FALSE(toggle->GetValue());
  EXPECT_EQ(m_Log, "");
  toggle->validator = nullptr;
  Tarq::UICamera::currentPointerId = -2;
  toggle->OnClick();
  EXPECT_FALSE(toggle->GetValue()) << "a right click does not toggle";
  Tarq::UICamera::currentPointerId = -3;
  toggle->OnClick();
  EXPECT_TRUE(toggle->GetValue()) << "a middle click does";
  // The toggle is on by now, so a click that got through would turn it off.
  toggle->get_gameObject()->GetComponentGeneric<VE::Collider>()->set_enabled(false);
  toggle->OnClick();
  EXPECT_TRUE(toggle->GetValue());
  EXPECT_FALSE(toggle->IsColliderEnabled());
}

TEST_F(ToggleTest, ADisabledToggleIsNeitherTurnedOffNorFound) {
  UIToggle* first = NewToggle("A", 3, true);
  UIToggle* second = NewToggle("B", 3);
  first->Start();
  second->Start();
  // Disabling takes the toggle out of its group's reach without changing its value. Both can
  // therefore be on at the end, but only the enabled one is found.
  first->set_enabled(false);
  EXPECT_EQ(UIToggle::GetActiveToggle(3), nullptr);
  second->SetValue(true);
  EXPECT_TRUE(first->GetValue());
  EXPECT_EQ(UIToggle::GetActiveToggle(3), second);
  // A toggle not started yet is on only when it starts so.
  NewToggle("D", 4);
  EXPECT_EQ(UIToggle::GetActiveToggle(4), nullptr);
  // Before Start the search goes by the start state, so a group has an answer even while its
  // toggles are still waiting to start.
  UIToggle* early = NewToggle("E", 4, true);
  EXPECT_EQ(UIToggle::GetActiveToggle(4), early);
}

TEST_F(ToggleTest, TheWidgetFadesWithTheStateAndShowsAtOnceBeforeStart) {
  UIToggle* toggle = NewToggle("A", 0, true);
  auto* mark = NewTexture(toggle->get_transform(), nullptr);
  toggle->activeWidget = mark;
  toggle->Start();
  EXPECT_FLOAT_EQ(mark->get_alpha(), 1.0f) << "the start is shown at once";
  EXPECT_EQ(mark->get_gameObject()->GetComponentGeneric<Tarq::TweenAlpha>(), nullptr);
  // After Start a change fades over 0.15 seconds. The tween is added to the widget's object when
  // it is first needed, which is why there was none before.
  toggle->SetValue(false);
  auto* fade = mark->get_gameObject()->GetComponentGeneric<Tarq::TweenAlpha>();
  ASSERT_NE(fade, nullptr);
  EXPECT_FLOAT_EQ(fade->duration, 0.15f);
  EXPECT_FLOAT_EQ(fade->to, 0.0f);
  // Instant changes skip the fade, so the alpha can be read right after the call. Inverted, the
  // state on stands for an alpha of 0.
  toggle->instantTween = true;
  toggle->invertWidget = true;
  toggle->SetValue(true);
  EXPECT_FLOAT_EQ(mark->get_alpha(), 0.0f) << "inverted: on fades the widget out";
}

TEST_F(ToggleTest, InstantTweenPlaysATweenGroupAndSetsItsEndFactor) {
  UIToggle* toggle = NewToggle("A");
  auto* holder = RuntimeApi::New<VE::GameObject>(S("Tweens"));
  auto* child = RuntimeApi::New<VE::GameObject>(S("Child"));
  // Only the first tween is given to the toggle. The second sits on a child, so it plays only if
  // the search goes down from the first one's object.
  child->get_transform()->SetParent(holder->get_transform(), false);
  auto* first = holder->AddComponentGeneric<Tarq::TweenScale>();
  auto* second = child->AddComponentGeneric<Tarq::TweenAlpha>();
  auto* stranger = child->AddComponentGeneric<Tarq::TweenPosition>();
  for (Tarq::UITweenBase* t : {static_cast<Tarq::UITweenBase*>(first), static_cast<Tarq::UITweenBase*>(second),
                               static_cast<Tarq::UITweenBase*>(stranger)}) {
    t->group = 2;
    t->set_enabled(false);
  }
  // On the same object as the second tween but in another group, so it must stay disabled.
  stranger->group = 5;
  child->SetActive(false);  // inactive tweens play too
  toggle->activeTween = first;
  toggle->Start();
  toggle->instantTween = true;
  // Instant play still enables the tweens and sets their direction, but moves the factor straight
  // to the end: 1 going forward, 0 going back.
  toggle->SetValue(true);
  EXPECT_TRUE(first->get_enabled());
  EXPECT_TRUE(second->get_enabled());
  EXPECT_FALSE(stranger->get_enabled());
  EXPECT_FLOAT_EQ(first->GetFactor(), 1.0f);
  EXPECT_FLOAT_EQ(second->GetFactor(), 1.0f);
  EXPECT_EQ(first->GetDirection(), 1);
  toggle->SetValue(false);
  EXPECT_FLOAT_EQ(first->GetFactor(), 0.0f);
  EXPECT_EQ(first->GetDirection(), -1);
  // Animated: the tween of group 0 plays from where it is.
  first->group = 0;
  toggle->instantTween = false;
  // Partway, with the direction still backward from the last change. Playing on from 0.25 instead
  // of restarting keeps a quick change of mind from making the animation jump.
  first->SetFactor(0.25f);
  toggle->SetValue(true);
  EXPECT_FLOAT_EQ(first->GetFactor(), 0.25f);
  EXPECT_EQ(first->GetDirection(), 1);
}

TEST_F(ToggleTest, WithoutListenersTheLegacyReceiverGetsTheState) {
  UIToggle* toggle = NewToggle("A");
  auto* receiver = RuntimeApi::New<VE::GameObject>(S("Receiver"));
  auto* counter = receiver->AddComponentGeneric<WidgetToolkitTests::MessageCounter>();
  toggle->legacyReceiver = receiver;
  toggle->legacyFunctionName = S("Ping");
  toggle->Start();
  // The message is sent for the start state too, so the counts below begin at 1.
  EXPECT_EQ(counter->pings, 1) << "the start state";
  toggle->SetValue(true);
  EXPECT_EQ(counter->pings, 2);
  ASSERT_NE(counter->lastArgument, nullptr);
  // The state travels as a boxed bool, the argument the receiving method gets.
  EXPECT_TRUE(*static_cast<bool*>(RuntimeApi::Unbox(counter->lastArgument)));
  Listen(toggle, "a");
  toggle->SetValue(false);
  EXPECT_EQ(counter->pings, 2) << "a valid listener takes the message's place";
}

TEST_F(ToggleTest, ToggledComponentsAndObjectsFollowTheState) {
  UIToggle* toggle = NewToggle("A");
  VE::GameObject* self = toggle->get_gameObject();
  auto* shown = RuntimeApi::New<VE::GameObject>(S("Shown"));
  auto* hidden = RuntimeApi::New<VE::GameObject>(S("Hidden"));
  auto* onBehaviour =
      RuntimeApi::New<VE::GameObject>(S("On"))->AddComponentGeneric<WidgetToolkitTests::MessageCounter>();
  auto* legacy =
      RuntimeApi::New<VE::GameObject>(S("Legacy"))->AddComponentGeneric<WidgetToolkitTests::MessageCounter>();
  // The object is switched off while the helpers are added, so that they do not set themselves up
  // before their fields are filled. Switching it on again runs that setup, which moves the older
  // target into one of the lists.
  self->SetActive(false);
  auto* components = self->AddComponentGeneric<Tarq::UIToggledComponents>();
  components->activate->Add(onBehaviour);
  auto* legacyComponents = self->AddComponentGeneric<Tarq::UIToggledComponents>();
  legacyComponents->legacyTarget = legacy;
  // Inverse sends the target to the list that is switched off while the toggle is on, so it is
  // enabled in the off state.
  legacyComponents->legacyInverse = true;
  auto* objects = self->AddComponentGeneric<Tarq::UIToggledObjects>();
  objects->activate->Add(shown);
  objects->deactivate->Add(hidden);
  self->SetActive(true);
  EXPECT_EQ(legacyComponents->deactivate->get_Count(), 1) << "the legacy target, inverse";
  EXPECT_EQ(legacyComponents->legacyTarget, nullptr);
  // The start state already drives the targets: the activate lists go off and the deactivate lists
  // go on.
  toggle->Start();  // off
  EXPECT_FALSE(onBehaviour->get_enabled());
  EXPECT_TRUE(legacy->get_enabled());
  EXPECT_FALSE(shown->get_activeSelf());
  EXPECT_TRUE(hidden->get_activeSelf());
  toggle->SetValue(true);
  EXPECT_TRUE(onBehaviour->get_enabled());
  EXPECT_FALSE(legacy->get_enabled());
  EXPECT_TRUE(shown->get_activeSelf());
  EXPECT_FALSE(hidden->get_activeSelf());
  // A disabled helper leaves its targets alone.
  objects->set_enabled(false);
  // Only the object helper is disabled. The component helper on the same toggle still follows the
  // change, which shows that each listens for itself.
  toggle->SetValue(false);
  EXPECT_TRUE(shown->get_activeSelf());
  EXPECT_FALSE(onBehaviour->get_enabled());
}

}  // namespace
}  // namespace widget_toolkit_tests
